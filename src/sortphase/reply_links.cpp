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

// The text of a message selected in pass 1, as the sweep of MSGTXT.BBS found it: its normalised
// MSGID and REPLY in SweptValues (offset and length, length 0 when absent) and their hashes.
struct SweptText {
  int32_t HeaderIndex = 0;
  uint16_t FirstBlock = 0;
  uint16_t BlockCount = 0;
  uint32_t MsgIdAt = 0, ReplyAt = 0;
  uint16_t MsgIdLength = 0, ReplyLength = 0;
  uint32_t MsgIdHash = 0, ReplyHash = 0;  // FNV-1a of the value, folded
};

// A written message, in new order: message i has new number i + 1.
struct LinkedMessage {
  int32_t HeaderIndex = 0;
  uint8_t Board = 0;
  uint16_t FirstBlock = 0;
  uint16_t BlockCount = 0;
  uint16_t Links[2] = {};  // reply-to, first reply
  int32_t Text = -1;       // its text in Swept, once LinkReplies has found it
};

// Pass 1 notes the text of each selected message (in old order, so mostly in the order of
// MSGTXT.BBS); at its end one sweep over the file reads their kludges beside the sort and the
// writing pass. Invariant while the sweep runs: only it touches Swept and SweptValues, and the
// passes look at neither before FinishReadsBeside. Never destroyed, as a run that ends in a fatal
// error may exit while the sweep still fills them.
std::vector<SweptText>& Swept = *new std::vector<SweptText>;
std::vector<char>& SweptValues = *new std::vector<char>;
bool SweepPosted = false;
std::vector<LinkedMessage> Messages;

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
      if (Staged != nullptr && block >= Staged->First && block < Staged->First + Staged->Count) {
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

bool StartsWithTag(const char* line, size_t length, std::string_view tag) {
  if (length < tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (UpperChar(static_cast<uint8_t>(line[i])) != static_cast<uint8_t>(tag[i])) return false;
  }
  return true;
}

// The value after a tag, upper case and with blanks at both ends removed, appended to values, and
// its FNV-1a hash.
void Keep(std::vector<char>& values, const char* text, size_t length, uint32_t& at, uint16_t& kept, uint32_t& hash) {
  size_t begin = 0;
  while (begin < length && IsBlank(text[begin])) ++begin;
  while (length > begin && IsBlank(text[length - 1])) --length;
  at = static_cast<uint32_t>(values.size());
  kept = static_cast<uint16_t>(length - begin);
  values.resize(values.size() + kept);
  char* out = values.data() + at;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (size_t i = begin; i < length; ++i) {
    const uint8_t c = UpperChar(static_cast<uint8_t>(text[i]));
    *out++ = static_cast<char>(c);
    h = (h ^ c) * 1099511628211ull;
  }
  hash = static_cast<uint32_t>(h ^ (h >> 32));
}

struct KludgeValues {
  bool HaveId = false, HaveReply = false;
};

// One kludge line (without its 01h and CR): keeps the first MSGID and the first REPLY.
void TakeKludgeLine(const char* line, size_t length, SweptText& text, std::vector<char>& values, KludgeValues& seen) {
  if (!seen.HaveId && StartsWithTag(line, length, MsgIdTag)) {
    seen.HaveId = true;
    Keep(values, line + MsgIdTag.size(), length - MsgIdTag.size(), text.MsgIdAt, text.MsgIdLength, text.MsgIdHash);
  } else if (!seen.HaveReply && StartsWithTag(line, length, ReplyTag)) {
    seen.HaveReply = true;
    Keep(values, line + ReplyTag.size(), length - ReplyTag.size(), text.ReplyAt, text.ReplyLength, text.ReplyHash);
  }
}

// Reads the kludge lines at the start of the message's text character by character, over as many
// blocks as they fill.
void ReadKludgesOverBlocks(SweptText& message, const Staging* staged, std::vector<char>& values) {
  TextCursor text;
  text.Staged = staged;
  text.NextBlock = message.FirstBlock;
  text.EndBlock = static_cast<int64_t>(message.FirstBlock) + message.BlockCount;
  KludgeValues seen;
  int c = text.Next();
  while (c == KludgeMark && !(seen.HaveId && seen.HaveReply)) {
    char line[LongestKludge];
    size_t length = 0;
    while ((c = text.Next()) >= 0 && c != LineEnd) {
      if (length < LongestKludge) line[length++] = static_cast<char>(c);
    }
    TakeKludgeLine(line, length, message, values, seen);
    if (c < 0) break;
    c = text.Next();
    if (c == LineFeed) c = text.Next();  // texts written with CR LF line ends
  }
}

// The kludges of a text whose lines at the start end within its first block, found in that block
// alone (a block holds fewer than LongestKludge characters); false, with nothing kept, when they
// may go on past it.
bool ReadKludgesInBlock(SweptText& message, const uint8_t* block, std::vector<char>& values) {
  const char* text = reinterpret_cast<const char*>(block + 1);
  const size_t length = block[0];
  if (length == 0) return false;
  // The text's end is the block's end only when no block follows.
  const bool lastBlock = message.BlockCount == 1;
  const size_t keptBefore = values.size();
  SweptText found = message;
  KludgeValues seen;
  size_t at = 0;
  while (!(seen.HaveId && seen.HaveReply)) {
    if (at >= length) {
      if (lastBlock) break;
      values.resize(keptBefore);
      return false;
    }
    if (static_cast<uint8_t>(text[at]) != KludgeMark) break;
    const char* begin = text + at + 1;
    const size_t rest = length - at - 1;
    const void* end = std::memchr(begin, LineEnd, rest);
    if (end == nullptr) {
      if (!lastBlock) {
        values.resize(keptBefore);
        return false;
      }
      TakeKludgeLine(begin, rest, found, values, seen);
      break;
    }
    const size_t lineLength = static_cast<size_t>(static_cast<const char*>(end) - begin);
    TakeKludgeLine(begin, lineLength, found, values, seen);
    at += 1 + lineLength + 1;
    if (at < length && static_cast<uint8_t>(text[at]) == LineFeed) {
      ++at;
    } else if (at == length && !lastBlock && !(seen.HaveId && seen.HaveReply)) {
      values.resize(keptBefore);  // a LF may open the next block
      return false;
    }
  }
  message = found;
  return true;
}

void ReadKludges(SweptText& message, const Staging* staged, std::vector<char>& values) {
  const int64_t first = message.FirstBlock;
  if (staged != nullptr && first >= staged->First && first < staged->First + staged->Count &&
      ReadKludgesInBlock(message, staged->Bytes.data() + (first - staged->First) * MsgTxtBlockSize, values)) {
    return;
  }
  ReadKludgesOverBlocks(message, staged, values);
}

// Reads the kludges of every text noted in pass 1, in the order of MSGTXT.BBS: the first blocks of
// neighbouring texts come in with one read. Runs beside the passes.
void SweepSelectedTexts() {
  std::vector<uint64_t> keys(Swept.size());
  for (size_t i = 0; i < Swept.size(); ++i) keys[i] = static_cast<uint64_t>(Swept[i].FirstBlock) << 32 | i;
  SortKeysFromBit(keys, 32);
  Staging staged;
  for (size_t k = 0; k < keys.size(); ++k) {
    SweptText& message = Swept[keys[k] & 0xFFFFFFFFu];
    if (message.BlockCount == 0) continue;
    const int64_t first = message.FirstBlock;
    if (first < staged.First || first >= staged.First + staged.Count) {
      int64_t end = first + std::min<int64_t>(message.BlockCount, KludgeBlocks);
      for (size_t next = k + 1; next < keys.size(); ++next) {
        const SweptText& after = Swept[keys[next] & 0xFFFFFFFFu];
        const int64_t afterEnd = after.FirstBlock + std::min<int64_t>(after.BlockCount, KludgeBlocks);
        if (after.FirstBlock > end + GapBlocks || afterEnd - first > StagingBlocks) break;
        end = std::max(end, afterEnd);
      }
      const int got = RecordReadAt(MessageFiles.OldTxt, first, staged.Bytes.data(), static_cast<int>(end - first));
      staged.First = first;
      staged.Count = std::max(got, 0);
    }
    ReadKludges(message, &staged, SweptValues);
  }
}

uint64_t BoardHash(uint8_t board, uint32_t valueHash) {
  uint64_t h = valueHash ^ (static_cast<uint64_t>(board) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

std::string_view MsgIdOf(const SweptText& t) { return std::string_view(SweptValues.data() + t.MsgIdAt, t.MsgIdLength); }
std::string_view ReplyOf(const SweptText& t) { return std::string_view(SweptValues.data() + t.ReplyAt, t.ReplyLength); }

// The table from (board, MSGID) to the first message carrying it: open addressing over message
// indexes + 1 (0: empty), at most half full, each slot beside the hash of what it holds; the
// bytes are compared only when the hashes agree.
struct MsgIdTable {
  std::vector<uint32_t> Slots;
  std::vector<uint64_t> Hashes;
  uint64_t Mask = 0;

  explicit MsgIdTable(size_t entries) {
    size_t size = 16;
    while (size < 2 * entries) size *= 2;
    Slots.assign(size, 0);
    Hashes.assign(size, 0);
    Mask = size - 1;
  }
  // The slot of message index's board and value, or of the empty slot where they would go.
  uint64_t SlotOf(uint8_t board, std::string_view value, uint64_t hash) const {
    for (uint64_t slot = hash & Mask;; slot = (slot + 1) & Mask) {
      const uint32_t held = Slots[slot];
      if (held == 0) return slot;
      if (Hashes[slot] == hash && Messages[held - 1].Board == board && MsgIdOf(Swept[Messages[held - 1].Text]) == value)
        return slot;
    }
  }
  // Adds message index unless its board and MSGID are there already.
  void Add(uint32_t index) {
    const LinkedMessage& m = Messages[index];
    const SweptText& text = Swept[m.Text];
    const uint64_t hash = BoardHash(m.Board, text.MsgIdHash);
    const uint64_t slot = SlotOf(m.Board, MsgIdOf(text), hash);
    if (Slots[slot] != 0) return;
    Slots[slot] = index + 1;
    Hashes[slot] = hash;
  }
  // The index of the first message of board whose MSGID is value, or -1.
  int64_t Find(uint8_t board, std::string_view value, uint64_t hash) const {
    const uint32_t held = Slots[SlotOf(board, value, hash)];
    return held == 0 ? -1 : static_cast<int64_t>(held) - 1;
  }
};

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

namespace {

// The sweep's memory given back once its texts are matched.
void ReleaseSweptTexts() {
  std::vector<SweptText>().swap(Swept);
  std::vector<char>().swap(SweptValues);
  SweepPosted = false;
}

}  // namespace

void ForgetSelectedTexts() {
  CancelReadsBeside();
  Swept.clear();
  SweptValues.clear();
  SweepPosted = false;
  if (RecordIsOpen(MessageFiles.OldIdx)) Swept.reserve(static_cast<size_t>(std::max<int64_t>(RecordCount(MessageFiles.OldIdx), 0)));
}

void NoteSelectedText(int32_t headerIndex, uint16_t firstBlock, uint16_t blockCount) {
  SweptText text;
  text.HeaderIndex = headerIndex;
  text.FirstBlock = firstBlock;
  text.BlockCount = blockCount;
  Swept.push_back(text);
}

void StartSelectedTextSweep() {
  CancelReadsBeside();
  SweepPosted = false;
  if (Swept.empty() || !RecordIsOpen(MessageFiles.OldTxt)) return;
  SweptValues.reserve(Swept.size() * 24);
  if (HelperThreadCount() > 0) static_cast<void>(StartReadsBeside());
  SweepPosted = true;
  PostReadBeside(SweepSelectedTexts);
}

void BeginReplyLinks() {
  Messages.clear();
  Messages.reserve(static_cast<size_t>(RunCounters.SelectedCount) + 1);
  RunCounters.RepliesLinked = 0;
}

void DropReplyLinks() { CancelReadsBeside(); }

void NoteLinkedMessage(int32_t headerIndex, uint8_t board, uint16_t firstBlock, uint16_t blockCount) {
  LinkedMessage message;
  message.HeaderIndex = headerIndex;
  message.Board = board;
  message.FirstBlock = firstBlock;
  message.BlockCount = blockCount;
  Messages.push_back(message);
}

void LinkReplies() {
  RunCounters.RepliesLinked = 0;
  FinishReadsBeside();
  if (Messages.empty() || !RecordIsOpen(MessageFiles.OldTxt)) {
    ReleaseSweptTexts();
    return;
  }
  // Each written message's text as the sweep found it; one it did not see (or saw elsewhere) is
  // read now.
  int32_t headers = 0;
  for (const LinkedMessage& m : Messages) headers = std::max(headers, m.HeaderIndex + 1);
  std::vector<int32_t> sweptOf(static_cast<size_t>(headers), -1);
  if (SweepPosted) {
    for (size_t s = 0; s < Swept.size(); ++s) {
      const int32_t header = Swept[s].HeaderIndex;
      if (header >= 0 && header < headers) sweptOf[static_cast<size_t>(header)] = static_cast<int32_t>(s);
    }
  }
  // The sweep is over: a text it did not see is read now and kept with the others.
  size_t withId = 0;
  for (LinkedMessage& m : Messages) {
    const int32_t t = m.HeaderIndex >= 0 ? sweptOf[static_cast<size_t>(m.HeaderIndex)] : -1;
    if (t >= 0 && Swept[t].FirstBlock == m.FirstBlock && Swept[t].BlockCount == m.BlockCount) {
      m.Text = t;
    } else {
      SweptText text;
      text.HeaderIndex = m.HeaderIndex;
      text.FirstBlock = m.FirstBlock;
      text.BlockCount = m.BlockCount;
      if (text.BlockCount > 0) ReadKludges(text, nullptr, SweptValues);
      m.Text = static_cast<int32_t>(Swept.size());
      Swept.push_back(text);
    }
    if (Swept[m.Text].MsgIdLength > 0) ++withId;
  }
  if (withId == 0) {
    ReleaseSweptTexts();
    return;
  }
  MsgIdTable table(withId);
  for (uint32_t i = 0; i < Messages.size(); ++i) {
    if (Swept[Messages[i].Text].MsgIdLength > 0) table.Add(i);
  }
  // In new order, so that the first reply found for a message is its first reply.
  for (uint32_t i = 0; i < Messages.size(); ++i) {
    LinkedMessage& reply = Messages[i];
    const SweptText& text = Swept[reply.Text];
    if (text.ReplyLength == 0) continue;
    const int64_t target = table.Find(reply.Board, ReplyOf(text), BoardHash(reply.Board, text.ReplyHash));
    if (target < 0 || target == i) continue;
    reply.Links[0] = static_cast<uint16_t>(target + 1);
    if (Messages[target].Links[1] == 0) Messages[target].Links[1] = static_cast<uint16_t>(i + 1);
    ++RunCounters.RepliesLinked;
  }
  ReleaseSweptTexts();
  WriteAllLinks();
  std::vector<LinkedMessage>().swap(Messages);
}
