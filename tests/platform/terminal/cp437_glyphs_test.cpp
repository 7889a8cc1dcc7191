// The code page 437 glyph table: one distinct glyph per code, and typed glyphs map back.
#include "platform/terminal/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437GlyphsTest, EveryCodeHasItsOwnGlyphAndTypedGlyphsMapBack) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = Cp437Glyph(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph at " << code;
    if (code < 0x20) continue;
    uint8_t back = 0;
    ASSERT_TRUE(Cp437CodeOf(glyph, back)) << code;
    EXPECT_EQ(back, code);
  }
  EXPECT_EQ(Cp437Glyph(0), U' ');
  uint8_t none = 0;
  EXPECT_FALSE(Cp437CodeOf(U'\u20AC', none));  // the euro sign is not in code page 437
}

TEST(Cp437GlyphsTest, TheGlyphsTheScreensAreDrawnWith) {
  struct Case {
    uint8_t Code;
    char32_t Glyph;
  };
  for (Case c : {Case{0xDA, U'┌'}, Case{0xBF, U'┐'}, Case{0xC0, U'└'}, Case{0xD9, U'┘'}, Case{0xC4, U'─'},
                 Case{0xB3, U'│'}, Case{0xB4, U'┤'}, Case{0xC3, U'├'}, Case{0xB0, U'░'}, Case{0xB1, U'▒'},
                 Case{0xB2, U'▓'}, Case{0xFE, U'■'}, Case{0x10, U'►'}, Case{0x18, U'↑'}, Case{0x19, U'↓'},
                 Case{0x1A, U'→'}, Case{0x1B, U'←'}, Case{0x84, U'ä'}, Case{0xE1, U'ß'}}) {
    EXPECT_EQ(Cp437Glyph(c.Code), c.Glyph) << int(c.Code);
  }
}

}  // namespace
