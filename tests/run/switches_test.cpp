/*
 * Feeds command lines to RefuseBadSwitches, ParseSwitches and HandleInformationParameters and
 * checks what each makes of them. The in-process tests pass their parameters through
 * SetCommandLine, call one of these functions, and read the outcome from the global RunOptions and
 * MenuContext or from a redirected standard stream. Those records are shared by the whole test
 * program, so tests that parse switches reset them and set the memory and disk room flags in
 * RunState first. The last test starts the built program through the shell instead and looks at
 * its exit status, its output and the directory it ran in.
 */
#include "run/switches.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "dates/message_age.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/temp_dir.h"
#include "menu/menu_context.h"
#include "platform/system/dos_clock.h"
#include "platform/files/dos_env.h"

namespace {

// Puts a program name in front, because the first entry of argv is not a parameter. The list is
// taken by value so that the strings are writable, and the pointers are collected only after the
// insertion, which may move the strings.
void SetCommandLine(std::vector<std::string> parameters) {
  parameters.insert(parameters.begin(), "zelvora");
  std::vector<char*> argv;
  for (std::string& p : parameters) argv.push_back(p.data());
  DosSetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The five switchable options as one text, e.g. "b f - - -" for backups and brief display:
// b KeepBackups, f BriefDisplay, j CleanSubjects off, l FixNames off, n SendWarnings.
std::string SwitchedOptions() {
  std::string s;
  s += RunOptions.KeepBackups ? "b " : "- ";
  s += RunOptions.BriefDisplay ? "f " : "- ";
  // These two options start switched on and their switches clear them, so the test is reversed. A
  // letter thus marks an option that differs from its start value, and a fresh record reads "- - -
  // - -".
  s += RunOptions.CleanSubjects ? "- " : "j ";
  s += RunOptions.FixNames ? "- " : "l ";
  s += RunOptions.SendWarnings ? "n" : "-";
  return s;
}

struct SwitchCase {
  std::vector<std::string> Parameters;
  const char* Options;
};

// Only the second character counts, in either case: "xb" turns backups on, "-bf" does no more than
// "-b", and "b" has no second character and selects nothing. Repeating a switch sets it again and
// does not toggle it, so three times b still leaves backups on.
TEST(Switches, SecondCharacterSelectsTheSwitch) {
  const SwitchCase cases[] = {
      {{"-B"}, "b - - - -"},
      {{"/b"}, "b - - - -"},
      {{"xb"}, "b - - - -"},
      {{"-fast"}, "- f - - -"},
      {{"-bf"}, "b - - - -"},
      {{"-x"}, "- - - - -"},
      {{"b"}, "- - - - -"},
      {{""}, "- - - - -"},
      {{"-n", "-f"}, "- f - - n"},
      {{"/J", "-l"}, "- - j l -"},
      {{"-b", "-b", "/B"}, "b - - - -"},
      {{"-b", "-f", "-j", "-l", "-n"}, "b f j l n"},
      {{"-b", "-f", "-j", "-l", "-n", "-b"}, "- - - - -"},  // six parameters belong to the menu
  };
  for (const SwitchCase& c : cases) {
    ResetRunRecords();
    // Must follow the reset and be true here: with too little memory ParseSwitches forces brief
    // display, and the f column would be set in every row.
    RunState.EnoughMemory = true;
    SetCommandLine(c.Parameters);
    ParseSwitches();
    EXPECT_EQ(SwitchedOptions(), c.Options) << testing::PrintToString(c.Parameters);
  }
}

TEST(Switches, TooLittleMemoryForcesBriefDisplayAndNoWarnings) {
  // The lack of memory outranks the command line: "-n" asks for warnings and still gets none, and
  // brief display comes on although no list contains "-f". The "-x" row shows that this does not
  // depend on a valid switch.
  for (const std::vector<std::string>& parameters : std::vector<std::vector<std::string>>{{"-n"}, {"-b"}, {"-x"}}) {
    ResetRunRecords();
    RunState.EnoughMemory = false;
    SetCommandLine(parameters);
    ParseSwitches();
    EXPECT_TRUE(RunOptions.BriefDisplay) << parameters[0];
    EXPECT_FALSE(RunOptions.SendWarnings) << parameters[0];
  }
}

TEST(Switches, OtherOptionsKeepTheirStartValues) {
  ResetRunRecords();
  RunState.EnoughMemory = true;
  // Set by hand before parsing, to show that ParseSwitches changes single options in the existing
  // record and does not start a new one.
  RunOptions.RunLinker = true;  // as when TSUTIL.EXE was found
  SetCommandLine({"-b", "-f", "-j", "-l", "-n"});
  ParseSwitches();
  EXPECT_TRUE(RunOptions.RunLinker);
  EXPECT_FALSE(RunOptions.PackText);
  EXPECT_EQ(RunOptions.PurgeBefore, 0);
  EXPECT_TRUE(RunOptions.WarnKillSent);
  EXPECT_TRUE(RunOptions.WarnDirect);
  EXPECT_FALSE(RunOptions.WarnFromSysop);
  EXPECT_FALSE(RunOptions.WarnCynical);
}

// ---- Long switches ----

struct LongSwitchTest : ::testing::Test {
  FakeClock Clock;
  void SetUp() override {
    ResetRunRecords();
    MenuContext.PurgeDateText = "";
    RunState.EnoughMemory = true;
    RunState.RoomForFullCopy = true;
    // With the date fixed, the cut-off ParseSwitches stores and the one the test works out for
    // comparison start from the same day, even when the test runs across midnight.
    Clock.Current = DosDateTime{2026, 3, 21, 6, 12, 0, 0, 0};
    UseClock(&Clock);
  }
  void TearDown() override {
    // The clock is a member of this fixture, so it is unhooked before the fixture is destroyed.
    UseClock(nullptr);
    MenuContext.PurgeDateText = "";
    ResetRunRecords();
  }
};

// Both "--repair" and "--purge-days" bring packing with them, so Pack is true in every row. The
// day count is read as decimal with leading zeros allowed: "0030" gives 30. Letter switches
// before, between or after the long ones keep working.
TEST_F(LongSwitchTest, PackAndPurgeDaysSetTheirOptionsBesideTheLetterSwitches) {
  struct Case {
    std::vector<std::string> Parameters;
    const char* Options;
    bool Pack;
    uint16_t PurgeDays;  // 0: no purge
    bool Repair = false;
  };
  const Case cases[] = {
      {{"--repair"}, "- - - - -", true, 0, true},
      {{"-b", "--repair", "-f", "--purge-days=30"}, "b f - - -", true, 30, true},
      {{"--pack"}, "- - - - -", true, 0},
      {{"-b", "--pack", "-f"}, "b f - - -", true, 0},
      {{"--purge-days=30"}, "- - - - -", true, 30},
      {{"-b", "--purge-days=365", "--pack"}, "b - - - -", true, 365},
      {{"--purge-days=1"}, "- - - - -", true, 1},
      {{"--purge-days=3650"}, "- - - - -", true, 3650},
      {{"--purge-days=0030"}, "- - - - -", true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Parameters));
    // SetUp runs once for the whole table, so each row resets the records itself. Otherwise Repair
    // from the first rows would still be on when the "--pack" row expects it off.
    ResetRunRecords();
    MenuContext.PurgeDateText = "";
    RunState.EnoughMemory = true;
    RunState.RoomForFullCopy = true;
    SetCommandLine(c.Parameters);
    EXPECT_FALSE(RefuseBadSwitches());
    ParseSwitches();
    EXPECT_EQ(SwitchedOptions(), c.Options);
    EXPECT_EQ(RunOptions.PackText, c.Pack);
    EXPECT_EQ(RunOptions.Repair, c.Repair);
    EXPECT_EQ(RepairAsked(), c.Repair);
    // The expected values come from PurgeCutOffFor itself, so this checks that the right number of
    // days is used and that both stamp and text are stored, not the date arithmetic. For a row
    // without a purge the default record stands for "nothing set".
    PurgeCutOffRecord cutOff = c.PurgeDays > 0 ? PurgeCutOffFor(c.PurgeDays) : PurgeCutOffRecord();
    EXPECT_EQ(RunOptions.PurgeBefore, cutOff.Stamp);
    EXPECT_EQ(MenuContext.PurgeDateText.Str(), cutOff.DateText.Str());
  }
}

// What RefuseBadSwitches wrote on standard error for a command line; refused tells whether it
// refused it.
std::string RefusalOf(const std::vector<std::string>& parameters, bool& refused) {
  SetCommandLine(parameters);
  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  refused = RefuseBadSwitches();
  // The old buffer must be put back before the function returns, because cerr would otherwise go
  // on writing to a local stream that no longer exists.
  std::cerr.rdbuf(saved);
  return captured.str();
}

// The rows 0 and 3651 lie just outside the accepted range of 1 to 3650. The "did you mean" hint
// needs a complete long name, so "-pack" gets it and "-packed" does not, and it repeats a value
// that was given. Names after two dashes are matched with their case, hence "--PACK" is unknown. A
// parameter that is a lone dash or contains a space is quoted in the message.
TEST_F(LongSwitchTest, BadLongSwitchesAreRefusedWithOneLineAndTheHint) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--purge-days=0"}, "--purge-days=0: the number of days must be 1 to 3650"},
      {{"--purge-days=abc"}, "--purge-days=abc: the number of days must be 1 to 3650"},
      {{"--purge-days=4000"}, "--purge-days=4000: the number of days must be 1 to 3650"},
      {{"--purge-days=3651"}, "--purge-days=3651: the number of days must be 1 to 3650"},
      {{"--purge-days=-5"}, "--purge-days=-5: the number of days must be 1 to 3650"},
      {{"--purge-days=99999999999999"}, "--purge-days=99999999999999: the number of days must be 1 to 3650"},
      {{"--purge-days="}, "--purge-days=: the number of days must be 1 to 3650"},
      {{"-b", "--purge-days"}, "--purge-days needs the number of days: --purge-days=N, N from 1 to 3650"},
      {{"--pack=yes"}, "--pack takes no value"},
      {{"--repair=all"}, "--repair takes no value"},
      {{"--repair", "-b", "--repair"}, "--repair is given twice"},
      {{"-repair"}, "-repair is not a switch; did you mean --repair?"},
      {{"--packs"}, "unknown switch --packs"},
      {{"-b", "--backup"}, "unknown switch --backup"},
      {{"--"}, "unknown switch --"},
      {{"--PACK"}, "unknown switch --PACK"},
      {{"--pack", "--bogus", "--purge-days=0"}, "unknown switch --bogus"},  // the first bad one
      // A long switch with one dash, in any case and with its value; on any command line.
      {{"-pack"}, "-pack is not a switch; did you mean --pack?"},
      {{"-b", "/PACK"}, "/PACK is not a switch; did you mean --pack?"},
      {{"-purge-days=30"}, "-purge-days=30 is not a switch; did you mean --purge-days=30?"},
      {{"/Purge-Days"}, "/Purge-Days is not a switch; did you mean --purge-days?"},
      {{"-b", "-f", "-j", "-l", "-n", "-pack"}, "-pack is not a switch; did you mean --pack?"},
      // A long switch given twice would leave the run to the last one.
      {{"--purge-days=10", "--purge-days=20"}, "--purge-days is given twice"},
      {{"--pack", "-b", "--pack"}, "--pack is given twice"},
      {{"--list-offenders", "--list-offenders"}, "--list-offenders is given twice"},
      // A parameter whose second character is no switch letter selects nothing: refused.
      {{"pack"}, "pack is not a switch"},
      {{"-x"}, "-x is not a switch"},
      {{"-"}, "\"-\" is not a switch"},
      {{""}, "an empty parameter is not a switch"},
      {{"-b", "extra", "words"}, "extra is not a switch"},
      {{"-p"}, "-p is not a switch"},
      {{"-packed"}, "-packed is not a switch"},
      {{"two words"}, "\"two words\" is not a switch"},
  };
  for (const auto& [parameters, error] : cases) {
    bool refused = false;
    // Comparing the whole text also proves that only one error is reported: "--pack --bogus
    // --purge-days=0" has two bad parameters, and a second error line would make this fail.
    EXPECT_EQ(RefusalOf(parameters, refused), std::string("zelvora: ") + error + "\nzelvora --help lists the switches.\n")
        << testing::PrintToString(parameters);
    EXPECT_TRUE(refused) << testing::PrintToString(parameters);
  }
  // Six parameters belong to the menu, whatever they are; good switches are not refused, and the
  // two-character rule still holds: -Brief and xb are -b, -bx is -b, /F is -f.
  for (const std::vector<std::string>& fine : std::vector<std::vector<std::string>>{
           {"-b", "-f", "-j", "-l", "-n", "--bogus"}, {"-b", "--pack"}, {"--purge-days=7"}, {}, {"-Brief"},
           {"xb", "-bx", "/F"}, {"-b", "-b"}, {"zelvora", "pack", "-x", "-", "extra", "words"}}) {
    // Letter switches may be repeated, unlike long ones. The last list passes only because it has
    // six parameters; "pack", "-x" and "-" are each refused in the table above.
    bool refused = true;
    EXPECT_EQ(RefusalOf(fine, refused), "") << testing::PrintToString(fine);
    EXPECT_FALSE(refused) << testing::PrintToString(fine);
  }
}

