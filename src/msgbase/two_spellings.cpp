// Finding the names that stand in two spellings, and the one message that names them.
#include "msgbase/two_spellings.h"

#include "core/fatal.h"
#include "platform/files/dos_fs.h"
#include "support/text_utils.h"

namespace {

const char MessageStart[] = "Two spellings of the same file in ";
const char MessageEnd[] = "; keep one spelling (see README)";

// "A and B", "A, B and C".
std::string GroupText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 adds ", " and i = 2, the last, adds " and "; with two names only "
    // and " is used.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string TwoSpellingsMessage(std::string_view directory, const std::vector<std::vector<std::string>>& groups) {
  std::string text = MessageStart + DisplayPath(directory).Str() + ": ";
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) text += ", ";
    text += GroupText(groups[i]);
  }
  return text + MessageEnd;
}

void RefuseTwoSpellings(std::string_view directory, std::initializer_list<const char*> names) {
  std::vector<std::vector<std::string>> groups;
  for (const char* name : names) {
    std::vector<std::string> spellings = DosSpellingsOf(std::string(directory) + "\\" + name);
    // A name with no spelling or just one adds no group, so a file that is absent does not stop
    // the run.
    if (spellings.size() > 1) groups.push_back(spellings);
  }
  // Checked only after the loop, so that one message lists every doubled name instead of ending
  // the run at the first.
  if (!groups.empty()) FatalError(TwoSpellingsMessage(directory, groups));
}
