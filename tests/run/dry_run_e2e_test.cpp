// zelvora --dry-run on a demo installation: every file of the installation stays byte for byte as
// it was and no file appears, and the counts it reports are those of the real run that follows.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/demo_installation.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"

namespace fs = std::filesystem;

namespace {

// The number after "label .... " at the start of text, or -1 (std::regex is avoided: GCC 12 warns
// inside it under the sanitizers).
long NumberAfterDots(const std::string& text, size_t labelEnd) {
  size_t at = labelEnd;
  if (text.compare(at, 2, " .") != 0) return -1;
  at = text.find_first_not_of('.', at + 1);
  at = text.find_first_not_of(' ', at);
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
  return std::stol(text.substr(at));
}

// The "label ..... number" lines of a dry run's report.
std::map<std::string, long> ReportedCounts(const std::string& report) {
  std::map<std::string, long> counts;
  std::istringstream in(report);
  std::string text;
  while (std::getline(in, text)) {
    size_t dots = text.find(" ..");
    long value = dots == std::string::npos ? -1 : NumberAfterDots(text, dots);
    if (value >= 0) counts[text.substr(0, dots)] = value;
  }
  return counts;
}

// The number a line of FrontDoor's log gives after its label; 0 when the run wrote no such line.
long LoggedCount(const std::string& log, const std::string& label) {
  size_t at = log.find(label);
  return at == std::string::npos ? 0 : std::max(0L, NumberAfterDots(log, at + label.size()));
}

// The addressees of the report's warning lines ("  to Name, address for message ...").
std::multiset<std::string> ReportedAddressees(const std::string& report) {
  std::multiset<std::string> names;
  std::istringstream in(report);
  std::string text;
  while (std::getline(in, text))
    if (text.rfind("  to ", 0) == 0) names.insert(text.substr(5, text.find(", ") - 5));
  return names;
}

std::set<std::string> NetmailNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The addressee of a stored message: the zero-ended text at offset 36.
std::string NetmailAddressee(const fs::path& file) {
  std::string bytes = ReadHostFile(file.string());
  return bytes.size() < 72 ? "" : std::string(bytes.c_str() + 36);
}

const char WarningsOffLine[] =
    "zelvora: -n is off in this run: -f turns it off, as warnings need the verbose display\n";

long EntriesOf(const fs::path& list) { return static_cast<long>(fs::file_size(list) / 2); }

struct SwitchCase {
  std::vector<std::string> Switches;
  bool ExportList = false;  // the base gets an ECHOMAIL.BBS with entries that the run drops
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << "--dry-run";
  for (const std::string& s : c.Switches) *out << " " << s;
  if (c.ExportList) *out << " (with ECHOMAIL.BBS)";
}

class DryRunTest : public ::testing::TestWithParam<SwitchCase> {
 protected:
  DosSandbox Sandbox;
  DemoInstallation Demo;
  fs::path Base, Netmail;

  void SetUp() override {
    DemoOptions options;
    options.Messages = 240;
    options.Boards = 6;
    std::string error;
    ASSERT_TRUE(MakeDemoInstallation(Sandbox.DriveC, options, Demo, error)) << error;
    Base = Demo.Root / "MSGBASE";
    Netmail = Demo.Root / "FD" / "NETMAIL";
  }

  // Entries 0, 1, a repeat of 1, the last header and two past the end of MSGHDR.BBS.
  void WriteExportList() const {
    long headers = static_cast<long>(fs::file_size(Base / "MSGHDR.BBS") / 187);
    std::ofstream out(Base / "ECHOMAIL.BBS", std::ios::binary);
    for (long entry : {0L, 1L, 1L, headers - 1, headers, headers + 5}) {
      out.put(static_cast<char>(entry & 0xFF));
      out.put(static_cast<char>(entry >> 8));
    }
  }