// Packing writes a whole new text file: without room for a copy of the base, the run ends.
TEST_F(LongSwitchTest, PackingWithoutRoomForAFullCopyEndsTheRun) {
  DosSandbox sandbox;
  for (const std::vector<std::string>& parameters :
       std::vector<std::vector<std::string>>{{"--pack"}, {"-b", "--purge-days=30"}}) {
    // Clears the packing option that the previous list switched on, so each list has to ask for
    // packing itself.
    RunOptions = RunOptionsRecord();
    RunState.RoomForFullCopy = false;
    RunCounters.MessageBaseSize = 2048;  // a copy needs 2049 bytes
    SetCommandLine(parameters);
    // The message shows the need rounded up and the free space rounded down: 2049 bytes appear as
    // 3 kb and 2047 bytes as 1 kb.
    RunCounters.DiskFreeBytes = 2047;
    EXPECT_EQ(FatalMessageOf([] { ParseSwitches(); }),
              "3 kb free disk space required for packing; drive C: (" + sandbox.DriveC + ") has 1 kb free")
        << parameters.back();
  }
  // RoomForFullCopy is still false here. Without the reset, packing would remain on from the loop
  // and "-b" alone would end the run too.
  RunOptions = RunOptionsRecord();
  SetCommandLine({"-b"});
  EXPECT_EQ(FatalMessageOf([] { ParseSwitches(); }), "") << "a run without packing needs no such room";
}

