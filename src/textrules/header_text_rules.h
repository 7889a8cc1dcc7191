// The text rules of header normalisation: reply prefixes, all-capitals subjects and kept
// acronyms, case-blind replacement, the capitals of personal names, and the whole rule for each
// text field of a new header.
//
// Functions over code page 437 texts that depend only on their arguments; the ones that count
// changes count into the counters they are given. The header builder (sortphase/header_norm.h)
// applies the field rules to the names and subjects of every new header, and the FrontDoor reader
// and the origin handling use the name rules for the sysop's and the sender's names. Positions
// count from 1, as in ShortString.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"
#include "textrules/replacement_list.h"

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
// Replaces every occurrence of from in the text's Value, found ignoring letter case, by to as
// written; the result is cut to Capacity. Counts the replacements that changed the text. The
// search goes on behind the inserted text, so an occurrence right after a replaced one is passed
// over. An occurrence that is part of the to-text already in place (any letter case) is left as
// it stands and not counted, so that "zip" by "ZIP-archive" changes "ZIP-archive files" no more.
// An empty from-text occurs nowhere: it would otherwise match at every position and insert
// to-text without end.
void ReplaceAllIn(CaseBlindText& text, std::string_view from, std::string_view to, uint16_t& counter);

// Strips reply prefixes ("Re: re:(r) Hello" gives "Hello") and turns a subject without small
// letters into lower case, giving the kept acronyms their capitals back (counted in caseChanges).
ShortString<SubjectCapacity> CleanSubject(std::string_view subject, uint16_t& caseChanges);

// The capitals of a personal name, on length characters where they stand: a name with at most
// one blank is lowered and capitalised at its start and after the name separators (mary-ann
// o'neil gives Mary-Ann O'Neil); a longer one only gets a capital first letter (jan van der berg
// gives Jan van der berg). The length never changes.
void CapitaliseNameChars(uint8_t* chars, int length);
template <int N>
void CapitaliseName(ShortString<N>& name) {
  CapitaliseNameChars(name.Chars, name.Length());
}

// Lowers the text and capitalises its start and every character after a blank, "*", "+", "-",
// ".", ":", "_" or the extra separator, whatever the number of blanks.
Text CapitaliseWords(std::string_view text, uint8_t extraSeparator);

// ---- The text fields of a header ----
//
// A field here is in its record form, the bytes of a ShortString of its capacity: a length byte,
// then the characters. Each rule reads the old header's field and writes the new one's straight
// from those bytes, with every padding byte zero; a length byte above the field reads as the whole
// field. Nothing is allocated: a rule runs for every field of every message.

// What the field rules changed. Counted apart for each group of headers, so that groups can be
// normalised side by side and added up afterwards.
struct HeaderChanges {
  uint16_t CaseChanges = 0;
  uint16_t SubjectChanges = 0;
  uint32_t NameChanges = 0;  // names fixNames gave other capitals
};

// ToName or FromName: "_" and character 255 become blanks and blanks are trimmed at both ends;
// with fixNames, the name is capitalised (CapitaliseNameChars), but "Ivo Tarn" is always written
// "ivo tarn". A name given other capitals is counted in NameChanges.
void NormaliseNameField(const uint8_t* oldField, uint8_t* field, bool fixNames, HeaderChanges& changes);
// Subject: trailing blanks trimmed; with cleanSubjects, CleanSubject (its restored acronyms in
// CaseChanges); a capital first character; then every pair of the list in order (ReplaceAllIn,
// counted in SubjectChanges), and the blanks a replacement leaves at the end trimmed.
void NormaliseSubjectField(const uint8_t* oldField, uint8_t* field, bool cleanSubjects,
                           const ReplacementListRecord& list, HeaderChanges& changes);
