// Encoding and decoding of the netmail layouts; see netmail_records.h.
#include "netmail/netmail_records.h"

#include <cstring>

#include "msgbase/records.h"

// Translates two records between their structs and fixed little-endian byte layouts, with each
// decoder mirrored by an encoder using the same offsets. A changed offset must be changed in both,
// or stored data no longer reads back. Nothing checks buffer lengths: the caller must supply at
// least 93 bytes for an offender and 190 for a message header.
void DecodeOffender(const uint8_t* bytes, OffenderRecord& record) {
  record.Name.LoadBytes(bytes + 0);
  record.Address.LoadBytes(bytes + 36);
  record.DateText.LoadBytes(bytes + 57);
  record.Stamp = static_cast<int32_t>(ReadLe32(bytes + 88));
  record.Board = bytes[92];
}

void EncodeOffender(const OffenderRecord& record, uint8_t* bytes) {
  record.Name.StoreBytes(bytes + 0);
  record.Address.StoreBytes(bytes + 36);
  record.DateText.StoreBytes(bytes + 57);
  // The cast keeps the bit pattern, so a stamp of -1 is stored as four FF bytes and decodes to -1
  // again.
  WriteLe32(bytes + 88, static_cast<uint32_t>(record.Stamp));
  bytes[92] = record.Board;
}

void DecodeMsgFileHeader(const uint8_t* bytes, MsgFileHeader& header) {
  // Text fields are copied at full width as raw bytes; no terminator is added or looked for.
  std::memcpy(header.FromName, bytes + 0, MsgFromNameSize);
  std::memcpy(header.ToName, bytes + 36, MsgToNameSize);
  std::memcpy(header.Subject, bytes + 72, MsgSubjectSize);
  std::memcpy(header.DateTime, bytes + 144, MsgDateTimeSize);
  header.TimesRead = ReadLe16(bytes + 164);
  header.DestNode = ReadLe16(bytes + 166);
  header.OrigNode = ReadLe16(bytes + 168);
  header.Cost = ReadLe16(bytes + 170);
  // The nodes are stored destination first, but the nets origin first, so the two pairs must not
  // be put in matching order.
  header.OrigNet = ReadLe16(bytes + 172);
  header.DestNet = ReadLe16(bytes + 174);
  header.DateWritten = ReadLe16(bytes + 176);
  header.TimeWritten = ReadLe16(bytes + 178);
  header.DateArrived = ReadLe32(bytes + 180);
  header.ReplyTo = ReadLe16(bytes + 184);
  header.Attribute = ReadLe16(bytes + 186);
  header.NextReply = ReadLe16(bytes + 188);
}

void EncodeMsgFileHeader(const MsgFileHeader& header, uint8_t* bytes) {
  std::memcpy(bytes + 0, header.FromName, MsgFromNameSize);
  std::memcpy(bytes + 36, header.ToName, MsgToNameSize);
  std::memcpy(bytes + 72, header.Subject, MsgSubjectSize);
  std::memcpy(bytes + 144, header.DateTime, MsgDateTimeSize);
  WriteLe16(bytes + 164, header.TimesRead);
  WriteLe16(bytes + 166, header.DestNode);
  WriteLe16(bytes + 168, header.OrigNode);
  WriteLe16(bytes + 170, header.Cost);
  WriteLe16(bytes + 172, header.OrigNet);
  WriteLe16(bytes + 174, header.DestNet);
  WriteLe16(bytes + 176, header.DateWritten);
  WriteLe16(bytes + 178, header.TimeWritten);
  // Four bytes wide, unlike its neighbours, which is why the next field starts at 184.
  WriteLe32(bytes + 180, header.DateArrived);
  WriteLe16(bytes + 184, header.ReplyTo);
  WriteLe16(bytes + 186, header.Attribute);
  WriteLe16(bytes + 188, header.NextReply);
}
