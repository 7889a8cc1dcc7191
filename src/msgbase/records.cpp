// Decoding and encoding of the QuickBBS records (see records.h): the byte offsets live here and
// nowhere else. Encoding a decoded record gives back every byte as it was read.
#include "msgbase/records.h"

#include <cstring>

namespace {

// MsgHdrRecord field offsets.
constexpr int HdrNumber = 0;
// Two 16-bit words, at offsets 2 and 4, so the next field starts at 6.
constexpr int HdrReplyLinks = 2;
constexpr int HdrCarried6 = 6;
constexpr int HdrFirstBlock = 8;
constexpr int HdrBlockCount = 10;
constexpr int HdrCarried12 = 12;
constexpr int HdrAttributes = 24;
constexpr int HdrCarried25 = 25;
constexpr int HdrBoardNumber = 26;
// The text fields from here on take a length byte plus their capacity: 27 + 6 = 33, 33 + 9 = 42,
// 42 + 36 = 78, 78 + 36 = 114, and the subject's 73 bytes end at 187. Widening one would shift all
// that follow it.
constexpr int HdrTimeText = 27;
constexpr int HdrDateText = 33;
constexpr int HdrToName = 42;
constexpr int HdrFromName = 78;
constexpr int HdrSubject = 114;
static_assert(HdrSubject + 73 == MsgHdrRecordSize, "the subject ends the header");

// MsgInfoRecord field offsets; board b's count is at 4 + 2 * b.
constexpr int InfoLowest = 0;
constexpr int InfoHighest = 2;
constexpr int InfoActive = 4;
constexpr int InfoBoardCounts = 6;
// 6 + 2 * 200 = 406: board 1's count is at offset 6 and board 200's at 404, the last two bytes.
static_assert(InfoBoardCounts + 2 * BoardCount == MsgInfoRecordSize, "the board counts end the record");
static_assert(2 * BoardCount == LastReadTableSize, "one pointer per board");

// Keeps the 16 bits and reads them as signed: bytes FF FF give -1.
int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(ReadLe16(p)); }
void WriteInt16(uint8_t* p, int16_t v) { WriteLe16(p, static_cast<uint16_t>(v)); }

// Nothing is checked against the buffer's size: bytes must hold 2 * count bytes and values count
// entries.
void DecodeInt16Array(const uint8_t* bytes, int16_t* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = ReadInt16(bytes + 2 * i);
}
void EncodeInt16Array(const int16_t* values, uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) WriteInt16(bytes + 2 * i, values[i]);
}

}  // namespace

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 34
// 12 gives 0x1234.
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadLe32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a high byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Takes MsgHdrRecordSize bytes and judges none of them. Every field is assigned, so a record used
// before keeps nothing of its earlier contents.
void DecodeMsgHdr(const uint8_t* bytes, MsgHdrRecord& record) {
  record.Number = ReadInt16(bytes + HdrNumber);
  record.ReplyLinks[0] = ReadLe16(bytes + HdrReplyLinks);
  record.ReplyLinks[1] = ReadLe16(bytes + HdrReplyLinks + 2);
  std::memcpy(record.Carried6, bytes + HdrCarried6, sizeof record.Carried6);
  record.FirstBlock = ReadLe16(bytes + HdrFirstBlock);
  record.BlockCount = ReadLe16(bytes + HdrBlockCount);
  std::memcpy(record.Carried12, bytes + HdrCarried12, sizeof record.Carried12);
  record.Attributes = bytes[HdrAttributes];
  record.Carried25 = bytes[HdrCarried25];
  record.BoardNumber = bytes[HdrBoardNumber];
  record.TimeText.LoadBytes(bytes + HdrTimeText);
  record.DateText.LoadBytes(bytes + HdrDateText);
  record.ToName.LoadBytes(bytes + HdrToName);
  record.FromName.LoadBytes(bytes + HdrFromName);
  record.Subject.LoadBytes(bytes + HdrSubject);
}

