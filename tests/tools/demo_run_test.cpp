// End to end, with the real programs: zelvora-demo makes an installation, which zelvora-check
// finds sound and not sorted; zelvora sorts it with switches and no terminal, as cron would run
// it, and zelvora-check finds the result sound and sorted, with every message that was not
// deleted still there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "check/base_check.h"
#include "fixtures/demo_installation.h"
#include "fixtures/host_file.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }  // test paths hold no quote

std::string Program(const char* name) { return std::string(ZELVORA_BINARY_DIR) + "/" + name; }

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A "key=value" line of the demo's marker file; -1 when it is missing.
int MarkerValue(const std::string& demo, const std::string& key) {
  std::ifstream in(demo + "/" + DemoMarkerName);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) == 0) return std::stoi(line.substr(key.size() + 1));
  }
  return -1;
}

class DemoRun : public testing::TestWithParam<const char*> {};

TEST_P(DemoRun, SortedBaseIsSoundAndKeepsEveryMessageNotDeleted) {
  const std::string switchText = GetParam();
  TempDir dir;
  const std::string demo = dir.File("demo");
  ASSERT_EQ(RunCommand(Quoted(Program("zelvora-demo")) + " " + Quoted(demo) + " > " + Quoted(dir.File("demo.txt"))), 0);
  const int kept = MarkerValue(demo, "kept");
  ASSERT_GT(kept, 0);
  const std::string textBefore = ReadHostFile(demo + "/MSGBASE/MSGTXT.BBS");
  // A base in use, untouched: gaps, deleted messages, unsorted order are no fault of it.
  std::string check =
      Quoted(Program("zelvora-check")) + " " + Quoted(demo + "/MSGBASE") + " > " + Quoted(dir.File("check.txt"));
  EXPECT_EQ(RunCommand(check), 0) << ReadHostFile(dir.File("check.txt"));
  std::string fresh = ReadHostFile(dir.File("check.txt"));
  EXPECT_NE(fresh.find(" boards: sound, not sorted\n"), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("error:"), std::string::npos) << fresh;
  EXPECT_EQ(fresh.find("warning:"), std::string::npos) << fresh;

  std::string run = "cd " + Quoted(demo + "/FD") + " && ZELVORA_DRIVES=" + Quoted("C=" + demo) + " FD='C:\\FD' " +
                    Quoted(ZELVORA_BINARY) + " " + switchText + " < /dev/null > " + Quoted(dir.File("run.txt")) +
                    " 2>&1";
  ASSERT_EQ(RunCommand(run), 0) << ReadHostFile(dir.File("run.txt"));
  EXPECT_EQ(RunCommand(check), 0) << ReadHostFile(dir.File("check.txt"));
  std::string sorted = ReadHostFile(dir.File("check.txt"));
  EXPECT_NE(sorted.find("\nsummary: " + std::to_string(kept) + " messages in 19 boards: sound, sorted\n"),
            std::string::npos)
      << sorted;

  BaseCheckReport report = CheckBase(demo + "/MSGBASE");
  EXPECT_EQ(report.MessageCount, kept);
  EXPECT_TRUE(report.Sorted);
  // Without packing the text file is neither rewritten nor rotated.
  EXPECT_EQ(ReadHostFile(demo + "/MSGBASE/MSGTXT.BBS"), textBefore);
  EXPECT_EQ(fs::exists(demo + "/MSGBASE/MSGHDR.BAK"), switchText == "-b");
}

// -b: the verbose sort, old files kept as .BAK; -f: the brief sort through the paged engine.
INSTANTIATE_TEST_SUITE_P(Switches, DemoRun, testing::Values("-b", "-f"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(1);
                         });

}  // namespace
