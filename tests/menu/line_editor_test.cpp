// The field editor, the yes/no hint and the notice wait, on video memory with a scripted keyboard.
#include "menu/line_editor.h"

#include <gtest/gtest.h>

#include "fixtures/fake_terminal.h"
#include "platform/dos_clock.h"
#include "ui/screen.h"

namespace {

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseClock(&Clock);
    InstallFakeTerminal();
    Digits = MakeKeySet({});
    AddKeyRange(Digits, '0', '9');
    AddKey(Digits, '.');
  }
  void TearDown() override {
    RemoveFakeTerminal();
    UseClock(nullptr);
  }
  // Edits text in a field of width 8 at (58, 17), ending on Enter, Esc or Tab.
  uint8_t Edit(std::string& text) {
    return EditLine(text, 8, 58, 17, Digits, MakeKeySet({KeyEnter, KeyEsc, KeyTab, 'Q'}), AttrValue, AttrDialog);
  }
  FakeClock Clock;
  KeySet Digits;
};

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* Start;
    std::vector<std::pair<bool, uint8_t>> Keys;  // extended?, code (second code for extended)
    const char* Result;
  };
  const uint8_t Left = 0x4B, Right = 0x4D, Home = 0x47, End = 0x4F, Del = 0x53, F2 = 0x3C;
  const Case cases[] = {
      {"", {{false, '1'}, {false, '2'}, {false, 'x'}}, "12"},                       // only typeable keys
      {"1234", {{true, End}, {false, '5'}}, "12345"},                                // End, then insert
      {"1234", {{false, '9'}}, "91234"},                                             // insert at offset 0
      {"12345678", {{false, '9'}}, "91234567"},                                      // full field drops its last
      {"12345678", {{true, End}, {false, '9'}}, "12345678"},                         // p = width types nothing
      {"1234", {{true, Right}, {true, Right}, {false, KeyBackspace}}, "134"},        // Backspace
      {"1234", {{false, KeyBackspace}}, "1234"},                                     // Backspace at 0
      {"1234", {{true, Del}}, "234"},                                                // Del
      {"1234", {{true, End}, {true, Del}}, "1234"},                                  // Del at the end
      {"1234", {{false, KeyCtrlD}, {false, KeyCtrlY}}, "1"},                         // Ctrl-Y cuts the rest
      {"1234", {{true, End}, {false, KeyCtrlS}, {false, KeyCtrlG}}, "123"},          // Ctrl-S left, Ctrl-G del
      {"1234", {{true, End}, {false, KeyCtrlA}, {false, '0'}}, "01234"},             // Ctrl-A home
      {"1234", {{true, Home}, {false, KeyCtrlF}, {false, '5'}}, "12345"},            // Ctrl-F end
      {"1234", {{true, Left}, {false, '0'}}, "01234"},                               // Left at 0 stays
      {"1", {{true, F2}}, "1"},                                                      // extended non-editing key
  };
  for (const Case& c : cases) {
    for (auto [extended, code] : c.Keys) extended ? ScriptExtendedKey(code) : ScriptKey(code);
    ScriptKey(KeyEnter);
    std::string text = c.Start;
    EXPECT_EQ(Edit(text), KeyEnter) << c.Start;
    EXPECT_EQ(text, c.Result) << c.Start;
    EXPECT_EQ(ScreenText(58, 17, 8), (text + std::string(8 - text.size(), ' '))) << c.Start;
  }
}

TEST_F(LineEditorTest, CaseKeysChangeThePartAfterTheCursor) {
  KeySet letters = MakeKeySet({});
  AddKeyRange(letters, 'a', 'z');
  AddKeyRange(letters, 'A', 'Z');
  std::string text = "abcd";
  ScriptKey(KeyCtrlU);  // at offset 0: all of it
  ScriptKey(KeyEnter);
  EditLine(text, 8, 10, 5, letters, MakeKeySet({KeyEnter}), AttrValue, AttrDialog);
  EXPECT_EQ(text, "ABCD");
  ScriptExtendedKey(0x4D);
  ScriptExtendedKey(0x4D);
  ScriptKey(KeyCtrlL);
  ScriptKey(KeyEnter);
  EditLine(text, 8, 10, 5, letters, MakeKeySet({KeyEnter}), AttrValue, AttrDialog);
  EXPECT_EQ(text, "ABcd");
  EXPECT_EQ(ScreenText(10, 5, 4), "ABcd");
}

TEST_F(LineEditorTest, EndingKeyIsReturnedInUpperCaseAndAttributesChange) {
  std::string text = "12";
  ScriptKey('3');
  // Before the ending key the field is drawn in the editing attribute.
  ScriptKey('q');
  EXPECT_EQ(Edit(text), 'Q');
  EXPECT_EQ(text, "312");
  for (int column = 58; column < 66; ++column) EXPECT_EQ(AttributeAt(column, 17), AttrDialog) << column;
  EXPECT_EQ(CurrentCursorShape().First & 0x20, 0x20);  // hidden again
}

TEST_F(LineEditorTest, YesNoHintMarksTheKeys) {
  YesNoHint(AttrKey);
  EXPECT_EQ(ScreenText(14, 25, 54), "uppercase letter: default [enter] [Y]es, [N]o or [esc]");
  EXPECT_EQ(AttributeAt(41, 25), AttrKey);
  EXPECT_EQ(AttributeAt(45, 25), AttrKey);
  EXPECT_EQ(AttributeAt(46, 25), AttrStatus);
  EXPECT_EQ(AttributeAt(49, 25), AttrKey);
  EXPECT_EQ(AttributeAt(56, 25), AttrKey);
  EXPECT_EQ(AttributeAt(64, 25), AttrKey);
  EXPECT_EQ(AttributeAt(1, 25), AttrStatus);
}

TEST_F(LineEditorTest, WaitOrKeyEndsAfterItsSecondsOrAtAKeyItSwallows) {
  WaitOrKey(30);
  EXPECT_EQ(Clock.SleptMilliseconds, 30000);
  ScriptKey('x');
  ScriptKey('y');
  WaitOrKey(30);
  EXPECT_EQ(Clock.SleptMilliseconds, 31000);
  ASSERT_EQ(FakeTerminal.Keys.size(), 1u);  // 'x' was taken by the wait; the script goes on with 'y'
  EXPECT_EQ(FakeTerminal.Keys.front().Code, 'y');
}

}  // namespace
