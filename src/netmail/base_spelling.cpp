// The spelling of Zelvora's files in the message base directory; see base_spelling.h.
#include "netmail/base_spelling.h"

#include "msgbase/file_set_names.h"
#include "run/frontdoor.h"
#include "support/text_utils.h"

namespace {

bool HasLower(std::string_view name) {
  for (char c : name)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool HasUpper(std::string_view name) {
  for (char c : name)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

}  // namespace

bool BaseIsLowerCase() {
  std::string model = OnDiskName(FrontDoorSetup.QuickBbsPath.View(), FileSetName(MsgHdrFile, "BBS"));
  return HasLower(model) && !HasUpper(model);
}

std::string InBaseDirectory(std::string_view upperName) {
  std::string directory = FrontDoorSetup.QuickBbsPath.Str();
  std::string name = OnDiskName(directory, upperName);
  if (name.empty()) name = BaseIsLowerCase() ? LowerText(upperName).Str() : std::string(upperName);
  return directory + "\\" + name;
}
