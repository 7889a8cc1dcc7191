// Names of the message base files in the spelling they have on the disk.
#include "msgbase/base_files.h"

#include <vector>

#include "platform/dos_fs.h"

// Works out how the message base files are spelled on disk and keeps the result in one table.
// LearnBaseFileNames fills it kind by kind: a directory lookup yields a model name, whose letter
// case is then copied onto the BBS, NEW and BAK names. Until it has run, the entries hold no
// learned names.
BaseFileNamesRecord BaseFileNames[BaseFileKinds];

namespace {

// Indexed by BaseFileKind, so the order must follow that enumeration.
const char* const Stems[BaseFileKinds] = {"MSGHDR", "MSGIDX", "MSGINFO", "MSGTOIDX", "MSGTXT"};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string InDirectory(std::string_view directory, std::string_view name) {
  return std::string(directory) + "\\" + std::string(name);
}

}  // namespace

std::string BaseFileName(BaseFileKind kind, std::string_view extension) {
  return std::string(Stems[kind]) + "." + std::string(extension);
}

// Copies case position by position: model "MsgHdr.bbs" turns "MSGHDR.NEW" into "MsgHdr.new".
// Characters past the model's end, or opposite a non-letter, stay unchanged.
std::string SpelledLike(std::string_view model, std::string_view name) {
  std::string spelled(name);
  for (size_t i = 0; i < spelled.size() && i < model.size(); ++i) {
    char& c = spelled[i];
    if (IsLower(model[i]) && IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    if (IsUpper(model[i]) && IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return spelled;
}

// Empty when nothing matches; with several matches the first one found decides.
std::string OnDiskName(std::string_view directory, std::string_view name) {
  std::vector<DosDirEntry> found = DosFindFiles(InDirectory(directory, name), 0);
  return found.empty() ? std::string() : found.front().Name;
}

BaseFileNamesRecord SpelledBaseFileNames(std::string_view directory, BaseFileKind kind) {
  std::string model = OnDiskName(directory, BaseFileName(kind, "BBS"));
  // Without a BBS file, a NEW or BAK file still shows the spelling; failing all three, the
  // upper-case name serves.
  if (model.empty()) model = OnDiskName(directory, BaseFileName(kind, "NEW"));
  if (model.empty()) model = OnDiskName(directory, BaseFileName(kind, "BAK"));
  if (model.empty()) model = BaseFileName(kind, "BBS");
  BaseFileNamesRecord names;
  names.Bbs = SpelledLike(model, BaseFileName(kind, "BBS"));
  names.New = SpelledLike(model, BaseFileName(kind, "NEW"));
  names.Bak = SpelledLike(model, BaseFileName(kind, "BAK"));
  return names;
}

void LearnBaseFileNames(std::string_view directory) {
  for (int kind = 0; kind < BaseFileKinds; ++kind)
    BaseFileNames[kind] = SpelledBaseFileNames(directory, static_cast<BaseFileKind>(kind));
}

// A failed deletion does not stop the loop, and no match at all counts as success.
bool DeleteEverySpelling(std::string_view directory, std::string_view name) {
  bool allGone = true;
  for (const DosDirEntry& entry : DosFindFiles(InDirectory(directory, name), 0)) {
    if (!DosDeleteFile(InDirectory(directory, entry.Name))) allGone = false;
  }
  return allGone;
}
