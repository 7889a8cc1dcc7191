// The new header and MSGTOIDX entry of each written message; see header_norm.h.
#include "sortphase/header_norm.h"

#include <array>
#include <string_view>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "sortphase/text_copy.h"
#include "support/text_utils.h"

namespace {

constexpr char ReceivedMark[] = "* Received *";
constexpr int NameCapacity = 35;
// The one name that is always written in lower case, however it is spelt.
constexpr std::string_view LowerCaseName = "ivo tarn";
constexpr std::string_view LowerCaseNameCapitalised = "Ivo Tarn";

// The field ends up holding text with every padding byte zero, whatever it held before.
template <int N>
void AssignZeroPadded(ShortString<N>& field, std::string_view text) {
  field.ZeroFill();
  field = text;
}

std::string_view WithoutBlanksAtEnds(std::string_view text) {
  size_t first = 0;
  size_t end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  return text.substr(first, end - first);
}

// Written into the zero-padded field where it stands: no copy of the name on the way.
void NormaliseName(const ShortString<NameCapacity>& oldName, ShortString<NameCapacity>& name) {
  AssignZeroPadded(name, WithoutBlanksAtEnds(oldName.View()));
  for (int i = 0; i < name.Length(); ++i) {
    if (name.Chars[i] == '_' || name.Chars[i] == 255) name.Chars[i] = ' ';
  }
  if (!RunOptions.FixNames) return;
  CapitaliseName(name);
  if (name == LowerCaseNameCapitalised) name = LowerCaseName;
}

void NormaliseSubject(const ShortString<SubjectCapacity>& oldSubject, ShortString<SubjectCapacity>& subject,
                      HeaderChanges& changes) {
  std::string_view text = oldSubject.View();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  subject.ZeroFill();
  if (RunOptions.CleanSubjects) {
    subject = CleanSubject(text, changes.CaseChanges);
  } else {
    subject = text;
  }
  subject.SetAt(1, UpperChar(subject.At(1)));
  if (ReplacementList.Count == 0) return;
  CaseBlindText replacing;
  StartCaseBlind(replacing, subject.View(), SubjectCapacity);
  for (int i = 0; i < ReplacementList.Count; ++i) {
    const ReplacementPair& pair = ReplacementList.Pairs[i];
    ReplaceAllIn(replacing, pair.From.View(), pair.To.View(), changes.SubjectChanges);
  }
  AssignZeroPadded(subject, replacing.View());
}

}  // namespace

void CountHeaderChanges(const HeaderChanges& changes) {
  RunCounters.CaseChanges = static_cast<uint16_t>(RunCounters.CaseChanges + changes.CaseChanges);
  RunCounters.SubjectChanges = static_cast<uint16_t>(RunCounters.SubjectChanges + changes.SubjectChanges);
}

void NormaliseHeader(const MsgHdrRecord& old, MsgHdrRecord& fresh, HeaderChanges& changes) {
  fresh = old;
  fresh.ReplyLinks[0] = 0;
  fresh.ReplyLinks[1] = 0;
  NormaliseName(old.ToName, fresh.ToName);
  NormaliseName(old.FromName, fresh.FromName);
  NormaliseSubject(old.Subject, fresh.Subject, changes);
}

void AppendNewHeader(uint16_t& counter, uint8_t* header) {
  ++counter;
  SetEncodedHdrNumber(header, static_cast<int16_t>(counter));
  if (RunOptions.PackText) SetEncodedHdrFirstBlock(header, NextPackedBlock());
  AppendRecords(MessageFiles.NewHdr, header, 1, "MSGHDR.NEW");
}

void BuildNewHeader(uint16_t& counter, const MsgHdrRecord& old, MsgHdrRecord& fresh) {
  HeaderChanges changes;
  NormaliseHeader(old, fresh, changes);
  CountHeaderChanges(changes);
  uint8_t bytes[MsgHdrRecordSize];
  EncodeMsgHdr(fresh, bytes);
  AppendNewHeader(counter, bytes);
  DecodeMsgHdr(bytes, fresh);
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
