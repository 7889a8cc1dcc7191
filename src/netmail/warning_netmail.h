// The warning netmail to the system that wrote a badly dated echomail message: a private stored
// message (*.MSG) goes into FrontDoor's netmail folder for the tosser to send, while a "nerd
// alert" box names the receiver, and only then is the offence recorded in the offender database
// (once per message, however often the sort runs). A folder that is missing, not writable or full,
// and any failure to store the netmail or record it, end the run before the rotation with nothing
// recorded and no netmail left.
//
// A netmail is never visible half-written: the whole file (header, text, final zero byte) is
// written under a temporary name that no tosser scans, flushed, and only then renamed to its
// number; any failure removes it and leaves no netmail. A name in the folder is never taken twice
// in any spelling.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/records.h"
#include "netmail/netmail_records.h"

constexpr char WarningSubject[] = "Please check your system's clock";
// The temporary name of a netmail being written, in the netmail folder: not *.MSG in any case, so
// no tosser scans it. Lower case in a folder of lower-case netmails.
constexpr char NetmailDraftName[] = "ZELVORA.TMP";

// Pass 1 of the verbose sort, for a dubiously dated message of a board that is not read-only.
void SendWarning(int32_t headerIndex, const MsgHdrRecord& header);

// One warning that went out in this run: to whom, and for which message (texts in code page 437).
struct SentWarning {
  std::string Name;
  std::string Address;
  int16_t MessageNumber = 0;  // the message's number before the sort
  uint8_t Board = 0;
  std::string DateText;
  std::string Subject;
  std::string NetmailFile;  // full DOS name of the .MSG file
};
// The warnings of this run, in the order they were written; one per count of WarningsSent.
extern std::vector<SentWarning> SentWarnings;

// The 190-byte header of a warning: date and time of now, texts cut to their fields (each keeps a
// terminating zero).
MsgFileHeader WarningHeader(std::string_view fromName, std::string_view toName, std::string_view subject,
                            uint16_t destNet, uint16_t destNode, uint16_t origNet, uint16_t origNode,
                            uint16_t attribute);
// Creates the file (replacing one of that name) and writes the header; false on any failure.
bool WriteMsgHeader(const std::string& fileName, const MsgFileHeader& header);
// Appends the text and the final zero byte and puts the file on the disk; false on any failure.
bool AppendMessageBody(const std::string& fileName, std::string_view body);
// Gives the complete file at tempName the next free number in the folder; false when there is
// none or the rename fails.
bool PutNetmailInPlace(const std::string& tempName, std::string_view folder, std::string& finalName);
// The whole stored message: header, text, zero byte, made visible under its number only when
// complete. False (and nothing left behind) on any failure.
bool StoreNetmail(std::string_view folder, const MsgFileHeader& header, std::string_view body, std::string& finalName);
