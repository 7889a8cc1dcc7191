// The kludges and the letter of a warning netmail; see warning_letter.h.
#include "netmail/warning_letter.h"

#include "dates/date_time.h"
#include "netmail/message_origin.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_fs.h"
#include "support/text_utils.h"

namespace {

const char LineEnd[] = "\r\n";
const char Indent[] = "       ";  // every paragraph starts with seven blanks
const char ProductId[] = "zelvora 2.2";
constexpr size_t TemplateLineCapacity = 255;
constexpr size_t MsgIdLineCapacity = 80;
const std::string_view LineEndingPunctuation = "!,.:?";

// Pairs a macro with the member of LetterFacts that replaces it, so a new macro needs only a row
// in the table and its field.
struct Macro {
  const char* Name;
  const std::string LetterFacts::*Value;
};

// The order of the rows is the order of replacement, and each search sees the text as the earlier
// rows left it: a folder title that contains "$NAME" has it replaced too, while a subject that
// contains it keeps it. "$NAME" does not match inside "$FIRSTNAME", since the dollar sign belongs
// to the name searched for.
const Macro TemplateMacros[] = {
    {"$DATE", &LetterFacts::DateText}, {"$FIRSTNAME", &LetterFacts::FirstName}, {"$FOLDER", &LetterFacts::Folder},
    {"$NAME", &LetterFacts::Name},     {"$SUBJECT", &LetterFacts::Subject},
};

void AddLine(std::string& body, std::string_view line) {
  body.append(line);
  body.append(LineEnd);
}

}  // namespace

// Without a blank, find gives npos and substr takes the whole name; a name that starts with a
// blank gives an empty text.
std::string FirstNameOf(std::string_view name) { return std::string(name.substr(0, name.find(' '))); }

std::string WarningKludges(const NetAddress& offender, const NetAddress& own, std::string_view ownAddressText,
                           std::string_view serial, bool direct) {
  std::string kludges;
  if (offender.Point != 0) AddLine(kludges, "\x01TOPT " + NumberText(offender.Point, 0).Str());
  // The literal is split because F is a hex digit: written in one piece, the escape would take it
  // in as part of the character code. FLAGS below needs the same split, while T, M and P end the
  // escape by themselves.
  if (own.Point != 0) AddLine(kludges, "\x01" "FMPT " + NumberText(own.Point, 0).Str());
  std::string msgId = "\x01MSGID: " + std::string(ownAddressText);
  ShortString<17> domain = NetworkDomainOf(own.Zone);
  if (!domain.Empty()) msgId += "@" + domain.Str();
  msgId += " " + std::string(serial);
  // The limit counts the leading control character but not the line end. The kludge name takes 8
  // characters and the serial with its blank 9, so 63 are left for address and domain before the
  // cut reaches the serial.
  if (msgId.size() > MsgIdLineCapacity) msgId.resize(MsgIdLineCapacity);
  AddLine(kludges, msgId);
  AddLine(kludges, std::string("\x01PID: ") + ProductId);
  if (direct) AddLine(kludges, "\x01" "FLAGS DIR");
  return kludges;
}

std::string MsgIdSerial() {
  DosDateTime now = DosNow();
  uint32_t days = static_cast<uint16_t>(DayNumberOf(now.Year, now.Month, now.Day) - DayNumberOf(1970, 1, 1));
  // Unsigned arithmetic lets the sum pass the signed 32-bit limit without overflow, and the cast
  // below only hands on the same bits. Midnight at the start of 2 January 1970 gives 86400 + 3600
  // = 90000, or "00015f90".
  uint32_t seconds = days * 86400U + now.Hour * 3600U + now.Minute * 60U + now.Second + 3600U;
  return LowerText(HexLong(static_cast<int32_t>(seconds)).View()).Str();
}

void AppendTemplateLine(std::string& body, std::string_view line, const LetterFacts& facts) {
  std::string text(line.substr(0, TemplateLineCapacity));
  if (!text.empty() && text.front() == ';') return;
  if (!text.empty()) {
    for (const Macro& macro : TemplateMacros) {
      // The upper-cased copy is made anew for each macro because the previous replacement may have
      // moved the text. It serves only to find the position; the replacement is done in the
      // original, which keeps its own case.
      std::string upper = UpperText(text).Str();
      size_t at = upper.find(macro.Name);
      if (at == std::string::npos) continue;
      text.replace(at, std::string_view(macro.Name).size(), facts.*macro.Value);
      if (text.size() > TemplateLineCapacity) text.resize(TemplateLineCapacity);
    }
  }
  body.append(text);
  // The test looks at the line after replacement, so a value at its end decides: "About $SUBJECT"
  // ends the paragraph when the subject ends in "?", and is joined to the next line when it ends
  // in a letter.
  bool ends = text.empty() || LineEndingPunctuation.find(text.back()) != std::string_view::npos;
  body.append(ends ? LineEnd : " ");
}

bool AppendTemplateLetter(std::string& body, std::string_view templateFileName, const LetterFacts& facts) {
  TextFile file;
  if (!TextOpenRead(file, templateFileName)) return false;
  std::string line;
  while (TextReadLine(file, line)) AppendTemplateLine(body, line, facts);
  TextClose(file);
  return true;
}

void AppendBuiltInLetter(std::string& body, const LetterFacts& facts, bool cynical, bool fromSysop,
                         std::string_view sysopFirstName) {
  AddLine(body, std::string(Indent) + "Dear " + facts.FirstName + ",");
  AddLine(body, "");
  std::string found = std::string(Indent) + "during a chronological sort " + "of echomail a dubiously dated message (" +
                      facts.DateText;
  if (!facts.Subject.empty()) found += "; subject: \"" + facts.Subject + "\"";
  found += ") in the folder \"" + facts.Folder + "\" was found. This message originated from your system. " +
           "Please triple check your computer's clock " + "before posting any new messages in the future. " +
           "For the smooth operation of the network " + "(MSGID's, events and much more) properly set " +
           "system clocks are mandatory.";
  AddLine(body, found);
  AddLine(body, "");
  if (cynical) {
    AddLine(body, std::string(Indent) + "If you have troubles in setting " +
                      "your computer's date and time have a look at " + "your user's manual. " +
                      "Also, you probably should decide to join one " +
                      "of the various echomail conferences specific for " +
                      "your type of computer. There are a lot of useful " +
                      "hints and tips waiting to be discovered by " + "beginners like you, " + facts.FirstName + ".");
    AddLine(body, "");
  }
  std::string thanks = std::string(Indent) + "Thanks in advance for your cooperation";
  if (fromSysop) {
    AddLine(body, thanks + ",");
    thanks = std::string(Indent) + std::string(sysopFirstName);
  }
  // Closes both forms: the unsigned letter ends with the thanks and a full stop, the signed one
  // with the thanks, a comma and then the first name on its own line.
  AddLine(body, thanks + ".");
}
