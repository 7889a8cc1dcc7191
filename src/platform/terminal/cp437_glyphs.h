// Code page 437 as Unicode: the glyph the PC shows for each of the 256 character codes of the
// video memory, including the pictures of the control codes (01h is a smiley, 10h a right
// pointer, 18h an up arrow). The curses backend draws with it and maps typed characters back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph of a character code; code 0 shows as a blank, as on the PC screen.
char32_t Cp437Glyph(uint8_t code);
// The character code whose glyph is the given one; false when code page 437 has none.
bool Cp437CodeOf(char32_t glyph, uint8_t& code);
// Appends the glyph as UTF-8 (code page 437 has nothing beyond the basic multilingual plane).
void AppendUtf8(char32_t glyph, std::string& out);
// The text as UTF-8, every code drawn as its glyph: control codes become their pictures, so none
// of them reaches a terminal or a printer as a control character.
std::string Cp437ToUtf8(std::string_view text);
