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
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "overlap/side_readers.h"
#include "overlap/window_writer.h"
#include "platform/files/dos_fs.h"
#include "platform/system/large_memory.h"
#include "platform/system/work_pool.h"
#include "support/key_sort.h"
#include "support/text_utils.h"

namespace {

constexpr int64_t HighestBlockNumber = 65535;  // FirstBlock is a word
constexpr char NewTextFileName[] = "MSGTXT.NEW";
// Windows of 4 MiB; texts read together go through a staging buffer of 128 KiB per reader (one
// read per 128 KiB costs no more than one per 256 KiB, and the readers' buffers count in the peak
// memory); a hole of up to 16 KiB between two texts is read along, which costs less than a read
// of its own. (A larger
// window reads a scattered MSGTXT.BBS fewer times over but writes the text later, so that the
// closing flush has more left to wait for: 4 MiB was the best of 4, 8 and 16.)
constexpr int64_t WindowBlocks = 16384;
constexpr int64_t StagingBlocks = 512;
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
// Never destroyed, like the text writer's state: a run that ends (std::exit) while the writer
// still touches or fills them must not free them under it.
BlockBuffer& Window = *new BlockBuffer;
BlockBuffer& Staging = *new BlockBuffer;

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

// Touches every page of the buffer, so that the faults of its fresh memory (which now and then
// wait milliseconds for the host) come while the text writer still waits for its first window,
// not while it reads one.
void TouchPages(BlockBuffer& buffer) {
  constexpr size_t PageBytes = 4096;
  const size_t bytes = static_cast<size_t>(buffer.Blocks) * BlockBytes;
  for (size_t at = 0; at < bytes; at += PageBytes) buffer.Bytes.get()[at] = 0;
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

// Puts the pieces in the order of their blocks in MSGTXT.BBS. A radix sort of packed keys: a
// window holds thousands of pieces, and the writer sorts them before its first read.
void SortByOldPlace(std::vector<TextPiece>& pieces) {
  // A piece has at least one block, so a window's pieces are numbered in 16 bits.
  static_assert(WindowBlocks <= 65536);
  std::vector<uint64_t> keys(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) keys[i] = static_cast<uint64_t>(pieces[i].OldFirst) << 16 | i;
  SortKeysFromBit(keys, 16);
  std::vector<TextPiece> sorted(pieces.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = pieces[keys[i] & 0xFFFF];
  pieces.swap(sorted);
}

// Reads the pieces begin .. end - 1 (in old order) into their places in the window: texts with at
// most a small hole between them come in with one read into staging, a long one straight into its
// place. Ends nothing itself: false, with failure told, when MSGTXT.BBS cannot be positioned.
bool ReadPieces(const TextPiece* begin, const TextPiece* end, uint8_t* window, uint8_t* staging, int64_t oldBlocks,
                WindowFailure& failure) {
  for (const TextPiece* at = begin; at < end;) {
    const TextPiece& head = *at;
    int64_t last = EndOf(head);
    const TextPiece* next = at + 1;
    while (next < end && next->OldFirst <= last + GapBlocks && std::max(last, EndOf(*next)) - head.OldFirst <= StagingBlocks) {
      last = std::max(last, EndOf(*next));
      ++next;
    }
    bool read = true;
    if (next == at + 1) {
      read = ReadOldBlocks(head.OldFirst, head.Count, window + head.NewFirst * BlockBytes, oldBlocks);
    } else {
      read = ReadOldBlocks(head.OldFirst, last - head.OldFirst, staging, oldBlocks);
      for (const TextPiece* piece = at; read && piece < next; ++piece) {
        std::memcpy(window + piece->NewFirst * BlockBytes, staging + (piece->OldFirst - head.OldFirst) * BlockBytes,
                    static_cast<size_t>(piece->Count) * BlockBytes);
      }
    }
    if (!read) {
      failure = WindowFailure{true, false, head.MessageFirst};
      return false;
    }
    at = next;
  }
  return true;
}

// A share of a window's reads, for the text writer or one of its companions (side readers,
// overlap/side_readers.h): the pieces Begin .. End - 1, a stretch of MSGTXT.BBS of their own, read
// into places of the window that no other share fills. Share 0 reads through Staging.
struct ReadShare {
  const TextPiece* Begin = nullptr;
  const TextPiece* End = nullptr;
  uint8_t* Window = nullptr;
  int64_t OldBlocks = 0;
  WindowFailure Failure;
  BlockBuffer Staging;  // of the companions' shares
};

// The text writer: the windows handed to it (overlap/window_writer.h) are built and written in
// order on its thread while the writing pass goes on with the headers; a window is one job. With
// processors to spare, companions read parts of each window beside it, as the reads of a
// scattered MSGTXT.BBS are most of a window's time. Invariants: only the writer's jobs and the
// companions touch MSGTXT.NEW, the window and the staging buffers while the writer runs, and the
// companions only the window's places of their share and their own staging, while RunShares
// runs; after a failure the writer drops every later window and WriterFailure keeps the first
// failure for the pass to raise.
// Set by the failed window's job, read once WindowWritesFailed says so (or after the writer ended).
WindowFailure WriterFailure;

// The shares of a window: [0] the writer's own, [1 ..] the companions'; Companions of them run, one
// fewer than the work pool's helpers: they share the processors with those helpers, which
// normalise the header ring's chunks during the pass. Never destroyed, like Window and Staging:
// a run that ends in a fatal error exits while the writer may still touch their staging.
constexpr int MostCompanions = 2;
ReadShare (&Shares)[MostCompanions + 1] = *new ReadShare[1][MostCompanions + 1];
int Companions = 0;

bool ReadShareOf(void* context, int number) {
  ReadShare& share = static_cast<ReadShare*>(context)[number];
  uint8_t* staging = number == 0 ? Staging.Bytes.get() : share.Staging.Bytes.get();
  WindowFailure failure;
  const bool read = ReadPieces(share.Begin, share.End, share.Window, staging, share.OldBlocks, failure);
  share.Failure = read ? WindowFailure() : failure;
  return read;
}

// Fills the window with the blocks of the job's pieces, reading them in old order, and appends it
// to MSGTXT.NEW. Ends nothing itself (it may run on the text writer's thread): a failure is told
// in failure. The window and staging buffers are there already. With companions (only on the
// writer's thread) the old file's stretch that the window's texts span is cut into as many
// stretches as there are readers, each read by one of them; the writer waits for all before it
// writes. Any share that cannot position MSGTXT.BBS fails at its first read, so the failure told
// is that of the first share, as a read by one would have it.
bool BuildAndWriteWindow(WindowJob& job, WindowFailure& failure, bool withCompanions) {
  uint8_t* window = Window.Bytes.get();
  SortByOldPlace(job.Pieces);
  const std::vector<TextPiece>& pieces = job.Pieces;
  const int64_t oldBlocks = RecordCount(MessageFiles.OldTxt);
  const TextPiece* begin = pieces.data();
  const TextPiece* end = begin + pieces.size();
  const size_t shares = withCompanions && !pieces.empty() ? static_cast<size_t>(Companions) + 1 : 1;
  std::vector<const TextPiece*> cuts{begin};
  if (shares > 1) {
    int64_t last = 0;
    for (const TextPiece& piece : pieces) last = std::max(last, EndOf(piece));
    const int64_t from = pieces.front().OldFirst;
    for (size_t share = 1; share < shares; ++share) {
      const int64_t bound = from + (last - from) * static_cast<int64_t>(share) / static_cast<int64_t>(shares);
      cuts.push_back(std::lower_bound(cuts.back(), end, bound,
                                      [](const TextPiece& piece, int64_t at) { return piece.OldFirst < at; }));
    }
  }
  for (size_t share = 0; share < shares; ++share) {
    ReadShare& part = Shares[share];
    part.Begin = cuts[share];
    part.End = share + 1 < shares ? cuts[share + 1] : end;
    part.Window = window;
    part.OldBlocks = oldBlocks;
  }
  bool read = RunShares(ReadShareOf, Shares, static_cast<int>(shares));
  // The first share's failure, as a read by one would have it.
  for (size_t share = 0; !read && share < shares; ++share) {
    if (Shares[share].Failure.Failed) {
      failure = Shares[share].Failure;
      break;
    }
  }
  if (!read) return false;
  // Only the text writes to MSGTXT.NEW, so its end is where the last window ended.
  RecordFile& file = MessageFiles.NewTxt;
  const int blocks = static_cast<int>(job.Blocks);
  if (!RecordSeek(file, RecordCount(file)) || RecordWritePastCache(file, window, blocks) != blocks) {
    failure = WindowFailure{true, true, 0};
    return false;
  }
  // The disk starts on the window while the pass goes on (message_files.h does the same).
  static_cast<void>(RecordStartWriteBack(file));
  return true;
}

void StartTextWriter() {
  WriterFailure = WindowFailure();
  // Without a writer thread the pass writes its windows itself; a companion that cannot start
  // leaves its part of each window to the others.
  if (!StartWindowWriter()) return;
  const int wanted = std::min(HelperThreadCount() - 1, MostCompanions);
  for (int i = 1; i <= wanted; ++i) RoomFor(Shares[i].Staging, StagingBlocks);
  Companions = StartSideReaders(wanted);
  // The first job touches the buffers' fresh pages while the pass gathers the first window.
  WriteWindowBehind([] {
    TouchPages(Window);
    TouchPages(Staging);
    for (int i = 1; i <= Companions; ++i) TouchPages(Shares[i].Staging);
    return true;
  });
}

// Ends the text writer's threads: the worker first (which runs what it was handed, or with cancel
// drops what has not begun), then the companions, whose shares only its jobs post. The first
// failure, if any.
WindowFailure EndTextWriter(bool cancel) {
  if (!WindowWriterRunning()) return WindowFailure();
  if (cancel) {
    DropWindowWrites();
  } else {
    static_cast<void>(WaitForWindowWrites());
  }
  StopSideReaders();
  Companions = 0;
  for (ReadShare& share : Shares) share.Staging = BlockBuffer();
  return WindowWritesFailed() ? WriterFailure : WindowFailure();
}

// Lets the writer finish what it was handed and ends its threads; the first failure, if any.
WindowFailure StopTextWriter() { return EndTextWriter(false); }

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
  const bool behind = WindowWriterRunning();
  if (behind) {
    if (WindowWritesFailed()) RaiseWindowFailure(StopTextWriter());
  } else {
    RoomFor(Window, blocks);
    RoomFor(Staging, StagingBlocks);
  }
  WindowFailure failure;  // only a window written here, at once, tells its failure through it
  const bool written = WriteWindowBehind([job = std::move(job), behind, &failure]() mutable {
    WindowFailure failed;
    if (BuildAndWriteWindow(job, failed, behind)) return true;
    (behind ? WriterFailure : failure) = failed;
    return false;
  });
  if (!written) RaiseWindowFailure(failure);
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
  if (HelperThreadCount() > 0 && RecordIsOpen(MessageFiles.NewTxt)) {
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
  static_cast<void>(EndTextWriter(true));  // what has not begun would be deleted anyway
  ForgetGathered();
}
