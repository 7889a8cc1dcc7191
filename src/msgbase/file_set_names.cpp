// Names of the message base files in the spelling they have on the disk.
#include "msgbase/file_set_names.h"

#include <vector>

#include "core/frontdoor_setup.h"
#include "platform/files/dos_fs.h"

// Keeps the names of the base's files in the spelling found on the disk, so that new and backup
// files match their .BBS file. LearnFileSetNames looks in the directory and fills this table, and
// BaseFilePath builds paths from it, so the table has to be filled before the first path is asked
// for. FileSetName gives the fixed upper-case name instead, which serves for lookups and messages.
FileSetNamesRecord FileSetNames[FileSetKinds];

namespace {

// Indexed by FileSetKind, so the order here must follow that enumeration.
const char* const Stems[FileSetKinds] = {"MSGHDR", "MSGIDX",   "MSGINFO",  "MSGTOIDX",
                                         "MSGTXT", "LASTREAD", "ECHOMAIL", "NETMAIL"};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string InDirectory(std::string_view directory, std::string_view name) {
  return std::string(directory) + "\\" + std::string(name);
}

}  // namespace

std::string InBase(std::string_view name) { return InDirectory(FrontDoorSetup.QuickBbsPath.View(), name); }

// The extension is compared exactly, in upper case; anything but NEW or BAK yields the .BBS path.
std::string BaseFilePath(FileSetKind kind, std::string_view extension) {
  const FileSetNamesRecord& names = FileSetNames[kind];
  if (extension == "NEW") return InBase(names.New);
  if (extension == "BAK") return InBase(names.Bak);
  return InBase(names.Bbs);
}

std::string FileSetName(FileSetKind kind, std::string_view extension) {
  return std::string(Stems[kind]) + "." + std::string(extension);
}

// Carries case over position by position: model MsgHdr.bbs turns MSGHDR.NEW into MsgHdr.new.
// Characters past the end of the model, or opposite a non-letter, stay as they are.
std::string SpelledLike(std::string_view model, std::string_view name) {
  std::string spelled(name);
  for (size_t i = 0; i < spelled.size() && i < model.size(); ++i) {
    char& c = spelled[i];
    if (IsLower(model[i]) && IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    if (IsUpper(model[i]) && IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return spelled;
}

// Empty when nothing matches; with several matches the first one found counts.
std::string OnDiskName(std::string_view directory, std::string_view name) {
  std::vector<DosDirEntry> found = DosFindFiles(InDirectory(directory, name), 0);
  return found.empty() ? std::string() : found.front().Name;
}

FileSetNamesRecord SpelledFileSetNames(std::string_view directory, FileSetKind kind) {
  std::string model = OnDiskName(directory, FileSetName(kind, "BBS"));
  // Without a .BBS file the spelling comes from .NEW, then .BAK, and last from the upper-case
  // name.
  if (model.empty()) model = OnDiskName(directory, FileSetName(kind, "NEW"));
  if (model.empty()) model = OnDiskName(directory, FileSetName(kind, "BAK"));
  if (model.empty()) model = FileSetName(kind, "BBS");
  FileSetNamesRecord names;
  names.Bbs = SpelledLike(model, FileSetName(kind, "BBS"));
  names.New = SpelledLike(model, FileSetName(kind, "NEW"));
  names.Bak = SpelledLike(model, FileSetName(kind, "BAK"));
  return names;
}

void LearnFileSetNames(std::string_view directory) {
  DosKeptListings kept;  // some twenty questions of one directory
  for (int kind = 0; kind < FileSetKinds; ++kind)
    FileSetNames[kind] = SpelledFileSetNames(directory, static_cast<FileSetKind>(kind));
}

bool AnySpelling(std::string_view directory, std::string_view name) {
  return !DosFilesAndLinksNamed(InDirectory(directory, name)).empty();
}

// True also when nothing matched. Names are appended to the caller's list, which is not cleared
// first.
bool DeleteEverySpelling(std::string_view directory, std::string_view name, std::vector<std::string>* deleted) {
  bool allGone = true;
  // A link in a file's place is deleted, never what it points at (DosDeleteFile does not follow).
  for (const std::string& entry : DosFilesAndLinksNamed(InDirectory(directory, name))) {
    if (!DosDeleteFile(InDirectory(directory, entry))) {
      // A failure does not end the loop; the remaining spellings are still tried.
      allGone = false;
    } else if (deleted != nullptr) {
      deleted->push_back(entry);
    }
  }
  return allGone;
}