  RunOutcome Run(std::vector<std::string> args) { return RunProgram(ZELVORA_BINARY, args); }
};

TEST_P(DryRunTest, ChangesNothingAndCountsWhatTheRunDoes) {
  const SwitchCase& c = GetParam();
  if (c.ExportList) WriteExportList();
  long exportBefore = c.ExportList ? EntriesOf(Base / "ECHOMAIL.BBS") : 0;
  long indexBefore = static_cast<long>(fs::file_size(Base / "MSGIDX.BBS") / 3);
  DirSnapshot before = TakeTreeSnapshot(Sandbox.Root.Path);

  std::vector<std::string> dryArgs = c.Switches;
  dryArgs.insert(dryArgs.begin(), "--dry-run");
  RunOutcome dry = Run(dryArgs);
  ASSERT_EQ(dry.ExitCode, 0) << dry.Errors;
  bool briefWithWarnings = std::find(c.Switches.begin(), c.Switches.end(), "-f") != c.Switches.end() &&
                           std::find(c.Switches.begin(), c.Switches.end(), "-n") != c.Switches.end();
  EXPECT_EQ(dry.Errors, briefWithWarnings ? std::string(WarningsOffLine) : std::string());
  EXPECT_EQ(TakeTreeSnapshot(Sandbox.Root.Path), before) << "the dry run changed the installation";
  std::map<std::string, long> counts = ReportedCounts(dry.Output);
  for (const char* label : {"messages in the index", "messages written", "dropped as deleted", "dropped by age",
                            "subject changes", "case changes", "warnings", "export list entries dropped",
                            "replies linked"})
    ASSERT_TRUE(counts.count(label)) << label << " is not in the report:\n" << dry.Output;

  // --dry-run alone shows the run with the defaults; -b keeps the backups besides, which changes
  // no count.
  RunOutcome real = Run(c.Switches.empty() ? std::vector<std::string>{"-b"} : c.Switches);
  ASSERT_EQ(real.ExitCode, 0) << real.Errors;
  std::string log = ReadHostFile((Demo.Root / "FD" / "FD.LOG").string());
  long written = static_cast<long>(fs::file_size(Base / "MSGIDX.BBS") / 3);
  EXPECT_EQ(counts["messages in the index"], indexBefore);
  EXPECT_EQ(counts["messages written"], written);
  EXPECT_EQ(counts["messages written"], LoggedCount(log, "messages sorted"));
  EXPECT_EQ(counts["dropped as deleted"], Demo.Facts.Deleted);
  EXPECT_EQ(counts["dropped as deleted"] + counts["dropped by age"] + counts["dropped, date unreadable"] +
                counts["dropped, header unreadable"],
            indexBefore - written);
  EXPECT_EQ(counts["subject changes"], LoggedCount(log, "subject changes"));
  EXPECT_EQ(counts["case changes"], LoggedCount(log, "case changes"));
  // The demo's threads: the count is that of the headers the real run gave a reply-to word.
  long linked = 0;
  for (const MsgHdrRecord& header : ReadBase(Base).Headers) linked += header.ReplyLinks[0] != 0;
  const bool purged = std::any_of(c.Switches.begin(), c.Switches.end(),
                                  [](const std::string& s) { return s.rfind("--purge-days", 0) == 0; });
  if (!purged) {
    EXPECT_GT(counts["replies linked"], 0);  // a purge may leave no thread whole
  }
  EXPECT_EQ(counts["replies linked"], linked);
  EXPECT_EQ(counts["replies linked"], LoggedCount(log, "replies linked"));
  if (c.ExportList) {
    EXPECT_GT(counts["export list entries dropped"], 0);
    EXPECT_EQ(counts["export list entries dropped"], exportBefore - EntriesOf(Base / "ECHOMAIL.BBS"));
  }

  // Every warning of the report went out, to the same people; without -f and a purge, one for each
  // badly dated message of the own zone.
  auto given = [&](const char* s) { return std::find(c.Switches.begin(), c.Switches.end(), s) != c.Switches.end(); };
  if (given("-n") && !given("-f") && !given("--purge-days=3650")) {
    EXPECT_GT(counts["warnings"], 0);
    EXPECT_EQ(counts["warnings"], Demo.Facts.BadDatesOwnZone);
  }
  std::set<std::string> netmails = NetmailNames(Netmail);
  EXPECT_EQ(counts["warnings"], static_cast<long>(netmails.size()));
  EXPECT_EQ(counts["warnings"], LoggedCount(log, "warnings sent"));
  std::multiset<std::string> addressees;
  for (const std::string& name : netmails) addressees.insert(NetmailAddressee(Netmail / name));
  EXPECT_EQ(ReportedAddressees(dry.Output), addressees);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DryRunTest,
    ::testing::Values(SwitchCase{{}}, SwitchCase{{"-b"}}, SwitchCase{{"-f", "-j"}}, SwitchCase{{"-l", "-n"}},
                      SwitchCase{{"-b", "-n", "--pack"}, true}, SwitchCase{{"-f", "-n", "--pack"}},
                      SwitchCase{{"--purge-days=3650", "-n"}, true}, SwitchCase{{"-b", "--purge-days=365", "-j", "-l"}}));

// After a run that warned, a dry run finds every offence known and would warn nobody.
TEST_F(DryRunTest, KnownOffencesAreNotWarnedAgain) {
  ASSERT_GT(Demo.Facts.BadDatesOwnZone, 0);
  RunOutcome first = Run({"-n"});
  ASSERT_EQ(first.ExitCode, 0) << first.Errors;
  RunOutcome dry = Run({"--dry-run", "-n"});
  ASSERT_EQ(dry.ExitCode, 0) << dry.Errors;
  EXPECT_EQ(ReportedCounts(dry.Output)["warnings"], 0) << dry.Output;
}

// An error the real run stops on stops the dry run with the same message and exit code 1, and it
// says that nothing was changed; more switches than a run of switches takes are refused.
TEST_F(DryRunTest, StopsWhereTheRunWouldStop) {
  fs::remove(Base / "MSGHDR.BBS");
  DirSnapshot before = TakeTreeSnapshot(Sandbox.Root.Path);
  RunOutcome dry = Run({"--dry-run", "-b"});
  EXPECT_EQ(dry.ExitCode, 1);
  EXPECT_EQ(dry.Output, "");
  EXPECT_EQ(TakeTreeSnapshot(Sandbox.Root.Path), before);
  RunOutcome real = Run({"-b"});
  EXPECT_EQ(real.ExitCode, 1);
  EXPECT_EQ(dry.Errors.substr(0, dry.Errors.find('\n') + 1), real.Errors);
  EXPECT_NE(dry.Errors.find("nothing was changed"), std::string::npos) << dry.Errors;

  RunOutcome tooMany = Run({"--dry-run", "-b", "-f", "-j", "-l", "-n", "--pack"});
  EXPECT_EQ(tooMany.ExitCode, 1);
  EXPECT_NE(tooMany.Errors.find("at most five"), std::string::npos) << tooMany.Errors;
}

}  // namespace

