// Numbering of stored messages in the netmail folder; see msg_file_names.h.
#include "netmail/msg_file_names.h"

#include <cstdint>
#include <vector>

#include "msgbase/file_set_names.h"
#include "netmail/base_spelling.h"
#include "platform/files/dos_fs.h"
#include "support/file_utils.h"
#include "support/text_utils.h"

namespace {

constexpr int32_t LowestNumberSent = 2;

// The number of a stored message's name: the part before its first "."; 0 when that is no 16-bit
// number.
int32_t MessageNumberOf(std::string_view name) {
  int32_t value = 0;
  // Without a "." the whole name is parsed, since substr accepts npos as a length. 12.MSG gives
  // 12; 70000.MSG is above 65535 and gives 0.
  if (!TextToInteger(name.substr(0, name.find('.')), value) || value < 0 || value > 65535) return 0;
  return value;
}

std::string ExtensionOf(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

}  // namespace

std::string NetmailFolderOf(std::string_view folder) {
  std::string upper = UpperText(folder).Str();
  if (upper.find(':') == std::string::npos) upper = std::string(1, CurrentDrive()) + ":" + upper;
  return StripTrailingBackslash(upper).Str();
}

std::string NextMsgFileName(std::string_view folder) {
  std::string dir = NetmailFolderOf(folder);
  if (!DosDirectoryExists(dir)) return "";
  // Directories and hidden files are asked for too, so that a number they occupy is not handed out
  // again.
  std::vector<DosDirEntry> entries = DosFindFiles(dir + "\\*.MSG", DosAttrDirectory | DosAttrHidden);
  int32_t highest = 0;
  std::string extension = BaseIsLowerCase() ? ".msg" : ".MSG";
  for (size_t i = 0; i < entries.size(); ++i) {
    int32_t number = MessageNumberOf(entries[i].Name);
    // The first entry sets the extension even when its number is 0; otherwise a folder with only
    // unnumbered names would keep the base's spelling. On equal numbers the earlier entry's
    // spelling stays.
    if (i == 0 || number > highest) {
      highest = number;
      extension = SpelledLike(ExtensionOf(entries[i].Name), ".MSG");
    }
  }
  if (highest >= 65535) return "";
  // A highest of 0 or 1 gives 2; a highest of 7 gives 8.
  int32_t next = highest + 1 < LowestNumberSent ? LowestNumberSent : highest + 1;
  return dir + "\\" + NumberText(next, 0).Str() + extension;
}
