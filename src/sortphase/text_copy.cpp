// Text block copy of the packing sort: the texts of a writing pass are gathered into windows of
// MSGTXT.NEW, each built in memory and appended with one write.
//
// Why: the new order (board, then date) jumps all over MSGTXT.BBS, whose texts stand in the order
// in which the mail arrived, so copying text by text costs one read per message, which is most of
// the time of a pack. A window's texts are instead read in the order in which they lie in the old
// file: texts with at most a small hole between them come in with one read into a staging buffer,
// a long one straight into its place. In a base packed before, whose texts follow each other in
// both files, the texts of a window merge into one piece and one read.
#include "sortphase/text_copy.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "platform/dos_fs.h"
#include "platform/large_memory.h"
#include "platform/work_pool.h"
#include "support/text_utils.h"

namespace {

constexpr int64_t HighestBlockNumber = 65535;  // FirstBlock is a word
constexpr char NewTextFileName[] = "MSGTXT.NEW";
// Windows of 4 MiB; texts read together go through a 256 KiB staging buffer; a hole of up to
// 16 KiB between two texts is read along, which costs less than a read of its own. (A larger
// window reads a scattered MSGTXT.BBS fewer times over but writes the text later, so that the
// closing flush has more left to wait for: 4 MiB was the best of 4, 8 and 16.)
constexpr int64_t WindowBlocks = 16384;
constexpr int64_t StagingBlocks = 1024;
constexpr int64_t GapBlocks = 64;
constexpr size_t BlockBytes = MsgTxtBlockSize;

const char LocateMessage[] = "Unable to locate record #";
const char InFileMessage[] = " in file ";
const char TooLargeMessage[] = "The packed text file would exceed 65535 blocks";

// Old blocks that go to consecutive new blocks: one message's text, the texts of messages that
// follow each other in both files, or the part of either that falls into one window.
struct TextPiece {
  int64_t OldFirst = 0;       // block number in MSGTXT.BBS
  int64_t NewFirst = 0;       // block number among the gathered blocks (0: the first not written)
  int64_t Count = 0;
  uint16_t MessageFirst = 0;  // FirstBlock of the message it begins with, for the failure message
};

bool Gathering = false;
int64_t WrittenBlocks = 0;  // the length of MSGTXT.NEW while gathering, so that counting costs nothing
// Invariant: the gathered pieces, in new order, cover gathered blocks 0 .. GatheredBlocks - 1
// without hole or overlap; they follow the blocks of MSGTXT.NEW written (or handed to the text
// writer) so far.
std::vector<TextPiece> Gathered;
int64_t GatheredBlocks = 0;

// Memory for blocks that is not zeroed beforehand: ReadOldBlocks sets every byte that goes out.
struct BlockBuffer {
  struct Release {
    void operator()(uint8_t* memory) const { FreeLargeMemory(memory); }
  };
  std::unique_ptr<uint8_t, Release> Bytes;
  int64_t Blocks = 0;
};
BlockBuffer Window;
BlockBuffer Staging;

uint8_t* RoomFor(BlockBuffer& buffer, int64_t blocks) {
  if (buffer.Blocks < blocks) {
    buffer.Bytes.reset();
    buffer.Blocks = 0;
    buffer.Bytes.reset(AllocateLargeMemory(static_cast<size_t>(blocks) * BlockBytes));
    if (!buffer.Bytes) throw std::bad_alloc();
    buffer.Blocks = blocks;
  }
  return buffer.Bytes.get();
}

// The first blocks of the gathered text, with the pieces that fill them (NewFirst counted from the
// window's start): what one window of MSGTXT.NEW is built from.
struct WindowJob {
  std::vector<TextPiece> Pieces;
  int64_t Blocks = 0;
};

// Why a window could not be built or written; the run ends with the message of the first one.
struct WindowFailure {
  bool Failed = false;
  bool Located = true;        // false: MSGTXT.BBS could not be positioned
  uint16_t MessageFirst = 0;  // the FirstBlock named in that message
};

[[noreturn]] void LocateFailed(uint16_t firstBlock) {
  std::string path = InBase("MSGTXT.BBS");
  FatalError(LocateMessage + NumberText(firstBlock, 0).Str() + InFileMessage + DisplayPath(path).Str());
}

[[noreturn]] void RaiseWindowFailure(const WindowFailure& failure) {
  if (!failure.Located) LocateFailed(failure.MessageFirst);
  WriteFailed(NewTextFileName);
}

// Reads count blocks from old block first on into to, as a copy text by text would have them: a
// block the old file lacks is a zero block, the bytes of a last, partial block are kept. oldBlocks
// is the number of whole blocks of MSGTXT.BBS. A read cut short inside the file goes on block by
// block, so that a block that cannot be read costs only itself. False when the file cannot be
// positioned.
bool ReadOldBlocks(int64_t first, int64_t count, uint8_t* to, int64_t oldBlocks) {
  const int64_t present = std::clamp<int64_t>(oldBlocks + 1 - first, 0, count);  // + 1: a partial last block
  int got = RecordReadAt(MessageFiles.OldTxt, first, to, static_cast<int>(present));
  if (got < 0) return false;
  for (int64_t block = got; block < present; ++block) {
    uint8_t* at = to + block * BlockBytes;
    std::memset(at, 0, BlockBytes);
    static_cast<void>(RecordReadAt(MessageFiles.OldTxt, first + block, at, 1));
  }
  std::memset(to + present * BlockBytes, 0, static_cast<size_t>(count - present) * BlockBytes);
  return true;
}

int64_t EndOf(const TextPiece& piece) { return piece.OldFirst + piece.Count; }

// Fills the window with the blocks of the job's pieces, reading them in old order, and appends it
// to MSGTXT.NEW. Ends nothing itself (it may run on the text writer's thread): a failure is told
// in failure. The window and staging buffers are there already.
bool BuildAndWriteWindow(WindowJob& job, WindowFailure& failure) {
  uint8_t* window = Window.Bytes.get();
  std::vector<TextPiece>& pieces = job.Pieces;
  std::sort(pieces.begin(), pieces.end(), [](const TextPiece& a, const TextPiece& b) { return a.OldFirst < b.OldFirst; });
  const int64_t oldBlocks = RecordCount(MessageFiles.OldTxt);
  const size_t count = pieces.size();
  for (size_t i = 0; i < count;) {
    const TextPiece& head = pieces[i];
    int64_t end = EndOf(head);
    size_t next = i + 1;
    while (next < count && pieces[next].OldFirst <= end + GapBlocks &&
           std::max(end, EndOf(pieces[next])) - head.OldFirst <= StagingBlocks) {
      end = std::max(end, EndOf(pieces[next]));
      ++next;
    }
    bool read = true;
    if (next == i + 1) {
      read = ReadOldBlocks(head.OldFirst, head.Count, window + head.NewFirst * BlockBytes, oldBlocks);
    } else {
      uint8_t* staging = Staging.Bytes.get();
      read = ReadOldBlocks(head.OldFirst, end - head.OldFirst, staging, oldBlocks);
      for (size_t k = i; read && k < next; ++k) {
        const TextPiece& piece = pieces[k];
        std::memcpy(window + piece.NewFirst * BlockBytes, staging + (piece.OldFirst - head.OldFirst) * BlockBytes,
                    static_cast<size_t>(piece.Count) * BlockBytes);
      }
    }
    if (!read) {
      failure = WindowFailure{true, false, head.MessageFirst};
      return false;
    }
    i = next;
  }
  // Only the text writes to MSGTXT.NEW, so its end is where the last window ended.
  RecordFile& file = MessageFiles.NewTxt;
  const int blocks = static_cast<int>(job.Blocks);
  if (!RecordSeek(file, RecordCount(file)) || RecordWrite(file, window, blocks) != blocks) {
    failure = WindowFailure{true, true, 0};
    return false;
  }
  // The disk starts on the window while the pass goes on (message_files.h does the same).
  static_cast<void>(RecordStartWriteBack(file));
  return true;
}

// The text writer: a thread that builds and writes the windows handed to it, in order, while the
// writing pass goes on with the headers. Invariants: only it touches MSGTXT.NEW and the two
// buffers while Running; Queue holds the windows not yet begun; after a failure it drops every
// later window and keeps the first failure for the pass to raise. Never destroyed, so that a run
// that ends while the thread still works leaves it alone.
struct TextWriterState {
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<WindowJob> Queue;
  bool Busy = false;  // a window is being built
  bool Stopping = false;
  bool Running = false;
  WindowFailure Failure;
  std::thread Thread;
};
TextWriterState* Writer = new TextWriterState;

void WriteWindows(TextWriterState* writer) {
  std::unique_lock<std::mutex> hold(writer->Lock);
  for (;;) {
    writer->Changed.wait(hold, [writer] { return !writer->Queue.empty() || writer->Stopping; });
    if (writer->Queue.empty()) return;
    WindowJob job = std::move(writer->Queue.front());
    writer->Queue.pop_front();
    if (writer->Failure.Failed) continue;
    writer->Busy = true;
    hold.unlock();
    WindowFailure failure;
    bool written = BuildAndWriteWindow(job, failure);
    hold.lock();
    if (!written) writer->Failure = failure;
    writer->Busy = false;
    writer->Changed.notify_all();
  }
}

void StartTextWriter() {
  TextWriterState& writer = *Writer;
  writer.Queue.clear();
  writer.Failure = WindowFailure();
  writer.Stopping = false;
  writer.Busy = false;
  writer.Thread = std::thread(WriteWindows, Writer);
  writer.Running = true;
}

// Lets the writer finish what it was handed and ends its thread; the first failure, if any.
WindowFailure StopTextWriter() {
  TextWriterState& writer = *Writer;
  if (!writer.Running) return WindowFailure();
  {
    std::lock_guard<std::mutex> hold(writer.Lock);
    writer.Stopping = true;
    writer.Changed.notify_all();
  }
  writer.Thread.join();
  writer.Running = false;
  writer.Queue.clear();
  return writer.Failure;
}

WindowFailure TextWriterFailure() {
  std::lock_guard<std::mutex> hold(Writer->Lock);
  return Writer->Failure;
}

// Takes the first blocks gathered blocks (at most a window) off the gathered text; a piece that
// runs past them keeps its rest gathered.
WindowJob TakeWindow(int64_t blocks) {
  WindowJob job;
  job.Blocks = blocks;
  size_t taken = 0;
  while (taken < Gathered.size() && Gathered[taken].NewFirst < blocks) {
    TextPiece& piece = Gathered[taken];
    if (piece.NewFirst + piece.Count <= blocks) {
      job.Pieces.push_back(piece);
      ++taken;
      continue;
    }
    TextPiece part = piece;
    part.Count = blocks - piece.NewFirst;
    job.Pieces.push_back(part);
    piece.OldFirst += part.Count;
    piece.NewFirst += part.Count;
    piece.Count -= part.Count;
    break;
  }
  Gathered.erase(Gathered.begin(), Gathered.begin() + static_cast<long>(taken));
  for (TextPiece& piece : Gathered) piece.NewFirst -= blocks;
  GatheredBlocks -= blocks;
  return job;
}

// The next window of MSGTXT.NEW: handed to the text writer when it runs, else built and written
// here. A failure ends the run here, or, for the writer's, at the next window or the end.
void WriteWindow(int64_t blocks) {
  WindowJob job = TakeWindow(blocks);
  WrittenBlocks += blocks;
  if (Writer->Running) {
    if (TextWriterFailure().Failed) RaiseWindowFailure(StopTextWriter());
    std::lock_guard<std::mutex> hold(Writer->Lock);
    Writer->Queue.push_back(std::move(job));
    Writer->Changed.notify_all();
    return;
  }
  RoomFor(Window, blocks);
  RoomFor(Staging, StagingBlocks);
  WindowFailure failure;
  if (!BuildAndWriteWindow(job, failure)) RaiseWindowFailure(failure);
}

void Gather(uint16_t firstBlock, uint16_t blockCount) {
  if (!Gathered.empty() && EndOf(Gathered.back()) == firstBlock) {
    Gathered.back().Count += blockCount;  // follows the previous text in the old file too
  } else {
    TextPiece piece;
    piece.OldFirst = firstBlock;
    piece.NewFirst = GatheredBlocks;
    piece.Count = blockCount;
    piece.MessageFirst = firstBlock;
    Gathered.push_back(piece);
  }
  GatheredBlocks += blockCount;
}

void ForgetGathered() {
  std::vector<TextPiece>().swap(Gathered);
  Window = BlockBuffer();
  Staging = BlockBuffer();
  GatheredBlocks = 0;
}

}  // namespace

