// End to end, with the real programs, on damaged copies of the demo: a run refuses a base whose
// headers the index does not all list or whose texts lie past the end of MSGTXT.BBS and changes
// nothing; zelvora --repair rebuilds it from its headers, names every text it lost, and
// zelvora-check then finds it sound and sorted. And a base whose brief keys tie comes to rest:
// the brief sort keeps tied messages in the order of the old index.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dates/date_time.h"
#include "fixtures/demo_installation.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/host_file.h"
#include "fixtures/temp_dir.h"
#include "msgbase/records.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }  // test paths hold no quote

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// zelvora with these switches on the demo, as cron runs it: standard output and error apart.
int Zelvora(const std::string& demo, const std::string& switches, const std::string& out, const std::string& err) {
  return RunCommand("cd " + Quoted(demo + "/FD") + " && ZELVORA_DRIVES=" + Quoted("C=" + demo) + " FD='C:\\FD' " +
                    Quoted(ZELVORA_BINARY) + " " + switches + " < /dev/null > " + Quoted(out) + " 2> " + Quoted(err));
}

int Check(const std::string& base, const std::string& out) {
  return RunCommand(Quoted(std::string(ZELVORA_BINARY_DIR) + "/zelvora-check") + " " + Quoted(base) + " > " +
                    Quoted(out));
}

std::vector<MsgHdrRecord> HeadersOf(const std::string& file) {
  const std::string bytes = ReadHostFile(file);
  std::vector<MsgHdrRecord> headers(bytes.size() / MsgHdrRecordSize);
  for (size_t i = 0; i < headers.size(); ++i)
    DecodeMsgHdr(reinterpret_cast<const uint8_t*>(bytes.data() + i * MsgHdrRecordSize), headers[i]);
  return headers;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string MakeDemo(const TempDir& dir, const DemoOptions& options) {
  const std::string demo = dir.File("demo");
  DemoInstallation made;
  std::string error;
  EXPECT_TRUE(MakeDemoInstallation(demo, options, made, error)) << error;
  return demo;
}

struct Damage {
  const char* Name;
  const char* File;   // cut to the size below
  int64_t (*NewSize)(int64_t size);
  bool IndexDamage;   // headers the index does not list (else texts past the end)
};

const Damage Damages[] = {
    {"IndexShortByTen", "MSGIDX.BBS", [](int64_t size) { return size - 10 * MsgIdxRecordSize; }, true},
    {"IndexEmpty", "MSGIDX.BBS", [](int64_t) { return int64_t{0}; }, true},
    {"TextCutInHalf", "MSGTXT.BBS", [](int64_t size) { return size / MsgTxtBlockSize / 2 * MsgTxtBlockSize; }, false},
};

struct DamageCase {
  const Damage* Cut;
  const char* Switches;  // besides -b
};

class DamagedDemo : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedDemo, APlainRunRefusesAndARepairKeepsEveryWholeHeader) {
  const DamageCase& c = GetParam();
  TempDir dir;
  const std::string demo = MakeDemo(dir, DemoOptions());
  const std::string base = demo + "/MSGBASE";
  const std::string cut = base + "/" + c.Cut->File;
  fs::resize_file(cut, static_cast<uintmax_t>(c.Cut->NewSize(static_cast<int64_t>(fs::file_size(cut)))));

  // What a repair must keep: every header not deleted, numbered, in a board, with a date; and the
  // texts it loses, wholly or in part.
  const int64_t textBlocks = static_cast<int64_t>(fs::file_size(base + "/MSGTXT.BBS")) / MsgTxtBlockSize;
  size_t whole = 0;
  size_t lost = 0;
  for (const MsgHdrRecord& header : HeadersOf(base + "/MSGHDR.BBS")) {
    if ((header.Attributes & AttrDeletedBit) || header.Number <= 0 || !BoardInTables(header.BoardNumber)) continue;
    if (MinuteStampOf(header.DateText.View(), header.TimeText.View()) < 0) continue;
    ++whole;
    if (TextBlocksHeld(header.FirstBlock, header.BlockCount, textBlocks) < header.BlockCount) ++lost;
  }
  ASSERT_GT(whole, 0u);
  EXPECT_EQ(lost > 0, !c.Cut->IndexDamage);

