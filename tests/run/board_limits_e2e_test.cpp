// ZELVORA.CFG end to end: whole runs (real and dry) on one base of four boards with a file of
// limits beside it, on a fixed clock; the refusal of a wrong file with nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dates/date_time.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "platform/files/dos_drives.h"
#include "platform/files/dos_env.h"
#include "platform/system/dos_clock.h"
#include "run/dry_run.h"
#include "run/run_driver.h"
#include "run/switches.h"

namespace fs = std::filesystem;

namespace {

// Today for every run: Wednesday 15 June 2078, 12:00 (after the build date that the clock check
// compares with, inside the years a two-digit header date names).
DosDateTime Today() { return DosDateTime{2078, 6, 15, 3, 12, 0, 0, 0}; }

// The ages in days of each board's messages; the subject names board and age ("b2 a10").
const std::vector<int> Ages = {0, 1, 2, 5, 10, 20, 40, 400};
// The gap between 3 and 7 leaves boards without messages. Eight ages on four boards make a base of
// 32 messages.
const std::vector<int> Boards = {1, 2, 3, 7};

// Goes through day numbers, so month and year ends need no care: 20 days ago gives "05-26-78", and
// 400 days ago gives "05-11-77".
std::string DateDaysAgo(int days) {
  DayNumber day = static_cast<DayNumber>(DayNumberOf(2078, 6, 15) - days);
  uint16_t y = 0, m = 0, d = 0;
  DateOfDayNumber(day, y, m, d);
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%02u", m, d, y % 100);
  return text;
}

// Binary mode writes the bytes as given, so a case decides itself whether its lines end in CR LF
// or LF alone. A failed check here returns from this helper only; the calling test goes on.
void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Unique for each board and age, so the tests can use the subject as the key that finds a message
// again after the run has renumbered it.
std::string SubjectOf(int board, int age) { return "B" + std::to_string(board) + " a" + std::to_string(age); }

// Every board's messages, stored out of order and the boards interleaved, so that the run sorts;
// two users with pointers on every board: at a middle message and at an old one.
FixtureBase LimitsBase(FixtureNameCase nameCase) {
  FixtureBase base;
  base.NameCase = nameCase;
  // Indexes into Ages, not ages: the stored order is 5, 0, 40, 1, 400, 10, 2, 20 days. Each age is
  // stored for all four boards before the next, so board 1 gets the numbers 1, 5, 9 and so on up
  // to 29.
  const std::vector<int> storedOrder = {3, 0, 6, 1, 7, 4, 2, 5};
  for (int place : storedOrder)
    for (int board : Boards) {
      const int age = Ages[static_cast<size_t>(place)];
      // The clock stands at 12:00, so the message of age 0 is dated 09:00 to lie before the run.
      // The others are a whole number of days old to the minute, which puts a10 exactly on a
      // ten-day limit.
      base.Messages.push_back(DatedMessage(board, DateDaysAgo(age), age == 0 ? "09:00" : "12:00",
                                           SubjectOf(board, age), "text of " + SubjectOf(board, age)));
    }
  std::vector<LastReadTable> users(2);
  for (size_t i = 0; i < base.Messages.size(); ++i) {
    const FixtureMessage& m = base.Messages[i];
    // Message numbers count from 1 over the whole base, not per board.
    const int16_t number = static_cast<int16_t>(i + 1);
    // No other age begins with 5, so this finds a5 alone. It is stored first, which gives it the
    // lowest number of its board; when a5 is dropped, no kept message lies below the pointer.
    if (m.Subject.find(" a5") != std::string::npos) users[0].LastRead[m.Board - 1] = number;
    // The text " a40" is also found in " a400", which is stored later, so the pointer ends on
    // a400: number 17 for board 1.
    if (m.Subject.find(" a40") != std::string::npos) users[1].LastRead[m.Board - 1] = number;
  }
  base.LastReadUsers = users;
  // Board 2's messages wait for export.
  std::vector<uint16_t> exports;
  // The export list holds positions counted from 0, unlike the last-read pointers above, which
  // hold numbers counted from 1.
  for (size_t i = 0; i < base.Messages.size(); ++i)
    if (base.Messages[i].Board == 2) exports.push_back(static_cast<uint16_t>(i));
  base.EchoMailList = exports;
  return base;
}

// One limits file with its expected result. Kept and DroppedByCount must agree: the test takes
// whatever is neither kept nor dropped by count as dropped by age.
struct LimitsCase {
  std::string Name;
  std::string Config;       // ZELVORA.CFG
  std::string PurgeSwitch;  // "" or --purge-days=N
  // The ages each board keeps, newest first.
  std::map<int, std::vector<int>> Kept;
  // Summed over all boards, and counted after the age limit has taken its share. With "* 6 2" a
  // board has four messages within 6 days and keeps two, so two fall by count; three such boards
  // make 6.
  int DroppedByCount = 0;
};

const std::vector<int> All = {0, 1, 2, 5, 10, 20, 40, 400};
const std::vector<int> Fifteen = {0, 1, 2, 5, 10};  // --purge-days=15

// A line gives board, days and messages, with "-" for no limit. A message exactly as old as the
// limit goes: "1 10 -" keeps a5 but not a10. The purge switch works beside the file and the
// shorter age wins: 10 with 15 gives 10, 21 with 15 gives 15. A board's own line replaces the "*"
// line whole, so "7 - -" frees board 7 from it, though not from the switch. The texts also vary
// line ends, tabs, indents, blank lines and comments.
const std::vector<LimitsCase> Cases = {
    {"AgeOnly", "; the busy one\r\n1 10 -\r\n", "", {{1, {0, 1, 2, 5}}, {2, All}, {3, All}, {7, All}}, 0},
    {"AgeOnlyWithPurge", "1 10 -\n", "--purge-days=15", {{1, {0, 1, 2, 5}}, {2, Fifteen}, {3, Fifteen}, {7, Fifteen}}, 0},
    {"CountOnly", "2\t-\t3\n", "", {{1, All}, {2, {0, 1, 2}}, {3, All}, {7, All}}, 5},
    {"CountOnlyWithPurge", "2 - 3 ; newest three\n", "--purge-days=15",
     {{1, Fifteen}, {2, {0, 1, 2}}, {3, Fifteen}, {7, Fifteen}}, 2},
    {"Both", "3 30 5\n", "", {{1, All}, {2, All}, {3, {0, 1, 2, 5, 10}}, {7, All}}, 1},
    {"EveryBoard", "* 21 -\n", "", {{1, {0, 1, 2, 5, 10, 20}}, {2, {0, 1, 2, 5, 10, 20}}, {3, {0, 1, 2, 5, 10, 20}},
                                    {7, {0, 1, 2, 5, 10, 20}}}, 0},
    {"EveryBoardWithPurge", "* 21 -\n", "--purge-days=15", {{1, Fifteen}, {2, Fifteen}, {3, Fifteen}, {7, Fifteen}}, 0},
    {"LineOverridesEveryBoard", "\n* 6 2\n   7 - -\n", "", {{1, {0, 1}}, {2, {0, 1}}, {3, {0, 1}}, {7, All}}, 6},
    {"LineOverridesEveryBoardWithPurge", "* 6 2\n7 - -\n", "--purge-days=15",
     {{1, {0, 1}}, {2, {0, 1}}, {3, {0, 1}}, {7, Fifteen}}, 6},
};

// A wrong limits file and the complaint it must cause.
struct RefusalCase {
  std::string Config;
  std::string Line;  // what standard error says after "zelvora: "
};

struct RunCase {
  LimitsCase Limits;
  bool Brief = false;
  FixtureNameCase NameCase = FixtureNameCase::Upper;
};

// GoogleTest finds PrintTo by the type of its argument and uses it to show the parameter in its
// messages.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.Limits.Name; }
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.Line; }