uint16_t NextPackedBlock() {
  int64_t blocks = (Gathering ? WrittenBlocks : AppendedRecordCount(MessageFiles.NewTxt)) + GatheredBlocks;
  if (blocks > HighestBlockNumber) FatalError(TooLargeMessage);
  return static_cast<uint16_t>(blocks);
}

void CopyMessageText(uint16_t firstBlock, uint16_t blockCount) {
  if (blockCount == 0) return;
  Gather(firstBlock, blockCount);
  while (GatheredBlocks >= WindowBlocks) WriteWindow(WindowBlocks);
  if (!Gathering && GatheredBlocks > 0) WriteWindow(GatheredBlocks);
}

void BeginTextGathering() {
  static_cast<void>(StopTextWriter());
  ForgetGathered();
  WrittenBlocks = AppendedRecordCount(MessageFiles.NewTxt);
  Gathering = true;
  // With a processor to spare, the windows are built and written beside the writing pass; the
  // buffers are taken here, as the writer ends nothing itself.
  if (HelperThreadCount() > 0 && DosWritesMayComeFromHelpers() && RecordIsOpen(MessageFiles.NewTxt)) {
    RoomFor(Window, WindowBlocks);
    RoomFor(Staging, StagingBlocks);
    StartTextWriter();
  }
}

void FinishMessageText() {
  Gathering = false;
  while (GatheredBlocks > 0) WriteWindow(std::min(GatheredBlocks, WindowBlocks));
  const WindowFailure failure = StopTextWriter();
  ForgetGathered();
  if (failure.Failed) RaiseWindowFailure(failure);
}

void DropGatheredText() {
  Gathering = false;
  static_cast<void>(StopTextWriter());
  ForgetGathered();
}
