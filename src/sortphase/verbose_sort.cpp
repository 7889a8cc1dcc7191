// The verbose variant of the chronological sort: pass 1 reads the index into an in-memory list,
// pass 2 writes the messages board by board under the per-board table.
//
// The list holds what the writing pass needs of each selected message, in index-file order, and
// beside it one key per message: its board, stamp and place in the list packed into one integer.
// The keys are sorted once, by (board, stamp, place in the index file). That is the order a
// walk-from-head insertion gives (messages of equal board and stamp in index order) at n log n
// instead of n squared cost, as a sort of plain numbers. Each sorted key is then replaced by what
// the writing pass needs of its message, so that the pass reads one array from start to end.
// Every message is accounted with 15 bytes in the heap arena from a mark taken at the start, and
// all are released to that mark at the end.
#include "sortphase/verbose_sort.h"

#include <algorithm>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "msgbase/message_files.h"
#include "netmail/warning_netmail.h"
#include "platform/system/dos_memory.h"
#include "platform/system/pass_memory.h"
#include "sort/sort_engine.h"
#include "sortphase/message_selection.h"
#include "sortphase/message_writer.h"
#include "sortphase/sort_failures.h"
#include "sortphase/sort_item.h"
#include "sortphase/sort_state.h"
#include "sortview/progress.h"
#include "sortview/verbose_display.h"
#include "support/key_sort.h"
#include "support/unwind_guard.h"

namespace {

struct ListedMessage {
  int32_t HeaderIndex = 0;
  int16_t OldNumber = 0;
};
std::vector<ListedMessage> MessageList;  // in index-file order; given back once the list is in order
// Up to the sort, one OrderKey per message of MessageList; after it, one WritingKey per message in
// the order of writing.
std::vector<uint64_t> ListOrder;
int32_t ListMark = 0;

void ReleaseMessageList() {
  HeapReleaseTo(ListMark);
  GiveBack(MessageList);
  KeepKeyRoom(ListOrder);  // the renumbering's sort takes it
}

// Board in bits 48..55, the stamp (made unsigned in its order) in 16..47, the place in the list
// (below 32,768) in 0..15: distinct keys whose order is the list's.
uint64_t OrderKey(uint8_t board, MinuteStamp stamp, size_t place) {
  const uint32_t unsignedStamp = static_cast<uint32_t>(stamp) ^ 0x80000000u;
  return (static_cast<uint64_t>(board) << 48) | (static_cast<uint64_t>(unsignedStamp) << 16) | place;
}
// The board in the same bits, the old number in 32..47 and the header index in 0..31: all that the
// writing pass needs, so that it walks one array in order.
uint64_t WritingKey(uint64_t orderKey) {
  const ListedMessage& message = MessageList[orderKey & 0xFFFF];
  return (orderKey & (0xFFull << 48)) | (static_cast<uint64_t>(static_cast<uint16_t>(message.OldNumber)) << 32) |
         static_cast<uint32_t>(message.HeaderIndex);
}
int BoardOfKey(uint64_t key) { return static_cast<int>((key >> 48) & 0xFF); }
int32_t HeaderIndexOfKey(uint64_t key) { return static_cast<int32_t>(key & 0xFFFFFFFFu); }
int16_t OldNumberOfKey(uint64_t key) { return static_cast<int16_t>((key >> 32) & 0xFFFF); }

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
  if (!OutsideDateWindow(message.Stamp) || BoardIsReadOnly(message.BoardNumber)) return;
  MsgHdrRecord header;
  DecodeMsgHdr(message.HeaderBytes, header);
  SendWarning(message.HeaderIndex, header);
}

void ListSelected(const SelectedMessage& message) {
  TestDateWindow(message);
  InsertInOrder(message.Stamp, message.HeaderIndex, message.BoardNumber, message.Number);
}

void ReadIndexIntoList() {
  // Room for every index entry at once: growing it step by step would copy it and touch fresh
  // memory about twice over.
  const int64_t entries = EntriesToRead();
  const size_t room = static_cast<size_t>(entries < MostSortedMessages ? entries : MostSortedMessages);
  ReserveAhead(MessageList, room);
  TakeKeyRoom(ListOrder, room);
  // The list's sort takes the spare as its scratch.
  ReserveSpareKeyRoom(room);
  ShowReadingBoxStart();
  uint32_t start = PassStartTicks();
  SelectFromIndex(true, ListSelected, ShowReadingBoxCount);
  RunCounters.SortSeconds += SecondsSince(start);
  ShowReadingBoxEnd();
}

// The scratch of the sort is the spare, which the renumbering record takes next.
void PutListInOrder() {
  SortKeysFromBit(ListOrder, 16, SpareKeyRoom());
  // The oldest messages of a board over its count limit lead its run: they are left out here.
  CountLimitDrops();
  size_t kept = 0;
  for (const uint64_t key : ListOrder)
    if (!DroppedByCountLimit(static_cast<uint8_t>(BoardOfKey(key)))) ListOrder[kept++] = WritingKey(key);
  ListOrder.resize(kept);
  GiveBack(MessageList);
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
  const size_t count = ListOrder.size();
  const size_t named = std::min(count, static_cast<size_t>(HeadersNamedAhead));
  for (size_t i = 0; i < named; ++i) NameNextHeader(HeaderIndexOfKey(ListOrder[i]));
  for (size_t i = 0; i < count; ++i) {
    const uint64_t key = ListOrder[i];
    if (i + HeadersNamedAhead < count) NameNextHeader(HeaderIndexOfKey(ListOrder[i + HeadersNamedAhead]));
    if (BoardOfKey(key) > currentBoard) {
      currentBoard = BoardOfKey(key);
      ShowBoardBegins(currentBoard, BoardInTables(currentBoard) ? OldMsgInfo.BoardCounts[currentBoard - 1] : 0, row);
      boardStart = PassStartTicks();
    }
    uint8_t board = 0;
    if (WriteMessage(HeaderIndexOfKey(key), OldNumberOfKey(key), board)) {
      if (DrawnCount(++boardWritten)) ShowBoardWritten(row, boardWritten);
      if (NewMessageNumber % RunCounters.ProgressStep == 0)
        UpdateProgressBar(RunCounters.SelectedCount, NewMessageNumber);
    }
    if (i + 1 == count || BoardOfKey(ListOrder[i + 1]) > currentBoard) {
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
  ListOrder.push_back(OrderKey(board, stamp, MessageList.size()));
  MessageList.push_back(ListedMessage{headerIndex, oldNumber});
}

void RunVerboseSort() {
  ListMark = HeapMark();
  ReleaseOnUnwind release{[] {
    ReleaseMessageList();
    ForgetKeptHeaders();  // waits for the helpers' work on the headers
  }};
  MessageList.clear();
  ListOrder.clear();
  ReadIndexIntoList();
  PutListInOrder();
  WriteListBoardByBoard();
  CompleteProgressBar();
  ReleaseMessageList();
  WriteNewMsgInfo();
  StopRunClock();
}