// The mirror of DecodeMsgHdr. The fields written cover all 187 bytes, so the buffer need not be
// cleared first; a field handled in only one of the two functions would break the round trip.
void EncodeMsgHdr(const MsgHdrRecord& record, uint8_t* bytes) {
  WriteInt16(bytes + HdrNumber, record.Number);
  WriteLe16(bytes + HdrReplyLinks, record.ReplyLinks[0]);
  WriteLe16(bytes + HdrReplyLinks + 2, record.ReplyLinks[1]);
  std::memcpy(bytes + HdrCarried6, record.Carried6, sizeof record.Carried6);
  WriteLe16(bytes + HdrFirstBlock, record.FirstBlock);
  WriteLe16(bytes + HdrBlockCount, record.BlockCount);
  std::memcpy(bytes + HdrCarried12, record.Carried12, sizeof record.Carried12);
  bytes[HdrAttributes] = record.Attributes;
  bytes[HdrCarried25] = record.Carried25;
  bytes[HdrBoardNumber] = record.BoardNumber;
  record.TimeText.StoreBytes(bytes + HdrTimeText);
  record.DateText.StoreBytes(bytes + HdrDateText);
  record.ToName.StoreBytes(bytes + HdrToName);
  record.FromName.StoreBytes(bytes + HdrFromName);
  record.Subject.StoreBytes(bytes + HdrSubject);
}

// These readers take the start of the whole encoded header, not of the field, and add the offset
// themselves.
uint16_t EncodedHdrFirstBlock(const uint8_t* bytes) { return ReadLe16(bytes + HdrFirstBlock); }
uint16_t EncodedHdrBlockCount(const uint8_t* bytes) { return ReadLe16(bytes + HdrBlockCount); }
uint8_t EncodedHdrAttributes(const uint8_t* bytes) { return bytes[HdrAttributes]; }
uint8_t EncodedHdrBoard(const uint8_t* bytes) { return bytes[HdrBoardNumber]; }
int16_t EncodedHdrNumber(const uint8_t* bytes) { return ReadInt16(bytes + HdrNumber); }

namespace {

// The view points into the header's own bytes without copying: it lasts only as long as that
// buffer, and changes if the field is overwritten.
template <int Capacity>
std::string_view FieldText(const uint8_t* field) {
  // Keeps the view inside its field: in the 5-character time field, a length byte of 200 gives 5
  // characters instead of running on into the date and beyond.
  const int length = field[0] <= Capacity ? field[0] : Capacity;
  return std::string_view(reinterpret_cast<const char*>(field + 1), static_cast<size_t>(length));
}

}  // namespace

std::string_view EncodedHdrTimeText(const uint8_t* bytes) {
  // The capacity is taken from the struct's member, so the limit here can't drift from the one the
  // decoded field has.
  return FieldText<decltype(MsgHdrRecord::TimeText)::Capacity>(bytes + HdrTimeText);
}
std::string_view EncodedHdrDateText(const uint8_t* bytes) {
  return FieldText<decltype(MsgHdrRecord::DateText)::Capacity>(bytes + HdrDateText);
}
std::string_view EncodedHdrSubjectText(const uint8_t* bytes) {
  return FieldText<decltype(MsgHdrRecord::Subject)::Capacity>(bytes + HdrSubject);
}
// The pointer is to the length byte; the text itself starts one byte further on.
const uint8_t* EncodedHdrToName(const uint8_t* bytes) { return bytes + HdrToName; }
uint8_t* EncodedHdrToName(uint8_t* bytes) { return bytes + HdrToName; }
const uint8_t* EncodedHdrFromName(const uint8_t* bytes) { return bytes + HdrFromName; }
uint8_t* EncodedHdrFromName(uint8_t* bytes) { return bytes + HdrFromName; }
const uint8_t* EncodedHdrSubject(const uint8_t* bytes) { return bytes + HdrSubject; }
uint8_t* EncodedHdrSubject(uint8_t* bytes) { return bytes + HdrSubject; }
// Four bytes are both reply links, offsets 2 to 5; the carried bytes at 6 stay as they are.
void ClearEncodedHdrReplyLinks(uint8_t* bytes) { std::memset(bytes + HdrReplyLinks, 0, 4); }
void SetEncodedHdrNumber(uint8_t* bytes, int16_t number) { WriteInt16(bytes + HdrNumber, number); }
void SetEncodedHdrFirstBlock(uint8_t* bytes, uint16_t firstBlock) { WriteLe16(bytes + HdrFirstBlock, firstBlock); }
void SetEncodedHdrBlockCount(uint8_t* bytes, uint16_t blockCount) { WriteLe16(bytes + HdrBlockCount, blockCount); }

