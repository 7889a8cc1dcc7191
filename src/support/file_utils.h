// File and drive services in DOS terms, on top of the platform layer. None reports an error: the
// answer is false, 0 or an unchanged value instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/short_string.h"

// At least one regular file (any attributes) matches the name or wildcard pattern (cut to 67);
// directories do not count.
bool FileExists(std::string_view pattern);
// Sum of the sizes of every matching entry, clamped to 2,147,483,647; 0 when none matches.
int32_t TotalFileSize(std::string_view pattern);
char CurrentDrive();
void SelectDrive(char drive);
ShortString<67> StripTrailingBackslash(std::string_view path);
ShortString<67> AddCurrentDrive(std::string_view path);
uint16_t BiosMemoryKb();