// Crosses each limits case with both values of Brief and both name cases: nine cases give 36 runs.
// The expected result is the same for all four variants of a case.
std::vector<RunCase> EveryRunCase() {
  std::vector<RunCase> cases;
  for (const LimitsCase& limits : Cases)
    for (bool brief : {false, true})
      for (FixtureNameCase nameCase : {FixtureNameCase::Upper, FixtureNameCase::Lower})
        cases.push_back(RunCase{limits, brief, nameCase});
  return cases;
}

// GoogleTest needs a unique name of letters, digits and underscores for each parameter, so both
// variants go into it, as in "AgeOnlyBriefLower".
std::string CaseName(const ::testing::TestParamInfo<RunCase>& info) {
  const RunCase& c = info.param;
  return c.Limits.Name + (c.Brief ? "Brief" : "Verbose") + (c.NameCase == FixtureNameCase::Lower ? "Lower" : "Upper");
}

// The whole run in a child on the fixed clock, as main runs it; dry adds --dry-run.
RunOutcome RunOnToday(const std::vector<std::string>& args, bool dry) {
  // The clock and the command line are replaced inside the child, so the test process and later
  // runs keep their own. The lambda captures by value and so holds its own copy of the arguments.
  return RunInChild([args, dry] {
    // UseClock receives the address, so the object is static and stays alive until the child ends.
    static FakeClock clock;
    clock.Current = Today();
    UseClock(&clock);
    // These strings own the text that argv points into. All of them must be added before the first
    // pointer is taken, since a growing vector moves its strings.
    std::vector<std::string> copies = {"zelvora"};
    copies.insert(copies.end(), args.begin(), args.end());
    if (dry) copies.push_back("--dry-run");
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    // The closing null pointer is not counted, hence the minus one below: "zelvora -b --dry-run"
    // gives a count of 3 and four entries.
    argv.push_back(nullptr);
    DosSetCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    // The switch is read from the command line just set, and the dry run begins before the drives
    // are set up and the run starts.
    const bool dryRun = TakeDryRunSwitch();
    if (dryRun) BeginDryRun();
    DosInitDrives();
    RunZelvora();
  });
}

