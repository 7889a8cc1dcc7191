// Reading FD.SYS and FOLDER.SYS into FrontDoorSetup and BoardFolderMap.
//
// This file is the one place that knows the byte offsets of the two FrontDoor records. Paths read
// from FD.SYS are DOS paths; the platform's drive mapping resolves them when files are opened.
#include "frontdoor/frontdoor_files.h"

#include <string>
#include <string_view>

#include "core/fatal.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "support/file_utils.h"
#include "support/text_utils.h"
#include "textrules/header_text_rules.h"

namespace {

// FD.SYS, version 0100h: one record of FdSysRecordSize bytes.
constexpr int FdSignatureOffset = 0;
constexpr int FdVersionOffset = 5;
constexpr int FdLogPathOffset = 11;
constexpr int FdSoundStartHourOffset = 4065;
constexpr int FdSoundStartMinuteOffset = 4066;
constexpr int FdSoundEndHourOffset = 4067;
constexpr int FdSoundEndMinuteOffset = 4068;
constexpr int FdQuickBbsPathOffset = 8311;
constexpr int FdSystemPathOffset = 9406;
constexpr int FdNetmailPathOffset = 9477;
constexpr int FdZoneOffset = 9976;
constexpr int FdNetOffset = 9978;
constexpr int FdNodeOffset = 9980;
constexpr int FdPointOffset = 9982;
constexpr int FdSysopNameOffset = 10069;
constexpr int FdPathFieldLength = 71;
constexpr int FdSysopNameFieldLength = 37;
constexpr std::string_view FdSignature{"JoHo\0", 5};
constexpr uint16_t FdSupportedVersion = 0x0100;

// FOLDER.SYS: records of FolderSysRecordSize bytes.
constexpr int FolderTitleOffset = 65;
constexpr int FolderFlagsOffset = 107;
constexpr int FolderBoardOffset = 120;
constexpr int FolderTitleFieldLength = 41;
constexpr uint32_t FolderQuickBbsFlag = 0x10000000;
constexpr uint32_t FolderReadOnlyFlag = 0x00000020;

constexpr std::string_view MarkAllReadSysop = "OSWIN LUTTE";

const char OpenMessage[] = "Unable to open ";
const char SignatureMessage[] = "Missing the \"JoHo\" signature in ";
const char VersionMessage[] = "Unsupported version of ";
const char VersionMessageEnd[] = " in use";
const char NoQuickBbsPathMessage[] = "The QuickBBS path seems to be not existing";
const char ReadFolderMessage[] = "Unable to read ";

// A text field: its characters up to the first NUL or up to maxChars, whichever comes first.
std::string_view FieldText(const uint8_t* record, int offset, int maxChars) {
  const char* start = reinterpret_cast<const char*>(record + offset);
  size_t length = 0;
  while (length < static_cast<size_t>(maxChars) && start[length] != '\0') ++length;
  return std::string_view(start, length);
}

// A directory of FD.SYS as the program keeps paths: no trailing backslash, a root-based path on
// the current drive.
ShortString<67> DirectoryField(const uint8_t* record, int offset) {
  return AddCurrentDrive(StripTrailingBackslash(FieldText(record, offset, FdPathFieldLength)).View());
}

void ReadOwnAddress(const uint8_t* record) {
  NetAddress& own = FrontDoorSetup.OwnAddress;
  own.Zone = ReadLe16(record + FdZoneOffset);
  own.Net = ReadLe16(record + FdNetOffset);
  own.Node = ReadLe16(record + FdNodeOffset);
  own.Point = ReadLe16(record + FdPointOffset);
  std::string text = NumberText(own.Zone, 0).Str() + ":" + NumberText(own.Net, 0).Str() + "/" +
                     NumberText(own.Node, 0).Str();
  if (own.Point > 0) text += "." + NumberText(own.Point, 0).Str();
  FrontDoorSetup.OwnAddressText = text;
}

void ReadPaths(const uint8_t* record) {
  FrontDoorSetup.LogFilePath = FieldText(record, FdLogPathOffset, FdPathFieldLength);
  FrontDoorSetup.NetmailPath = DirectoryField(record, FdNetmailPathOffset);
  FrontDoorSetup.SystemPath = DirectoryField(record, FdSystemPathOffset);
  FrontDoorSetup.FolderSysPath = FrontDoorSetup.SystemPath.Str() + "\\" + "FOLDER.SYS";
  if (FieldText(record, FdQuickBbsPathOffset, FdPathFieldLength).empty()) FatalError(NoQuickBbsPathMessage);
  FrontDoorSetup.QuickBbsPath = DirectoryField(record, FdQuickBbsPathOffset);
  // A relative path names no drive of its own; its files are on the current drive.
  std::string_view base = FrontDoorSetup.QuickBbsPath.View();
  FrontDoorSetup.QuickBbsDrive = (base.size() >= 2 && base[1] == ':') ? base[0] : CurrentDrive();
}

void ReadSysop(const uint8_t* record) {
  ShortString<36> name(FieldText(record, FdSysopNameOffset, FdSysopNameFieldLength));
  name = TrimTrailing(name.View()).View();
  CapitaliseName(name);
  FrontDoorSetup.SysopName = name;
  size_t blank = name.View().find(' ');
  FrontDoorSetup.SysopFirstName = blank == std::string_view::npos ? std::string_view() : name.View().substr(0, blank);
  FrontDoorSetup.MarkAllRead = UpperText(name.View()) == MarkAllReadSysop;
}

void ReadSoundWindow(const uint8_t* record) {
  FrontDoorSetup.SoundStart =
      static_cast<uint16_t>(record[FdSoundStartHourOffset] * 60 + record[FdSoundStartMinuteOffset]);
  FrontDoorSetup.SoundEnd = static_cast<uint16_t>(record[FdSoundEndHourOffset] * 60 + record[FdSoundEndMinuteOffset]);
}

void AddFolder(const uint8_t* record) {
  uint32_t flags = ReadLe32(record + FolderFlagsOffset);
  if ((flags & FolderQuickBbsFlag) == 0) return;
  uint16_t board = ReadLe16(record + FolderBoardOffset);
  if (board < 1 || board > 200) return;
  BoardFolderEntry& entry = BoardFolderMap[board - 1];
  entry.BoardNumber = static_cast<uint8_t>(board);
  entry.ReadOnly = (flags & FolderReadOnlyFlag) != 0;
  // A second folder of the same board adds its title to the first one's.
  entry.Title = entry.Title.Str() + FieldText(record, FolderTitleOffset, FolderTitleFieldLength);
}

}  // namespace

