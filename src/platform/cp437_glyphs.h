// Code page 437 as Unicode: the glyph the PC shows for each of the 256 character codes of the
// video memory, including the pictures of the control codes (01h is a smiley, 10h a right
// pointer, 18h an up arrow). The curses backend draws with it and maps typed characters back.
#pragma once

#include <cstdint>

// The glyph of a character code; code 0 shows as a blank, as on the PC screen.
char32_t Cp437Glyph(uint8_t code);
// The character code whose glyph is the given one; false when code page 437 has none.
bool Cp437CodeOf(char32_t glyph, uint8_t& code);