std::vector<std::string> SwitchesOf(const RunCase& c) {
  std::vector<std::string> args = {"-b"};
  if (c.Brief) args.push_back("-f");
  if (!c.Limits.PurgeSwitch.empty()) args.push_back(c.Limits.PurgeSwitch);
  return args;
}

// The "label ..... number" value of a dry run's report, or -1.
long ReportedCount(const std::string& report, const std::string& label) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    // The label must start the line and be followed by " .", so the indented lines for single
    // boards and longer labels do not match.
    if (line.rfind(label + " .", 0) != 0) continue;
    const size_t at = line.find_first_of("0123456789", label.size());
    // Returns -1 for a line without digits, as for a missing line. The expected counts are never
    // negative, so either case fails the comparison.
    return at == std::string::npos ? -1 : std::stol(line.substr(at));
  }
  return -1;
}

class BoardLimitsRun : public ::testing::TestWithParam<RunCase> {
 protected:
  // GoogleTest builds a new fixture object for each parameter, so no run sees the files of
  // another.
  Installation installation;
};

TEST_P(BoardLimitsRun, KeepsEachBoardsNewestWithinItsLimits) {
  const RunCase& c = GetParam();
  // Kept in memory for the checks below, which need the old numbers and pointers after the real
  // run has rewritten the files.
  const FixtureBase old = LimitsBase(c.NameCase);
  installation.Write(old);
  const std::string cfgName = c.NameCase == FixtureNameCase::Lower ? "zelvora.cfg" : "ZELVORA.CFG";
  WriteHostFile(installation.BaseDir + "/" + cfgName, c.Limits.Config);

  // The dry run must come first: the real run drops the messages that the dry run has to count.
  // Both work on the same files, so a dry run that changed the base would also upset the checks on
  // the real one.
  const RunOutcome dry = RunOnToday(SwitchesOf(c), true);
  ASSERT_EQ(dry.ExitCode, 0) << dry.Errors;
  const RunOutcome real = RunOnToday(SwitchesOf(c), false);
  ASSERT_EQ(real.ExitCode, 0) << real.Errors;

  const BaseContents after = ReadBase(installation.BaseDir);
  ASSERT_TRUE(after.Errors.empty());
  // Board by board, each in date order: the kept ages, oldest first.
  std::vector<std::string> expected;
  size_t keptCount = 0;
  // The map yields its boards in rising order, and each list is walked backwards because Kept is
  // newest first. AgeOnly therefore starts with "B1 a5", "B1 a2", "B1 a1", "B1 a0", "B2 a400".
  for (const auto& [board, ages] : c.Limits.Kept) {
    for (auto age = ages.rbegin(); age != ages.rend(); ++age) expected.push_back(SubjectOf(board, *age));
    keptCount += ages.size();
  }
  std::vector<std::string> subjects;
  for (const MsgHdrRecord& header : after.Headers) subjects.push_back(header.Subject.Str());
  EXPECT_EQ(subjects, expected);
  // Packed: the new text file holds only the kept messages' text.
  EXPECT_EQ(after.Text.size(), keptCount);
  for (const MsgHdrRecord& header : after.Headers) EXPECT_EQ(MessageText(after, header), "text of " + header.Subject.Str());

  // Every pointer follows its message, or the kept message of its board numbered below it.
  std::map<std::string, int16_t> oldNumber, newNumber;
  for (size_t i = 0; i < old.Messages.size(); ++i) oldNumber[old.Messages[i].Subject] = static_cast<int16_t>(i + 1);
  for (const MsgHdrRecord& header : after.Headers) newNumber[header.Subject.Str()] = header.Number;
  ASSERT_EQ(after.LastRead.size(), 2u);
  for (size_t user = 0; user < 2; ++user)
    for (int board : Boards) {
      const int16_t pointer = (*old.LastReadUsers)[user].LastRead[board - 1];
      // A want of 0 stands when neither the message itself nor a lower-numbered one of its board
      // is kept. In CountOnly the first user's pointer on board 2 is number 2, and the kept
      // messages were 6, 14 and 26, so 0 is expected.
      int16_t want = 0, below = 0;
      for (int age : c.Limits.Kept.at(board)) {
        const int16_t number = oldNumber[SubjectOf(board, age)];
        if (number == pointer) want = newNumber[SubjectOf(board, age)];
        // Compares old numbers, that is stored order, not dates. In AgeOnly the second user's
        // pointer on board 1 is 17, and the kept messages were 1, 5, 13 and 25; 13 is the nearest
        // below, so the pointer must move to a1.
        if (number < pointer && number > below) below = number;
      }
      // Used only when the pointer's own message was dropped. The second pass turns the old number
      // found into the new number of the same message.
      if (want == 0 && below > 0)
        for (int age : c.Limits.Kept.at(board))
          if (oldNumber[SubjectOf(board, age)] == below) want = newNumber[SubjectOf(board, age)];
      EXPECT_EQ(after.LastRead[user].LastRead[board - 1], want) << "user " << user << " board " << board;
    }

  // The export list names the kept messages of board 2 at their new places, and no other.
  std::vector<uint16_t> exports;
  for (size_t i = 0; i < after.Headers.size(); ++i)
    if (after.Headers[i].BoardNumber == 2) exports.push_back(static_cast<uint16_t>(i));
  std::vector<uint16_t> listed;
  for (const ExportEntry& entry : after.ExportLists[EchoMailExports].Entries) listed.push_back(entry.HeaderPosition);
  EXPECT_EQ(listed, exports);
  // The check above takes its positions from the new base itself; this one ties their number to
  // the table.
  EXPECT_EQ(listed.size(), c.Limits.Kept.at(2).size());

  // The dry run counted what the real run did.
  EXPECT_EQ(ReportedCount(dry.Output, "messages written"), static_cast<long>(keptCount)) << dry.Output;
  EXPECT_EQ(ReportedCount(dry.Output, "dropped by count"), c.Limits.DroppedByCount) << dry.Output;
  // The remainder: LineOverridesEveryBoard keeps 14 of 32 messages and drops 6 by count, which
  // leaves 12 by age.
  EXPECT_EQ(ReportedCount(dry.Output, "dropped by age"),
            static_cast<long>(old.Messages.size() - keptCount) - c.Limits.DroppedByCount);
  EXPECT_NE(dry.Output.find("text file packed ............. yes"), std::string::npos) << dry.Output;
}

