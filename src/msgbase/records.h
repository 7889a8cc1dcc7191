// The QuickBBS message base records, byte for byte.
//
// This file and records.cpp are the one place that knows the byte layouts. Every record is a plain
// struct decoded from and encoded to its exact on-disk bytes (little-endian); the bytes the program
// only carries over are kept as raw arrays so that they are written back exactly as read, and text
// fields are ShortStrings, which keep their padding bytes as read.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

constexpr int MsgInfoRecordSize = 406;
constexpr int MsgIdxRecordSize = 3;
constexpr int MsgToIdxRecordSize = 36;
constexpr int MsgHdrRecordSize = 187;
constexpr int MsgTxtBlockSize = 256;
constexpr int LastReadTableSize = 400;
constexpr int ExportEntrySize = 2;

constexpr int BoardCount = 200;  // boards are numbered 1..200
// True for the boards that have an entry in the 200-board tables (board counts, last-read pointers).
constexpr bool BoardInTables(int board) { return board >= 1 && board <= BoardCount; }

constexpr uint8_t AttrDeletedBit = 0x01;
constexpr uint8_t AttrReceivedBit = 0x10;

struct MsgHdrRecord {
  int16_t Number = 0;             // 0
  uint16_t ReplyLinks[2] = {};    // 2
  uint8_t Carried6[2] = {};       // 6: "times read" of some readers; carried over
  uint16_t FirstBlock = 0;        // 8
  uint16_t BlockCount = 0;        // 10
  uint8_t Carried12[12] = {};     // 12: carried over
  uint8_t Attributes = 0;         // 24
  uint8_t Carried25 = 0;          // 25: carried over
  uint8_t BoardNumber = 0;        // 26
  ShortString<5> TimeText;        // 27
  ShortString<8> DateText;        // 33
  ShortString<35> ToName;         // 42
  ShortString<35> FromName;       // 78
  ShortString<72> Subject;        // 114
};

struct MsgIdxRecord {
  int16_t Number = 0;       // 0
  uint8_t BoardNumber = 0;  // 2
};

struct MsgToIdxRecord {
  ShortString<35> ToName;  // 0
};

struct MsgInfoRecord {
  int16_t LowestNumber = 0;       // 0
  int16_t HighestNumber = 0;      // 2
  int16_t ActiveCount = 0;        // 4
  int16_t BoardCounts[BoardCount] = {};  // 6: board b at offset 4 + 2 * b, index b - 1 here
};

struct MsgTxtBlock {
  uint8_t Bytes[MsgTxtBlockSize] = {};  // a ShortString 255; copied as an opaque unit
};

struct LastReadTable {
  int16_t LastRead[BoardCount] = {};  // board b at offset 2 * (b - 1), index b - 1 here
};

// One entry of ECHOMAIL.BBS or NETMAIL.BBS, the lists of new local messages that the tosser still
// has to export: the MSGHDR.BBS record position (from 0) of the message, unsigned 16-bit. A list
// is a bare array of entries in ascending order, without a header.
struct ExportEntry {
  uint16_t HeaderPosition = 0;  // 0
};

void DecodeMsgHdr(const uint8_t* bytes, MsgHdrRecord& record);
void EncodeMsgHdr(const MsgHdrRecord& record, uint8_t* bytes);
void DecodeMsgIdx(const uint8_t* bytes, MsgIdxRecord& record);
void EncodeMsgIdx(const MsgIdxRecord& record, uint8_t* bytes);
void DecodeMsgToIdx(const uint8_t* bytes, MsgToIdxRecord& record);
void EncodeMsgToIdx(const MsgToIdxRecord& record, uint8_t* bytes);
void DecodeMsgInfo(const uint8_t* bytes, MsgInfoRecord& record);
void EncodeMsgInfo(const MsgInfoRecord& record, uint8_t* bytes);
void DecodeLastRead(const uint8_t* bytes, LastReadTable& record);
void EncodeLastRead(const LastReadTable& record, uint8_t* bytes);
void DecodeExportEntry(const uint8_t* bytes, ExportEntry& record);
void EncodeExportEntry(const ExportEntry& record, uint8_t* bytes);

// The fields of an encoded header that the writing pass reads or sets where they stand, so that a
// header normalised beforehand goes out without being decoded again.
uint16_t EncodedHdrFirstBlock(const uint8_t* bytes);
uint16_t EncodedHdrBlockCount(const uint8_t* bytes);
uint8_t EncodedHdrAttributes(const uint8_t* bytes);
uint8_t EncodedHdrBoard(const uint8_t* bytes);
int16_t EncodedHdrNumber(const uint8_t* bytes);
// The texts of the date, time and subject fields as ShortString::View reads them (a length byte
// above the field's capacity counts as the capacity), for the reading pass's judgement.
std::string_view EncodedHdrTimeText(const uint8_t* bytes);
std::string_view EncodedHdrDateText(const uint8_t* bytes);
std::string_view EncodedHdrSubjectText(const uint8_t* bytes);
// The ToName field, MsgToIdxRecordSize bytes in the layout of a MSGTOIDX record.
const uint8_t* EncodedHdrToName(const uint8_t* bytes);
// The three text fields of an encoded header as ShortStrings stand on disk (length byte first),
// so that a header can be normalised from its old bytes straight into its new ones.
uint8_t* EncodedHdrToName(uint8_t* bytes);
const uint8_t* EncodedHdrFromName(const uint8_t* bytes);
uint8_t* EncodedHdrFromName(uint8_t* bytes);
const uint8_t* EncodedHdrSubject(const uint8_t* bytes);
uint8_t* EncodedHdrSubject(uint8_t* bytes);
void ClearEncodedHdrReplyLinks(uint8_t* bytes);
void SetEncodedHdrNumber(uint8_t* bytes, int16_t number);
void SetEncodedHdrFirstBlock(uint8_t* bytes, uint16_t firstBlock);

void SetEncodedHdrBlockCount(uint8_t* bytes, uint16_t blockCount);

// How many of a text's blocks firstBlock .. firstBlock + blockCount - 1 a MSGTXT.BBS of textBlocks
// blocks holds: blockCount when the whole text is there, fewer when it runs past the end (a file
// cut short), 0 when it starts there or beyond.
uint16_t TextBlocksHeld(uint16_t firstBlock, uint16_t blockCount, int64_t textBlocks);

// Little-endian fields of any record, for the other fixed layouts of the program.
uint16_t ReadLe16(const uint8_t* p);
uint32_t ReadLe32(const uint8_t* p);
void WriteLe16(uint8_t* p, uint16_t v);
void WriteLe32(uint8_t* p, uint32_t v);
