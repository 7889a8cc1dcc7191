// The text rules of header normalisation: reply prefixes, all-capitals subjects and kept
// acronyms, case-blind replacement, and the capitals of personal names.
//
// Functions over code page 437 texts that depend only on their arguments, but for CleanSubject,
// which adds the acronyms it gives back their capitals to RunCounters.CaseChanges. The header
// builder (sortphase/header_norm.h) applies them to the names and subjects of every new header,
// and the FrontDoor reader and the origin handling use the name rules for the sysop's and the
// sender's names. Positions count from 1, as in ShortString.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

constexpr int SubjectCapacity = 72;

constexpr int ReplyPrefixCount = 5;
extern const ShortString<4> ReplyPrefixes[ReplyPrefixCount];
constexpr int KeptAcronymCount = 26;
extern const ShortString<6> KeptAcronyms[KeptAcronymCount];
// After one of these a personal name gets a capital: blank ' * + - . : _
extern const std::string_view NameSeparators;

// No character of the text is in the lower-case set (a-z, "/", "<", ">" and the accented small
// letters of code page 437); true for an empty text.
bool HasNoLowerCase(std::string_view text);
// Every "_" and every character 255 becomes a blank.
Text UnderscoresToBlanks(std::string_view text);
// Smallest position above a at which pattern stands in text (exact comparison), else 0.
int FindFrom(std::string_view pattern, std::string_view text, int a);

// Replaces every occurrence of from, found ignoring letter case, by to as written; the result is
// cut to capacity. Counts the replacements that changed the text. The search goes on behind the
// inserted text, so an occurrence right after a replaced one is passed over. An occurrence that is
// part of the to-text already in place (any letter case) is left as it stands and not counted, so
// that "zip" by "ZIP-archive" changes "ZIP-archive files" no more. An empty from-text occurs
// nowhere: it would otherwise match at every position and insert to-text without end.
void ReplaceAll(Text& text, int capacity, std::string_view from, std::string_view to, uint16_t& counter);

// A text under a series of case-blind replacements (the kept acronyms, the replacement list),
// kept with its upper-cased form so that each replacement need not upper-case it again.
// Invariant: Length <= Capacity <= 255, and Upper[0 .. Length - 1] is UpperText of
// Value[0 .. Length - 1]; the bytes beyond Length mean nothing (they are not even cleared, as a
// subject passes through here for every message).
struct CaseBlindText {
  int Capacity = 0;
  int Length = 0;
  uint8_t Value[255];
  uint8_t Upper[255];
  std::string_view View() const { return std::string_view(reinterpret_cast<const char*>(Value), static_cast<size_t>(Length)); }
};
void StartCaseBlind(CaseBlindText& text, std::string_view value, int capacity);
// ReplaceAll on the text's Value.
void ReplaceAllIn(CaseBlindText& text, std::string_view from, std::string_view to, uint16_t& counter);

// Strips reply prefixes ("Re: re:(r) Hello" gives "Hello") and turns a subject without small
// letters into lower case, giving the kept acronyms their capitals back (counted in caseChanges).
ShortString<SubjectCapacity> CleanSubject(std::string_view subject, uint16_t& caseChanges);

// A name with at most one blank is lowered and capitalised at its start and after the name
// separators (mary-ann o'neil gives Mary-Ann O'Neil); a longer one only gets a capital first
// letter (jan van der berg gives Jan van der berg). The length never changes.
Text CapitalisedName(std::string_view name);
// The same rule on length characters where they stand.
void CapitaliseNameChars(uint8_t* chars, int length);
template <int N>
void CapitaliseName(ShortString<N>& name) {
  CapitaliseNameChars(name.Chars, name.Length());
}

// Lowers the text and capitalises its start and every character after a blank, "*", "+", "-",
// ".", ":", "_" or the extra separator, whatever the number of blanks.
Text CapitaliseWords(std::string_view text, uint8_t extraSeparator);
