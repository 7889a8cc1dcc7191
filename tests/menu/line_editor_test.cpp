// The field editor, the yes/no hint and the notice wait, on video memory with a scripted keyboard.
#include "menu/line_editor.h"

#include <gtest/gtest.h>

#include "fixtures/fake_terminal.h"
#include "platform/system/dos_clock.h"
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
  const uint8_t Left = 0x4B, Right = 0x4D, Home = 0x47, Del = 0x53, F2 = 0x3C;
  const Case cases[] = {
      {"", {{false, '1'}, {false, '2'}, {false, 'x'}}, "12"},                        // only typeable keys
      {"1234", {{false, '5'}}, "12345"},                                              // the cursor starts at the end
      {"1234", {{true, Home}, {false, '9'}}, "91234"},                                // insert at offset 0
      {"12345678", {{true, Home}, {false, '9'}}, "91234567"},                         // full field drops its last
      {"12345678", {{false, '9'}}, "12345678"},                                       // p = width types nothing
      {"1234", {{true, Home}, {true, Right}, {true, Right}, {false, KeyBackspace}}, "134"},  // Backspace
      {"1234", {{true, Home}, {false, KeyBackspace}}, "1234"},                        // Backspace at 0
      {"1234", {{true, Home}, {true, Del}}, "234"},                                   // Del
      {"1234", {{true, Del}}, "1234"},                                                // Del at the end
      {"1234", {{true, Home}, {false, KeyCtrlD}, {false, KeyCtrlY}}, "1"},            // Ctrl-Y cuts the rest
      {"1234", {{false, KeyCtrlS}, {false, KeyCtrlG}}, "123"},                        // Ctrl-S left, Ctrl-G del
      {"1234", {{false, KeyCtrlA}, {false, '0'}}, "01234"},                           // Ctrl-A home
      {"1234", {{true, Home}, {false, KeyCtrlF}, {false, '5'}}, "12345"},             // Ctrl-F end
      {"1234", {{true, Home}, {true, Left}, {false, '0'}}, "01234"},                  // Left at 0 stays
      {"1", {{true, F2}}, "1"},                                                       // extended non-editing key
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
  ScriptExtendedKey(0x47);  // Home
  ScriptKey(KeyCtrlU);      // at offset 0: all of it
  ScriptKey(KeyEnter);
  EditLine(text, 8, 10, 5, letters, MakeKeySet({KeyEnter}), AttrValue, AttrDialog);
  EXPECT_EQ(text, "ABCD");
  ScriptExtendedKey(0x47);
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
  EXPECT_EQ(text, "123");
  for (int column = 58; column < 66; ++column) EXPECT_EQ(AttributeAt(column, 17), AttrDialog) << column;
  EXPECT_EQ(CurrentCursorShape().First & 0x20, 0x20);  // hidden again
}

TEST_F(LineEditorTest, AProposalIsReplacedByTheFirstTypedCharacterAndKeptByAnEditingKey) {
  struct Case {
    std::vector<std::pair<bool, uint8_t>> Keys;  // extended?, code (second code for extended)
    const char* Result;
  };
  const uint8_t Left = 0x4B, Home = 0x47, Del = 0x53, F2 = 0x3C;
  const Case cases[] = {
      {{{false, '7'}}, "7"},                                   // replaced, not "724"
      {{{false, '3'}, {false, '6'}, {false, '5'}}, "365"},     // not "3652"
      {{{false, KeyBackspace}}, "2"},                          // kept, the cursor after it
      {{{true, Left}, {false, '7'}}, "274"},
      {{{true, Home}, {false, '1'}}, "124"},
      {{{true, Del}, {false, '1'}}, "241"},                    // Del at the end keeps it too
      {{{false, 'x'}, {true, F2}, {false, '7'}}, "7"},         // keys that type nothing leave the mark
      {{}, "24"},                                              // Enter takes it as it is
  };
  for (const Case& c : cases) {
    for (auto [extended, code] : c.Keys) extended ? ScriptExtendedKey(code) : ScriptKey(code);
    ScriptKey(KeyEnter);
    std::string text = "24";
    EditLine(text, 4, 46, 16, Digits, MakeKeySet({KeyEnter}), AttrDialog, AttrDialog, FieldOpening::Proposal);
    EXPECT_EQ(text, c.Result) << c.Result;
    EXPECT_EQ(ScreenText(46, 16, 4), text + std::string(4 - text.size(), ' ')) << c.Result;
  }
}

