/*
 * Pins down the text helpers with tables of inputs and exact results: case folding in the DOS code
 * page, trimming, number and hex output, path display, searching and number parsing. Results are
 * strings with a maximum length, so several cases check where a long text is cut: at 255
 * characters in general, at 8 for numbers and at 67 for display paths.
 */
#include "support/text_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes code page numbers because letters such as 148 would become several bytes if typed into a
// UTF-8 source.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(TextUtilsCase, UpperFoldsCodePageLettersAndSharpS) {
  // größe -> GRÖSE: ö (148) becomes Ö (153), ß (225) one plain S.
  EXPECT_EQ(UpperText(Bytes({'g', 'r', 148, 225, 'e'})).Str(), Bytes({'G', 'R', 153, 'S', 'E'}));
  EXPECT_EQ(UpperText(Bytes({135, 129, 130, 132, 134, 145, 148, 164})).Str(),
            Bytes({128, 154, 144, 142, 143, 146, 153, 165}));
  // Accented letters without a partner, digits and upper-case letters stay.
  EXPECT_EQ(UpperText(Bytes({131, 133, '1', 'Z', '@'})).Str(), Bytes({131, 133, '1', 'Z', '@'}));
}

// Folding is not reversible: upper case turns 225 into S, and lower case turns S into s. The
// bracket is the character right after Z and guards the end of the range.
TEST(TextUtilsCase, LowerFoldsPairsButNeverMakesSharpS) {
  EXPECT_EQ(LowerText(Bytes({128, 154, 144, 142, 143, 146, 153, 165})).Str(),
            Bytes({135, 129, 130, 132, 134, 145, 148, 164}));
  EXPECT_EQ(LowerText(Bytes({'A', 'Z', 225, 131, 133, 'S', '['})).Str(), Bytes({'a', 'z', 225, 131, 133, 's', '['}));
}

TEST(TextUtilsCase, TextsAreCutTo255) {
  EXPECT_EQ(UpperText(std::string(300, 'a')).Str(), std::string(255, 'A'));
  EXPECT_EQ(TrimLeading(std::string(300, 'x')).Length(), 255);
}

// Blank means the space character alone; a tab stops the trimming.
TEST(TextUtilsTrim, RemovesOnlyBlanks) {
  EXPECT_EQ(TrimLeading("  \tab ").Str(), "\tab ");
  EXPECT_EQ(TrimTrailing(" ab\t  ").Str(), " ab\t");
  EXPECT_EQ(TrimTrailing("    ").Str(), "");
  EXPECT_EQ(TrimLeading("").Str(), "");
}

TEST(TextUtilsRepeat, CountsFromZeroTo255) {
  EXPECT_EQ(RepeatChar('x', 0).Str(), "");
  EXPECT_EQ(RepeatChar(196, 3).Str(), Bytes({196, 196, 196}));
  EXPECT_EQ(RepeatChar('-', 255).Length(), 255);
}

// Zeros go in front of the finished text, sign included, so -5 in width 3 is 0-5. The cut keeps
// the first 8 characters: 5 in width 12 is eleven zeros and a 5, which leaves eight zeros.
TEST(TextUtilsNumber, PadsInFrontOfTheWholeTextAndCutsToEight) {
  struct Case {
    int32_t Value;
    int Width;
    const char* Expected;
  };
  const Case cases[] = {
      {7, 2, "07"},        {123, 2, "123"},      {0, 0, "0"},           {-5, 3, "0-5"},
      {-5, 0, "-5"},       {5, 12, "00000000"},  {123456789, 0, "12345678"},
      {-2147483647 - 1, 0, "-2147483"},          {1990, 4, "1990"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.Value, c.Width).Str(), c.Expected) << c.Value << " width " << c.Width;
  }
}

// The width is fixed at 2, 4 or 8 digits, and negative values show their two's complement bits.
TEST(TextUtilsHex, HighNibbleFirstInUpperCase) {
  EXPECT_EQ(HexByte(0x2C).Str(), "2C");
  EXPECT_EQ(HexByte(0x0D).Str(), "0D");
  EXPECT_EQ(HexWord(0xBEEF).Str(), "BEEF");
  EXPECT_EQ(HexWord(0x00A0).Str(), "00A0");
  EXPECT_EQ(HexLong(0x7FFFFFFF).Str(), "7FFFFFFF");
  EXPECT_EQ(HexLong(65536).Str(), "00010000");
  EXPECT_EQ(HexLong(0x1234ABCD).Str(), "1234ABCD");
  EXPECT_EQ(HexLong(-1).Str(), "FFFFFFFF");
}

// A letter is raised at the start and after a colon, backslash, dot or underscore. Lowering knows
// the code page but raising does not, so 142 after a backslash ends as 132.
TEST(TextUtilsDisplayPath, CapitalisesAfterSeparatorsWithThePlainRule) {
  struct Case {
    std::string Path;
    std::string Expected;
  };
  const Case cases[] = {
      {"C:\\FD\\FOLDER.SYS", "C:\\Fd\\Folder.Sys"},
      {"D:\\BBS\\MSG_BASE", "D:\\Bbs\\Msg_Base"},
      {Bytes({'C', ':', '\\', 'F', 'D', '\\', 142}), Bytes({'C', ':', '\\', 'F', 'd', '\\', 132})},
      {"", ""},
      {"a", "A"},
      {"c:\\", "C:\\"},
      {"c:\\x..y", "C:\\X..Y"},
      {"c:\\" + std::string(80, 'q'), "C:\\Q" + std::string(63, 'q')},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(c.Path).Str(), c.Expected) << c.Path;
}

// Positions count from 1, and 0 means not found, also for an empty needle. Matches may overlap: AA
// is last found at 3 in aaaa.
TEST(TextUtilsLastPosition, FindsTheLastMatchIgnoringCase) {
  struct Case {
    const char* Needle;
    const char* Text;
    int Expected;
  };
  const Case cases[] = {
      {" ", "JOHN PAUL DOE", 10}, {"X", "ABC", 0},   {"doe", "JOHN DOE", 6}, {"ABCD", "ABC", 0},
      {"AA", "aaaa", 3},          {"abc", "ABC", 1}, {"", "ABC", 0},         {"(", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LastPosition(c.Needle, c.Text), c.Expected) << c.Needle << " in " << c.Text;
  // Both arguments are cut to 255 first: a match that begins beyond that is not seen.
  EXPECT_EQ(LastPosition("Z", std::string(255, 'a') + "Z"), 0);
}

// Blanks may lead but not follow, and the sign comes before the $ of a hex number. Hex may use all
// 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is refused.
TEST(TextUtilsTextToInteger, AcceptsOnlyBlanksSignAndDigits) {
  struct Case {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {"  7", true, 7},
      {"+5", true, 5},
      {"-1", true, -1},
      {"007", true, 7},
      {"$1F", true, 31},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$FFFFFFFF", true, -1},
      {"", false, 0},
      {"  ", false, 0},
      {"5 ", false, 0},
      {"1x", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.5", false, 0},
      {"\t5", false, 0},
      {"- 5", false, 0},
      {"$1G", false, 0},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, which proves that a refused text sets the result to 0
    // instead of leaving it alone.
    int32_t value = 12345;
    EXPECT_EQ(TextToInteger(c.Text, value), c.Ok) << '"' << c.Text << '"';
    EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
  }
}
