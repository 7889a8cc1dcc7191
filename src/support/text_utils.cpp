// The text and number routines of code page 437 texts (see text_utils.h).
//
// Every routine first cuts its arguments to its working capacity, as the ShortString it fills
// would, and then works on that copy only.
#include "support/text_utils.h"

#include <cstdio>
#include <string>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

// The code page 437 letters that have a partner in the other case.
struct LetterPair {
  uint8_t Upper;
  uint8_t Lower;
};
constexpr LetterPair LetterPairs[] = {
    {128, 135},  // Ç ç
    {154, 129},  // Ü ü
    {144, 130},  // É é
    {142, 132},  // Ä ä
    {143, 134},  // Å å
    {146, 145},  // Æ æ
    {153, 148},  // Ö ö
    {165, 164},  // Ñ ñ
};
constexpr uint8_t SharpS = 225;  // ß, upper-cased to a plain S

constexpr uint8_t UpperRule(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c == SharpS) return 'S';
  for (const LetterPair& pair : LetterPairs) {
    if (c == pair.Lower) return pair.Upper;
  }
  return c;
}

constexpr uint8_t LowerRule(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
  for (const LetterPair& pair : LetterPairs) {
    if (c == pair.Upper) return pair.Lower;
  }
  return c;
}

// The two rules for all 256 characters, worked out at compile time.
constexpr CaseTables MakeCaseTables() {
  CaseTables table{};
  for (int c = 0; c < 256; ++c) {
    table.Upper[c] = UpperRule(static_cast<uint8_t>(c));
    table.Lower[c] = LowerRule(static_cast<uint8_t>(c));
  }
  return table;
}

// The plain a-z rule of the path display, which leaves the pair-table letters alone.
uint8_t PlainUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool IsPathSeparator(uint8_t c) { return c == '.' || c == ':' || c == '\\' || c == '_'; }

std::string_view Cut(std::string_view text, size_t capacity) { return text.substr(0, capacity); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

constexpr CaseTables CaseOf = MakeCaseTables();

Text UpperText(std::string_view text) {
  Text result(text);
  for (int i = 0; i < result.Length(); ++i) result.Chars[i] = CaseOf.Upper[result.Chars[i]];
  return result;
}

Text LowerText(std::string_view text) {
  Text result(text);
  for (int i = 0; i < result.Length(); ++i) result.Chars[i] = CaseOf.Lower[result.Chars[i]];
  return result;
}

Text TrimLeading(std::string_view text) {
  text = Cut(text, 255);
  size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  return Text(text.substr(first));
}

Text TrimTrailing(std::string_view text) {
  text = Cut(text, 255);
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return Text(text.substr(0, end));
}

Text TrimBothEnds(std::string_view text) { return TrimTrailing(TrimLeading(text).View()); }

Text RepeatChar(uint8_t c, int count) {
  if (count < 0) count = 0;
  if (count > 255) count = 255;
  return Text(std::string(static_cast<size_t>(count), static_cast<char>(c)));
}

namespace {

// Decimal digits of value with pad characters in front up to width (at most 255). Written
// without a string of the library: the verbose display writes a number for every message.
Text PaddedDigits(int32_t value, int width, char pad) {
  char reversed[11];
  int count = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) reversed[count++] = '-';
  if (width > 255) width = 255;
  const int pads = width > count ? width - count : 0;
  Text text;
  for (int i = 0; i < pads; ++i) text.Chars[i] = static_cast<uint8_t>(pad);
  for (int i = 0; i < count; ++i) text.Chars[pads + i] = static_cast<uint8_t>(reversed[count - 1 - i]);
  text.Len = static_cast<uint8_t>(pads + count);
  return text;
}

}  // namespace

ShortString<8> NumberText(int32_t value, int width) { return ShortString<8>(PaddedDigits(value, width, '0').View()); }

Text AlignedNumber(int32_t value, int width) { return PaddedDigits(value, width, ' '); }

Text RealText(long double value, int width, int decimals) {
  if (width < 0) width = 0;
  if (width > 255) width = 255;
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  char text[512];
  int n = std::snprintf(text, sizeof text, "%*.*Lf", width, decimals, value);
  if (n <= 0) return Text();
  return Text(std::string_view(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1));
}

ShortString<2> HexByte(uint8_t value) {
  const char digits[2] = {HexDigits[value >> 4], HexDigits[value & 0x0F]};
  return ShortString<2>(std::string_view(digits, 2));
}

ShortString<4> HexWord(uint16_t value) {
  return ShortString<4>(HexByte(static_cast<uint8_t>(value >> 8)).Str() + HexByte(static_cast<uint8_t>(value)).View());
}

// A negative value is written as its 32-bit two's complement (-1 is FFFFFFFF).
ShortString<8> HexLong(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  return ShortString<8>(HexWord(static_cast<uint16_t>(bits >> 16)).Str() + HexWord(static_cast<uint16_t>(bits)).View());
}

ShortString<67> DisplayPath(std::string_view path) {
  ShortString<67> result(LowerText(Cut(path, 67)));
  int length = result.Length();
  if (length == 0) return result;
  result.SetAt(1, PlainUpper(result.At(1)));
  for (int p = 1; p < length; ++p) {
    if (IsPathSeparator(result.At(p))) result.SetAt(p + 1, PlainUpper(result.At(p + 1)));
  }
  return result;
}

// An empty needle counts as not found. Compared character by character through the case table,
// from the end, rather than on upper-cased copies.
int LastPosition(std::string_view needle, std::string_view text) {
  needle = Cut(needle, 255);
  text = Cut(text, 255);
  if (needle.empty() || needle.size() > text.size()) return 0;
  for (size_t p = text.size() - needle.size() + 1; p-- > 0;) {
    size_t k = 0;
    while (k < needle.size() && CaseOf.Upper[static_cast<uint8_t>(text[p + k])] == CaseOf.Upper[static_cast<uint8_t>(needle[k])]) ++k;
    if (k == needle.size()) return static_cast<int>(p) + 1;
  }
  return 0;
}

// Decimal values must lie within the signed 32-bit range; hexadecimal ones may use all 32 bits
// ($FFFFFFFF is -1). More digits than that make the text unreadable.
bool TextToInteger(std::string_view text, int32_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  int base = hex ? 16 : 10;
  uint64_t limit = hex ? 0xFFFFFFFFULL : (negative ? 2147483648ULL : 2147483647ULL);
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = HexValue(text[i]);
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0U - bits;
  value = static_cast<int32_t>(bits);
  return true;
}
