// The text rules of header normalisation; see header_text_rules.h.
#include "textrules/header_text_rules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "support/text_utils.h"

const ShortString<4> ReplyPrefixes[ReplyPrefixCount] = {"RE:", "RE.", "(R)", "RE :", "RE;"};

const ShortString<6> KeptAcronyms[KeptAcronymCount] = {
    "ARC", "ASCII", "BASIC", "BBS", "CGA",   "CPU", "CRC", "DOS",  "EGA", "EMS", "FM",   "FOSSIL", "FSC",
    "FTSC", "HP",  "HST",   "IBM", "ISO",   "MNP", "MSGID", "NEC", "OS/2", "PLO", "PS/2", "VGA", "ZIP",
};

namespace {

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

bool IsLowerCase(uint8_t c) {
  if (c == '/' || c == '<' || c == '>') return true;
  if (c >= 'a' && c <= 'z') return true;
  return (c >= 129 && c <= 141) || c == 145 || (c >= 147 && c <= 152) || (c >= 160 && c <= 164);
}

// The capital at the start and after every separator; a separator in the last position has
// nothing to capitalise, and one in the first position is passed over.
void CapitaliseAfterSeparators(Text& t, const SeparatorSet& separators, uint8_t extraSeparator) {
  t.SetAt(1, UpperChar(t.At(1)));
  const int length = t.Length();
  for (int q = 2; q <= length - 1; ++q) {
    uint8_t c = t.Chars[q - 1];
    if (c == extraSeparator || separators.Holds[c]) t.Chars[q] = UpperChar(t.Chars[q]);
  }
}

int FirstBlankPosition(std::string_view text) {
  size_t p = text.find(' ');
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// True when text begins with prefix, a text in capitals, in any letter case.
bool StartsWithCapitals(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    if (UpperChar(static_cast<uint8_t>(text[k])) != static_cast<uint8_t>(prefix[k])) return false;
  }
  return true;
}

// Deletes reply prefixes from the start, in any letter case and with blanks between them; every
// deletion starts the list again from the first prefix.
Text StripReplyPrefixes(std::string_view subject) {
  Text t = TrimLeading(subject);
  int i = 0;
  while (i < ReplyPrefixCount) {
    std::string_view prefix = ReplyPrefixes[i].View();
    if (StartsWithCapitals(t.View(), prefix)) {
      t = TrimLeading(t.View().substr(prefix.size()));
      i = 0;
    } else {
      ++i;
    }
  }
  return t;
}

// UpperChar of every character, for the inner loop of the case-blind search.
struct UpperTable {
  uint8_t Of[256];
};
const UpperTable& Uppers() {
  static const UpperTable table = [] {
    UpperTable t{};
    for (int c = 0; c < 256; ++c) t.Of[c] = UpperChar(static_cast<uint8_t>(c));
    return t;
  }();
  return table;
}

// The UpperText form of a text: its first 255 characters upper-cased.
void Fold(std::string_view text, Text& folded) {
  const UpperTable& upper = Uppers();
  const size_t length = std::min(text.size(), sizeof folded.Chars);
  for (size_t i = 0; i < length; ++i) folded.Chars[i] = upper.Of[static_cast<uint8_t>(text[i])];
  folded.Len = static_cast<uint8_t>(length);
}

// FindFrom(pattern, text, a) on upper-cased texts; the pattern is not empty. The first character
// is looked for with memchr, so a text without it costs one pass.
int FindFolded(const Text& pattern, const Text& text, int a) {
  const size_t patternLength = static_cast<size_t>(pattern.Length());
  const size_t textLength = static_cast<size_t>(text.Length());
  if (patternLength > textLength || a < 0) return 0;
  const size_t last = textLength - patternLength;  // the last start, counted from 0
  size_t i = static_cast<size_t>(a);
  while (i <= last) {
    const void* hit = std::memchr(text.Chars + i, pattern.Chars[0], last - i + 1);
    if (hit == nullptr) return 0;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - text.Chars);
    if (std::memcmp(text.Chars + i + 1, pattern.Chars + 1, patternLength - 1) == 0) return static_cast<int>(i) + 1;
    ++i;
  }
  return 0;
}

// Where a to-text that holds the from-text already stands around the occurrence at p: the
// smallest k at which the upper-cased to-text holds the from-text such that the text from p - k on
// reads the to-text (upper-cased too). Returns p - k, or 0 when there is none.
int PlacedToTextStart(const Text& folded, int p, const Text& from, const Text& to) {
  const size_t fromLength = static_cast<size_t>(from.Length());
  const size_t toLength = static_cast<size_t>(to.Length());
  for (size_t k = 0; k + fromLength <= toLength; ++k) {
    const int start = p - static_cast<int>(k);
    if (start < 1) break;  // a larger k starts further left still
    if (std::memcmp(to.Chars + k, from.Chars, fromLength) != 0) continue;
    if (static_cast<size_t>(start - 1) + toLength > static_cast<size_t>(folded.Length())) continue;
    if (std::memcmp(folded.Chars + start - 1, to.Chars, toLength) == 0) return start;
  }
  return 0;
}

}  // namespace

