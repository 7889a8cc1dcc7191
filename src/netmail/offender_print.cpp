// Printing the list of known offenders; see offender_print.h.
#include "netmail/offender_print.h"

#include "platform/terminal/clean_lines.h"
#include "platform/terminal/cp437_glyphs.h"
#include "platform/files/dos_fs.h"
#include "platform/system/host_process.h"
#include "support/text_utils.h"

namespace {

const char LineEnd[] = "\r\n";
const char FormFeed[] = "\f";
const char Margin[] = "          ";  // ten blanks
constexpr int TopLines = 6;
constexpr int RecordsPerPage = 50;
// A head longer than this is not cut; it only pushes its own date to the right. "Ann Lee, 2:5/7"
// has 14 characters and gets 26 blanks.
constexpr size_t NameAndAddressWidth = 40;
// The underline is this much longer than the file's name: "Contents of file " is.
constexpr int UnderlineExtra = 17;

void AddTopMargin(std::string& text) {
  for (int i = 0; i < TopLines; ++i) text += LineEnd;
}

// Name and address, blank-padded to one width so that the dates stand in one column (code page
// 437: one byte a character).
std::string PaddedHead(const OffenderRecord& record) {
  std::string head = record.Name.Str() + ", " + record.Address.Str();
  if (head.size() < NameAndAddressWidth) head.append(NameAndAddressWidth - head.size(), ' ');
  return head;
}

// The padding has to be counted before the conversion, because one code page 437 byte may become
// several bytes of UTF-8.
std::string RecordLine(const OffenderRecord& record) {
  return Margin + Cp437ToUtf8(PaddedHead(record)) + " " + Cp437ToUtf8(record.DateText.View());
}

}  // namespace

std::string PrintedOffenderList(const std::vector<OffenderRecord>& records, std::string_view displayName,
                                std::string_view dateTimeText) {
  std::string text;
  AddTopMargin(text);
  text += Margin + std::string("Contents of file ") + Cp437ToUtf8(displayName) + LineEnd;
  text += Margin + std::string("as of ") + std::string(dateTimeText) + LineEnd;
  // The length is taken from the unconverted name, one byte a character: a name of 11 characters
  // gets 28 dashes.
  text += Margin + RepeatChar('-', static_cast<int>(displayName.size()) + UnderlineExtra).Str() + LineEnd;
  text += LineEnd;
  for (size_t i = 0; i < records.size(); ++i) {
    text += RecordLine(records[i]) + LineEnd;
    // The second condition keeps a full last page from being followed by an empty one: 50 records
    // make one page, 51 make two. The last page gets its form feed after the loop, as does an
    // empty list, which still prints its title.
    if ((i + 1) % RecordsPerPage == 0 && i + 1 < records.size()) {
      text += FormFeed;
      AddTopMargin(text);
    }
  }
  text += FormFeed;
  return text;
}

std::string OffenderTextLine(const OffenderRecord& record) {
  return CleanUtf8Line(PaddedHead(record) + " " + record.DateText.Str() + "  board " + std::to_string(record.Board));
}

PrintOutcome PrintListing(std::string_view text, const std::string& fallbackFileName) {
  std::string spooler = FindHostProgram("lp");
  if (!spooler.empty() && RunHostProgramWithInput(spooler, text)) return PrintOutcome::Spooled;
  RecordFile file;
  if (!RecordCreate(file, fallbackFileName, 1)) return PrintOutcome::Failed;
  // With a record size of 1 the count written is a count of bytes. The close stands in a statement
  // of its own so that it also happens after a failed write.
  bool written = RecordWrite(file, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size()) &&
                 RecordFlush(file);
  bool closed = RecordClose(file);
  return written && closed ? PrintOutcome::WrittenToFile : PrintOutcome::Failed;
}
