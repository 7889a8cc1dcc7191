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

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view WithoutBlanksAtEnds(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return WithoutTrailingBlanks(text.substr(first));
}

// Written into the zero-padded field where it stands: no copy of the name on the way. Trimmed
// again once the underscores are blanks: a name that ends in a blank never matches the name as a
// person types it, and the next run would trim it anyway.
void NormaliseName(const ShortString<NameCapacity>& oldName, ShortString<NameCapacity>& name, HeaderChanges& changes) {
  std::string_view trimmed = WithoutBlanksAtEnds(oldName.View());
  char blanked[NameCapacity];
  for (size_t i = 0; i < trimmed.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(trimmed[i]);
    blanked[i] = c == '_' || c == 255 ? ' ' : static_cast<char>(c);
  }
  AssignZeroPadded(name, WithoutBlanksAtEnds(std::string_view(blanked, trimmed.size())));
  if (!RunOptions.FixNames) return;
  const ShortString<NameCapacity> asWritten = name;
  CapitaliseName(name);
  if (name == LowerCaseNameCapitalised) name = LowerCaseName;
  if (!(name == asWritten)) ++changes.NameChanges;
}

void NormaliseSubject(const ShortString<SubjectCapacity>& oldSubject, ShortString<SubjectCapacity>& subject,
                      HeaderChanges& changes) {
  std::string_view text = WithoutTrailingBlanks(oldSubject.View());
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
  // Blanks that a replacement leaves at the end go too, or the next run would remove them.
  AssignZeroPadded(subject, WithoutTrailingBlanks(replacing.View()));
}

}  // namespace

void CountHeaderChanges(const HeaderChanges& changes) {
  // Names count up to 65535 and stay there.
  const uint32_t names = RunCounters.NameChanges + changes.NameChanges;
  RunCounters.NameChanges = static_cast<uint16_t>(names < 65535 ? names : 65535);
  RunCounters.CaseChanges = static_cast<uint16_t>(RunCounters.CaseChanges + changes.CaseChanges);
  RunCounters.SubjectChanges = static_cast<uint16_t>(RunCounters.SubjectChanges + changes.SubjectChanges);
}

void NormaliseHeader(const MsgHdrRecord& old, MsgHdrRecord& fresh, HeaderChanges& changes) {
  fresh = old;
  fresh.ReplyLinks[0] = 0;
  fresh.ReplyLinks[1] = 0;
  NormaliseName(old.ToName, fresh.ToName, changes);
  NormaliseName(old.FromName, fresh.FromName, changes);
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
