// Reading ZELVORA.CFG; see board_limits.h.
#include "core/board_limits.h"

#include <vector>

#include "dates/message_age.h"
#include "platform/files/dos_fs.h"
#include "support/file_failure.h"
#include "support/file_utils.h"
#include "support/text_utils.h"

// Parses the limits file line by line into a scratch record and copies that into BoardLimits only
// after the last line has proved right, so one wrong line leaves no limits at all. The copying
// also spreads the "*" line over the boards without a line of their own. SetBoardCutOffs has to
// run after ReadBoardLimits, which clears the cut-offs along with everything else.
BoardLimitsRecord BoardLimits;
BoardDropsRecord BoardDrops;

namespace {

const char NotReadText[] = ": cannot be read";
const char LineText[] = " line ";
const char BoardOutside[] = "board %s is outside 1 to 200";
const char NoNumber[] = "%s is no number";
const char DaysOutside[] = "days %s is outside 1 to 3650";
const char MessagesOutside[] = "messages %s is outside 1 to 32767";
const char GivenTwice[] = "board %s is given twice";
const char MissingDays[] = "the days field is missing";
const char MissingMessages[] = "the messages field is missing";
const char ExtraField[] = "more than three fields";

constexpr int AllBoards = 0;  // the slot "*" is read into before it is spread

// The pattern must contain %s: without it find gives npos and replace throws.
std::string Said(const char* pattern, std::string_view field) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  return text.replace(at, 2, std::string(field));
}

// The fields are views into line, so they hold only while its text lives unchanged.
std::vector<std::string_view> Fields(std::string_view line) {
  const size_t comment = line.find(';');
  if (comment != std::string_view::npos) line = line.substr(0, comment);
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Blanks at the end of a line leave an empty field here, which must not count as one.
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// A limit field: "-" is none (0); otherwise a number in 1..most.
bool ReadLimit(std::string_view field, int32_t most, const char* outside, uint16_t& limit, std::string& error) {
  if (field == "-") {
    limit = 0;
    return true;
  }
  int32_t value = 0;
  if (!TextToInteger(field, value)) {
    error = Said(NoNumber, field);
    return false;
  }
  // A written 0 is refused, because 0 in the record means no limit; only "-" asks for that.
  if (value < 1 || value > most) {
    error = Said(outside, field);
    return false;
  }
  limit = static_cast<uint16_t>(value);
  return true;
}

struct ReadLines {
  bool Given[BoardLimitBoards + 1] = {};  // slot 0 for "*"
  uint16_t Days[BoardLimitBoards + 1] = {};
  uint16_t Most[BoardLimitBoards + 1] = {};
};

bool ReadLine(std::string_view line, ReadLines& read, std::string& error) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.empty()) return true;
  int board = AllBoards;
  if (fields[0] != "*") {
    int32_t value = 0;
    if (!TextToInteger(fields[0], value)) {
      error = Said(NoNumber, fields[0]);
      return false;
    }
    if (value < 1 || value > BoardLimitBoards) {
      error = Said(BoardOutside, fields[0]);
      return false;
    }
    board = value;
  }
  // Slot 0 is checked as well, so a second "*" line is refused like a repeated board.
  if (read.Given[board]) {
    error = Said(GivenTwice, fields[0]);
    return false;
  }
  if (fields.size() < 2) {
    error = MissingDays;
    return false;
  }
  if (fields.size() < 3) {
    error = MissingMessages;
    return false;
  }
  if (fields.size() > 3) {
    error = ExtraField;
    return false;
  }
  if (!ReadLimit(fields[1], MessageAgeMaxDays, DaysOutside, read.Days[board], error)) return false;
  if (!ReadLimit(fields[2], BoardLimitMostMessages, MessagesOutside, read.Most[board], error)) return false;
  read.Given[board] = true;
  return true;
}

}  // namespace

bool ReadBoardLimits(std::string_view dosPath, std::string& error) {
  BoardLimits = BoardLimitsRecord();
  if (!FileExists(dosPath)) return true;
  const std::string shown = DisplayPath(dosPath).Str();
  TextFile file;
  if (!TextOpenRead(file, dosPath)) {
    error = shown + NotReadText + FailureReason(dosPath);
    return false;
  }
  ReadLines read;
  std::string line;
  int number = 0;
  // Stays empty while the lines are good; ReadLine fills it whenever it returns false, so it also
  // serves as the test after the loop.
  std::string wrong;
  while (TextReadLine(file, line)) {
    ++number;
    if (!ReadLine(line, read, wrong)) break;
  }
  // Only read from: a failed close loses nothing.
  TextClose(file);
  if (!wrong.empty()) {
    error = shown + LineText + std::to_string(number) + ": " + wrong;
    return false;
  }
  BoardLimits.Present = true;
  for (int board = 1; board <= BoardLimitBoards; ++board) {
    // A board's own line replaces the "*" line whole: with "* 30 500" and "7 - 100", board 7 gets
    // no age limit and 100 messages, while board 8 gets 30 days and 500 messages. Without a "*"
    // line slot 0 holds zeros, so unlisted boards have no limits.
    const int from = read.Given[board] ? board : AllBoards;
    BoardLimits.Days[board] = read.Days[from];
    BoardLimits.MostMessages[board] = read.Most[from];
    if (BoardLimits.Days[board] > 0 || BoardLimits.MostMessages[board] > 0) BoardLimits.Any = true;
  }
  return true;
}

void SetBoardCutOffs() {
  for (int board = 0; board < BoardLimitSlots; ++board) {
    const uint16_t days = BoardLimits.Days[board];
    // A cut-off of 0 lets BoardPurgeBefore fall back to the base's own, also for the slots that
    // are no board.
    BoardLimits.PurgeBefore[board] = days > 0 ? PurgeCutOffFor(days).Stamp : 0;
  }
}
