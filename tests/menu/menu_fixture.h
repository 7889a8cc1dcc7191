// The world of the menu tests: a scripted terminal on video memory, a fake clock on 21 March 2026
// at noon (inside the sound hours), and run records as a start-up on a healthy machine leaves
// them (enough memory and disk, the linker found, sysop Jan).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "dates/date_window.h"
#include "fixtures/fake_terminal.h"
#include "menu/menu_context.h"
#include "platform/system/dos_clock.h"
#include "platform/system/dos_memory.h"
#include "ui/keys.h"

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock = FakeClock();
    Clock.Current = DosDateTime{2026, 3, 21, 6, 12, 0, 0, 0};
    UseClock(&Clock);
    InstallFakeTerminal();
    SetHeapArenaForTest(0);
    ResetRunRecords();
    CountrySettings = CountrySettingsRecord();
    DateWindow = DateWindowRecord();
    MenuContext = MenuContextRecord();
    SetMenuColours();
    FrontDoorSetup = FrontDoorSetupRecord();
    FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
    FrontDoorSetup.SysopFirstName = "Jan";
    FrontDoorSetup.OwnAddress.Zone = 2;
    RunState.EnoughMemory = true;
    RunState.RoomForFullCopy = true;
    RunState.LinkerPath = "C:\\BIN\\TSUTIL.EXE";
    RunOptions.RunLinker = true;
    RunCounters.MemoryCapacity = 39000;
  }
  void TearDown() override {
    RemoveFakeTerminal();
    UseClock(nullptr);
    SetHeapArenaForTest(0);
    CountrySettings = CountrySettingsRecord();
    DateWindow = DateWindowRecord();
    FrontDoorSetup = FrontDoorSetupRecord();
    ResetRunRecords();
  }

  // Runs action until it has read every scripted key and waits for one more: the screen and the
  // records then show the state the operator would look at. False when action returned by itself.
  template <typename Action>
  bool RunUntilKeysRunOut(Action action) {
    try {
      action();
    } catch (const FakeKeysExhausted&) {
      return true;
    }
    return false;
  }

  // The screen holds text from (column, row) on.
  static bool Shows(int column, int row, const std::string& text) {
    return ScreenText(column, row, static_cast<int>(text.size())) == text;
  }

  static void Up() { ScriptExtendedKey(0x48); }
  static void Down() { ScriptExtendedKey(0x50); }
  static void F1() { ScriptExtendedKey(0x3B); }

  FakeClock Clock;
};