void ReadFrontDoorSetup() {
  static uint8_t record[FdSysRecordSize];  // 14 KB: kept off the stack
  std::string path = FrontDoorSetup.SystemPath.Str() + "\\" + "FD.SYS";
  std::string shown = DisplayPath(path).Str();
  RecordFile file;
  if (!RecordOpenForReading(file, path, FdSysRecordSize)) FatalFileError(OpenMessage + shown, path);
  int records = RecordRead(file, record, 1);
  // Only read from: a failed close loses nothing.
  RecordClose(file);
  // A file too short for one record is no configuration of the supported version.
  if (records != 1) FatalError(VersionMessage + shown + VersionMessageEnd);
  if (std::string_view(reinterpret_cast<const char*>(record + FdSignatureOffset), FdSignature.size()) != FdSignature)
    FatalError(SignatureMessage + shown);
  if (ReadLe16(record + FdVersionOffset) != FdSupportedVersion) FatalError(VersionMessage + shown + VersionMessageEnd);

  ReadOwnAddress(record);
  ReadPaths(record);
  ReadSysop(record);
  ReadSoundWindow(record);
}

void LoadBoardFolderMap() {
  uint8_t record[FolderSysRecordSize];
  RecordFile file;
  if (!RecordOpenForReading(file, FrontDoorSetup.FolderSysPath.View(), FolderSysRecordSize))
    FatalFileError(ReadFolderMessage + DisplayPath(FrontDoorSetup.FolderSysPath.View()).Str(),
                   FrontDoorSetup.FolderSysPath.View());
  for (BoardFolderEntry& entry : BoardFolderMap) entry = BoardFolderEntry();
  while (RecordRead(file, record, 1) == 1) AddFolder(record);
  // Only read from: a failed close loses nothing.
  RecordClose(file);
}
