/*
 * Checks the byte layout of the message base records: their sizes, the offsets of their fields,
 * little-endian numbers and texts led by a length byte. Counting bytes show which offset a decoded
 * field came from, and random bytes show that decoding and encoding again loses nothing. Records
 * filled by hand are encoded over a non-zero filler, so that bytes the encoder must write as zero
 * show up too. The header functions that read a field straight from the encoded bytes have to
 * agree with the decoded record.
 */
#include "msgbase/records.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Byte i holds i + 1 (mod 256), so every field's decoded value names the offset it came from.
std::vector<uint8_t> CountingBytes(int size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The count wraps after 255, so in the 406-byte info record offset 404 holds 405 - 256 = 149.
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
  return bytes;
}

std::vector<uint8_t> RandomBytes(int size, unsigned seed) {
  // The standard fixes the output of mt19937 for a given seed, so a seed named in a failure brings
  // back the same bytes.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// The 16-bit number that CountingBytes puts at an offset, low byte first: Le(8) is 9 + 10 * 256 =
// 2569. The masks repeat the wrap of the byte count.
uint16_t Le(int offset) { return static_cast<uint16_t>(((offset + 1) & 0xFF) | (((offset + 2) & 0xFF) << 8)); }

}  // namespace

TEST(Records, RecordSizes) {
  // Three 16-bit numbers and 200 board counts: 6 + 2 * 200.
  EXPECT_EQ(MsgInfoRecordSize, 406);
  EXPECT_EQ(MsgIdxRecordSize, 3);
  EXPECT_EQ(MsgToIdxRecordSize, 36);
  // 27 bytes of numbers and carried bytes, then the texts with their length bytes: 27 + 6 + 9 + 36
  // + 36 + 73.
  EXPECT_EQ(MsgHdrRecordSize, 187);
  EXPECT_EQ(MsgTxtBlockSize, 256);
  EXPECT_EQ(LastReadTableSize, 400);
}

TEST(Records, HeaderFieldsStandAtTheirOffsets) {
  std::vector<uint8_t> bytes = CountingBytes(MsgHdrRecordSize);
  MsgHdrRecord h;
  DecodeMsgHdr(bytes.data(), h);
  EXPECT_EQ(static_cast<uint16_t>(h.Number), Le(0));
  EXPECT_EQ(h.ReplyLinks[0], Le(2));
  EXPECT_EQ(h.ReplyLinks[1], Le(4));
  EXPECT_EQ(h.Carried6[0], 7);
  EXPECT_EQ(h.Carried6[1], 8);
  EXPECT_EQ(h.FirstBlock, Le(8));
  EXPECT_EQ(h.BlockCount, Le(10));
  EXPECT_EQ(h.Carried12[0], 13);
  EXPECT_EQ(h.Carried12[11], 24);
  EXPECT_EQ(h.Attributes, 25);
  EXPECT_EQ(h.Carried25, 26);
  EXPECT_EQ(h.BoardNumber, 27);
  // Text fields: the length byte first, then the characters and padding as read.
  EXPECT_EQ(h.TimeText.Len, 28);
  EXPECT_EQ(h.TimeText.Chars[4], 33);
  EXPECT_EQ(h.DateText.Len, 34);
  EXPECT_EQ(h.DateText.Chars[7], 42);
  EXPECT_EQ(h.ToName.Len, 43);
  EXPECT_EQ(h.ToName.Chars[34], 78);
  EXPECT_EQ(h.FromName.Len, 79);
  EXPECT_EQ(h.FromName.Chars[34], 114);
  EXPECT_EQ(h.Subject.Len, 115);
  EXPECT_EQ(h.Subject.Chars[71], 187);
  // Read where they stand (length bytes above the fields here), they are what the record holds.
  EXPECT_EQ(EncodedHdrNumber(bytes.data()), h.Number);
  EXPECT_EQ(EncodedHdrBoard(bytes.data()), h.BoardNumber);
  EXPECT_EQ(EncodedHdrAttributes(bytes.data()), h.Attributes);
  // The length byte says 28 in a field of five characters, so both ways of reading have to treat
  // an overlong length alike.
  EXPECT_EQ(EncodedHdrTimeText(bytes.data()), h.TimeText.View());
  EXPECT_EQ(EncodedHdrDateText(bytes.data()), h.DateText.View());
  EXPECT_EQ(EncodedHdrSubjectText(bytes.data()), h.Subject.View());
}

TEST(Records, HeaderSignedNumberAndTextsEncodeInPlace) {
  MsgHdrRecord h;
  h.Number = -2;
  h.FirstBlock = 0xFFFF;
  h.BoardNumber = 200;
  h.TimeText = "23:59";
  h.DateText = "12-31-99";
  h.ToName = "Sysop";
  // Eight characters more than the field holds: the text is cut to 72, and the length byte must
  // say 72, not 80.
  h.Subject = std::string(80, 'S');
  // The filler shows that a zero found later was written by the encoder.
  std::vector<uint8_t> bytes(MsgHdrRecordSize, 0xEE);
  EncodeMsgHdr(h, bytes.data());
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[8], 0xFF);
  EXPECT_EQ(bytes[9], 0xFF);
  EXPECT_EQ(bytes[26], 200);
  // The literal is split because a hex escape takes in all hex digits that follow; joined, it
  // would swallow the 2 and the 3.
  EXPECT_EQ(std::string(bytes.begin() + 27, bytes.begin() + 33), "\x05" "23:59");
  EXPECT_EQ(std::string(bytes.begin() + 33, bytes.begin() + 42), "\x08" "12-31-99");
  EXPECT_EQ(std::string(bytes.begin() + 42, bytes.begin() + 48), "\x05Sysop");
  EXPECT_EQ(bytes[48], 0);  // a fresh name's padding is zero
  EXPECT_EQ(bytes[114], 72);
  EXPECT_EQ(bytes[186], 'S');
  EXPECT_EQ(EncodedHdrNumber(bytes.data()), -2);
  EXPECT_EQ(EncodedHdrTimeText(bytes.data()), "23:59");
  EXPECT_EQ(EncodedHdrDateText(bytes.data()), "12-31-99");
  EXPECT_EQ(EncodedHdrSubjectText(bytes.data()), std::string(72, 'S'));
}

