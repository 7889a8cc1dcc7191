// The message age editor: the proposal of the current month, the limits 1 and 3650, the
// confirmation and the ways out.
#include "menu/message_age_editor.h"

#include <string>

#include "menu/menu_fixture.h"
#include "ui/screen.h"

namespace {

class MessageAgeEditorTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    MenuContext.MenuRow = 13;
  }
  bool Edit() {
    return RunUntilKeysRunOut([] { MessageAgeEditor(); });
  }
  // Types over the proposal, then Enter.
  static void Type(const char* days) {
    ScriptText(days);
    ScriptKey(KeyEnter);
  }
};

TEST_F(MessageAgeEditorTest, TheFirstProposalKeepsTheCurrentMonth) {
  ScriptKey(KeyEnter);
  ASSERT_TRUE(Edit());  // at the confirmation
  EXPECT_TRUE(Shows(27, 16, "enter message age: 21   days"));
  EXPECT_TRUE(Shows(12, 25, "All messages before 03-01-26 will be lost, correct [Y,n]?"));
  EXPECT_EQ(MenuContext.PurgeDateText.Str(), "03-01-26");
  EXPECT_EQ(RunOptions.PurgeBefore, 0) << "nothing is set before the confirmation";

  SetUp();
  ScriptKey(KeyEnter);
  ScriptKey('y');
  EXPECT_FALSE(Edit());
  EXPECT_EQ(RunOptions.PurgeBefore, MinuteStampOf("03-01-26", "00:00"));
  EXPECT_TRUE(RunOptions.PackText);
}

TEST_F(MessageAgeEditorTest, DaysAndTheirCutOff) {
  struct Case {
    const char* Days;
    const char* CutOff;  // "" when the editor ends without a change
    int Sirens;
  };
  const Case cases[] = {
      {"1", "03-21-26", 0},     // only today's messages
      {"30", "02-20-26", 0},
      {"3650", "03-24-16", 0},  // the longest age
      {"0", "", 0},             // 0 ends the editor
      {"\b\b", "", 0},          // so does an empty field (the proposal backspaced away)
  };
  for (const Case& c : cases) {
    SetUp();
    Type(c.Days);
    ScriptKey(KeyEnter);  // confirmed with Enter
    EXPECT_FALSE(Edit()) << c.Days;
    if (*c.CutOff) {
      EXPECT_EQ(RunOptions.PurgeBefore, MinuteStampOf(c.CutOff, "00:00")) << c.Days;
      EXPECT_EQ(MenuContext.PurgeDateText.Str(), c.CutOff);
      EXPECT_TRUE(RunOptions.PackText);
    } else {
      EXPECT_EQ(RunOptions.PurgeBefore, 0) << c.Days;
      EXPECT_FALSE(RunOptions.PackText);
      EXPECT_TRUE(FakeTerminal.Keys.size() == 1) << "the confirmation was not asked";
    }
    EXPECT_EQ(FakeTerminal.Bells, c.Sirens);
    TearDown();
  }
}

TEST_F(MessageAgeEditorTest, TheProposalGoesAtTheFirstDigitAndStaysForEditing) {
  Type("7");  // not "721"
  ScriptKey(KeyEnter);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(MenuContext.PurgeDateText.Str(), "03-15-26");

  SetUp();
  ScriptKey(KeyBackspace);  // "2": the proposal edited
  ScriptKey(KeyEnter);
  ASSERT_TRUE(Edit());
  EXPECT_TRUE(Shows(12, 25, "All messages before 03-20-26 will be lost, correct [Y,n]?"));
}

TEST_F(MessageAgeEditorTest, MoreThan3650DaysAreRefusedWithTheReasonAndStayForCorrecting) {
  Type("9999");
  ASSERT_TRUE(Edit());
  EXPECT_EQ(FakeTerminal.Bells, 1);
  EXPECT_TRUE(Shows(46, 16, "9999")) << "the typed text stays";
  bool said = false;
  for (const std::string& line : FakeTerminal.StatusLines)
    said = said || line == std::string(33, ' ') + "1 to 3650 days" + std::string(33, ' ');
  EXPECT_TRUE(said);
  EXPECT_TRUE(Shows(13, 25, "Enter number of days [1 to 3650] to keep in message base.")) << "the hint is back";
  EXPECT_TRUE(MenuContext.PurgeDateText.Empty());
  EXPECT_EQ(RunOptions.PurgeBefore, 0);

  // Corrected: the cursor stands after the text, which is no proposal any more.
  SetUp();
  Type("9999");
  for (uint8_t key : {KeyBackspace, KeyBackspace, KeyBackspace}) ScriptKeyAfter(500, key);
  ScriptKeyAfter(500, KeyEnter);
  ASSERT_TRUE(Edit());
  EXPECT_TRUE(Shows(12, 25, "All messages before 03-13-26 will be lost, correct [Y,n]?"));
}

TEST_F(MessageAgeEditorTest, OnlyAKeyTypedAfterTheQuestionConfirmsTheLoss) {
  ScriptKeyAfter(0, KeyEnter);  // takes the proposal
  ScriptKeyAfter(0, KeyEnter);  // typed ahead: gone when the question is asked
  ASSERT_TRUE(Edit());
  EXPECT_EQ(FakeTerminal.Flushes, 1);
  EXPECT_EQ(RunOptions.PurgeBefore, 0);
}

TEST_F(MessageAgeEditorTest, NoStartsAgainAndEscEndsWithoutAChange) {
  ScriptKey(KeyEnter);
  ScriptKey('N');
  ASSERT_TRUE(Edit());
  EXPECT_TRUE(Shows(46, 16, "21  ")) << "the text as it was typed";
  EXPECT_TRUE(Shows(13, 25, "Enter number of days [1 to 3650] to keep in message base."));

  SetUp();
  Type("30");
  ScriptKey(KeyEsc);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(RunOptions.PurgeBefore, 0);
  EXPECT_FALSE(RunOptions.PackText);
  EXPECT_EQ(MenuContext.PurgeDateText.Str(), "02-20-26") << "written before the question";

  SetUp();
  ScriptKey(KeyEsc);
  EXPECT_FALSE(Edit());
  EXPECT_EQ(RunOptions.PurgeBefore, 0);
  EXPECT_TRUE(MenuContext.PurgeDateText.Empty());
}

}  // namespace
