// Country information from the host locale (see dos_country.h).
#include "platform/system/dos_country.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

// A format broken into the fields it shows ('D' day, 'M' month, 'Y' year, 'H' hour, 'N' minute)
// and the literal characters between them; every other conversion is dropped.
std::string FieldPattern(std::string_view format) {
  std::string pattern;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      pattern += c;
      continue;
    }
    // Skip glibc's flags and width and the E/O modifiers: "%-d", "%02d", "%Ey".
    ++i;
    while (i < format.size() && (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^' ||
                                 format[i] == '#' || (format[i] >= '1' && format[i] <= '9') || format[i] == 'E' ||
                                 format[i] == 'O')) {
      ++i;
    }
    if (i >= format.size()) break;
    switch (format[i]) {
      case 'd': case 'e': pattern += 'D'; break;
      case 'm': case 'b': case 'B': case 'h': pattern += 'M'; break;
      case 'y': case 'Y': case 'C': case 'g': case 'G': pattern += 'Y'; break;
      case 'D': pattern += "M/D/Y"; break;
      case 'F': pattern += "Y-M-D"; break;
      case 'H': case 'I': case 'k': case 'l': pattern += 'H'; break;
      case 'M': pattern += 'N'; break;
      case 'T': case 'r': pattern += "H:N:S"; break;
      case 'R': pattern += "H:N"; break;
      case '%': pattern += '%'; break;
      default: break;
    }
  }
  return pattern;
}

bool IsFieldLetter(char c) { return c == 'D' || c == 'M' || c == 'Y' || c == 'H' || c == 'N' || c == 'S'; }

// The first plain ASCII character after the first field, when it comes before the next field.
bool SeparatorAfterFirstField(const std::string& pattern, char& separator) {
  size_t first = pattern.find_first_of("DMYHN");
  if (first == std::string::npos || first + 1 >= pattern.size()) return false;
  char c = pattern[first + 1];
  if (IsFieldLetter(c) || c < ' ' || c > '~') return false;
  separator = c;
  return true;
}

// The locale name that LC_TIME takes from the environment, empty when none is set.
std::string EnvironmentTimeLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "";
}

bool IsPlainCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

bool DosCountryFromFormats(std::string_view dateFormat, std::string_view timeFormat, DosCountryInfo& info) {
  std::string datePattern = FieldPattern(dateFormat);
  std::string order;
  for (char c : datePattern) {
    if (c == 'D' || c == 'M' || c == 'Y') order += c;
  }
  DosCountryInfo result = info;
  if (order == "MDY") {
    result.DateFormat = 0;
  } else if (order == "DMY") {
    result.DateFormat = 1;
  } else if (order == "YMD") {
    result.DateFormat = 2;
  } else {
    return false;
  }
  SeparatorAfterFirstField(datePattern, result.DateSeparator);
  SeparatorAfterFirstField(FieldPattern(timeFormat), result.TimeSeparator);
  info = result;
  return true;
}

bool DosGetCountryInfo(DosCountryInfo& info) {
  std::string name = EnvironmentTimeLocale();
  if (IsPlainCLocale(name)) return false;
  locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  std::string dateFormat = nl_langinfo_l(D_FMT, locale);
  std::string timeFormat = nl_langinfo_l(T_FMT, locale);
  freelocale(locale);
  return DosCountryFromFormats(dateFormat, timeFormat, info);
}
