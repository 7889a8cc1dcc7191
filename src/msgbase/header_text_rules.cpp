// The text rules of header normalisation; see header_text_rules.h.
#include "msgbase/header_text_rules.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "run/run_state.h"
#include "support/text_utils.h"

const ShortString<4> ReplyPrefixes[ReplyPrefixCount] = {"RE:", "RE.", "(R)", "RE :", "RE;"};

const ShortString<6> KeptAcronyms[KeptAcronymCount] = {
    "ARC", "ASCII", "BASIC", "BBS", "CGA",   "CPU", "CRC", "DOS",  "EGA", "EMS", "FM",   "FOSSIL", "FSC",
    "FTSC", "HP",  "HST",   "IBM", "ISO",   "MNP", "MSGID", "NEC", "OS/2", "PLO", "PS/2", "VGA", "ZIP",
};

const std::string_view NameSeparators = " '*+-.:_";

namespace {

// Separators of CapitaliseWords, before its extra one; unlike the name rule, no apostrophe.
constexpr std::string_view WordSeparators = " *+-.:_";

bool IsLowerCase(uint8_t c) {
  if (c == '/' || c == '<' || c == '>') return true;
  if (c >= 'a' && c <= 'z') return true;
  return (c >= 129 && c <= 141) || c == 145 || (c >= 147 && c <= 152) || (c >= 160 && c <= 164);
}

bool IsOneOf(uint8_t c, std::string_view set) { return set.find(static_cast<char>(c)) != std::string_view::npos; }

// The capital at the start and after every separator; a separator in the last position has
// nothing to capitalise, and one in the first position is passed over.
void CapitaliseAfterSeparators(Text& t, std::string_view separators, uint8_t extraSeparator) {
  t.SetAt(1, UpperChar(t.At(1)));
  if (t.Length() < 3) return;
  for (int q = 2; q <= t.Length() - 1; ++q) {
    uint8_t c = t.At(q);
    if (c == extraSeparator || IsOneOf(c, separators)) t.SetAt(q + 1, UpperChar(t.At(q + 1)));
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

// The UpperText form of a text (its first 255 characters), in which ReplaceAll searches.
struct FoldedText {
  size_t Length = 0;
  uint8_t Chars[255];
};

void Fold(std::string_view text, FoldedText& folded) {
  const UpperTable& upper = Uppers();
  folded.Length = std::min(text.size(), sizeof folded.Chars);
  for (size_t i = 0; i < folded.Length; ++i) folded.Chars[i] = upper.Of[static_cast<uint8_t>(text[i])];
}

// FindFrom(pattern, text, a) on folded texts; the pattern is not empty. The first character is
// looked for with memchr, so a text without it costs one pass.
int FindFolded(const FoldedText& pattern, const FoldedText& text, int a) {
  if (pattern.Length > text.Length || a < 0) return 0;
  const size_t last = text.Length - pattern.Length;  // the last start, counted from 0
  size_t i = static_cast<size_t>(a);
  while (i <= last) {
    const void* hit = std::memchr(text.Chars + i, pattern.Chars[0], last - i + 1);
    if (hit == nullptr) return 0;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - text.Chars);
    if (std::memcmp(text.Chars + i + 1, pattern.Chars + 1, pattern.Length - 1) == 0) return static_cast<int>(i) + 1;
    ++i;
  }
  return 0;
}

}  // namespace

bool HasNoLowerCase(std::string_view text) {
  for (char c : text) {
    if (IsLowerCase(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

Text UnderscoresToBlanks(std::string_view text) {
  Text t(text);
  for (int i = 1; i <= t.Length(); ++i) {
    if (t.At(i) == '_' || t.At(i) == 255) t.SetAt(i, ' ');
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

// The search works on folded copies (what UpperText would give) rather than upper-casing the text
// for every step; a text without an occurrence, the common case, is left as it is but for the cut.
void ReplaceAll(Text& text, int capacity, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  FoldedText pattern;
  Fold(from, pattern);
  const size_t limit = static_cast<size_t>(capacity);
  const std::string_view current = text.View().substr(0, limit);
  FoldedText folded;
  Fold(current, folded);
  int p = FindFolded(pattern, folded, 0);
  if (p == 0) {
    if (current.size() < static_cast<size_t>(text.Length())) text = current;
    return;
  }
  std::string s(current);
  // a grows by at least one per replacement and s never outgrows capacity, so this ends.
  while (p != 0) {
    size_t at = static_cast<size_t>(p - 1);
    if (std::string_view(s).substr(at, from.size()) != to) ++counter;
    s.replace(at, from.size(), to);
    if (s.size() > limit) s.resize(limit);
    int a = p + static_cast<int>(to.size());
    Fold(s, folded);
    p = FindFolded(pattern, folded, a);
  }
  text = s;
}

ShortString<SubjectCapacity> CleanSubject(std::string_view subject) {
  ShortString<SubjectCapacity> in(subject);
  Text t = StripReplyPrefixes(in.View());
  if (HasNoLowerCase(t.View())) {
    t = LowerText(t.View());
    for (const ShortString<6>& acronym : KeptAcronyms) {
      ReplaceAll(t, SubjectCapacity, acronym.View(), acronym.View(), RunCounters.CaseChanges);
    }
  }
  return ShortString<SubjectCapacity>(t.View());
}

Text CapitalisedName(std::string_view name) {
  Text n(name);
  if (n.Empty()) return n;
  if (FirstBlankPosition(n.View()) == LastPosition(" ", n.View())) {
    n = LowerText(n.View());
    CapitaliseAfterSeparators(n, NameSeparators, ' ');
  } else {
    n.SetAt(1, UpperChar(n.At(1)));
  }
  return n;
}

Text CapitaliseWords(std::string_view text, uint8_t extraSeparator) {
  Text t(text);
  if (t.Empty()) return t;
  t = LowerText(t.View());
  CapitaliseAfterSeparators(t, WordSeparators, extraSeparator);
  return t;
}