// With firstBlock 10 and blockCount 5, a file of 20 blocks gives 5, one of 12 gives 2 (blocks 10
// and 11), and one of 10 gives 0.
uint16_t TextBlocksHeld(uint16_t firstBlock, uint16_t blockCount, int64_t textBlocks) {
  // Comes before the subtraction, so that the difference below is at least 1 and can't turn
  // negative in the cast.
  if (textBlocks <= firstBlock) return 0;
  const int64_t there = textBlocks - firstBlock;
  // The narrowing loses nothing: the value is cast only when it is below blockCount, itself a
  // 16-bit number.
  return there < blockCount ? static_cast<uint16_t>(there) : blockCount;
}
// 78 - 42 = 36 bytes, length byte included, so the field can serve as an index record without
// being decoded.
static_assert(HdrFromName - HdrToName == MsgToIdxRecordSize, "a MSGTOIDX record is a header's ToName field");

void DecodeMsgIdx(const uint8_t* bytes, MsgIdxRecord& record) {
  record.Number = ReadInt16(bytes);
  record.BoardNumber = bytes[2];
}

void EncodeMsgIdx(const MsgIdxRecord& record, uint8_t* bytes) {
  WriteInt16(bytes, record.Number);
  bytes[2] = record.BoardNumber;
}

void DecodeMsgToIdx(const uint8_t* bytes, MsgToIdxRecord& record) { record.ToName.LoadBytes(bytes); }

void EncodeMsgToIdx(const MsgToIdxRecord& record, uint8_t* bytes) { record.ToName.StoreBytes(bytes); }

void DecodeMsgInfo(const uint8_t* bytes, MsgInfoRecord& record) {
  record.LowestNumber = ReadInt16(bytes + InfoLowest);
  record.HighestNumber = ReadInt16(bytes + InfoHighest);
  record.ActiveCount = ReadInt16(bytes + InfoActive);
  DecodeInt16Array(bytes + InfoBoardCounts, record.BoardCounts, BoardCount);
}

void EncodeMsgInfo(const MsgInfoRecord& record, uint8_t* bytes) {
  WriteInt16(bytes + InfoLowest, record.LowestNumber);
  WriteInt16(bytes + InfoHighest, record.HighestNumber);
  WriteInt16(bytes + InfoActive, record.ActiveCount);
  EncodeInt16Array(record.BoardCounts, bytes + InfoBoardCounts, BoardCount);
}

// Board 1 is at offset 0 and board 200 at 398. The whole table is read before anything is written
// back, so one buffer can serve for decoding and then encoding in place.
void DecodeLastRead(const uint8_t* bytes, LastReadTable& record) {
  DecodeInt16Array(bytes, record.LastRead, BoardCount);
}

void EncodeLastRead(const LastReadTable& record, uint8_t* bytes) {
  EncodeInt16Array(record.LastRead, bytes, BoardCount);
}

// Read as unsigned: positions above 32767 are valid and would turn negative in a signed field.
void DecodeExportEntry(const uint8_t* bytes, ExportEntry& record) { record.HeaderPosition = ReadLe16(bytes); }

void EncodeExportEntry(const ExportEntry& record, uint8_t* bytes) { WriteLe16(bytes, record.HeaderPosition); }
