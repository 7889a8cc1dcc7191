#include "textrules/header_text_rules.h"

#include <gtest/gtest.h>

#include "core/run_state.h"

namespace {

// ReplaceAllIn on a Text cut to capacity, as the header builder runs it on a subject.
void ReplaceAll(Text& text, int capacity, std::string_view from, std::string_view to, uint16_t& counter) {
  if (from.empty()) return;
  CaseBlindText replacing;
  StartCaseBlind(replacing, text.View(), capacity);
  ReplaceAllIn(replacing, from, to, counter);
  text = replacing.View();
}

// CapitaliseNameChars on a copy of the name.
Text CapitalisedName(std::string_view name) {
  Text n(name);
  CapitaliseNameChars(n.Chars, n.Length());
  return n;
}

struct SubjectCase {
  const char* Old;
  const char* Cleaned;
  int CaseChanges;
};

TEST(HeaderTextRules, CleanSubjectStripsPrefixesAndLowersCapitals) {
  const SubjectCase cases[] = {
      {"Re: re:(r) Hello", "Hello", 0},
      {"  RE : re; Re.   (R)x", "x", 0},
      {"RE:", "", 0},
      {"RE: HELLO", "hello", 0},
      {"REPLY", "reply", 0},  // "RE" alone is no prefix
      {"ANSWER TO YOUR CPU QUESTION", "answer to your CPU question", 1},
      {"DOSBOX", "DOSbox", 1},
      {"SEARCH", "seARCh", 1},
      {"CPU CPU", "CPU CPU", 2},
      {"CPUCPU", "CPUcpu", 1},           // the occurrence right after a replaced one is passed over
      {"OS/2 AND PS/2", "OS/2 AND PS/2", 0},  // "/" counts as lower case: never lowered
      {"CAF\x82 OLE", "CAF\x82 OLE", 0},  // e acute is a small letter
      {"NO <TAGS>", "NO <TAGS>", 0},
      {"12345", "12345", 0},
  };
  for (const SubjectCase& c : cases) {
    ResetRunRecords();
    EXPECT_EQ(CleanSubject(c.Old, RunCounters.CaseChanges).View(), c.Cleaned) << c.Old;
    EXPECT_EQ(RunCounters.CaseChanges, c.CaseChanges) << c.Old;
  }
}

struct ReplaceCase {
  const char* Text;
  const char* From;
  const char* To;
  const char* Result;
  int Changes;
};

// ReplaceAll on the case's text; with again, once more on the result, which the next run must
// leave as it is and count nothing in.
void ExpectReplaced(const ReplaceCase& c, bool again) {
  Text t(c.Text);
  uint16_t counter = 0;
  for (int run = again ? 2 : 1; run > 0; --run) {
    ReplaceAll(t, SubjectCapacity, c.From, c.To, counter);
    EXPECT_EQ(t.View(), c.Result) << c.Text << " / " << c.From << ", runs left " << run - 1;
    EXPECT_EQ(counter, c.Changes) << c.Text << " / " << c.From << ", runs left " << run - 1;
  }
}

TEST(HeaderTextRules, ReplaceAllIgnoresCaseAndCountsRealChanges) {
  const ReplaceCase cases[] = {
      {"Hello, HELLO!", "hello", "hi", "hi, hi!", 2},
      {"Aaaa", "aa", "b", "baa", 1},  // the search goes on two places after the inserted b
      {"abc", "B", "B", "aBc", 1},    // restoring a letter case is a change
      {"aBc", "B", "B", "aBc", 0},
      {"foo bar", "bar", "", "foo ", 1},
      {"aaaa", "a", "", "aa", 2},
      {"nothing here", "xyz", "q", "nothing here", 0},
      {"some text", "", "inserted", "some text", 0},  // an empty from-text matches nothing
      {"", "", "", "", 0},
      {"answer to your cpu question", "CPU", "CPU", "answer to your CPU question", 1},  // the acronym pass
  };
  for (const ReplaceCase& c : cases) ExpectReplaced(c, false);
}

// A to-text that holds its from-text is recognised where it already stands, in any letter case,
// so that the next run leaves what this one wrote.
TEST(HeaderTextRules, ReplaceAllLeavesAToTextThatIsAlreadyInPlace) {
  const ReplaceCase cases[] = {
      {"zip files", "zip", "ZIP-archive", "ZIP-archive files", 1},
      {"ZIP-archive files", "zip", "ZIP-archive", "ZIP-archive files", 0},
      {"zip-ARCHIVE and zip", "zip", "ZIP-archive", "zip-ARCHIVE and ZIP-archive", 1},
      {"zipzip", "zip", "ZIP-archive", "ZIP-archivezip", 1},  // the next search starts two places on
      {"ZIP-archivezip", "zip", "ZIP-archive", "ZIP-archivezip", 0},
      {"ZIP-arch", "zip", "ZIP-archive", "ZIP-archive-arch", 1},  // no whole to-text: replaced
      {"My modem", "modem", "Modem device", "My Modem device", 1},
      {"My Modem device", "modem", "Modem device", "My Modem device", 0},
      {"Zmodem errors", "modem", "Modem device", "ZModem device errors", 1},
      {"modem errors", "modem", "Zmodem", "Zmodem errors", 1},  // the from-text inside the to-text
      {"ZMODEM errors", "modem", "Zmodem", "ZMODEM errors", 0},
      {"Test", "test", "testing", "testing", 1},
      {"Testing", "test", "testing", "Testing", 0},
      {"Test testing", "test", "testing", "testing testing", 1},
      {"the hub", "hub", "hub-to-hub", "the hub-to-hub", 1},  // the from-text twice in the to-text
      {"the Hub-To-Hub link", "hub", "hub-to-hub", "the Hub-To-Hub link", 0},
      {"hub hub", "hub", "hub-to-hub", "hub-to-hub hub-to-hub", 2},
      {"to-hub", "hub", "hub-to-hub", "to-hub-to-hub", 1},  // the second place alone is no to-text
      {"please ignore", "ignore", "", "please ", 1},
  };
  for (const ReplaceCase& c : cases) ExpectReplaced(c, true);
}

TEST(HeaderTextRules, ReplaceAllCutsToCapacityAndEnds) {
  // Each "a" grows into "aaa": the text fills up to the capacity and the replacing stops there.
  Text t("a a a");
  uint16_t counter = 0;
  ReplaceAll(t, 10, "a", "aaa", counter);
  EXPECT_EQ(t.View(), "aaa aaa aa");
  EXPECT_EQ(counter, 3);
}

TEST(HeaderTextRules, HasNoLowerCaseKnowsTheCodePageSmallLetters) {
  EXPECT_TRUE(HasNoLowerCase(""));
  EXPECT_TRUE(HasNoLowerCase("ABC 123 !?"));
  EXPECT_TRUE(HasNoLowerCase("\x8E\x99"));  // A and O with diaeresis, capitals
  for (const char* lower : {"a", "z", "/", "<", ">", "\x81", "\x8D", "\x91", "\x93", "\x98", "\xA0", "\xA4"}) {
    EXPECT_FALSE(HasNoLowerCase(std::string("X") + lower)) << static_cast<int>(static_cast<uint8_t>(lower[0]));
  }
  for (const char* other : {"\x8E", "\x92", "\x99", "\x9A", "\xA5", "\xE1"}) {
    EXPECT_TRUE(HasNoLowerCase(other)) << static_cast<int>(static_cast<uint8_t>(other[0]));
  }
}

TEST(HeaderTextRules, CapitalisedNameFollowsTheBlankCount) {
  const std::pair<const char*, const char*> cases[] = {
      {"john smith", "John Smith"},
      {"JOHN SMITH", "John Smith"},
      {"mary-ann o'neil", "Mary-Ann O'Neil"},
      {"mcDONALD", "Mcdonald"},
      {"jan van der berg", "Jan van der berg"},  // two or more blanks: only the first letter
      {"JAN VAN DER BERG", "JAN VAN DER BERG"},
      {"ivo tarn", "Ivo Tarn"},
      {"a.b:c*d+e_f", "A.B:C*D+E_F"},
      {"-ab", "-ab"},  // a separator in position 1 capitalises nothing
      {"ab-", "Ab-"},
      {"o'", "O'"},
      {"\x82mile zola", "\x90mile Zola"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(CapitalisedName(name).View(), expected) << name;

  ShortString<35> field("mary-ann o'neil");
  CapitaliseName(field);
  EXPECT_EQ(field.View(), "Mary-Ann O'Neil");
}

TEST(HeaderTextRules, CapitaliseWordsIgnoresBlankCountAndApostrophe) {
  EXPECT_EQ(CapitaliseWords("jan van der berg", ' ').View(), "Jan Van Der Berg");
  EXPECT_EQ(CapitaliseWords("MARY-ANN O'NEIL", ' ').View(), "Mary-Ann O'neil");
  EXPECT_EQ(CapitaliseWords("a/b/c", '/').View(), "A/B/C");
  EXPECT_EQ(CapitaliseWords("", ' ').View(), "");
}

TEST(HeaderTextRules, UnderscoresToBlanks) {
  EXPECT_EQ(UnderscoresToBlanks("a_b\xFF" "c__").View(), "a b c  ");
}

}  // namespace