INSTANTIATE_TEST_SUITE_P(Table, BoardLimitsRun, ::testing::ValuesIn(EveryRunCase()), CaseName);

TEST(BoardLimitsDryRun, ShowsEachLimitedBoardAndWhatItDrops) {
  Installation installation;
  installation.Write(LimitsBase(FixtureNameCase::Upper));
  // The name is spelled in mixed case here, a third form beside the two of the table runs. Board 7
  // has both limits lifted and is not counted as limited.
  WriteHostFile(installation.BaseDir + "/Zelvora.Cfg", "* 6 2\n7 - -\n3 30 5\n");
  const RunOutcome dry = RunOnToday({"-b"}, true);
  ASSERT_EQ(dry.ExitCode, 0) << dry.Errors;
  // Boards 1 and 2 lose a10, a20, a40 and a400 by age, then a2 and a5 by count. Board 3 follows
  // its own line: a40 and a400 go by age, and a20 is the sixth of five allowed.
  EXPECT_NE(dry.Output.find("boards limited ............... 3\n"
                            "  board   1 days 6, messages 2: dropped 4 by age, 2 by count\n"
                            "  board   2 days 6, messages 2: dropped 4 by age, 2 by count\n"
                            "  board   3 days 30, messages 5: dropped 2 by age, 1 by count\n"),
            std::string::npos)
      << dry.Output;
}

