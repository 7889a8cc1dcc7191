// Text and number routines of code page 437 texts, shared by every subsystem.
//
// Each routine cuts its text arguments to the capacity it works in (255 unless said otherwise)
// before it looks at them, and returns a Text cut to the capacity it promises.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// The two case rules for all 256 characters: UpperChar a-z to A-Z, the lower letters of the
// code page 437 pairs to their upper partners and ß to S; LowerChar A-Z to a-z and the upper
// pair letters to their lower partners. Every other character stays. Tables, since the text
// routines run on every name and subject of a sort.
struct CaseTables {
  uint8_t Upper[256];
  uint8_t Lower[256];
};
extern const CaseTables CaseOf;
inline uint8_t UpperChar(uint8_t c) { return CaseOf.Upper[c]; }
inline uint8_t LowerChar(uint8_t c) { return CaseOf.Lower[c]; }
Text UpperText(std::string_view text);
Text LowerText(std::string_view text);
Text TrimLeading(std::string_view text);
Text TrimTrailing(std::string_view text);
// TrimTrailing(TrimLeading(text)).
Text TrimBothEnds(std::string_view text);
Text RepeatChar(uint8_t c, int count);
// Decimal text of value; a width above 0 pads with zeros in front of the whole text, sign
// included (-5 in width 3 is "0-5"). Cut to 8 characters.
ShortString<8> NumberText(int32_t value, int width);
// Decimal text of value right-aligned in width with blanks in front (a wider text is not cut), as
// the screen writes numbers.
Text AlignedNumber(int32_t value, int width);
// value with the given decimals (rounded to nearest, halves to even), right-aligned in width with
// blanks; width 0 gives no blanks.
Text RealText(long double value, int width, int decimals);
ShortString<2> HexByte(uint8_t value);
ShortString<4> HexWord(uint16_t value);
ShortString<8> HexLong(int32_t value);
// Mixed-case display form of a path: C:\FD\FOLDER.SYS is shown as C:\Fd\Folder.Sys. Cut to 67.
ShortString<67> DisplayPath(std::string_view path);
// 1-based position of the last occurrence of needle in text, ignoring case; 0 when none (an empty
// needle is never found).
int LastPosition(std::string_view needle, std::string_view text);

// The program-wide text-to-integer rule: leading blanks, an optional sign, decimal digits (or "$"
// and hex digits), nothing after them. False (and value 0) for anything else.
bool TextToInteger(std::string_view text, int32_t& value);