// Runs HandleInformationParameters for a command line and returns what it printed.
std::string InformationOutput(const std::vector<std::string>& parameters, bool& handled) {
  SetCommandLine(parameters);
  std::ostringstream captured;
  // Works as RefusalOf does, but on standard output, where the help and version texts go.
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  handled = HandleInformationParameters();
  std::cout.rdbuf(saved);
  return captured.str();
}

TEST(Switches, HelpAndVersionAreAnsweredWhereverTheyStand) {
  bool handled = false;
  // The help text printed here becomes the expected output for the table below, so its content is
  // checked once and each other spelling only has to give the same text.
  const std::string usage = InformationOutput({"--help"}, handled);
  EXPECT_TRUE(handled);
  for (const char* item : {"-b", "-f", "-j", "-l", "-n", "--pack", "--purge-days=N", "--repair", "FD ", "TMP", "TEMP", "PATH", "ZELVORA_DRIVES",
                           "NO_COLOR"})
    EXPECT_NE(usage.find(item), std::string::npos) << item;
  // The linker runs as a process of its own, so its emergency exit codes never occur.
  for (const char* code : {"253", "254", "255"}) EXPECT_EQ(usage.find(code), std::string::npos) << code;
  const std::string version = "Zelvora [2.2]\n";

  struct Case {
    std::vector<std::string> Parameters;
    const std::string& Output;  // usage, version, or none
  };
  const std::string none;
  // The first information parameter wins, and others around it are passed over, even "--bogus" or
  // a full set of six. The words are matched whole and in any case, so "-helpme" gives nothing.
  // For the single letters, "-H" equals "-h", but only the capital "-V" asks for the version.
  const Case cases[] = {
      {{"-h"}, usage}, {{"-H"}, usage}, {{"/h"}, usage}, {{"/H"}, usage}, {{"-?"}, usage}, {{"/?"}, usage},
      {{"-help"}, usage}, {{"--HELP"}, usage}, {{"/Help"}, usage},
      {{"-b", "-h"}, usage}, {{"-h", "-b"}, usage}, {{"-b", "-f", "-j", "-l", "-n", "--help"}, usage},
      {{"--bogus", "-help"}, usage},
      {{"--version"}, version}, {{"-V"}, version}, {{"-version"}, version}, {{"--Version"}, version},
      {{"-b", "-V"}, version}, {{"--version", "--help"}, version},  // the first one asked for
      {{}, none}, {{"-b"}, none}, {{"-v"}, none}, {{"--versions"}, none}, {{"-helpme"}, none}, {{"h"}, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InformationOutput(c.Parameters, handled), c.Output) << testing::PrintToString(c.Parameters);
    EXPECT_EQ(handled, !c.Output.empty()) << testing::PrintToString(c.Parameters);
  }
}

