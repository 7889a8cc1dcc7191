// Writing the warning netmail; see warning_netmail.h.
#include "netmail/warning_netmail.h"

#include <cstring>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "core/sound_window.h"
#include "dates/date_time.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "netmail/message_origin.h"
#include "netmail/msg_file_names.h"
#include "netmail/offender_db.h"
#include "netmail/warning_letter.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "support/text_utils.h"
#include "textrules/header_text_rules.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "ui/sound.h"

namespace {

const char WarningFrom[] = "Zelvora [2.2]";
const char TemplateName[] = "ZELVORA.MSG";
const char NerdAlertTitle[] = "\xB4 nerd alert \xC3";
constexpr int NameCapacity = 35;
constexpr int AlertMilliseconds = 2000;  // the nerd alert box stays this long unless a key ends it
// Widest nerd alert box that keeps its shadow on the screen.
constexpr int WidestAlertBox = 75;
// Times another program may take the number just found before the warning gives up.
constexpr int NumberAttempts = 3;
// A warning that cannot be put in the netmail folder stops the run before anything is recorded or
// rotated: a run that goes on would leave the offence unwarned and unnoticed.
const char NoWarningMessage[] = "Unable to write a warning netmail to ";
const char FolderFullReason[] = ": it holds 65535.MSG, the highest number a netmail can have";

// Zeroing the whole field first supplies the terminating zero and clears the unused tail. A text
// as long as the field loses its last character: "12345678" in a field of 8 is kept as "1234567".
// The size must not be 0.
void CopyField(char* field, size_t size, std::string_view text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// Without a net, a node or a sender name there is nobody to address. The point is not tested, so
// points are warned as well; WarningKludges then adds their TOPT line.
bool OwnZoneOffender(const MessageOrigin& origin) {
  return origin.Address.Zone == FrontDoorSetup.OwnAddress.Zone && origin.Address.Net != 0 &&
         origin.Address.Node != 0 && !origin.SenderName.Empty();
}

// Nothing here depends on the present time: the key comes from the message alone, so a later run
// over the same message builds an equal record and finds it in the database. The texts are
// zero-filled first so that no leftover memory stands behind them in the record.
OffenderRecord OffenceOf(const ShortString<35>& name, const ShortString<20>& address, const MsgHdrRecord& header) {
  OffenderRecord record;
  record.Name.ZeroFill();
  record.Address.ZeroFill();
  record.DateText.ZeroFill();
  record.Name = name;
  record.Address = address;
  record.DateText = MessageDateText(header.DateText.View(), header.TimeText.View()).View();
  record.Stamp = MinuteStampOf(header.DateText.View(), header.TimeText.View());
  record.Board = header.BoardNumber;
  return record;
}

std::string WarningBody(const OffenderRecord& offence, const NetAddress& offender, const MsgHdrRecord& header) {
  std::string body = WarningKludges(offender, FrontDoorSetup.OwnAddress, FrontDoorSetup.OwnAddressText.View(),
                                    MsgIdSerial(), RunOptions.WarnDirect);
  LetterFacts facts;
  facts.Name = offence.Name.Str();
  facts.FirstName = FirstNameOf(facts.Name);
  facts.DateText = offence.DateText.Str();
  facts.Folder = BoardTitle(header.BoardNumber);
  facts.Subject = header.Subject.Str();
  if (RunState.HasWarningTemplate) {
    std::string templateName = InBase(TemplateName);
    if (!AppendTemplateLetter(body, templateName, facts))
      FatalFileError("Unable to open file " + DisplayPath(templateName).Str(), templateName);
  } else {
    AppendBuiltInLetter(body, facts, RunOptions.WarnCynical, RunOptions.WarnFromSysop,
                        FrontDoorSetup.SysopFirstName.View());
  }
  // Ends the last line of a template that did not finish in punctuation and so was left open with
  // a blank; after a finished line it adds an empty one.
  body += "\r\n";
  return body;
}

void ShowNerdAlert(std::string_view name, std::string_view address) {
  SaveScreen(RunState.WorkScreen);
  // The 26 columns are "sending netmail to " (19), " @ " (3) and a frame and a blank on each side
  // (4). A name of 35 with an address of 20 would need 81, so 6 characters are cut from the name
  // and the box becomes 75 wide, starting in column 3. Only the name is shortened; the address
  // stays whole.
  int cut = static_cast<int>(address.size() + name.size()) + 26 - WidestAlertBox;
  if (cut > 0) name = name.substr(0, name.size() - static_cast<size_t>(cut));
  int w = static_cast<int>(address.size() + name.size()) + 26;
  int x = (80 - w) / 2 + 1;
  CurrentAttribute = PaletteAttribute(AttrErrorFrame);
  DrawBox(x, 12, x + w - 1, 14, true);
  CurrentAttribute = AttrWindow;
  WriteAt(x + 2, 12, NerdAlertTitle, PaletteAttribute(AttrErrorFrame));
  WriteAt(x + 2, 13, "sending netmail to " + std::string(name) + " @" + " " + std::string(address),
          PaletteAttribute(AttrAlert));
}

// The draft lies in the same folder as the final name, so giving it its number is a plain rename
// within one directory.
std::string TempNameIn(std::string_view folder, std::string_view finalName) {
  // Spelt like the message names, so a lower-case folder stays lower case.
  bool lower = finalName.size() >= 3 && finalName.substr(finalName.size() - 3) == "msg";
  return std::string(folder) + "\\" + (lower ? LowerText(NetmailDraftName).Str() : std::string(NetmailDraftName));
}

// Ends the run when the folder cannot take a netmail: missing, not writable, or full.
void RequireNetmailFolder(std::string_view folder) {
  const std::string dir = NetmailFolderOf(folder);
  const std::string message = NoWarningMessage + DisplayPath(dir).Str();
  if (!DosDirectoryWritable(dir)) FatalFileError(message, dir);
  // Only tests that a number is left. The name found is dropped, because PutNetmailInPlace looks
  // for the number again when the file is complete.
  if (NextMsgFileName(folder).empty()) FatalErrorWithLine(message, message + FolderFullReason);
}

}  // namespace

MsgFileHeader WarningHeader(std::string_view fromName, std::string_view toName, std::string_view subject,
                            uint16_t destNet, uint16_t destNode, uint16_t origNet, uint16_t origNode,
                            uint16_t attribute) {
  MsgFileHeader header;
  CopyField(header.FromName, sizeof header.FromName, fromName);
  CopyField(header.ToName, sizeof header.ToName, toName);
  CopyField(header.Subject, sizeof header.Subject, subject);
  std::string now = CurrentDateTimeText().Str();
  // Cuts by fixed position, so it depends on the layout of CurrentDateTimeText: characters 12, 13
  // and 16, counted from 0, are left out, and 7 + 2 + 1 + 9 make at most 19 characters. A text too
  // short for a start position makes substr throw.
  std::string stamp = now.substr(5, 7) + now.substr(14, 2) + " " + now.substr(17, 9);
  CopyField(header.DateTime, sizeof header.DateTime, stamp);
  DosDateTime clock = DosNow();
  header.DestNode = destNode;
  header.OrigNode = origNode;
  header.OrigNet = origNet;
  header.DestNet = destNet;
  // The packed DOS form: seven bits of years since 1980, four of month, five of day. 15 March 1995
  // gives 15 * 512 + 3 * 32 + 15 = 7791. The time has room for two-second steps only, so 13:45:30
  // is stored with 15 in the seconds and an odd second is rounded down.
  header.DateWritten = static_cast<uint16_t>((clock.Year - 1980) * 512 + clock.Month * 32 + clock.Day);
  header.TimeWritten = static_cast<uint16_t>(clock.Hour * 2048 + clock.Minute * 32 + clock.Second / 2);
  header.Attribute = attribute;
  return header;
}

bool WriteMsgHeader(const std::string& fileName, const MsgFileHeader& header) {
  uint8_t bytes[MsgFileHeaderSize];
  EncodeMsgFileHeader(header, bytes);
  RecordFile file;
  if (!RecordCreate(file, fileName, 1)) return false;
  bool written = RecordWrite(file, bytes, MsgFileHeaderSize) == MsgFileHeaderSize;
  // The close comes first in the condition so that a failed write cannot skip it. Nothing is
  // flushed here; AppendMessageBody flushes the file once the text is in it too.
  return RecordClose(file) && written;
}

bool AppendMessageBody(const std::string& fileName, std::string_view body) {
  RecordFile file;
  if (!RecordOpenOwn(file, fileName, 1)) return false;
  std::string text(body);
  text.push_back('\0');
  // With a record size of 1 the record count is the length in bytes, so the seek goes to the end
  // of the file, just behind the header. The zero byte is already part of the text and goes out in
  // the same write.
  bool written = RecordSeek(file, RecordCount(file)) &&
                 RecordWrite(file, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size()) &&
                 RecordFlush(file);
  return RecordClose(file) && written;
}

bool PutNetmailInPlace(const std::string& tempName, std::string_view folder, std::string& finalName) {
  for (int attempt = 0; attempt < NumberAttempts; ++attempt) {
    finalName = NextMsgFileName(folder);
    if (finalName.empty()) return false;
    // Another program may take the number between the search and the rename. The rename then fails
    // instead of replacing that file, and the next attempt searches afresh. The directory is
    // synced after success so that the new name is on the disk as well as the contents.
    if (DosRenameNoReplace(tempName, finalName)) {
      DosSyncDirectory(NetmailFolderOf(folder));
      return true;
    }
  }
  return false;
}

bool StoreNetmail(std::string_view folder, const MsgFileHeader& header, std::string_view body, std::string& finalName) {
  // This first number only shows early that the folder is full and gives the draft its spelling;
  // the number the netmail really gets is set by PutNetmailInPlace.
  finalName = NextMsgFileName(folder);
  if (finalName.empty()) return false;
  std::string tempName = TempNameIn(NetmailFolderOf(folder), finalName);
  // A run that ends while the draft is being written leaves it to the way out.
  NewFiles.NetmailDraft = tempName;
  // The order matters: WriteMsgHeader creates the file, AppendMessageBody needs it to exist, and
  // the rename must come last because it makes the netmail visible. The first failure skips the
  // rest, and the draft is deleted below.
  bool stored = WriteMsgHeader(tempName, header) && AppendMessageBody(tempName, body) &&
                PutNetmailInPlace(tempName, folder, finalName);
  if (!stored) {
    DosDeleteFile(tempName);
    finalName.clear();
  }
  NewFiles.NetmailDraft.clear();
  return stored;
}

std::vector<SentWarning> SentWarnings;

void SendWarning(int32_t headerIndex, const MsgHdrRecord& header) {
  MessageOrigin origin = FindMessageOrigin(FrontDoorSetup.QuickBbsPath.View(), headerIndex, MessageFiles.OldHdr);
  if (!OwnZoneOffender(origin)) return;
  ShortString<20> address = AddressText(origin.Address);
  ShortString<NameCapacity> name = origin.SenderName;
  // Must precede OffenceOf: the record, the netmail header and the letter all use this spelling,
  // and the database compares names exactly.
  CapitaliseName(name);
  OffenderRecord offence = OffenceOf(name, address, header);
  // Asked before the folder is checked, so a message already warned about does not end the run
  // when the netmail folder is missing or full.
  if (OffenceOnRecord(offence)) return;
  RequireNetmailFolder(FrontDoorSetup.NetmailPath.View());

  uint16_t attribute = MsgAttrPrivate | MsgAttrLocal;
  if (RunOptions.WarnKillSent) attribute |= MsgAttrKillSent;
  std::string from = RunOptions.WarnFromSysop ? FrontDoorSetup.SysopName.Str().substr(0, NameCapacity) : WarningFrom;
  MsgFileHeader msgHeader = WarningHeader(from, name.View(), WarningSubject, origin.Address.Net, origin.Address.Node,
                                          FrontDoorSetup.OwnAddress.Net, FrontDoorSetup.OwnAddress.Node, attribute);
  std::string body = WarningBody(offence, origin.Address, header);

  ShowNerdAlert(name.View(), address.View());
  std::string finalName;
  if (!StoreNetmail(FrontDoorSetup.NetmailPath.View(), msgHeader, body, finalName))
    FatalLastFileError(NoWarningMessage + DisplayPath(NetmailFolderOf(FrontDoorSetup.NetmailPath.View())).Str());
  // The warning counts once it is recorded; until then a failure takes the netmail back too, so
  // that the next run warns again rather than never.
  NewFiles.NetmailDraft = finalName;
  // The result can be ignored: a known offence has already returned above, and a failure to write
  // ends the run inside the call, while NetmailDraft still names the netmail.
  RecordOffence(offence);
  NewFiles.NetmailDraft.clear();
  // The count stays at 65535 once it gets there.
  if (RunCounters.WarningsSent < 65535) ++RunCounters.WarningsSent;
  SentWarnings.push_back(SentWarning{name.Str(), address.Str(), header.Number, header.BoardNumber,
                                     offence.DateText.Str(), header.Subject.Str(), finalName});
  if (SoundAllowed()) Siren();
  NoticePause(AlertMilliseconds);
  // Brings back the screen that ShowNerdAlert saved in the same WorkScreen, so nothing between the
  // two calls may save another screen there.
  RestoreScreen(RunState.WorkScreen);
}
