// Storage of the FrontDoor records.
#include "core/frontdoor_setup.h"

FrontDoorSetupRecord FrontDoorSetup;
BoardFolderEntry BoardFolderMap[200];
