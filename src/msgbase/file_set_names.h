// The files of a QuickBBS message base by kind, and the spelling their names have on the disk.
//
// Other programs on Linux open a base by lower-case names only, a DOS emulator creates upper-case
// ones, so a base must keep the spelling it has. Every name that the file set creates, renames or
// deletes is therefore spelt like the file of its kind found on the disk, character by character:
// beside msghdr.bbs the new file is msghdr.new and the backup msghdr.bak, and a .NEW file takes
// exactly the name of the .BBS file it replaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The five message files in the order of the rotation, then the last-read table, which the sort
// phase also rewrites through a .NEW file (LASTREAD.NEW) and the rotation puts in place, then the
// two export lists (ECHOMAIL.BBS, NETMAIL.BBS), rewritten the same way when the base has them.
enum FileSetKind : int {
  MsgHdrFile,
  MsgIdxFile,
  MsgInfoFile,
  MsgToIdxFile,
  MsgTxtFile,
  LastReadTableFile,
  EchoMailListFile,
  NetMailListFile
};
constexpr int MessageFileKinds = 5;
constexpr int FileSetKinds = 8;
constexpr int FirstExportListKind = EchoMailListFile;
constexpr int ExportListKinds = 2;

struct FileSetNamesRecord {
  std::string Bbs;  // "msghdr.bbs", as on the disk
  std::string New;  // "msghdr.new"
  std::string Bak;  // "msghdr.bak"
};

// The names learnt by the sort phase, used by the rotation.
extern FileSetNamesRecord FileSetNames[FileSetKinds];

// The DOS path of name in the message base directory: InBase("ZELVORA.TXT") is
// C:\MSGBASE\ZELVORA.TXT.
std::string InBase(std::string_view name);
// The DOS path of the file of kind with the extension "BBS", "NEW" or "BAK", spelt as FileSetNames
// has it: BaseFilePath(MsgHdrFile, "NEW") is C:\MSGBASE\msghdr.new beside a lower-case base.
std::string BaseFilePath(FileSetKind kind, std::string_view extension);

// Upper-case name of a kind with an extension: FileSetName(MsgHdrFile, "NEW") is "MSGHDR.NEW".
std::string FileSetName(FileSetKind kind, std::string_view extension);
// The name with the letter case of model, position by position (model "Msghdr.Bbs" spells
// "MSGHDR.BAK" as "Msghdr.Bak"); letters beyond the model stay as they are.
std::string SpelledLike(std::string_view model, std::string_view name);
// The name of the entry in the directory that matches name ignoring case (the first in byte order
// when there are several), or "" when there is none.
std::string OnDiskName(std::string_view directory, std::string_view name);
// The three names of a kind in the directory, spelt after its .BBS file, else its .NEW file, else
// its .BAK file, else in upper case.
FileSetNamesRecord SpelledFileSetNames(std::string_view directory, FileSetKind kind);
// Fills FileSetNames for the directory.
void LearnFileSetNames(std::string_view directory);
// Deletes every entry that matches the name in the directory, in whatever spelling; false when one
// of them could not be deleted. The on-disk names of those deleted are added to deleted when given.
bool DeleteEverySpelling(std::string_view directory, std::string_view name,
                         std::vector<std::string>* deleted = nullptr);
// Whether DeleteEverySpelling would find an entry to delete.
bool AnySpelling(std::string_view directory, std::string_view name);
