// The text rules of header normalisation; see header_text_rules.h.
#include "textrules/header_text_rules.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/text_utils.h"

const ShortString<4> ReplyPrefixes[ReplyPrefixCount] = {"RE:", "RE.", "(R)", "RE :", "RE;"};

const ShortString<6> KeptAcronyms[KeptAcronymCount] = {
    "ARC", "ASCII", "BASIC", "BBS", "CGA",   "CPU", "CRC", "DOS",  "EGA", "EMS", "FM",   "FOSSIL", "FSC",
    "FTSC", "HP",  "HST",   "IBM", "ISO",   "MNP", "MSGID", "NEC", "OS/2", "PLO", "PS/2", "VGA", "ZIP",
};

namespace {

constexpr int NameCapacity = 35;

// What a name character becomes before trimming: "_" and character 255 are blanks.
constexpr std::array<uint8_t, 256> Blanking = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c == '_' || c == 255 ? ' ' : c);
  return table;
}();

// The one name that is always written in lower case, however it is spelt.
constexpr std::string_view LowerCaseName = "ivo tarn";
constexpr std::string_view LowerCaseNameCapitalised = "Ivo Tarn";

constexpr std::string_view NameSeparatorChars = " '*+-.:_";
// Separators of CapitaliseWords, before its extra one; unlike the name rule, no apostrophe.
constexpr std::string_view WordSeparatorChars = " *+-.:_";

// A set of separator characters, looked up once per character of a name.
struct SeparatorSet {
  bool Holds[256];
};
constexpr SeparatorSet SetOf(std::string_view chars) {
  SeparatorSet set{};
  for (char c : chars) set.Holds[static_cast<uint8_t>(c)] = true;
  return set;
}
constexpr SeparatorSet NameSeparatorSet = SetOf(NameSeparatorChars);
constexpr SeparatorSet WordSeparatorSet = SetOf(WordSeparatorChars);

constexpr bool IsLowerCase(uint8_t c) {
  if (c == '/' || c == '<' || c == '>') return true;
  if (c >= 'a' && c <= 'z') return true;
  return (c >= 129 && c <= 141) || c == 145 || (c >= 147 && c <= 152) || (c >= 160 && c <= 164);
}
// The lower-case set looked up once per character of every subject.
struct LowerCaseSet {
  bool Holds[256];
};
constexpr LowerCaseSet MakeLowerCaseSet() {
  LowerCaseSet set{};
  for (int c = 0; c < 256; ++c) set.Holds[c] = IsLowerCase(static_cast<uint8_t>(c));
  return set;
}
constexpr LowerCaseSet LowerCaseChars = MakeLowerCaseSet();

// Lowers the characters, then gives a capital to the start and to every character after a
// separator, in one pass: a character is final before the next one looks at it. A separator in
// the last position has nothing to capitalise, and one in the first position is passed over.
void LowerAndCapitaliseAfterSeparators(uint8_t* chars, int length, const SeparatorSet& separators,
                                       uint8_t extraSeparator) {
  if (length >= 1) chars[0] = UpperChar(LowerChar(chars[0]));
  if (length >= 2) chars[1] = LowerChar(chars[1]);
  for (int q = 2; q <= length - 1; ++q) {
    const uint8_t before = chars[q - 1];
    const uint8_t lowered = LowerChar(chars[q]);
    chars[q] = before == extraSeparator || separators.Holds[before] ? UpperChar(lowered) : lowered;
  }
}

// The rule's test "the first blank stands where the last one does": no blank or exactly one.
bool AtMostOneBlank(const uint8_t* chars, int length) {
  int blanks = 0;
  for (int i = 0; i < length; ++i) blanks += chars[i] == ' ';
  return blanks <= 1;
}

// True when text begins with prefix, a text in capitals, in any letter case.
bool StartsWithCapitals(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (UpperChar(static_cast<uint8_t>(text[k])) != static_cast<uint8_t>(prefix[k])) return false;
  }
  return true;
}

std::string_view WithoutLeadingBlanks(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return text.substr(first);
}

// The upper-case characters a reply prefix starts with, so that most subjects, which start with
// none of them, are not compared with every prefix.
const std::array<bool, 256> ReplyPrefixStarts = [] {
  std::array<bool, 256> starts{};
  for (const ShortString<4>& prefix : ReplyPrefixes) starts[prefix.At(1)] = true;
  return starts;
}();

// Deletes reply prefixes from the start, in any letter case and with blanks between them; every
// deletion starts the list again from the first prefix. The result is the rest of subject.
std::string_view StripReplyPrefixes(std::string_view subject) {
  std::string_view t = WithoutLeadingBlanks(subject);
  int i = 0;
  while (i < ReplyPrefixCount) {
    if (t.empty() || !ReplyPrefixStarts[UpperChar(static_cast<uint8_t>(t[0]))]) break;
    std::string_view prefix = ReplyPrefixes[i].View();
    if (StartsWithCapitals(t, prefix)) {
      t = WithoutLeadingBlanks(t.substr(prefix.size()));
      i = 0;
    } else {
      ++i;
    }
  }
  return t;
}

