// Storage of the FrontDoor records.
#include "run/frontdoor.h"

FrontDoorSetupRecord FrontDoorSetup;
BoardFolderEntry BoardFolderMap[200];
