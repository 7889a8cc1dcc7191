// The date fields and the date window editor: the three country orders, the calendar check, the
// acceptance rule of the window and the ways out.
#include "menu/date_window_editor.h"

#include <cstring>
#include <string>
#include <vector>

#include "menu/menu_fixture.h"
#include "ui/screen.h"

namespace {

class DateWindowEditorTest : public MenuTest {
 protected:
  void Country(uint16_t format, char separator) {
    CountrySettings.DateFormat = format;
    CountrySettings.DateSeparator = separator;
  }
  // True means that the keys ran out while the editor still waited for one, false that it ended by
  // itself. Tests use this to tell a refused window from an accepted one.
  bool Edit() {
    return RunUntilKeysRunOut([] { DateWindowEditor(); });
  }
  // Types a date over the field's proposal.
  static void Type(const char* text) { ScriptText(text); }
};

TEST_F(DateWindowEditorTest, FieldsAreReadInTheCountryOrderAndCheckedAsDates) {
  struct Case {
    uint16_t Format;
    char Separator;
    const char* Typed;
    const char* Result;  // "" when refused
    bool Siren;          // the calendar refused it
  };
  // A text of the wrong shape, with a missing or extra field, a letter or a four-digit year, is
  // emptied in silence. Three readable numbers that name no day sound the siren as well. An
  // accepted date is padded to two digits, so 1.2.90 becomes 01.02.90; 29.2.00 passes because 00
  // is the leap year 2000.
  const Case cases[] = {
      {1, '.', "1.2.90", "01.02.90", false},  {1, '.', "31.2.90", "", true},    {1, '.', "1.13.90", "", true},
      {1, '.', "1..90", "", false},           {1, '.', "1290", "", false},      {1, '.', "1.2", "", false},
      {1, '.', "29.2.92", "29.02.92", false}, {1, '.', "29.2.91", "", true},    {1, '.', "29.2.00", "29.02.00", false},
      {1, '.', "31.4.90", "", true},          {1, '.', "30.4.90", "30.04.90", false},
      {1, '.', "x.2.90", "", false},          {1, '.', "1.2.9x", "", false},    {1, '.', "1.2.3.4", "", false},
      {1, '.', "1.2.1990", "", false},  // a four-digit year is no two-digit year
      {0, '-', "1-2-90", "01-02-90", false},  {0, '-', "2-30-90", "", true},    {0, '-', "12-31-99", "12-31-99", false},
      {2, '/', "90/1/2", "90/01/02", false},  {2, '/', "92/2/29", "92/02/29", false}, {2, '/', "91/2/29", "", true},
  };
  for (const Case& c : cases) {
    Country(c.Format, c.Separator);
    FakeTerminal.Bells = 0;
    std::string text = c.Typed;
    DateFields fields;
    NormaliseDateField(text, fields);
    EXPECT_EQ(text, c.Result) << c.Typed;
    EXPECT_EQ(FakeTerminal.Bells, c.Siren ? 1 : 0) << c.Typed;
  }
  Country(1, '.');
  std::string text = "1.2.90";
  DateFields fields;
  // The fields carry the numbers by meaning: with the day first, 1.2.90 is 1 February, and the
  // year stays at two digits.
  NormaliseDateField(text, fields);
  EXPECT_EQ(fields.Day, 1);
  EXPECT_EQ(fields.Month, 2);
  EXPECT_EQ(fields.Year, 90);
}

TEST_F(DateWindowEditorTest, DayAndMonthCheck) {
  // The texts stand day first, though this test sets no country order.
  const std::pair<const char*, bool> cases[] = {
      {"31.01.90", true}, {"32.01.90", false}, {"00.01.90", false}, {"29.02.92", true}, {"29.02.93", false},
      {"28.02.93", true}, {"30.11.90", true},  {"31.11.90", false}, {"01.00.90", false}, {"01.13.90", false},
      {"29.02.00", true}, {"29.02.24", true},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(IsValidDayMonth(text), valid) << text;
}

TEST_F(DateWindowEditorTest, TheDefaultWindowIsAcceptedAndShown) {
  RunOptions.SendWarnings = true;
  // One Enter takes the proposed first date; then the keys run out in the last field, so the
  // screen can be looked at while the editor is open.
  ScriptKey(KeyEnter);
  ASSERT_TRUE(Edit());  // waiting in the last field
  EXPECT_FALSE(RunOptions.SendWarnings) << "off while the editor runs";
  EXPECT_TRUE(Shows(16, 17, "First possible date in your message base:"));
  EXPECT_TRUE(Shows(58, 17, "01-01-85"));
  EXPECT_TRUE(Shows(58, 18, "03-21-26"));
  EXPECT_TRUE(Shows(45, 19, "date format: mm-dd-yy"));
  EXPECT_EQ(AttributeAt(45, 19), AttrDialogNote);
  EXPECT_TRUE(Shows(12, 25, "\x1A and \x1B edit \x18\x19 [tab] switch [enter] accept or [esc] abort"));
  EXPECT_EQ(DateWindow.FirstDateText.Str(), "01 Jan 85, 00:00");

  // A second, complete run: Enter twice takes both proposals. SendWarnings, still off from the run
  // that was cut short, is switched on by the acceptance.
  FakeTerminal.Keys.clear();
  ScriptKey(KeyEnter);
  ScriptKey(KeyEnter);
  EXPECT_FALSE(Edit());
  EXPECT_TRUE(RunOptions.SendWarnings);
  EXPECT_TRUE(DateWindow.WindowSetByOperator);
  // The first date counts from its first minute and the last date up to its last, so all of today
  // fits in.
  EXPECT_EQ(DateWindow.EarliestStamp, MinuteStampOf("01-01-85", "00:00"));
  EXPECT_EQ(DateWindow.LatestStamp, MinuteStampOf("03-21-26", "23:59"));
  EXPECT_EQ(DateWindow.LastDateText.Str(), "21 Mar 26, 23:59");
}

TEST_F(DateWindowEditorTest, TheWindowMustHoldToday) {
  struct Case {
    const char* First;
    const char* Last;
    bool Accepted;
  };
  // Today is 21 March 2026. The first date may not lie after it and the last date not before it,
  // so a row with both dates on today passes and one ending yesterday does not.
  const Case cases[] = {
      {"01-01-85", "03-21-26", true},  // first date far back, last date today
      {"03-21-26", "03-21-26", true},  // both today
      {"01-01-85", "03-20-26", false},  // last date yesterday
      {"03-22-26", "03-30-26", false},  // first date after today
      {"12-31-25", "01-01-26", false},  // both in the past
  };
  for (const Case& c : cases) {
    // Called by hand, with TearDown at the end of the round, so that a row does not build on the
    // window and the counts of the one before.
    SetUp();
    Type(c.First);
    ScriptKey(KeyEnter);
    Type(c.Last);
    ScriptKey(KeyEnter);
    // Accepted, the editor ends; refused, it waits in the first field again.
    EXPECT_EQ(Edit(), !c.Accepted) << c.First << " " << c.Last;
    EXPECT_EQ(DateWindow.WindowSetByOperator, c.Accepted) << c.First << " " << c.Last;
    EXPECT_EQ(RunOptions.SendWarnings, c.Accepted);
    if (c.Accepted) {
      EXPECT_EQ(DateWindow.EarliestStamp, MinuteStampOf(c.First, "00:00"));
      EXPECT_EQ(DateWindow.LatestStamp, MinuteStampOf(c.Last, "23:59"));
      EXPECT_EQ(Clock.SleptMilliseconds, 0);
    } else {
      // The fake clock adds up the pause, so the test itself does not wait.
      EXPECT_EQ(Clock.SleptMilliseconds, 7500) << "the refusal stays 7.5 seconds";
      EXPECT_EQ(FakeTerminal.Bells, 1);
      EXPECT_TRUE(DateWindow.FirstDateText.Empty());
    }
    TearDown();
  }
}

TEST_F(DateWindowEditorTest, TheOtherCountryOrders) {
  Country(1, '.');
  Type("1.1.90");
  ScriptKey(KeyEnter);
  ScriptKey(KeyEnter);  // the default last date: today as dd.mm.yy
  EXPECT_FALSE(Edit());
  // The date was typed day first, yet the stamp equals that of a month-first text: the country's
  // order matters in the fields and not in the result.
  EXPECT_EQ(DateWindow.EarliestStamp, MinuteStampOf("01-01-90", "00:00"));
  EXPECT_EQ(DateWindow.LatestStamp, MinuteStampOf("03-21-26", "23:59"));
  EXPECT_TRUE(Shows(58, 18, "21.03.26"));
  EXPECT_TRUE(Shows(58, 19, "dd.mm.yy"));

  SetUp();
  Country(2, '/');
  ScriptKey(KeyEnter);
  ScriptKey(KeyEnter);
  EXPECT_FALSE(Edit());
  EXPECT_TRUE(Shows(58, 17, "85/01/01"));
  EXPECT_TRUE(Shows(58, 18, "26/03/21"));
  EXPECT_EQ(DateWindow.EarliestStamp, MinuteStampOf("01-01-85", "00:00"));
}

TEST_F(DateWindowEditorTest, TabLeavesAFieldUncheckedAndEscOrAnEmptyFieldGivesUp) {
  // Tab from the first field, back with Shift-Tab, then Enter on both: the fields are judged then.
  ScriptKey(KeyTab);
  ScriptExtendedKey(0x0F);
  ScriptKey(KeyEnter);
  ScriptKey(KeyEnter);
  EXPECT_FALSE(Edit());
  EXPECT_TRUE(DateWindow.WindowSetByOperator);

  struct Case {
    const char* What;
    void (*Keys)();
  };
  const Case cases[] = {
      {"Esc in the first field", [] { ScriptKey(KeyEsc); }},
      {"Esc in the last field", [] { ScriptKey(KeyTab); ScriptKey(KeyEsc); }},
      {"an empty first field", [] { ScriptKey(KeyCtrlA); ScriptKey(KeyCtrlY); ScriptKey(KeyEnter); }},
      {"a refused date, then Esc", [] { Type("31-02-90"); ScriptKey(KeyEnter); ScriptKey(KeyEsc); }},
  };
  for (const Case& c : cases) {
    SetUp();
    // 123 minutes is a time in 1901, which no two-digit year can give, so finding it again proves
    // that giving up left the window alone. SendWarnings goes in as true and comes out false: the
    // editor turns it off, and giving up does not turn it on again.
    DateWindow.EarliestStamp = 123;
    RunOptions.SendWarnings = true;
    c.Keys();
    EXPECT_FALSE(Edit()) << c.What;
    EXPECT_FALSE(RunOptions.SendWarnings) << c.What;
    EXPECT_FALSE(DateWindow.WindowSetByOperator) << c.What;
    EXPECT_EQ(DateWindow.EarliestStamp, 123) << c.What;
    TearDown();
  }
}

TEST_F(DateWindowEditorTest, ARefusedDateSaysWhyAndStaysInTheFieldForCorrecting) {
  struct Case {
    const char* Typed;
    const char* Reason;
  };
  // A day that does not exist is quoted back; a text that cannot be taken apart gets the expected
  // layout instead.
  const Case cases[] = {
      {"02-30-90", "no such date: 02-30-90"},
      {"1290", "type the date as mm-dd-yy"},
      {"1--90", "type the date as mm-dd-yy"},
  };
  for (const Case& c : cases) {
    SetUp();
    Type(c.Typed);
    ScriptKey(KeyEnter);
    ASSERT_TRUE(Edit()) << c.Typed;  // back in the field
    EXPECT_TRUE(Shows(58, 17, std::string(c.Typed) + std::string(8 - strlen(c.Typed), ' '))) << c.Typed;
    // Earlier status lines stay in this list, so the reason can be found after the hint has
    // replaced it.
    const std::vector<std::string>& shown = FakeTerminal.StatusLines;
    std::string reason = c.Reason;
    // A reason of 22 characters has (80 - 22) / 2 = 29 blanks before it. Just the start of the
    // line is compared, so what follows does not matter.
    std::string centred = std::string((80 - reason.size()) / 2, ' ') + reason;
    bool said = false;
    for (const std::string& line : shown) said = said || line.substr(0, centred.size()) == centred;
    EXPECT_TRUE(said) << c.Typed;
    EXPECT_NE(shown.back().find("[enter] accept"), std::string::npos) << "the keys' hint is back";
    EXPECT_EQ(Clock.SleptMilliseconds, 3000) << "a few seconds when no key is typed";
    TearDown();
  }
  // Corrected in place: Backspace keeps the text (it is no proposal now), Enter accepts.
  SetUp();
  Type("02-30-90");
  ScriptKey(KeyEnter);
  // Five of the 8 characters go and "02-" stays, so the first Backspace, typed while the reason
  // may still be shown, must not be lost. Were the text taken as a proposal, typing would replace
  // it whole.
  for (int i = 0; i < 5; ++i) ScriptKeyAfter(1000, KeyBackspace);  // a second later: "02-"
  for (char ch : std::string("28-90")) ScriptKeyAfter(1000, static_cast<uint8_t>(ch));
  ScriptKeyAfter(1000, KeyEnter);
  ASSERT_TRUE(Edit());
  EXPECT_TRUE(Shows(58, 17, "02-28-90"));
  EXPECT_EQ(DateWindow.FirstDateText.Str(), "28 Feb 90, 00:00");
}

TEST_F(DateWindowEditorTest, AnAcceptedWindowJudgesItsBounds) {
  Type("01-01-90");
  ScriptKey(KeyEnter);
  ScriptKey(KeyEnter);
  EXPECT_FALSE(Edit());
  // The bounds differ: the first minute of the first date counts as outside, the last minute of
  // the last date as inside.
  EXPECT_TRUE(OutsideDateWindow(MinuteStampOf("01-01-90", "00:00")));
  EXPECT_FALSE(OutsideDateWindow(MinuteStampOf("01-01-90", "00:01")));
  EXPECT_FALSE(OutsideDateWindow(MinuteStampOf("03-21-26", "23:59")));
  EXPECT_TRUE(OutsideDateWindow(MinuteStampOf("03-22-26", "00:00")));
}

}  // namespace
