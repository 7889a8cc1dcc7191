// The spelling of Zelvora's files in the message base directory; see base_spelling.h.
#include "netmail/base_spelling.h"

#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "support/text_utils.h"

bool BaseIsLowerCase() {
  std::string model = OnDiskName(FrontDoorSetup.QuickBbsPath.View(), FileSetName(MsgHdrFile, "BBS"));
  // The name always has letters, so equal to its lower case means written in lower case.
  return !model.empty() && model == LowerText(model).Str();
}

std::string InBaseDirectory(std::string_view upperName) {
  std::string directory = FrontDoorSetup.QuickBbsPath.Str();
  std::string name = OnDiskName(directory, upperName);
  if (name.empty()) name = BaseIsLowerCase() ? LowerText(upperName).Str() : std::string(upperName);
  return directory + "\\" + name;
}