  const std::string switches = std::string("-b ") + c.Switches;
  const DirSnapshot before = TakeTreeSnapshot(demo);
  for (const std::string& run : {switches, switches + " --dry-run"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Zelvora(demo, run, dir.File("out"), dir.File("err")), 1);
    const std::string err = ReadHostFile(dir.File("err"));
    EXPECT_EQ(err.rfind("zelvora: The message base is damaged: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.Cut->IndexDamage ? " that MSGIDX.BBS does not list" : " past the end of MSGTXT.BBS"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; zelvora --repair rebuilds the base from its headers\n"), std::string::npos) << err;
    EXPECT_TRUE(TakeTreeSnapshot(demo) == before) << "a refused run changed the installation";
  }

  // The dry run of the repair says what it would lose, and changes nothing either.
  EXPECT_EQ(Zelvora(demo, switches + " --repair --dry-run", dir.File("out"), dir.File("err")), 0)
      << ReadHostFile(dir.File("err"));
  EXPECT_NE(ReadHostFile(dir.File("out")).find("texts lost " + std::string(19, '.') + " " + std::to_string(lost) + "\n"),
            std::string::npos)
      << ReadHostFile(dir.File("out"));
  EXPECT_EQ(Occurrences(ReadHostFile(dir.File("err")), "zelvora: dry run: repair: board "), lost);
  EXPECT_TRUE(TakeTreeSnapshot(demo) == before) << "a dry run changed the installation";

  ASSERT_EQ(Zelvora(demo, switches + " --repair", dir.File("out"), dir.File("err")), 0) << ReadHostFile(dir.File("err"));
  const std::string err = ReadHostFile(dir.File("err"));
  EXPECT_EQ(Occurrences(err, "zelvora: repair: board "), lost) << err;
  EXPECT_EQ(Occurrences(err, "\n"), lost) << "nothing but the lost texts is said: " << err;
  const std::string log = ReadHostFile(demo + "/FD/FD.LOG");
  EXPECT_EQ(log.find("texts lost ......... ") != std::string::npos, lost > 0) << log;
  EXPECT_TRUE(fs::exists(base + "/MSGHDR.BAK"));

  EXPECT_EQ(Check(base, dir.File("check")), 0) << ReadHostFile(dir.File("check"));
  const std::string checked = ReadHostFile(dir.File("check"));
  EXPECT_NE(checked.find("\nsummary: " + std::to_string(whole) + " messages in "), std::string::npos) << checked;
  EXPECT_NE(checked.find(" boards: sound, sorted"), std::string::npos) << checked;
}

std::vector<DamageCase> DamageCases() {
  std::vector<DamageCase> cases;
  for (const Damage& damage : Damages)
    for (const char* switches : {"", "--pack"}) cases.push_back({&damage, switches});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Copies, DamagedDemo, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return std::string(info.param.Cut->Name) + (*info.param.Switches ? "Packed" : "");
                         });

// Index records past the end of MSGHDR.BBS name no header: the run goes through, skips them and
// counts them among the messages dropped, in the log and the dry run.
TEST(ShortHeaderFile, IndexRecordsPastItsEndAreDroppedAndCounted) {
  TempDir dir;
  const std::string demo = MakeDemo(dir, DemoOptions());
  const std::string base = demo + "/MSGBASE";
  const std::string headers = base + "/MSGHDR.BBS";
  // The last ten index records that name a message.
  const std::string index = ReadHostFile(base + "/MSGIDX.BBS");
  const size_t records = index.size() / MsgIdxRecordSize;
  size_t numbered = 0;
  for (size_t i = records - 10; i < records; ++i) {
    MsgIdxRecord entry;
    DecodeMsgIdx(reinterpret_cast<const uint8_t*>(index.data() + i * MsgIdxRecordSize), entry);
    if (entry.Number > 0) ++numbered;
  }
  fs::resize_file(headers, fs::file_size(headers) - 10 * MsgHdrRecordSize);
  ASSERT_EQ(Zelvora(demo, "-b --dry-run", dir.File("out"), dir.File("err")), 0) << ReadHostFile(dir.File("err"));
  const std::string report = ReadHostFile(dir.File("out"));
  EXPECT_NE(report.find("dropped, header unreadable ... " + std::to_string(numbered) + "\n"), std::string::npos)
      << report;
  ASSERT_EQ(Zelvora(demo, "-b", dir.File("out"), dir.File("err")), 0) << ReadHostFile(dir.File("err"));
  EXPECT_EQ(ReadHostFile(dir.File("err")), "");
  EXPECT_NE(ReadHostFile(demo + "/FD/FD.LOG").find("messages dropped ... "), std::string::npos);
  EXPECT_EQ(Check(base, dir.File("check")), 0) << ReadHostFile(dir.File("check"));
}

