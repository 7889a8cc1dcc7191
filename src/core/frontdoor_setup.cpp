// Storage of the FrontDoor records.
#include "core/frontdoor_setup.h"

FrontDoorSetupRecord FrontDoorSetup;
BoardFolderEntry BoardFolderMap[200];

std::string BoardTitle(uint8_t board) {
  // The range is tested first, since board 0 would otherwise index the entry before the table.
  if (board < 1 || board > 200 || BoardFolderMap[board - 1].BoardNumber == 0) return "";
  return BoardFolderMap[board - 1].Title.Str();
}
