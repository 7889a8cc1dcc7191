// The new header and MSGTOIDX entry of each written message; see header_norm.h.
#include "sortphase/header_norm.h"

#include <array>
#include <cstring>
#include <string_view>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "sortphase/text_copy.h"

namespace {

constexpr char ReceivedMark[] = "* Received *";

// The field ends up holding text with every padding byte zero, whatever it held before.
template <int N>
void AssignZeroPadded(ShortString<N>& field, std::string_view text) {
  field.ZeroFill();
  field = text;
}

}  // namespace

void CountHeaderChanges(const HeaderChanges& changes) {
  // Names count up to 65535 and stay there.
  const uint32_t names = RunCounters.NameChanges + changes.NameChanges;
  RunCounters.NameChanges = static_cast<uint16_t>(names < 65535 ? names : 65535);
  RunCounters.CaseChanges = static_cast<uint16_t>(RunCounters.CaseChanges + changes.CaseChanges);
  RunCounters.SubjectChanges = static_cast<uint16_t>(RunCounters.SubjectChanges + changes.SubjectChanges);
}

void NormaliseHeader(const uint8_t* old, uint8_t* fresh, HeaderChanges& changes) {
  std::memcpy(fresh, old, MsgHdrRecordSize);
  ClearEncodedHdrReplyLinks(fresh);
  NormaliseNameField(EncodedHdrToName(old), EncodedHdrToName(fresh), RunOptions.FixNames, changes);
  NormaliseNameField(EncodedHdrFromName(old), EncodedHdrFromName(fresh), RunOptions.FixNames, changes);
  NormaliseSubjectField(EncodedHdrSubject(old), EncodedHdrSubject(fresh), RunOptions.CleanSubjects, ReplacementList, changes);
}

void AppendNewHeader(uint16_t& counter, uint8_t* header) {
  ++counter;
  SetEncodedHdrNumber(header, static_cast<int16_t>(counter));
  if (RunOptions.PackText) SetEncodedHdrFirstBlock(header, NextPackedBlock());
  AppendRecords(MessageFiles.NewHdr, header, 1, "MSGHDR.NEW");
}

// The ToName field of a new header has zero padding already, so it is the record as it stands.
void WriteToIndexEntry(const uint8_t* header) {
  static const std::array<uint8_t, MsgToIdxRecordSize> ReceivedEntry = [] {
    MsgToIdxRecord entry;
    AssignZeroPadded(entry.ToName, ReceivedMark);
    std::array<uint8_t, MsgToIdxRecordSize> bytes{};
    EncodeMsgToIdx(entry, bytes.data());
    return bytes;
  }();
  const bool received = (EncodedHdrAttributes(header) & AttrReceivedBit) != 0;
  AppendRecords(MessageFiles.NewToIdx, received ? ReceivedEntry.data() : EncodedHdrToName(header), 1, "MSGTOIDX.NEW");
}

void WriteToIndexEntry(const MsgHdrRecord& fresh) {
  MsgHdrRecord padded = fresh;
  AssignZeroPadded(padded.ToName, fresh.ToName.View());
  uint8_t bytes[MsgHdrRecordSize];
  EncodeMsgHdr(padded, bytes);
  WriteToIndexEntry(bytes);
}