// The UpperText form of a text's first 255 characters into folded; returns their number.
int Fold(std::string_view text, uint8_t* folded) {
  const size_t length = std::min<size_t>(text.size(), 255);
  for (size_t i = 0; i < length; ++i) folded[i] = CaseOf.Upper[static_cast<uint8_t>(text[i])];
  return static_cast<int>(length);
}

// Smallest position above a at which pattern stands in text (both upper-cased, exact comparison),
// else 0; the pattern is not empty. The first character is looked for with memchr, so a text without it costs one pass.
int FindFolded(const uint8_t* pattern, int patternLength, const uint8_t* text, int textLength, int a) {
  if (patternLength > textLength || a < 0) return 0;
  const size_t size = static_cast<size_t>(patternLength);
  const size_t last = static_cast<size_t>(textLength - patternLength);  // the last start, counted from 0
  size_t i = static_cast<size_t>(a);
  while (i <= last) {
    const void* hit = std::memchr(text + i, pattern[0], last - i + 1);
    if (hit == nullptr) return 0;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - text);
    if (std::memcmp(text + i + 1, pattern + 1, size - 1) == 0) return static_cast<int>(i) + 1;
    ++i;
  }
  return 0;
}

// Where a to-text that holds the from-text already stands around the occurrence at p: the
// smallest k at which the upper-cased to-text holds the from-text such that the text from p - k on
// reads the to-text (upper-cased too). Returns p - k, or 0 when there is none.
int PlacedToTextStart(const uint8_t* folded, int foldedLength, int p, const uint8_t* from, int fromLength,
                      const uint8_t* to, int toLength) {
  for (int k = 0; k + fromLength <= toLength; ++k) {
    const int start = p - k;
    if (start < 1) break;  // a larger k starts further left still
    if (std::memcmp(to + k, from, static_cast<size_t>(fromLength)) != 0) continue;
    if (start - 1 + toLength > foldedLength) continue;
    if (std::memcmp(folded + start - 1, to, static_cast<size_t>(toLength)) == 0) return start;
  }
  return 0;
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

}  // namespace

const std::string_view NameSeparators = NameSeparatorChars;

bool HasNoLowerCase(std::string_view text) {
  for (char c : text) {
    if (LowerCaseChars.Holds[static_cast<uint8_t>(c)]) return false;
  }
  return true;
}

Text UnderscoresToBlanks(std::string_view text) {
  Text t(text);
  for (int i = 0; i < t.Length(); ++i) t.Chars[i] = Blanking[t.Chars[i]];
  return t;
}

void StartCaseBlind(CaseBlindText& text, std::string_view value, int capacity) {
  text.Capacity = std::clamp(capacity, 0, 255);
  value = value.substr(0, static_cast<size_t>(text.Capacity));
  if (!value.empty()) std::memcpy(text.Value, value.data(), value.size());
  text.Length = static_cast<int>(value.size());
  Fold(text.View(), text.Upper);
}

// The search works on the upper-cased form rather than upper-casing the text for every step; a text
// without an occurrence, the common case, is left as it is. An occurrence inside a to-text that
// already stands in the text is passed over, so that a to-text holding its from-text ("zip" by
// "ZIP-archive") is not put in once more by every later run; the acronyms, whose from-text is
// their to-text, are restored to capitals as before.
void ReplaceAllIn(CaseBlindText& text, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  // Most subjects hold none of the from-texts: one look for the first character decides, before
  // the from-text is even upper-cased.
  if (std::memchr(text.Upper, UpperChar(static_cast<uint8_t>(from[0])), static_cast<size_t>(text.Length)) == nullptr) return;
  uint8_t pattern[255];
  const int patternLength = Fold(from, pattern);
  int p = FindFolded(pattern, patternLength, text.Upper, text.Length, 0);
  if (p == 0) return;
  uint8_t foldedTo[255];
  const int toLength = Fold(to, foldedTo);
  const bool toIsFrom = toLength == patternLength && std::memcmp(foldedTo, pattern, static_cast<size_t>(toLength)) == 0;
  const bool toHoldsFrom = !toIsFrom && FindFolded(pattern, patternLength, foldedTo, toLength, 0) != 0;
  const size_t limit = static_cast<size_t>(text.Capacity);
  // Every step moves the search start on by at least one and the text never outgrows capacity,
  // so this ends.
  while (p != 0) {
    int placed = toHoldsFrom ? PlacedToTextStart(text.Upper, text.Length, p, pattern, patternLength, foldedTo, toLength) : 0;
    if (placed != 0) {
      p = FindFolded(pattern, patternLength, text.Upper, text.Length, placed + static_cast<int>(to.size()));
      continue;
    }
    const size_t at = static_cast<size_t>(p - 1);
    if (text.View().substr(at, from.size()) != to) ++counter;
    // text[0, at) + to + text[at + |from|, Length), cut to the capacity.
    uint8_t joined[255 + 255];
    const size_t tail = static_cast<size_t>(text.Length) - at - from.size();
    std::memcpy(joined, text.Value, at);
    std::memcpy(joined + at, to.data(), to.size());
    std::memcpy(joined + at + to.size(), text.Value + at + from.size(), tail);
    const size_t length = std::min(at + to.size() + tail, limit);
    std::memcpy(text.Value, joined, length);
    text.Length = static_cast<int>(length);
    Fold(text.View(), text.Upper);
    p = FindFolded(pattern, patternLength, text.Upper, text.Length, p + static_cast<int>(to.size()));
  }
}

