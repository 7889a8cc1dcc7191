// The FrontDoor installation as the run sees it: what FD.SYS says (paths, own address, sysop, sound
// window) and what FOLDER.SYS says (which folders are QuickBBS boards, their titles and read-only
// marks). Filled once per run by the readers of frontdoor/frontdoor_files.h; the rest of the
// program only reads them.
#pragma once

#include <cstdint>
#include <string>

#include "support/short_string.h"

struct NetAddress {
  uint16_t Zone = 0;
  uint16_t Net = 0;
  uint16_t Node = 0;
  uint16_t Point = 0;
};

struct FrontDoorSetupRecord {
  ShortString<67> SystemPath;
  ShortString<79> NetmailPath;
  ShortString<67> QuickBbsPath;
  char QuickBbsDrive = 'C';
  ShortString<79> LogFilePath;
  ShortString<79> FolderSysPath;
  NetAddress OwnAddress;
  ShortString<60> OwnAddressText;
  ShortString<36> SysopName;
  ShortString<36> SysopFirstName;
  bool MarkAllRead = false;
  uint16_t SoundStart = 450;
  uint16_t SoundEnd = 1320;
};

struct BoardFolderEntry {
  uint8_t BoardNumber = 0;  // 0 when no QuickBBS folder names this board
  ShortString<40> Title;
  bool ReadOnly = false;
};

extern FrontDoorSetupRecord FrontDoorSetup;
extern BoardFolderEntry BoardFolderMap[200];  // board b at index b - 1
// The title of the folder of a board; empty for a board without a folder (or outside 1 to 200).
std::string BoardTitle(uint8_t board);
