// End to end, with the real programs: zelvora-demo makes an installation, which zelvora-check
// finds sound and not sorted; zelvora sorts it with switches and no terminal, as cron would run
// it, and zelvora-check finds the result sound and sorted, with every message that was not
// deleted still there; and night after night over the same base, the runs come to rest.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/base_check.h"
#include "fixtures/demo_installation.h"
#include "fixtures/host_file.h"
#include "fixtures/temp_dir.h"
#include "msgbase/records.h"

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

// zelvora with these switches on the demo in dir, as cron runs it, its output into output.
std::string ZelvoraOn(const std::string& demo, const std::string& switches, const std::string& output) {
  return "cd " + Quoted(demo + "/FD") + " && ZELVORA_DRIVES=" + Quoted("C=" + demo) + " FD='C:\\FD' " +
         Quoted(ZELVORA_BINARY) + " " + switches + " < /dev/null > " + Quoted(output) + " 2>&1";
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

  ASSERT_EQ(RunCommand(ZelvoraOn(demo, switchText, dir.File("run.txt"))), 0) << ReadHostFile(dir.File("run.txt"));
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

// ---- Night after night ----

// To-texts that hold their from-texts, one in the middle ("Zmodem") and one twice, a to-text that
// begins in lower case at the start of a subject ("Test, please ignore"), and an empty one.
const char ConvergingReplacements[] =
    "zip ZIP-archive\r\n"
    "modem Modem_device\r\n"
    "hub hub-to-hub\r\n"
    "test testing\r\n"
    "ignore \r\n";

// Underscores at the ends of names, which become blanks.
void PutUnderscoredNames(const std::string& headerFile) {
  std::string bytes = ReadHostFile(headerFile);
  const char* const names[] = {"pieter _bakker_", "_Anna_de_Vries", "kees__ ", "_ _ _"};
  for (size_t at = 0, i = 0; at + MsgHdrRecordSize <= bytes.size(); at += 5 * MsgHdrRecordSize, ++i) {
    uint8_t* record = reinterpret_cast<uint8_t*>(bytes.data() + at);
    MsgHdrRecord header;
    DecodeMsgHdr(record, header);
    header.FromName = names[i % 4];
    EncodeMsgHdr(header, record);
  }
  std::ofstream(headerFile, std::ios::binary | std::ios::trunc) << bytes;
}

// The headers of a MSGHDR.BBS whose names or subject begin or end in a blank: none after a run.
std::vector<std::string> BlankEnded(const std::string& headerFile) {
  auto blankAtAnEnd = [](std::string_view text) { return !text.empty() && (text.front() == ' ' || text.back() == ' '); };
  std::vector<std::string> found;
  for (size_t at = 0; at + MsgHdrRecordSize <= headerFile.size(); at += MsgHdrRecordSize) {
    MsgHdrRecord header;
    DecodeMsgHdr(reinterpret_cast<const uint8_t*>(headerFile.data() + at), header);
    bool subjectEnds = !header.Subject.Empty() && header.Subject.View().back() == ' ';
    if (blankAtAnEnd(header.ToName.View()) || blankAtAnEnd(header.FromName.View()) || subjectEnds)
      found.push_back(header.FromName.Str() + " / " + header.Subject.Str());
  }
  return found;
}

class DemoNights : public testing::TestWithParam<const char*> {};

// Every file of the base that a run writes: from the second run on, a run over an unchanged base
// changes nothing.
TEST_P(DemoNights, TheThirdRunLeavesEveryByteTheSecondWrote) {
  TempDir dir;
  const std::string demo = dir.File("demo");
  DemoOptions options;
  options.Messages = 400;
  options.Boards = 6;
  DemoInstallation made;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallation(demo, options, made, error)) << error;
  const std::string base = demo + "/MSGBASE/";
  std::ofstream(base + "ZELVORA.TXT", std::ios::binary | std::ios::trunc) << ConvergingReplacements;
  PutUnderscoredNames(base + "MSGHDR.BBS");

  const char* const written[] = {"MSGHDR.BBS", "MSGIDX.BBS",   "MSGTOIDX.BBS",
                                 "MSGINFO.BBS", "LASTREAD.BBS", "MSGTXT.BBS"};
  std::map<std::string, std::string> nights[3];
  for (auto& night : nights) {
    ASSERT_EQ(RunCommand(ZelvoraOn(demo, GetParam(), dir.File("run.txt"))), 0) << ReadHostFile(dir.File("run.txt"));
    for (const char* name : written) night[name] = ReadHostFile(base + name);
    EXPECT_EQ(BlankEnded(night["MSGHDR.BBS"]), std::vector<std::string>{});
  }
  for (const char* name : written) {
    EXPECT_FALSE(nights[2][name].empty()) << name;
    EXPECT_EQ(nights[2][name], nights[1][name]) << name << " changed on the third night";
  }
  // The list and the names were at work: each to-text stands once where it was put.
  const std::string& headers = nights[2]["MSGHDR.BBS"];
  for (const char* grown : {"archive-archive", "device device", "hub-to-hub-to-hub", "testinging"})
    EXPECT_EQ(headers.find(grown), std::string::npos) << grown;
  for (const char* put : {"ZIP-archive", "Modem device", "hub-to-hub", "Testing, please", "Pieter  bakker"})
    EXPECT_NE(headers.find(put), std::string::npos) << put;
}

// The verbose sort and the brief one with the paged engine, both packing so that MSGTXT.BBS is
// written too.
INSTANTIATE_TEST_SUITE_P(Switches, DemoNights, testing::Values("--pack", "-f --pack"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "--pack" ? "Verbose" : "Brief";
                         });

}  // namespace