namespace {

// Beside a killed run's leftovers the dry run names what the run would delete first, and deletes
// nothing; the real run then says the same of what it deleted.
TEST_F(DryRunTest, TellsWhichLeftoversTheRunWouldDelete) {
  std::ofstream(Base / "MSGHDR.NEW") << "half written";
  std::ofstream(Base / "SOWRK.$$$") << "pages";
  std::ofstream(Netmail / "ZELVORA.TMP") << "a netmail half written";
  DirSnapshot before = TakeTreeSnapshot(Sandbox.Root.Path);
  const std::string names = "MSGHDR.NEW, SOWRK.$$$, ZELVORA.TMP\n";
  const std::string deleted = "Deleted what an earlier run left behind: " + names;
  RunOutcome dry = Run({"--dry-run", "-b"});
  EXPECT_EQ(dry.ExitCode, 0) << dry.Errors;
  EXPECT_EQ(dry.Errors, "zelvora: dry run: would delete what an earlier run left behind: " + names);
  EXPECT_EQ(TakeTreeSnapshot(Sandbox.Root.Path), before);
  RunOutcome real = Run({"-b"});
  EXPECT_EQ(real.ExitCode, 0) << real.Errors;
  EXPECT_EQ(real.Errors, "zelvora: " + deleted);
}

}  // namespace
