// The new header and MSGTOIDX entry of each written message; see header_norm.h.
#include "sortphase/header_norm.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// A field of the new header: length byte, text, every padding byte zero.
void StoreZeroPadded(uint8_t* field, int capacity, const uint8_t* text, int length) {
  field[0] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(field + 1, text, static_cast<size_t>(length));
  std::memset(field + 1 + length, 0, static_cast<size_t>(capacity - length));
}

// The text of a field as read; a length byte above the field reads as the whole field.
std::string_view FieldText(const uint8_t* field, int capacity) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], static_cast<size_t>(capacity)));
}

// What a name character becomes before trimming: "_" and character 255 are blanks.
constexpr std::array<uint8_t, 256> NameBlanking = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c == '_' || c == 255 ? ' ' : c);
  return table;
}();

// From the old field into the new one in one pass. Blanks are trimmed once the underscores are
// blanks: a name that ends in a blank never matches the name as a person types it, and the next
// run would trim it anyway.
void NormaliseName(const uint8_t* oldField, uint8_t* field, HeaderChanges& changes) {
  const std::string_view raw = FieldText(oldField, NameCapacity);
  uint8_t blanked[NameCapacity];
  int first = -1;
  int end = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const uint8_t c = NameBlanking[static_cast<uint8_t>(raw[i])];
    blanked[i] = c;
    if (c != ' ') {
      if (first < 0) first = static_cast<int>(i);
      end = static_cast<int>(i) + 1;
    }
  }
  const int length = first < 0 ? 0 : end - first;
  const uint8_t* name = blanked + (first < 0 ? 0 : first);
  StoreZeroPadded(field, NameCapacity, name, length);
  if (!RunOptions.FixNames) return;
  uint8_t* chars = field + 1;
  CapitaliseNameChars(chars, length);
  if (FieldText(field, NameCapacity) == LowerCaseNameCapitalised) std::memcpy(chars, LowerCaseName.data(), LowerCaseName.size());
  bool changed = false;
  for (int i = 0; i < length; ++i) changed |= chars[i] != name[i];
  if (changed) ++changes.NameChanges;
}

void NormaliseSubject(const uint8_t* oldField, uint8_t* field, HeaderChanges& changes) {
  const std::string_view text = WithoutTrailingBlanks(FieldText(oldField, SubjectCapacity));
  uint8_t subject[SubjectCapacity];
  int length = 0;
  if (RunOptions.CleanSubjects) {
    const ShortString<SubjectCapacity> cleaned = CleanSubject(text, changes.CaseChanges);
    length = cleaned.Length();
    if (length > 0) std::memcpy(subject, cleaned.Chars, static_cast<size_t>(length));
  } else {
    length = static_cast<int>(text.size());
    if (length > 0) std::memcpy(subject, text.data(), text.size());
  }
  if (length > 0) subject[0] = UpperChar(subject[0]);
  if (ReplacementList.Count == 0) {
    StoreZeroPadded(field, SubjectCapacity, subject, length);
    return;
  }
  CaseBlindText replacing;
  StartCaseBlind(replacing, std::string_view(reinterpret_cast<const char*>(subject), static_cast<size_t>(length)),
                 SubjectCapacity);
  for (int i = 0; i < ReplacementList.Count; ++i) {
    const ReplacementPair& pair = ReplacementList.Pairs[i];
    ReplaceAllIn(replacing, pair.From.View(), pair.To.View(), changes.SubjectChanges);
  }
  // Blanks that a replacement leaves at the end go too, or the next run would remove them.
  const std::string_view replaced = WithoutTrailingBlanks(replacing.View());
  StoreZeroPadded(field, SubjectCapacity, replacing.Value, static_cast<int>(replaced.size()));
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
  NormaliseName(EncodedHdrToName(old), EncodedHdrToName(fresh), changes);
  NormaliseName(EncodedHdrFromName(old), EncodedHdrFromName(fresh), changes);
  NormaliseSubject(EncodedHdrSubject(old), EncodedHdrSubject(fresh), changes);
}

void AppendNewHeader(uint16_t& counter, uint8_t* header) {
  ++counter;
  SetEncodedHdrNumber(header, static_cast<int16_t>(counter));
  if (RunOptions.PackText) SetEncodedHdrFirstBlock(header, NextPackedBlock());
  AppendRecords(MessageFiles.NewHdr, header, 1, "MSGHDR.NEW");
}

void BuildNewHeader(uint16_t& counter, const MsgHdrRecord& old, MsgHdrRecord& fresh) {
  uint8_t oldBytes[MsgHdrRecordSize];
  EncodeMsgHdr(old, oldBytes);
  HeaderChanges changes;
  uint8_t bytes[MsgHdrRecordSize];
  NormaliseHeader(oldBytes, bytes, changes);
  CountHeaderChanges(changes);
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
