// The per-board limits of ZELVORA.CFG in the message base directory: for each board, the age in
// days beyond which its messages are dropped and the most messages it keeps.
//
// The file holds lines "BOARD DAYS MESSAGES": BOARD is 1..200 or "*" (every board without a line
// of its own), DAYS is 1..3650 or "-" (no age limit), MESSAGES is 1..32767 or "-" (no count
// limit). Blanks and tabs separate the fields, ";" starts a comment, a line may be empty.
// A board keeps its newest messages, in the order of the sort, no older than its DAYS (the cut-off
// of dates/message_age.h) and of those at most its MESSAGES; a message age for the whole base
// applies as well, the stricter cut-off winning.
//
// Invariant: a limit is 0 where there is none; boards 0 and 201..255 (no board of the tables)
// never have one, so the table is indexed by a header's board byte as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dates/date_time.h"

constexpr uint16_t BoardLimitMostMessages = 32767;
constexpr int BoardLimitBoards = 200;  // the boards of the tables, 1..200
constexpr int BoardLimitSlots = 256;   // every value of a header's board byte

struct BoardLimitsRecord {
  bool Present = false;  // a ZELVORA.CFG was read
  bool Any = false;      // it gave at least one limit
  uint16_t Days[BoardLimitSlots] = {};
  uint16_t MostMessages[BoardLimitSlots] = {};
  // 00:00 of each board's cut-off day, 0 without an age limit (set by SetBoardCutOffs).
  MinuteStamp PurgeBefore[BoardLimitSlots] = {};
};

// What a run's limits dropped, board by board (the sort phase fills them; the dry run shows them).
struct BoardDropsRecord {
  int32_t Selected[BoardLimitSlots] = {};  // kept by every age rule, before the count limit
  int32_t ByAge[BoardLimitSlots] = {};
  int32_t ByCount[BoardLimitSlots] = {};
};

extern BoardLimitsRecord BoardLimits;
extern BoardDropsRecord BoardDrops;

// Reads the file at dosPath into BoardLimits; a missing file leaves no limits and is no error.
// False when the file is there but cannot be read or a line is wrong: error names the file, the
// line and what is wrong ("C:\Msgbase\Zelvora.Cfg line 3: board 201 is outside 1 to 200"), or
// why the file was not read. The first wrong line ends the reading.
bool ReadBoardLimits(std::string_view dosPath, std::string& error);
// Each board's PurgeBefore from its Days on today's clock.
void SetBoardCutOffs();
// The cut-off that applies to a board's messages: the stricter of the base's and the board's own.
inline MinuteStamp BoardPurgeBefore(MinuteStamp basePurgeBefore, uint8_t board) {
  const MinuteStamp own = BoardLimits.PurgeBefore[board];
  return own > basePurgeBefore ? own : basePurgeBefore;
}