TEST(Switches, HelpTouchesNoFile) {
  TempDir empty;
  std::filesystem::path saved = std::filesystem::current_path();
  // A file created under a relative name would land in this fresh directory and be seen by the
  // final check. The old directory is restored before the temporary one goes away.
  std::filesystem::current_path(empty.Path);
  bool handled = false;
  InformationOutput({"--help"}, handled);
  InformationOutput({"--version"}, handled);
  std::filesystem::current_path(saved);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(std::filesystem::is_empty(empty.Path));
}

// The real entry point: information parameters end before the drives, the screen or any file
// are looked at. Needs the program itself, which the full build makes beside the tests.
TEST(Switches, ProgramAnswersHelpAndVersionWithExitZeroAndNoFiles) {
  if (!std::filesystem::exists(ZELVORA_BINARY)) GTEST_SKIP() << "the zelvora program is not built";
  TempDir empty;
  TempDir output;
  for (const char* parameter : {"--help", "--version", "/?"}) {
    // The output goes to a second directory, since out.txt in the first would break the check that
    // it stays empty. The quotes keep the shell from treating "/?" as a file name pattern.
    std::string command = "cd '" + empty.Path + "' && ZELVORA_DRIVES= '" + ZELVORA_BINARY + "' '" + parameter +
                          "' > '" + output.File("out.txt") + "' 2>&1";
    int status = std::system(command.c_str());
    // system returns a wait status, not the exit code, so a normal exit is established before the
    // code is read from it; death by a signal fails the check.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << parameter << " status " << status;
    std::ifstream in(output.File("out.txt"));
    std::string first;
    std::getline(in, first);
    // rfind with start position 0 can match only at the beginning, so this means "starts with".
    // The first line of the help carries the name and version as well.
    EXPECT_EQ(first.rfind("Zelvora [2.2]", 0), 0u) << parameter;
    EXPECT_TRUE(std::filesystem::is_empty(empty.Path)) << parameter;
  }
}

}  // namespace
