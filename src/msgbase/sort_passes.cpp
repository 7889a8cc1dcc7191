// The brief variant of the chronological sort (the paged sort engine orders the items), the
// failure messages of the sort, and the storage of the state shared with the file set.
#include "msgbase/sort_passes.h"

#include "msgbase/brief_display.h"
#include "msgbase/message_selection.h"
#include "msgbase/message_writer.h"
#include "msgbase/progress.h"
#include "msgbase/sort_item.h"
#include "msgbase/sort_state.h"
#include "platform/break_check.h"
#include "run/fatal.h"
#include "run/run_state.h"
#include "sort/sort_engine.h"

MsgInfoRecord OldMsgInfo;
MsgInfoRecord NewMsgInfo;
LastReadTable LastReadPointers;
uint16_t NewMessageNumber = 0;

namespace {

struct SortFailure {
  int Code;
  const char* Message;
};

const SortFailure SortFailures[] = {
    {SortNoMemory, "Not enough memory available for sorting"},
    {SortBadItemSize, "Illegal sort item length"},
    {SortTooManyItems, "Unable to sort more than 32767 messages"},
    {SortPageWriteFailed, "Disk write error during sort"},
    {SortPageReadFailed, "Disk read error during sort"},
    {SortWorkFileFailed, "Unable to create temporary sort file"},
};
// A code the engine does not document still must not let the run go on.
const char UnknownSortFailure[] = "Unable to sort the messages";

}  // namespace

std::string_view SortFailureMessage(int code) {
  for (const SortFailure& failure : SortFailures)
    if (failure.Code == code) return failure.Message;
  return UnknownSortFailure;
}

void RunBriefSort() {
  bool breakCheck = BreakCheckOn();
  SetBreakCheck(false);
  int result = RunSort(SortItemSize, SelectMessages, MessageBefore, WriteSortedMessages);
  SetBreakCheck(breakCheck);
  if (result != 0) FatalError(SortFailureMessage(result));
}

namespace {

void SubmitSelected(const SelectedMessage& message) {
  SortItem item;
  item.Stamp = message.Stamp;
  item.HeaderIndex = message.HeaderIndex;
  item.BoardNumber = message.Header.BoardNumber;
  item.OldNumber = message.Header.Number;
  item.SubjectKey = SubjectKeyOf(message.Header.Subject);
  uint8_t bytes[SortItemSize];
  EncodeSortItem(item, bytes);
  SortSubmit(bytes);
}

}  // namespace

void SelectMessages() {
  ShowBriefReadingStart();
  uint32_t start = PassStartTicks();
  int32_t counted = SelectFromIndex(false, SubmitSelected, ShowBriefReadingCount);
  RunCounters.SortSeconds += SecondsSince(start);
  ShowBriefReadingEnd(counted);
}

bool MessageBefore(const void* a, const void* b) {
  return SortItemBytesBefore(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b));
}

void WriteSortedMessages() {
  BeginWritingPass();
  int32_t written = 0;
  RunCounters.ProgressStep = ProgressStepOf(RunCounters.SelectedCount);
  uint32_t start = PassStartTicks();
  ShowBriefWritingStart();
  uint8_t bytes[SortItemSize];
  // One item ahead, so that its old header is on the way while the current one is written.
  SortItem next;
  bool more = !SortAtEnd();
  if (more) {
    SortFetch(bytes);
    DecodeSortItem(bytes, next);
  }
  while (more) {
    const SortItem item = next;
    more = !SortAtEnd();
    if (more) {
      SortFetch(bytes);
      DecodeSortItem(bytes, next);
      PrefetchOldHeader(next.HeaderIndex);
    }
    uint8_t board = 0;
    if (!WriteMessage(item.HeaderIndex, item.OldNumber, board)) continue;
    ++written;
    if (written % RunCounters.ProgressStep == 0) ShowBriefWritingCount(written);
  }
  WriteNewMsgInfo();
  RunCounters.MessagesWritten = ProgressCount(written);
  RunCounters.SortSeconds += SecondsSince(start);
  ShowBriefWritingEnd(written);
}
