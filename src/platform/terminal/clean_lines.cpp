// Cleaning and converting the lines that leave the program as plain text; see clean_lines.h.
#include "platform/terminal/clean_lines.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include "platform/terminal/cp437_glyphs.h"

namespace {

constexpr char Shown = '?';

bool IsControl(uint8_t code) { return code < 0x20 || code == 0x7F; }

std::string Utf8Line(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    uint8_t code = static_cast<uint8_t>(c);
    if (IsControl(code)) {
      out.push_back(Shown);
    } else {
      AppendUtf8(Cp437Glyph(code), out);
    }
  }
  return out;
}

bool NamesUtf8(std::string_view codeset) { return codeset == "UTF-8" || codeset == "utf8" || codeset == "UTF8"; }

bool NamesPlainAscii(std::string_view codeset) { return codeset == "ANSI_X3.4-1968" || codeset == "ASCII"; }

// One character at a time, so that a letter the character set lacks costs only itself.
std::string ConvertedLine(std::string_view cp437, std::string_view codeset) {
  std::string target(codeset);
  iconv_t converter = iconv_open(target.c_str(), "UTF-8");
  bool convertible = converter != reinterpret_cast<iconv_t>(-1);
  std::string out;
  for (char c : cp437) {
    uint8_t code = static_cast<uint8_t>(c);
    if (IsControl(code)) {
      out.push_back(Shown);
      continue;
    }
    if (code < 0x80) {
      out.push_back(c);
      continue;
    }
    std::string utf8;
    AppendUtf8(Cp437Glyph(code), utf8);
    char converted[8];
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* to = converted;
    size_t toLeft = sizeof converted;
    bool done = convertible && iconv(converter, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1) &&
                inLeft == 0;
    if (done) {
      out.append(converted, static_cast<size_t>(to - converted));
    } else {
      out.push_back(Shown);
      if (convertible) iconv(converter, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    }
  }
  if (convertible) iconv_close(converter);
  return out;
}

// The character set of the environment's locale, read without changing the process's own.
std::string EnvironmentCodeset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";  // an unknown locale: as the plain one
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

}  // namespace

std::string CleanLineForCodeset(std::string_view cp437, std::string_view codeset) {
  if (NamesUtf8(codeset) || NamesPlainAscii(codeset)) return Utf8Line(cp437);
  return ConvertedLine(cp437, codeset);
}

std::string CleanStderrLine(std::string_view cp437) { return CleanLineForCodeset(cp437, EnvironmentCodeset()); }

std::string CleanUtf8Line(std::string_view cp437) { return Utf8Line(cp437); }

std::string CleanLogLine(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out)
    if (IsControl(static_cast<uint8_t>(c))) c = Shown;
  return out;
}
