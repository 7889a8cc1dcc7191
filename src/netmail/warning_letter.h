// The text of a warning netmail: the kludge lines and the letter, from the operator's template
// ZELVORA.MSG with its macros or the built-in one. Lines end with CR LF. Works on plain texts, so
// that each piece can be fed any bytes; reading the template file is the only I/O.
#pragma once

#include <string>
#include <string_view>

#include "core/frontdoor_setup.h"

// What the letter tells the offender.
struct LetterFacts {
  std::string Name;       // the offender's full name
  std::string FirstName;  // up to the first blank, or the whole name
  std::string DateText;   // the message's date as MessageDateText gives it
  std::string Folder;     // title of the message's board
  std::string Subject;    // the message's subject
};

// The name up to its first blank, or all of it.
std::string FirstNameOf(std::string_view name);

// TOPT (offender's point), FMPT (own point), MSGID with the serial, PID and, when direct, FLAGS DIR.
std::string WarningKludges(const NetAddress& offender, const NetAddress& own, std::string_view ownAddressText,
                           std::string_view serial, bool direct);
// The MSGID serial of this second: seconds since 1970 (plus an hour) in eight lower-case hex digits.
std::string MsgIdSerial();

// One template line (cut to 255): a line starting with ";" is left out; in any other, the first
// $DATE, $FIRSTNAME, $FOLDER, $NAME and $SUBJECT (any case) are replaced in that order; the line
// ends with CR LF when it is empty or ends in ! , . : ?, else with a blank that joins the next.
void AppendTemplateLine(std::string& body, std::string_view line, const LetterFacts& facts);
// Every line of the template file; false when it cannot be opened.
bool AppendTemplateLetter(std::string& body, std::string_view templateFileName, const LetterFacts& facts);
// The letter of the program's own, plain or cynical, signed with the sysop's first name or not.
void AppendBuiltInLetter(std::string& body, const LetterFacts& facts, bool cynical, bool fromSysop,
                         std::string_view sysopFirstName);