TEST(Records, EveryRecordGivesBackTheBytesItWasReadFrom) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // Random bytes bring overlong lengths and non-zero padding, so the records must keep both as
    // read to give back equal bytes.
    std::vector<uint8_t> in = RandomBytes(MsgHdrRecordSize, seed);
    std::vector<uint8_t> out(MsgHdrRecordSize, 0);
    MsgHdrRecord h;
    DecodeMsgHdr(in.data(), h);
    EncodeMsgHdr(h, out.data());
    ASSERT_EQ(in, out) << "header, seed " << seed;

    in = RandomBytes(MsgInfoRecordSize, seed);
    out.assign(MsgInfoRecordSize, 0);
    MsgInfoRecord info;
    DecodeMsgInfo(in.data(), info);
    EncodeMsgInfo(info, out.data());
    ASSERT_EQ(in, out) << "info, seed " << seed;

    in = RandomBytes(MsgIdxRecordSize, seed);
    out.assign(MsgIdxRecordSize, 0);
    MsgIdxRecord idx;
    DecodeMsgIdx(in.data(), idx);
    EncodeMsgIdx(idx, out.data());
    ASSERT_EQ(in, out) << "index, seed " << seed;

    in = RandomBytes(MsgToIdxRecordSize, seed);
    out.assign(MsgToIdxRecordSize, 0);
    MsgToIdxRecord toIdx;
    DecodeMsgToIdx(in.data(), toIdx);
    EncodeMsgToIdx(toIdx, out.data());
    ASSERT_EQ(in, out) << "recipient index, seed " << seed;

    in = RandomBytes(LastReadTableSize, seed);
    out.assign(LastReadTableSize, 0);
    LastReadTable lastRead;
    DecodeLastRead(in.data(), lastRead);
    EncodeLastRead(lastRead, out.data());
    ASSERT_EQ(in, out) << "last-read, seed " << seed;
  }
}

TEST(Records, InfoAndLastReadBoardOffsets) {
  std::vector<uint8_t> bytes = CountingBytes(MsgInfoRecordSize);
  MsgInfoRecord info;
  DecodeMsgInfo(bytes.data(), info);
  EXPECT_EQ(static_cast<uint16_t>(info.LowestNumber), Le(0));
  EXPECT_EQ(static_cast<uint16_t>(info.HighestNumber), Le(2));
  EXPECT_EQ(static_cast<uint16_t>(info.ActiveCount), Le(4));
  EXPECT_EQ(static_cast<uint16_t>(info.BoardCounts[0]), Le(6));      // board 1 at 4 + 2 * 1
  // The cast matters here: the bytes make 0x9695, which is 38549 unsigned but -26987 in a signed
  // 16-bit field.
  EXPECT_EQ(static_cast<uint16_t>(info.BoardCounts[199]), Le(404));  // board 200: the last two bytes

  MsgInfoRecord fresh;
  fresh.LowestNumber = 1;
  fresh.BoardCounts[199] = -1;
  std::vector<uint8_t> out(MsgInfoRecordSize, 0x55);
  EncodeMsgInfo(fresh, out.data());
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[404], 0xFF);
  EXPECT_EQ(out[405], 0xFF);
  // The high byte of board 199, at 4 + 2 * 199 = 402 and 403: a count nobody set is written as
  // zero over the filler.
  EXPECT_EQ(out[403], 0);

  bytes = CountingBytes(LastReadTableSize);
  LastReadTable table;
  DecodeLastRead(bytes.data(), table);
  EXPECT_EQ(static_cast<uint16_t>(table.LastRead[0]), Le(0));      // board 1 at 2 * (1 - 1)
  EXPECT_EQ(static_cast<uint16_t>(table.LastRead[199]), Le(398));  // board 200

  // An index record is a signed 16-bit number followed by the board byte.
  bytes = {0xFF, 0xFF, 7};
  MsgIdxRecord idx;
  DecodeMsgIdx(bytes.data(), idx);
  EXPECT_EQ(idx.Number, -1);
  EXPECT_EQ(idx.BoardNumber, 7);
}

TEST(Records, LittleEndianHelpers) {
  uint8_t bytes[4] = {};
  WriteLe32(bytes, 0x11223344);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(ReadLe32(bytes), 0x11223344u);
  // Both bytes are above 0x7F, so a low byte read as signed would spoil the high one.
  WriteLe16(bytes, 0xA1B2);
  EXPECT_EQ(bytes[0], 0xB2);
  EXPECT_EQ(bytes[1], 0xA1);
  EXPECT_EQ(ReadLe16(bytes), 0xA1B2);
  bytes[0] = 0xFF;
  bytes[1] = 0xFF;
  bytes[2] = 0xFF;
  bytes[3] = 0xFF;
  EXPECT_EQ(ReadLe32(bytes), 0xFFFFFFFFu);
}