// ---- Brief-key ties ----

// Pairs of messages in one board and minute whose subjects agree in their first ten characters,
// upper-cased: the later one of each pair in the index sorts lower on its whole subject, so that
// an order by anything but the old index would put it first.
TEST(BriefTies, TiedPairsKeepTheOldIndexOrderAndTheThirdRunLeavesEveryByteTheSecondWrote) {
  TempDir dir;
  DemoOptions options;
  options.Messages = 400;
  options.Boards = 6;
  const std::string demo = MakeDemo(dir, options);
  const std::string base = demo + "/MSGBASE/";
  fs::remove(base + "ZELVORA.TXT");  // the subjects stay as they are put here
  std::string bytes = ReadHostFile(base + "MSGHDR.BBS");
  const size_t records = bytes.size() / MsgHdrRecordSize;
  std::vector<std::pair<std::string, std::string>> pairs;  // subjects: earlier in the index, later
  for (size_t first = 10, k = 0; k < 8 && first + 40 < records; first += 45, ++k) {
    MsgHdrRecord a;
    MsgHdrRecord b;
    uint8_t* recordA = reinterpret_cast<uint8_t*>(bytes.data() + first * MsgHdrRecordSize);
    uint8_t* recordB = reinterpret_cast<uint8_t*>(bytes.data() + (first + 20 + k) * MsgHdrRecordSize);
    DecodeMsgHdr(recordA, a);
    DecodeMsgHdr(recordB, b);
    if (MinuteStampOf(a.DateText.View(), a.TimeText.View()) < 0 || a.Number <= 0 || b.Number <= 0) continue;
    for (MsgHdrRecord* header : {&a, &b}) header->Attributes &= static_cast<uint8_t>(~AttrDeletedBit);
    b.BoardNumber = a.BoardNumber;
    b.DateText = a.DateText.View();
    b.TimeText = a.TimeText.View();
    a.Subject = ("Modem device tips " + std::to_string(k)).c_str();
    b.Subject = ("Modem device HST " + std::to_string(k)).c_str();
    pairs.push_back({a.Subject.Str(), b.Subject.Str()});
    EncodeMsgHdr(a, recordA);
    EncodeMsgHdr(b, recordB);
  }
  ASSERT_GE(pairs.size(), 5u);
  std::ofstream(base + "MSGHDR.BBS", std::ios::binary | std::ios::trunc) << bytes;
  // The index names each header as it now stands, so that all of them are live.
  std::string index = ReadHostFile(base + "MSGIDX.BBS");
  const std::vector<MsgHdrRecord> headers = HeadersOf(base + "MSGHDR.BBS");
  for (size_t i = 0; i < headers.size() && (i + 1) * MsgIdxRecordSize <= index.size(); ++i) {
    if (headers[i].Attributes & AttrDeletedBit) continue;
    MsgIdxRecord entry;
    entry.Number = headers[i].Number;
    entry.BoardNumber = headers[i].BoardNumber;
    EncodeMsgIdx(entry, reinterpret_cast<uint8_t*>(index.data() + i * MsgIdxRecordSize));
  }
  std::ofstream(base + "MSGIDX.BBS", std::ios::binary | std::ios::trunc) << index;

  const char* const written[] = {"MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGINFO.BBS", "LASTREAD.BBS"};
  std::map<std::string, std::string> nights[3];
  for (int night = 0; night < 3; ++night) {
    ASSERT_EQ(Zelvora(demo, "-f", dir.File("out"), dir.File("err")), 0) << ReadHostFile(dir.File("err"));
    for (const char* name : written) nights[night][name] = ReadHostFile(base + name);
    if (night > 0) continue;
    const std::string& sorted = nights[0]["MSGHDR.BBS"];
    for (const auto& [earlier, later] : pairs) {
      const size_t at = sorted.find(earlier);
      ASSERT_NE(at, std::string::npos) << earlier;
      ASSERT_NE(sorted.find(later), std::string::npos) << later;
      EXPECT_LT(at, sorted.find(later)) << earlier << " came after " << later;
      // Neighbours: nothing else stands between two messages of one board, minute and key.
      EXPECT_EQ((sorted.find(later) - at) / MsgHdrRecordSize, 1u) << earlier;
    }
  }
  for (const char* name : written) EXPECT_EQ(nights[2][name], nights[1][name]) << name << " changed on the third night";
}

}  // namespace
