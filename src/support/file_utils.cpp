// File and drive services in DOS terms (see file_utils.h), built on the platform layer's
// directory search, drive table and memory model.
#include "support/file_utils.h"

#include <string>
#include <vector>

#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"
#include "support/text_utils.h"

namespace {

// Answers file and drive questions through the platform layer and builds path strings of bounded
// length. Incoming paths are cut to PathCapacity first, so searches and results work on the same
// shortened text.
constexpr size_t PathCapacity = 67;

std::string_view CutPath(std::string_view path) { return path.substr(0, PathCapacity); }

}  // namespace

bool FileExists(std::string_view pattern) {
  const uint8_t fileAttributes = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrArchive;
  for (const DosDirEntry& entry : DosFindFiles(CutPath(pattern), fileAttributes)) {
    // Entries are checked again here, so a directory or volume label returned by the search is not
    // taken for a file.
    if ((entry.Attributes & (DosAttrDirectory | DosAttrVolume)) == 0) return true;
  }
  return false;
}

int32_t TotalFileSize(std::string_view pattern) {
  const uint8_t anyAttributes = DosAttrReadOnly | DosAttrHidden | DosAttrSystem | DosAttrVolume |
                                DosAttrDirectory | DosAttrArchive;
  // The 64-bit sum cannot wrap before the clamp: two files of 1.5 billion bytes make 3 billion,
  // reported as 2,147,483,647.
  int64_t total = 0;
  for (const DosDirEntry& entry : DosFindFiles(CutPath(pattern), anyAttributes)) total += entry.Size;
  return ClampToInt32(total);
}

char CurrentDrive() { return DosCurrentDrive(); }

// A drive that does not exist leaves the current one as it is.
void SelectDrive(char drive) { DosSelectDrive(static_cast<char>(UpperChar(static_cast<uint8_t>(drive)))); }

ShortString<67> StripTrailingBackslash(std::string_view path) {
  path = CutPath(path);
  // Removes one backslash at most, so "C:\" becomes "C:".
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return ShortString<67>(path);
}

ShortString<67> AddCurrentDrive(std::string_view path) {
  path = CutPath(path);
  // Only a path starting with a backslash gets the drive: "\FD" becomes "C:\FD" when C is current.
  // The two added characters count towards the 67, so a path of 66 or 67 loses its end.
  if (path.empty() || path.front() != '\\') return ShortString<67>(path);
  std::string full(1, CurrentDrive());
  full += ':';
  full += path;
  return ShortString<67>(full);
}

uint16_t BiosMemoryKb() { return BiosMemorySizeKb(); }
