// Key codes of extended keys and the choice reader that refuses keys outside its set.
#include "ui/keys.h"

#include <gtest/gtest.h>

#include "core/fatal.h"
#include "fixtures/fake_terminal.h"
#include "platform/system/dos_clock.h"
#include "run/fatal_test_hooks.h"

namespace {

// Test fixture: a fake clock and a scripted terminal replace the real ones, so waits cost no time
// and keys come from the script.
class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseClock(&Clock);
    InstallFakeTerminal();
    // Throwing lets a fatal error unwind into the test that provoked it, carrying its message.
    FatalErrorHook = [](const std::string& message) { throw FatalErrorRaised{message, FatalErrorLineUnderWay()}; };
  }
  // The hook and the clock pointer outlive the test, and Clock is a member, so both are reset
  // before the fixture is destroyed.
  void TearDown() override {
    FatalErrorHook = nullptr;
    RemoveFakeTerminal();
    UseClock(nullptr);
  }
  FakeClock Clock;
};

TEST_F(KeysTest, ExtendedKeysGetTheirCodes) {
  struct Case {
    uint8_t Second;
    uint8_t Code;
  };
  // Named keys get second code + 128, e.g. 0x48 + 0x80 = 0xC8 for Up; 0x85 and 0xFF already have
  // the high bit and come back unchanged.
  for (Case c : {Case{0x3B, KeyF1}, Case{0x47, KeyHome}, Case{0x48, KeyUp}, Case{0x4B, KeyLeft}, Case{0x4D, KeyRight},
                 Case{0x4F, KeyEnd}, Case{0x50, KeyDown}, Case{0x53, KeyDel}, Case{0x0F, KeyShiftTab},
                 Case{0x85, 0x85}, Case{0xFF, 0xFF}}) {
    ScriptExtendedKey(c.Second);
    // Starts at the opposite of the expected value, so a call that never sets the flag fails.
    bool extended = false;
    EXPECT_EQ(ReadKeyCode(extended), c.Code) << int(c.Second);
    EXPECT_TRUE(extended);
  }
  // Plain keys come back as typed, lower case included.
  ScriptKey('a');
  bool extended = true;
  EXPECT_EQ(ReadKeyCode(extended), 'a');
  EXPECT_FALSE(extended);
}

TEST_F(KeysTest, ChoiceRefusesKeysOutsideItsSetWithOneBeepEach) {
  KeySet yesNo = MakeKeySet({'Y', 'N', KeyEsc});
  ScriptKey('x');
  ScriptExtendedKey(0x48);  // Up
  ScriptKey(KeyEnter);
  ScriptKey('n');
  bool extended = true;
  // 'x', Up and Enter are refused, each with a beep and a 200 ms wait, 600 ms in all; 'n' then
  // matches the capital in the set.
  EXPECT_EQ(ReadChoice(yesNo, extended), 'N');
  EXPECT_FALSE(extended);
  EXPECT_EQ(FakeTerminal.Bells, 3);
  EXPECT_EQ(Clock.SleptMilliseconds, 3 * 200);
  EXPECT_EQ(FakeTerminal.Flushes, 0) << "keys typed ahead count";
}

TEST_F(KeysTest, ChoiceReturnsExtendedKeysWithTheirFlag) {
  KeySet arrows = MakeKeySet({KeyUp, KeyDown, 0x85});
  // 'H' + 128 is Up's code, but a plain key is only ever itself.
  ScriptKey('H');
  ScriptExtendedKey(0x50);
  bool extended = false;
  EXPECT_EQ(ReadChoice(arrows, extended), KeyDown);
  EXPECT_TRUE(extended);
  EXPECT_EQ(FakeTerminal.Bells, 1);
  ScriptExtendedKey(0x85);
  EXPECT_EQ(ReadChoice(arrows, extended), 0x85);
  EXPECT_TRUE(extended);
}

TEST_F(KeysTest, ChoiceWithoutATerminal) {
  InstallFakeTerminal(false);
  ScriptKey(KeyEsc);
  bool extended = false;
  EXPECT_EQ(ReadChoice(MakeKeySet({'A', KeyEsc}), extended), KeyEsc);
  ScriptKey(KeyEsc);
  try {
    ReadChoice(MakeKeySet({'A'}), extended);
    FAIL() << "no fatal error";
  } catch (const FatalErrorRaised& raised) {
    EXPECT_EQ(raised.Message, "A key is needed, but there is no terminal to read it from");
  }
}

TEST_F(KeysTest, KeySetsHoldEachOfTheir256Codes) {
  KeySet set;
  AddKeyRange(set, '0', '9');
  AddKey(set, 0xFF);
  AddKey(set, 0x00);
  // An int counter, because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    bool expected = (code >= '0' && code <= '9') || code == 0xFF || code == 0x00;
    EXPECT_EQ(HasKey(set, static_cast<uint8_t>(code)), expected) << code;
  }
}

}  // namespace
