// The text rules of header normalisation; see header_text_rules.h.
#include "msgbase/header_text_rules.h"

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

// Deletes reply prefixes from the start, in any letter case and with blanks between them; every
// deletion starts the list again from the first prefix.
std::string StripReplyPrefixes(std::string t) {
  int i = 0;
  while (i < ReplyPrefixCount) {
    std::string_view prefix = ReplyPrefixes[i].View();
    if (t.size() >= prefix.size() && UpperText(std::string_view(t).substr(0, prefix.size())) == prefix) {
      t = TrimLeading(std::string_view(t).substr(prefix.size())).Str();
      i = 0;
    } else {
      ++i;
    }
  }
  return t;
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

void ReplaceAll(Text& text, int capacity, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  const Text pattern = UpperText(from);
  const size_t limit = static_cast<size_t>(capacity);
  std::string s(text.View().substr(0, limit));
  int a = 0;
  // a grows by at least one per replacement and s never outgrows capacity, so this ends.
  for (;;) {
    int p = FindFrom(pattern.View(), UpperText(s).View(), a);
    if (p == 0) break;
    size_t at = static_cast<size_t>(p - 1);
    if (std::string_view(s).substr(at, from.size()) != to) ++counter;
    s.replace(at, from.size(), to);
    if (s.size() > limit) s.resize(limit);
    a = p + static_cast<int>(to.size());
  }
  text = s;
}

ShortString<SubjectCapacity> CleanSubject(std::string_view subject) {
  ShortString<SubjectCapacity> in(subject);
  std::string stripped = StripReplyPrefixes(TrimLeading(in.View()).Str());
  Text t(stripped);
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
