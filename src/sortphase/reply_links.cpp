// Reply links from the MSGID and REPLY kludges (see reply_links.h).
#include "sortphase/reply_links.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "overlap/reads_beside.h"
#include "platform/files/dos_fs.h"
#include "platform/system/work_pool.h"
#include "support/key_sort.h"
#include "support/text_utils.h"

namespace {

constexpr uint8_t KludgeMark = 0x01;
constexpr uint8_t LineEnd = 0x0D;
constexpr uint8_t LineFeed = 0x0A;
// A kludge line longer than this keeps only its start; a MSGID is a few tens of characters.
constexpr size_t LongestKludge = 255;
constexpr std::string_view MsgIdTag = "MSGID:";
constexpr std::string_view ReplyTag = "REPLY:";

struct LinkedMessage {
  uint8_t Board = 0;
  uint16_t FirstBlock = 0;
  uint16_t BlockCount = 0;
  // The message's normalised values in its chunk's values: offset and length, length 0 when absent.
  uint32_t MsgIdAt = 0, ReplyAt = 0;
  uint16_t MsgIdLength = 0, ReplyLength = 0;
  uint64_t MsgIdHash = 0;
  uint16_t Links[2] = {};  // reply-to, first reply
};

// In new order: message i has new number i + 1. The texts of each chunk of ChunkMessages messages
// are read beside the pass (overlap/reads_beside.h) as soon as the chunk is noted; the values of
// chunk c stand in ChunkValues[c]. Invariants while reads run beside: Messages never grows past
// the room reserved (so no element moves), a job touches only the messages of its chunk and its
// chunk's values, and the pass looks at neither before FinishReadsBeside. Never destroyed, as a
// run that ends in a fatal error may exit while a read beside still fills them.
constexpr size_t ChunkMessages = 4096;
std::vector<LinkedMessage>& Messages = *new std::vector<LinkedMessage>;
std::vector<std::vector<char>>& ChunkValues = *new std::vector<std::vector<char>>;
size_t ChunksPosted = 0;  // chunks handed over (or read at once) so far

// Stretches of MSGTXT.BBS read with one transfer each: the first blocks of texts with at most
// GapBlocks between them, up to StagingBlocks (the sizes of the text copy's reads).
constexpr int64_t StagingBlocks = 512;
constexpr int64_t GapBlocks = 64;
// Blocks read for a text beyond its first: kludges rarely fill more; a longer run of them is read
// on block by block.
constexpr int64_t KludgeBlocks = 2;

struct Staging {
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(StagingBlocks * MsgTxtBlockSize);
  int64_t First = 0;
  int64_t Count = 0;  // blocks held from First on
};

// The text of one message, byte by byte over its blocks (each a length byte and up to 255
// characters), from the staged stretch where it holds them, else a block at a time.
struct TextCursor {
  const Staging* Staged = nullptr;
  int64_t NextBlock = 0;
  int64_t EndBlock = 0;
  uint8_t Block[MsgTxtBlockSize] = {};
  const uint8_t* Bytes = nullptr;
  int Length = 0;
  int At = 0;