ShortString<SubjectCapacity> CleanSubject(std::string_view subject, uint16_t& caseChanges) {
  std::string_view t = StripReplyPrefixes(subject.substr(0, SubjectCapacity));
  if (!HasNoLowerCase(t)) return ShortString<SubjectCapacity>(t);
  CaseBlindText lowered;
  StartCaseBlind(lowered, LowerText(t).View(), SubjectCapacity);
  for (const ShortString<6>& acronym : KeptAcronyms) {
    ReplaceAllIn(lowered, acronym.View(), acronym.View(), caseChanges);
  }
  return ShortString<SubjectCapacity>(lowered.View());
}

void CapitaliseNameChars(uint8_t* chars, int length) {
  if (length <= 0) return;
  if (AtMostOneBlank(chars, length)) {
    LowerAndCapitaliseAfterSeparators(chars, length, NameSeparatorSet, ' ');
    return;
  }
  chars[0] = UpperChar(chars[0]);
}

Text CapitaliseWords(std::string_view text, uint8_t extraSeparator) {
  Text t(text);
  LowerAndCapitaliseAfterSeparators(t.Chars, t.Length(), WordSeparatorSet, extraSeparator);
  return t;
}

// From the old field into the new one in one pass. Blanks are trimmed once the underscores are
// blanks: a name that ends in a blank never matches the name as a person types it, and the next
// run would trim it anyway.
void NormaliseNameField(const uint8_t* oldField, uint8_t* field, bool fixNames, HeaderChanges& changes) {
  const std::string_view raw = FieldText(oldField, NameCapacity);
  uint8_t blanked[NameCapacity];
  int first = -1;
  int end = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const uint8_t c = Blanking[static_cast<uint8_t>(raw[i])];
    blanked[i] = c;
    if (c != ' ') {
      if (first < 0) first = static_cast<int>(i);
      end = static_cast<int>(i) + 1;
    }
  }
  const int length = first < 0 ? 0 : end - first;
  const uint8_t* name = blanked + (first < 0 ? 0 : first);
  StoreZeroPadded(field, NameCapacity, name, length);
  if (!fixNames) return;
  uint8_t* chars = field + 1;
  CapitaliseNameChars(chars, length);
  if (FieldText(field, NameCapacity) == LowerCaseNameCapitalised) std::memcpy(chars, LowerCaseName.data(), LowerCaseName.size());
  bool changed = false;
  for (int i = 0; i < length; ++i) changed |= chars[i] != name[i];
  if (changed) ++changes.NameChanges;
}

void NormaliseSubjectField(const uint8_t* oldField, uint8_t* field, bool cleanSubjects,
                           const ReplacementListRecord& list, HeaderChanges& changes) {
  const std::string_view text = WithoutTrailingBlanks(FieldText(oldField, SubjectCapacity));
  uint8_t subject[SubjectCapacity];
  int length = 0;
  if (cleanSubjects) {
    const ShortString<SubjectCapacity> cleaned = CleanSubject(text, changes.CaseChanges);
    length = cleaned.Length();
    if (length > 0) std::memcpy(subject, cleaned.Chars, static_cast<size_t>(length));
  } else {
    length = static_cast<int>(text.size());
    if (length > 0) std::memcpy(subject, text.data(), text.size());
  }
  if (length > 0) subject[0] = UpperChar(subject[0]);
  if (list.Count == 0) {
    StoreZeroPadded(field, SubjectCapacity, subject, length);
    return;
  }
  CaseBlindText replacing;
  StartCaseBlind(replacing, std::string_view(reinterpret_cast<const char*>(subject), static_cast<size_t>(length)),
                 SubjectCapacity);
  for (int i = 0; i < list.Count; ++i) {
    const ReplacementPair& pair = list.Pairs[i];
    ReplaceAllIn(replacing, pair.From.View(), pair.To.View(), changes.SubjectChanges);
  }
  // Blanks that a replacement leaves at the end go too, or the next run would remove them.
  const std::string_view replaced = WithoutTrailingBlanks(replacing.View());
  StoreZeroPadded(field, SubjectCapacity, replacing.Value, static_cast<int>(replaced.size()));
}
