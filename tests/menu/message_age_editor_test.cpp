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
  static void Type(const char* days) {
    ScriptKey(KeyCtrlY);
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
      {"", "", 0},              // so does an empty field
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

TEST_F(MessageAgeEditorTest, MoreThan3650DaysAreRefusedAndTheFieldIsEditedAgain) {
  Type("3651");
  ASSERT_TRUE(Edit());
  EXPECT_EQ(FakeTerminal.Bells, 1);
  EXPECT_TRUE(Shows(46, 16, "    ")) << "the field is empty again";
  EXPECT_TRUE(MenuContext.PurgeDateText.Empty());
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