  bool LoadNext() {
    while (NextBlock < EndBlock) {
      const int64_t block = NextBlock++;
      if (block >= Staged->First && block < Staged->First + Staged->Count) {
        Bytes = Staged->Bytes.data() + (block - Staged->First) * MsgTxtBlockSize;
      } else {
        if (RecordReadAt(MessageFiles.OldTxt, block, Block, 1) != 1) return false;
        Bytes = Block;
      }
      Length = Bytes[0];
      At = 0;
      if (Length > 0) return true;
    }
    return false;
  }
  // The next character of the text, or -1 at its end.
  int Next() {
    if (At >= Length && !LoadNext()) return -1;
    return Bytes[1 + At++];
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Upper case, blanks at both ends removed.
std::string_view Normalise(char* text, size_t length) {
  size_t begin = 0;
  while (begin < length && IsBlank(text[begin])) ++begin;
  while (length > begin && IsBlank(text[length - 1])) --length;
  for (size_t i = begin; i < length; ++i) text[i] = static_cast<char>(UpperChar(static_cast<uint8_t>(text[i])));
  return std::string_view(text + begin, length - begin);
}

bool StartsWithTag(std::string_view line, std::string_view tag) {
  if (line.size() < tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (UpperChar(static_cast<uint8_t>(line[i])) != static_cast<uint8_t>(tag[i])) return false;
  }
  return true;
}

void Keep(std::vector<char>& values, std::string_view value, uint32_t& at, uint16_t& length) {
  at = static_cast<uint32_t>(values.size());
  length = static_cast<uint16_t>(value.size());
  values.insert(values.end(), value.begin(), value.end());
}

// Reads the kludge lines at the start of the message's text and keeps its first MSGID and REPLY.
void ReadKludges(LinkedMessage& message, const Staging& staged, std::vector<char>& values) {
  TextCursor text;
  text.Staged = &staged;
  text.NextBlock = message.FirstBlock;
  text.EndBlock = static_cast<int64_t>(message.FirstBlock) + message.BlockCount;
  bool haveId = false, haveReply = false;
  int c = text.Next();
  while (c == KludgeMark && !(haveId && haveReply)) {
    char line[LongestKludge];
    size_t length = 0;
    while ((c = text.Next()) >= 0 && c != LineEnd) {
      if (length < LongestKludge) line[length++] = static_cast<char>(c);
    }
    const std::string_view view(line, length);
    if (!haveId && StartsWithTag(view, MsgIdTag)) {
      haveId = true;
      Keep(values, Normalise(line + MsgIdTag.size(), length - MsgIdTag.size()), message.MsgIdAt, message.MsgIdLength);
    } else if (!haveReply && StartsWithTag(view, ReplyTag)) {
      haveReply = true;
      Keep(values, Normalise(line + ReplyTag.size(), length - ReplyTag.size()), message.ReplyAt, message.ReplyLength);
    }
    if (c < 0) break;
    c = text.Next();
    if (c == LineFeed) c = text.Next();  // texts written with CR LF line ends
  }
}

uint64_t HashOf(uint8_t board, std::string_view value) {
  uint64_t hash = 1469598103934665603ull ^ board;  // FNV-1a
  for (char c : value) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return hash;
}

const char* ValuesOf(const LinkedMessage& m) { return ChunkValues[static_cast<size_t>(&m - Messages.data()) / ChunkMessages].data(); }
std::string_view MsgIdOf(const LinkedMessage& m) { return std::string_view(ValuesOf(m) + m.MsgIdAt, m.MsgIdLength); }
std::string_view ReplyOf(const LinkedMessage& m) { return std::string_view(ValuesOf(m) + m.ReplyAt, m.ReplyLength); }

// The table from (board, MSGID) to the first message carrying it: open addressing over message
// indexes + 1 (0: empty), at most half full.
struct MsgIdTable {
  std::vector<uint32_t> Slots;
  uint64_t Mask = 0;

  explicit MsgIdTable(size_t entries) {
    size_t size = 16;
    while (size < 2 * entries) size *= 2;
    Slots.assign(size, 0);
    Mask = size - 1;
  }
  // Adds message index unless its board and MSGID are there already.
  void Add(uint32_t index) {
    const LinkedMessage& m = Messages[index];
    for (uint64_t slot = m.MsgIdHash & Mask;; slot = (slot + 1) & Mask) {
      const uint32_t held = Slots[slot];
      if (held == 0) {
        Slots[slot] = index + 1;
        return;
      }
      const LinkedMessage& other = Messages[held - 1];
      if (other.MsgIdHash == m.MsgIdHash && other.Board == m.Board && MsgIdOf(other) == MsgIdOf(m)) return;
    }
  }
  // The index of the first message of board whose MSGID is value, or -1.
  int64_t Find(uint8_t board, std::string_view value, uint64_t hash) const {
    for (uint64_t slot = hash & Mask;; slot = (slot + 1) & Mask) {
      const uint32_t held = Slots[slot];
      if (held == 0) return -1;
      const LinkedMessage& other = Messages[held - 1];
      if (other.MsgIdHash == hash && other.Board == board && MsgIdOf(other) == value) return held - 1;
    }
  }
};

// Reads the kludges of the messages of one chunk, in the order of their texts in MSGTXT.BBS: the
// first blocks of neighbouring texts come in with one read. May run beside the pass.
void ReadChunkKludges(size_t chunk) {
  const size_t from = chunk * ChunkMessages;
  const size_t to = std::min(Messages.size(), from + ChunkMessages);
  std::vector<char>& values = ChunkValues[chunk];
  std::vector<uint64_t> keys(to - from);
  for (size_t i = from; i < to; ++i) keys[i - from] = static_cast<uint64_t>(Messages[i].FirstBlock) << 32 | i;
  SortKeysFromBit(keys, 32);
  Staging staged;
  for (size_t k = 0; k < keys.size(); ++k) {
    LinkedMessage& message = Messages[keys[k] & 0xFFFFFFFFu];
    if (message.BlockCount == 0) continue;
    const int64_t first = message.FirstBlock;
    if (first < staged.First || first >= staged.First + staged.Count) {
      int64_t end = first + std::min<int64_t>(message.BlockCount, KludgeBlocks);
      for (size_t next = k + 1; next < keys.size(); ++next) {
        const LinkedMessage& after = Messages[keys[next] & 0xFFFFFFFFu];
        const int64_t afterEnd = after.FirstBlock + std::min<int64_t>(after.BlockCount, KludgeBlocks);
        if (after.FirstBlock > end + GapBlocks || afterEnd - first > StagingBlocks) break;
        end = std::max(end, afterEnd);
      }
      const int got = RecordReadAt(MessageFiles.OldTxt, first, staged.Bytes.data(), static_cast<int>(end - first));
      staged.First = first;
      staged.Count = std::max(got, 0);
    }
    ReadKludges(message, staged, values);
  }
}

// Hands the chunks noted in full (all of them with last) to the reads beside the pass.
void PostNotedChunks(bool last) {
  const size_t noted = last ? (Messages.size() + ChunkMessages - 1) / ChunkMessages : Messages.size() / ChunkMessages;
  for (; ChunksPosted < noted; ++ChunksPosted) {
    const size_t chunk = ChunksPosted;
    if (ChunkValues.size() <= chunk) ChunkValues.resize(chunk + 1);  // only once no read runs beside
    PostReadBeside([chunk] { ReadChunkKludges(chunk); });
  }
}

// Rewrites the stretches of MSGHDR.NEW that hold headers given links, with one read and one write
// each, so that a base full of threads costs a few transfers, not three for every header.
constexpr int64_t PatchRecords = 1024;

void WriteAllLinks() {
  RecordFile& file = MessageFiles.NewHdr;
  std::vector<uint8_t> headers(static_cast<size_t>(PatchRecords) * MsgHdrRecordSize);
  const int64_t count = static_cast<int64_t>(Messages.size());
  for (int64_t from = 0; from < count;) {
    auto linked = [](const LinkedMessage& m) { return m.Links[0] != 0 || m.Links[1] != 0; };
    while (from < count && !linked(Messages[from])) ++from;
    if (from == count) break;
    int64_t to = std::min(count, from + PatchRecords);
    while (to > from && !linked(Messages[to - 1])) --to;
    const int records = static_cast<int>(to - from);
    if (RecordReadAt(file, from, headers.data(), records) != records) WriteFailed("MSGHDR.NEW");
    for (int64_t i = from; i < to; ++i) {
      uint8_t* header = headers.data() + (i - from) * MsgHdrRecordSize;
      WriteLe16(header + 2, Messages[i].Links[0]);
      WriteLe16(header + 4, Messages[i].Links[1]);
    }
    if (!RecordSeek(file, from) || RecordWrite(file, headers.data(), records) != records) WriteFailed("MSGHDR.NEW");
    from = to;
  }
}

}  // namespace

void BeginReplyLinks() {
  CancelReadsBeside();
  std::vector<LinkedMessage>().swap(Messages);
  Messages.reserve(static_cast<size_t>(RunCounters.SelectedCount) + 1);
  ChunkValues.assign(Messages.capacity() / ChunkMessages + 1, std::vector<char>());
  ChunksPosted = 0;
  RunCounters.RepliesLinked = 0;
  if (HelperThreadCount() > 0 && RecordIsOpen(MessageFiles.OldTxt)) static_cast<void>(StartReadsBeside());
}

void DropReplyLinks() { CancelReadsBeside(); }

void NoteLinkedMessage(uint8_t board, uint16_t firstBlock, uint16_t blockCount) {
  // Past the room reserved the vector moves: the reads beside end first, the rest are read here.
  if (Messages.size() == Messages.capacity()) FinishReadsBeside();
  LinkedMessage message;
  message.Board = board;
  message.FirstBlock = firstBlock;
  message.BlockCount = blockCount;
  Messages.push_back(message);
  if (Messages.size() % ChunkMessages == 0 && RecordIsOpen(MessageFiles.OldTxt)) PostNotedChunks(false);
}

void LinkReplies() {
  RunCounters.RepliesLinked = 0;
  if (Messages.empty() || !RecordIsOpen(MessageFiles.OldTxt)) {
    CancelReadsBeside();
    return;
  }
  PostNotedChunks(true);
  FinishReadsBeside();
  size_t withId = 0;
  for (LinkedMessage& message : Messages) {
    if (message.MsgIdLength > 0) {
      message.MsgIdHash = HashOf(message.Board, MsgIdOf(message));
      ++withId;
    }
  }
  if (withId == 0) return;
  MsgIdTable table(withId);
  for (uint32_t i = 0; i < Messages.size(); ++i) {
    if (Messages[i].MsgIdLength > 0) table.Add(i);
  }
  // In new order, so that the first reply found for a message is its first reply.
  for (uint32_t i = 0; i < Messages.size(); ++i) {
    LinkedMessage& reply = Messages[i];
    if (reply.ReplyLength == 0) continue;
    const std::string_view value = ReplyOf(reply);
    const int64_t target = table.Find(reply.Board, value, HashOf(reply.Board, value));
    if (target < 0 || target == i) continue;
    reply.Links[0] = static_cast<uint16_t>(target + 1);
    if (Messages[target].Links[1] == 0) Messages[target].Links[1] = static_cast<uint16_t>(i + 1);
    ++RunCounters.RepliesLinked;
  }
  WriteAllLinks();
}
