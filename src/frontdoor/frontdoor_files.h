// The readers of FrontDoor's FD.SYS and FOLDER.SYS, which fill FrontDoorSetup and BoardFolderMap
// (core/frontdoor_setup.h). A file that cannot be opened or read ends the run.
#pragma once

#include "core/frontdoor_setup.h"

constexpr int FdSysRecordSize = 14699;
constexpr int FolderSysRecordSize = 122;

void ReadFrontDoorSetup();
void LoadBoardFolderMap();
