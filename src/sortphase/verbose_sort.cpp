// The verbose variant of the chronological sort: pass 1 reads the index into an in-memory list,
// pass 2 writes the messages board by board under the per-board table.
//
// The list holds one MessageNode per selected message, appended in index-file order and then
// ordered once by (board, stamp, place in the index file). That is the order a walk-from-head
// insertion gives (messages of equal board and stamp in index order) at n log n instead of n
// squared cost; the three keys packed into one integer make it a sort of plain numbers.
// Every node is accounted with 15 bytes in the heap arena from a mark taken at the start, and all
// are released to that mark at the end.
#include "sortphase/verbose_sort.h"

#include <algorithm>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "msgbase/message_files.h"
#include "netmail/warning_netmail.h"
#include "platform/dos_memory.h"
#include "sort/sort_engine.h"
#include "sortphase/message_selection.h"
#include "sortphase/message_writer.h"
#include "sortphase/sort_item.h"
#include "sortphase/sort_passes.h"
#include "sortphase/sort_state.h"
#include "sortview/progress.h"
#include "sortview/verbose_display.h"
#include "support/key_sort.h"
#include "support/unwind_guard.h"

namespace {

std::vector<MessageNode> MessageList;
int32_t ListMark = 0;

void ReleaseMessageList() {
  HeapReleaseTo(ListMark);
  MessageList.clear();
  MessageList.shrink_to_fit();
}

[[noreturn]] void AbandonMessageList(std::string_view message) {
  ReleaseMessageList();
  FatalError(message);
}

bool BoardIsReadOnly(int board) {
  if (!BoardInTables(board)) return false;
  const BoardFolderEntry& entry = BoardFolderMap[board - 1];
  return entry.BoardNumber != 0 && entry.ReadOnly;
}

// A badly dated message of a board that is not read-only is answered by a warning to its writer.
void TestDateWindow(const SelectedMessage& message) {
  if (!RunOptions.SendWarnings) return;
  if (!OutsideDateWindow(message.Stamp) || BoardIsReadOnly(message.Header.BoardNumber)) return;
  SendWarning(message.HeaderIndex, message.Header);
}

void ListSelected(const SelectedMessage& message) {
  TestDateWindow(message);
  InsertInOrder(message.Stamp, message.HeaderIndex, message.Header.BoardNumber, message.Header.Number);
}

void ReadIndexIntoList() {
  // Room for every index entry at once: growing it step by step would copy it and touch fresh
  // memory about twice over.
  const int64_t entries = RecordCount(MessageFiles.OldIdx);
  MessageList.reserve(static_cast<size_t>(entries < MostSortedMessages ? entries : MostSortedMessages));
  ShowReadingBoxStart();
  uint32_t start = PassStartTicks();
  SelectFromIndex(true, ListSelected, ShowReadingBoxCount);
  RunCounters.SortSeconds += SecondsSince(start);
  ShowReadingBoxEnd();
}

// Board in bits 48..55, the stamp (made unsigned in its order) in 16..47, the place in the list
// (below 32,768) in 0..15: distinct keys whose order is the list's.
uint64_t OrderKey(const MessageNode& node, size_t place) {
  const uint32_t stamp = static_cast<uint32_t>(node.Stamp) ^ 0x80000000u;
  return (static_cast<uint64_t>(node.BoardNumber) << 48) | (static_cast<uint64_t>(stamp) << 16) | place;
}

void PutListInOrder() {
  std::vector<uint64_t> keys(MessageList.size());
  for (size_t i = 0; i < MessageList.size(); ++i) keys[i] = OrderKey(MessageList[i], i);
  SortKeysFromBit(keys, 16);
  std::vector<MessageNode> ordered(MessageList.size());
  for (size_t i = 0; i < keys.size(); ++i) ordered[i] = MessageList[keys[i] & 0xFFFF];
  MessageList.swap(ordered);
}

// The board's written count is drawn for its first two messages (the second sets the plural) and
// then every 64th, and its last count when the board ends: the screen is shown at most every 50 ms
// and at each board's end, so what a person sees is the same, for a fraction of the drawing.
constexpr int32_t BoardCountStep = 64;
bool DrawnCount(int32_t written) { return written <= 2 || written % BoardCountStep == 0; }

// Pass 2. The table gets a row for every board that has messages in the list, board 0 included.
void WriteListBoardByBoard() {
  int row = 0;
  ShowBoardTable(row);
  RunCounters.ProgressStep = ProgressStepOf(RunCounters.SelectedCount);
  RunCounters.MessagesWritten = 0;
  BeginWritingPass();
  int currentBoard = -1;
  int32_t boardWritten = 0;
  uint32_t boardStart = 0;
  const size_t named = std::min(MessageList.size(), static_cast<size_t>(HeadersNamedAhead));
  for (size_t i = 0; i < named; ++i) NameNextHeader(MessageList[i].HeaderIndex);
  for (size_t i = 0; i < MessageList.size(); ++i) {
    const MessageNode& node = MessageList[i];
    if (i + HeadersNamedAhead < MessageList.size()) NameNextHeader(MessageList[i + HeadersNamedAhead].HeaderIndex);
    if (node.BoardNumber > currentBoard) {
      currentBoard = node.BoardNumber;
      ShowBoardBegins(currentBoard, BoardInTables(currentBoard) ? OldMsgInfo.BoardCounts[currentBoard - 1] : 0, row);
      boardStart = PassStartTicks();
    }
    uint8_t board = 0;
    if (WriteMessage(node.HeaderIndex, node.OldNumber, board)) {
      if (DrawnCount(++boardWritten)) ShowBoardWritten(row, boardWritten);
      if (NewMessageNumber % RunCounters.ProgressStep == 0)
        UpdateProgressBar(RunCounters.SelectedCount, NewMessageNumber);
    }
    if (i + 1 == MessageList.size() || MessageList[i + 1].BoardNumber > currentBoard) {
      if (!DrawnCount(boardWritten)) ShowBoardWritten(row, boardWritten);
      long double seconds = SecondsSince(boardStart);
      RunCounters.SortSeconds += seconds;
      ShowBoardEnds(row, seconds);
      RunCounters.MessagesWritten = ProgressCount(RunCounters.MessagesWritten + boardWritten);
      boardWritten = 0;
    }
  }
}

}  // namespace

void InsertInOrder(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber) {
  // Numbers of the new base are signed 16-bit: one message more could not be numbered.
  if (static_cast<int32_t>(MessageList.size()) >= MostSortedMessages) AbandonMessageList(SortFailureMessage(SortTooManyItems));
  if (!HeapTake(MessageNodeBytes)) AbandonMessageList(FaultMessage(203));
  MessageNode node;
  node.Stamp = stamp;
  node.HeaderIndex = headerIndex;
  node.BoardNumber = board;
  node.OldNumber = oldNumber;
  MessageList.push_back(node);
}

void RunVerboseSort() {
  ListMark = HeapMark();
  ReleaseOnUnwind release{[] {
    ReleaseMessageList();
    ForgetKeptHeaders();  // waits for the helpers' work on the headers
  }};
  MessageList.clear();
  ReadIndexIntoList();
  PutListInOrder();
  WriteListBoardByBoard();
  CompleteProgressBar();
  ReleaseMessageList();
  WriteNewMsgInfo();
  StopRunClock();
}