TEST_F(LineEditorTest, AProposalShowsMarkedUntilAKeyTakesIt) {
  EXPECT_EQ(MarkedAttribute(AttrDialog), 0x13);  // cyan on blue for blue on cyan
  EXPECT_EQ(MarkedAttribute(AttrStatus), 0x07);  // a monochrome dialog's reverse undone
  std::string text = "24";
  auto editUntilKeysRunOut = [&text](FieldOpening opening) {
    try {
      EditLine(text, 4, 46, 16, MakeKeySet({'0', '1'}), MakeKeySet({KeyEnter}), AttrDialog, AttrDialog, opening);
    } catch (const FakeKeysExhausted&) {
    }
  };
  editUntilKeysRunOut(FieldOpening::Proposal);
  for (int column = 46; column < 50; ++column) EXPECT_EQ(AttributeAt(column, 16), 0x13) << column;
  ScriptExtendedKey(0x4B);  // Left
  editUntilKeysRunOut(FieldOpening::Proposal);
  EXPECT_EQ(AttributeAt(46, 16), AttrDialog);
  EXPECT_EQ(ScreenText(46, 16, 2), "24");
  editUntilKeysRunOut(FieldOpening::Typed);
  EXPECT_EQ(AttributeAt(46, 16), AttrDialog) << "typed text is not marked";
  EXPECT_EQ(FakeTerminal.LastCursorColumn, 48) << "the cursor after the text";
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

TEST_F(LineEditorTest, WaitOrKeyEndsAfterItsSecondsOrAtOnceAtAKeyItSwallows) {
  WaitOrKey(30);
  EXPECT_EQ(Clock.SleptMilliseconds, 30000);
  ScriptKeyAfter(1234, 'x');
  ScriptKeyAfter(5000, 'y');
  WaitOrKey(30);
  int slept = Clock.SleptMilliseconds;
  EXPECT_GE(slept, 31234);
  EXPECT_LT(slept, 31234 + 50) << "within the 50 ms a pause looks for keys";
  ASSERT_EQ(FakeTerminal.Keys.size(), 1u);  // 'x' was taken by the wait; the script goes on with 'y'
  EXPECT_EQ(FakeTerminal.Keys.front().Code, 'y');
  // A key typed before the wait ends it at once; the ones after it stay.
  FakeTerminal.Keys.clear();
  ScriptKey('x');
  ScriptKey('y');
  WaitOrKey(30);
  EXPECT_EQ(Clock.SleptMilliseconds, slept);
  EXPECT_EQ(FakeTerminal.Keys.size(), 1u);
}

TEST_F(LineEditorTest, ARefusalSaysWhyUntilAKeyOrAFewSeconds) {
  ShowRefusalReason("1 to 3650 days");
  EXPECT_EQ(ScreenText(1, 25, 80), std::string(33, ' ') + "1 to 3650 days" + std::string(33, ' '));
  EXPECT_EQ(Clock.SleptMilliseconds, 3000);
  ScriptKeyAfter(700, KeyBackspace);
  ShowRefusalReason("no such date: 02-30-90");
  EXPECT_GE(Clock.SleptMilliseconds, 3700);
  EXPECT_LT(Clock.SleptMilliseconds, 3750);
  EXPECT_EQ(FakeTerminal.Keys.size(), 1u) << "the key is the field's";
}

}  // namespace