// ---- A wrong file ----

class BoardLimitsRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BoardLimitsRefusal, EndsTheRunWithNothingChanged) {
  Installation installation;
  installation.Write(LimitsBase(FixtureNameCase::Lower));
  WriteHostFile(installation.BaseDir + "/zelvora.cfg", GetParam().Config);
  // Taken after the limits file is written and over the whole drive C, so a changed, added or
  // removed file outside the message base counts too.
  const DirSnapshot before = TakeTreeSnapshot(installation.Sandbox.DriveC);
  const RunOutcome outcome = RunOnToday({"-b"}, false);
  EXPECT_EQ(outcome.ExitCode, 1);
  // The complaint spells the path in its own way, whatever the case of the name on disk, which is
  // lower here.
  EXPECT_NE(outcome.Errors.find("zelvora: " + GetParam().Line + "\n"), std::string::npos) << outcome.Errors;
  EXPECT_EQ(TakeTreeSnapshot(installation.Sandbox.DriveC), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoardLimitsRefusal,
    ::testing::Values(RefusalCase{"1 10 -\n201 10 -\n", "C:\\Msgbase\\Zelvora.Cfg line 2: board 201 is outside 1 to 200"},
                      RefusalCase{"0 10 -\n", "C:\\Msgbase\\Zelvora.Cfg line 1: board 0 is outside 1 to 200"},
                      RefusalCase{"; c\r\n\r\nx 10 -\r\n", "C:\\Msgbase\\Zelvora.Cfg line 3: x is no number"},
                      RefusalCase{"5 ten -\n", "C:\\Msgbase\\Zelvora.Cfg line 1: ten is no number"},
                      RefusalCase{"5 - 5x\n", "C:\\Msgbase\\Zelvora.Cfg line 1: 5x is no number"},
                      RefusalCase{"5 0 -\n", "C:\\Msgbase\\Zelvora.Cfg line 1: days 0 is outside 1 to 3650"},
                      RefusalCase{"5 3651 -\n", "C:\\Msgbase\\Zelvora.Cfg line 1: days 3651 is outside 1 to 3650"},
                      RefusalCase{"5 - 0\n", "C:\\Msgbase\\Zelvora.Cfg line 1: messages 0 is outside 1 to 32767"},
                      RefusalCase{"5 10 -\n* - 9\n5 - 9\n", "C:\\Msgbase\\Zelvora.Cfg line 3: board 5 is given twice"},
                      RefusalCase{"* 10 -\n* - 9\n", "C:\\Msgbase\\Zelvora.Cfg line 2: board * is given twice"},
                      RefusalCase{"5 10\n", "C:\\Msgbase\\Zelvora.Cfg line 1: the messages field is missing"},
                      RefusalCase{"5 ; 10 -\n", "C:\\Msgbase\\Zelvora.Cfg line 1: the days field is missing"},
                      RefusalCase{"5 10 - 3\n", "C:\\Msgbase\\Zelvora.Cfg line 1: more than three fields"}));

// ---- The base that is nearly full ----

struct FullnessCase {
  std::string Name;
  int Messages = 0;
  int BlocksEach = 1;  // text blocks of every message
  bool Warns = false;
  std::string Shown;   // the figure the warning gives
};

void PrintTo(const FullnessCase& c, std::ostream* out) { *out << c.Name; }

class BaseFullness : public ::testing::TestWithParam<FullnessCase> {};

TEST_P(BaseFullness, WarnsOnStandardErrorAndInTheLogFromNinetyPercent) {
  const FullnessCase& c = GetParam();
  Installation installation;
  FixtureBase base;
  // 255 characters fill a text block, so the length is the wanted number of blocks, all of them
  // full.
  const std::string text(static_cast<size_t>(c.BlocksEach) * 255, 'x');
  // The messages are 14 days old on boards 1 to 5. With no limits file and no purge switch nothing
  // is dropped, so the log must show the full number as sorted.
  for (int i = 0; i < c.Messages; ++i) base.Messages.push_back(DatedMessage(1 + i % 5, "06-01-78", "10:00", "Hello", text));
  installation.Write(base);
  const RunOutcome outcome = RunOnToday({"-b"}, false);
  EXPECT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  const std::string log = ReadHostFile(installation.FdDir + "/FD.LOG");
  const std::string warning = "the message base is " + c.Shown + "; limit its busy boards in ZELVORA.CFG (see README)";
  if (c.Warns) {
    EXPECT_NE(outcome.Errors.find("zelvora: warning: " + warning + "\n"), std::string::npos) << outcome.Errors;
    // The log ends its lines with CR LF, standard error with LF alone.
    EXPECT_NE(log.find("  " + warning + "\r\n"), std::string::npos) << log;
  } else {
    // Shown is empty in the cases without a warning, so the search is for words that every
    // expected figure contains.
    EXPECT_EQ(outcome.Errors.find("percent full"), std::string::npos) << outcome.Errors;
    EXPECT_EQ(log.find("percent full"), std::string::npos) << log;
  }
  EXPECT_NE(log.find("messages sorted .... " + std::to_string(c.Messages)), std::string::npos) << log;
}

// 90 percent of 32767 is 29490.3, so 29491 is the first count that warns. For blocks it is
// 58981.5, and 19661 messages of 3 blocks make 58983, the first multiple of 3 above it. Those
// messages fill only about 60 percent of the message limit, so the block count alone causes that
// warning.
INSTANTIATE_TEST_SUITE_P(
    Table, BaseFullness,
    ::testing::Values(FullnessCase{"MessagesAtNinety", 29491, 1, true, "90 percent full (29491 of 32767 messages)"},
                      FullnessCase{"MessagesAtEightyNine", 29163, 1, false, ""},
                      FullnessCase{"BlocksAtNinety", 19661, 3, true, "90 percent full (58983 of 65535 text blocks)"},
                      FullnessCase{"BlocksAtEightyNine", 19443, 3, false, ""}),
    [](const ::testing::TestParamInfo<FullnessCase>& info) { return info.param.Name; });

}  // namespace
