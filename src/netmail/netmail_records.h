// The byte layouts of the netmail side: the 93-byte offender record of ZELVORA.DAT and the
// 190-byte header of a stored netmail message (*.MSG).
//
// This file and netmail_records.cpp are the one place that knows these layouts, as records.h is
// for the message base. All numbers are little-endian.
#pragma once

#include <cstdint>

#include "support/short_string.h"

constexpr int OffenderRecordSize = 93;
constexpr int MsgFileHeaderSize = 190;

// One warned-about message. Built zero-filled, so unused bytes of the texts are 0 on disk.
struct OffenderRecord {
  ShortString<35> Name;      // 0: the sender's name
  ShortString<20> Address;   // 36: "2:2401/17"
  ShortString<30> DateText;  // 57: the message's date as the letter shows it
  int32_t Stamp = 0;         // 88: the message's minute stamp
  uint8_t Board = 0;         // 92
};

void DecodeOffender(const uint8_t* bytes, OffenderRecord& record);
void EncodeOffender(const OffenderRecord& record, uint8_t* bytes);

// Stored message header (FTS-0001). Text fields are NUL-padded to their size.
constexpr int MsgFromNameSize = 36;
constexpr int MsgToNameSize = 36;
constexpr int MsgSubjectSize = 72;
constexpr int MsgDateTimeSize = 20;
constexpr uint16_t MsgAttrPrivate = 0x0001;
constexpr uint16_t MsgAttrKillSent = 0x0080;
constexpr uint16_t MsgAttrSent = 0x0008;
constexpr uint16_t MsgAttrLocal = 0x0100;

struct MsgFileHeader {
  char FromName[MsgFromNameSize] = {};  // 0
  char ToName[MsgToNameSize] = {};      // 36
  char Subject[MsgSubjectSize] = {};    // 72
  char DateTime[MsgDateTimeSize] = {};  // 144: "05 Mar 91  14:07:33"
  uint16_t TimesRead = 0;               // 164
  uint16_t DestNode = 0;                // 166
  uint16_t OrigNode = 0;                // 168
  uint16_t Cost = 0;                    // 170
  uint16_t OrigNet = 0;                 // 172
  uint16_t DestNet = 0;                 // 174
  uint16_t DateWritten = 0;             // 176: DOS date
  uint16_t TimeWritten = 0;             // 178: DOS time
  uint32_t DateArrived = 0;             // 180
  uint16_t ReplyTo = 0;                 // 184
  uint16_t Attribute = 0;               // 186
  uint16_t NextReply = 0;               // 188
};

void DecodeMsgFileHeader(const uint8_t* bytes, MsgFileHeader& header);
void EncodeMsgFileHeader(const MsgFileHeader& header, uint8_t* bytes);
