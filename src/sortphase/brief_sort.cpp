// The brief variant of the chronological sort: the paged sort engine orders the items.
#include "sortphase/brief_sort.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/run_state.h"
#include "msgbase/new_files.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_fs.h"
#include "sort/sort_engine.h"
#include "sortphase/message_selection.h"
#include "sortphase/message_writer.h"
#include "sortphase/sort_failures.h"
#include "sortphase/sort_item.h"
#include "sortphase/sort_state.h"
#include "sortview/brief_display.h"
#include "sortview/progress.h"
#include "support/unwind_guard.h"

void RunBriefSort() {
  // A fatal error that unwinds through the passes waits for the helpers' work on the headers.
  ReleaseOnUnwind release{[] { ForgetKeptHeaders(); }};
  bool breakCheck = BreakCheckOn();
  SetBreakCheck(false);
  // The keyed sort moves no page through the engine's work file; were one made in the current
  // directory, a failure that ends the run inside the sort leaves it to the way out.
  std::string workFile = DosFullPath(SortWorkFileName);
  NewFiles.SortWorkFile = workFile;
  int result = RunKeyedSort(SortItemSize, SelectMessages, MessageKey, WriteSortedMessages);
  NewFiles.SortWorkFile.clear();
  SetBreakCheck(breakCheck);
  // A work file that failed says why on the line for the shell, as any other file does.
  if (result != 0) FatalFileError(SortFailureMessage(result), workFile);
}

namespace {

void SubmitSelected(const SelectedMessage& message) {
  uint8_t bytes[SortItemSize];
  EncodeSortItemOf(message.Stamp, message.HeaderIndex, message.BoardNumber, message.Number,
                   EncodedHdrSubjectText(message.HeaderBytes), bytes);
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

SortKey MessageKey(const void* item) { return SortItemKey(static_cast<const uint8_t*>(item)); }

void WriteSortedMessages() {
  CountLimitDrops();
  BeginWritingPass();
  int32_t written = 0;
  RunCounters.ProgressStep = ProgressStepOf(RunCounters.SelectedCount);
  uint32_t start = PassStartTicks();
  ShowBriefWritingStart();
  // Items taken ahead, so that their headers are normalised on the helpers while the current one
  // is written (message_selection.h).
  std::vector<SortItem> ahead(HeadersNamedAhead);
  int first = 0;
  int held = 0;
  auto fetchOne = [&] {
    SortItem& item = ahead[(first + held) % HeadersNamedAhead];
    do {
      if (SortAtEnd()) return false;
      uint8_t bytes[SortItemSize];
      SortFetch(bytes);
      DecodeSortItem(bytes, item);
    } while (DroppedByCountLimit(item.BoardNumber));
    NameNextHeader(item.HeaderIndex);
    ++held;
    return true;
  };
  while (held < HeadersNamedAhead && fetchOne()) {
  }
  while (held > 0) {
    const SortItem item = ahead[first];
    first = (first + 1) % HeadersNamedAhead;
    --held;
    fetchOne();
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