const std::string_view NameSeparators = NameSeparatorChars;

bool HasNoLowerCase(std::string_view text) {
  for (char c : text) {
    if (IsLowerCase(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

Text UnderscoresToBlanks(std::string_view text) {
  Text t(text);
  for (int i = 0; i < t.Length(); ++i) {
    if (t.Chars[i] == '_' || t.Chars[i] == 255) t.Chars[i] = ' ';
  }
  return t;
}

int FindFrom(std::string_view pattern, std::string_view text, int a) {
  int last = static_cast<int>(text.size()) - static_cast<int>(pattern.size()) + 1;
  for (int i = a + 1; i <= last; ++i) {
    if (text.substr(static_cast<size_t>(i - 1), pattern.size()) == pattern) return i;
  }
  return 0;
}

void StartCaseBlind(CaseBlindText& text, std::string_view value, int capacity) {
  text.Capacity = capacity;
  text.Value = value.substr(0, static_cast<size_t>(capacity));
  Fold(text.Value.View(), text.Upper);
}

// The search works on upper-cased copies rather than upper-casing the text for every step; a text
// without an occurrence, the common case, is left as it is. An occurrence inside a to-text that
// already stands in the text is passed over, so that a to-text holding its from-text ("zip" by
// "ZIP-archive") is not put in once more by every later run; the acronyms, whose from-text is
// their to-text, are restored to capitals as before.
void ReplaceAllIn(CaseBlindText& text, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  Text pattern;
  Fold(from, pattern);
  int p = FindFolded(pattern, text.Upper, 0);
  if (p == 0) return;
  Text foldedTo;
  Fold(to, foldedTo);
  const bool toHoldsFrom = foldedTo != pattern && FindFolded(pattern, foldedTo, 0) != 0;
  const size_t limit = static_cast<size_t>(text.Capacity);
  std::string s(text.Value.View());
  Text folded = text.Upper;
  // Every step moves the search start on by at least one and s never outgrows capacity, so this
  // ends.
  while (p != 0) {
    int placed = toHoldsFrom ? PlacedToTextStart(folded, p, pattern, foldedTo) : 0;
    if (placed != 0) {
      p = FindFolded(pattern, folded, placed + static_cast<int>(to.size()));
      continue;
    }
    size_t at = static_cast<size_t>(p - 1);
    if (std::string_view(s).substr(at, from.size()) != to) ++counter;
    s.replace(at, from.size(), to);
    if (s.size() > limit) s.resize(limit);
    int a = p + static_cast<int>(to.size());
    Fold(s, folded);
    p = FindFolded(pattern, folded, a);
  }
  text.Value = s;
  Fold(text.Value.View(), text.Upper);
}

void ReplaceAll(Text& text, int capacity, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  CaseBlindText replacing;
  StartCaseBlind(replacing, text.View(), capacity);
  ReplaceAllIn(replacing, from, to, counter);
  text = replacing.Value.View();
}

ShortString<SubjectCapacity> CleanSubject(std::string_view subject) {
  ShortString<SubjectCapacity> in(subject);
  Text t = StripReplyPrefixes(in.View());
  if (!HasNoLowerCase(t.View())) return ShortString<SubjectCapacity>(t.View());
  CaseBlindText lowered;
  StartCaseBlind(lowered, LowerText(t.View()).View(), SubjectCapacity);
  for (const ShortString<6>& acronym : KeptAcronyms) {
    ReplaceAllIn(lowered, acronym.View(), acronym.View(), RunCounters.CaseChanges);
  }
  return ShortString<SubjectCapacity>(lowered.Value.View());
}

Text CapitalisedName(std::string_view name) {
  name = name.substr(0, Text::Capacity);
  if (FirstBlankPosition(name) == LastPosition(" ", name)) {
    Text n = LowerText(name);
    CapitaliseAfterSeparators(n, NameSeparatorSet, ' ');
    return n;
  }
  Text n(name);
  n.SetAt(1, UpperChar(n.At(1)));
  return n;
}

Text CapitaliseWords(std::string_view text, uint8_t extraSeparator) {
  Text t = LowerText(text);
  if (t.Empty()) return t;
  CapitaliseAfterSeparators(t, WordSeparatorSet, extraSeparator);
  return t;
}
