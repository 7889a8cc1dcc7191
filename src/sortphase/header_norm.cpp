// The new header and MSGTOIDX entry of each written message; see header_norm.h.
#include "sortphase/header_norm.h"

#include <string_view>

#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "sortphase/text_copy.h"
#include "support/text_utils.h"

namespace {

constexpr char ReceivedMark[] = "* Received *";
constexpr size_t NameCapacity = 35;
// The one name that is always written in lower case, however it is spelt.
constexpr std::string_view LowerCaseName = "ivo tarn";
constexpr std::string_view LowerCaseNameCapitalised = "Ivo Tarn";

// The field ends up holding text with every padding byte zero, whatever it held before.
template <int N>
void AssignZeroPadded(ShortString<N>& field, std::string_view text) {
  field.ZeroFill();
  field = text;
}

// Trimmed again once the underscores are blanks: a name that ends in a blank never matches the
// name as a person types it, and the next run would trim it anyway.
Text NormalisedName(std::string_view oldName) {
  Text name = TrimBothEnds(UnderscoresToBlanks(TrimBothEnds(oldName).View()).View());
  name = name.View().substr(0, NameCapacity);
  if (!RunOptions.FixNames) return name;
  Text fixed = CapitalisedName(name.View());
  if (fixed == LowerCaseNameCapitalised) fixed = LowerCaseName;
  if (fixed != name && RunCounters.NameChanges < 65535) ++RunCounters.NameChanges;
  return fixed;
}

// Blanks that a replacement or the cut to the field leaves at the end go too, or the next run
// would remove them.
Text NormalisedSubject(std::string_view oldSubject) {
  Text subject = TrimTrailing(oldSubject.substr(0, SubjectCapacity));
  if (RunOptions.CleanSubjects) subject = CleanSubject(subject.View()).View();
  subject.SetAt(1, UpperChar(subject.At(1)));
  if (ReplacementList.Count == 0) return subject;
  CaseBlindText replacing;
  StartCaseBlind(replacing, subject.View(), SubjectCapacity);
  for (int i = 0; i < ReplacementList.Count; ++i) {
    const ReplacementPair& pair = ReplacementList.Pairs[i];
    ReplaceAllIn(replacing, pair.From.View(), pair.To.View(), RunCounters.SubjectChanges);
  }
  return TrimTrailing(replacing.Value.View());
}

}  // namespace

void BuildNewHeader(uint16_t& counter, const MsgHdrRecord& old, MsgHdrRecord& fresh) {
  fresh = old;
  ++counter;
  fresh.ReplyLinks[0] = 0;
  fresh.ReplyLinks[1] = 0;
  AssignZeroPadded(fresh.ToName, NormalisedName(old.ToName.View()).View());
  AssignZeroPadded(fresh.FromName, NormalisedName(old.FromName.View()).View());
  fresh.Number = static_cast<int16_t>(counter);
  AssignZeroPadded(fresh.Subject, NormalisedSubject(old.Subject.View()).View());
  if (RunOptions.PackText) fresh.FirstBlock = NextPackedBlock();
  uint8_t bytes[MsgHdrRecordSize];
  EncodeMsgHdr(fresh, bytes);
  AppendRecords(MessageFiles.NewHdr, bytes, 1, "MSGHDR.NEW");
}

void WriteToIndexEntry(const MsgHdrRecord& fresh) {
  MsgToIdxRecord entry;
  bool received = (fresh.Attributes & AttrReceivedBit) != 0;
  AssignZeroPadded(entry.ToName, received ? std::string_view(ReceivedMark) : fresh.ToName.View());
  uint8_t bytes[MsgToIdxRecordSize];
  EncodeMsgToIdx(entry, bytes);
  AppendRecords(MessageFiles.NewToIdx, bytes, 1, "MSGTOIDX.NEW");
}
