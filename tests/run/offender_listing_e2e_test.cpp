// zelvora --list-offenders: ZELVORA.DAT as text in the listing's order, names in UTF-8 with control
// characters as "?", a torn last record left out, and nothing touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/dir_snapshot.h"
#include "fixtures/installation_fixture.h"
#include "netmail/netmail_records.h"

namespace fs = std::filesystem;

namespace {

// The record goes through EncodeOffender, so the test's bytes have the layout the encoder gives
// them. The address is the same in each record, which leaves name, stamp and board to tell them
// apart.
std::string Encoded(const std::string& name, int32_t stamp, uint8_t board, const std::string& date) {
  OffenderRecord record;
  record.Name = name;
  record.Address = "2:280/13";
  record.DateText = date;
  record.Stamp = stamp;
  record.Board = board;
  uint8_t bytes[OffenderRecordSize] = {};
  EncodeOffender(record, bytes);
  // The explicit length keeps zero bytes inside the record; without it the string would end at the
  // first one.
  return std::string(reinterpret_cast<const char*>(bytes), OffenderRecordSize);
}

class OffenderListingTest : public ::testing::Test {
 protected:
  Installation Site;
  void SetUp() override { Site.Write(FixtureBase{}); }
  fs::path Database() const { return fs::path(Site.BaseDir) / "ZELVORA.DAT"; }
  RunOutcome List() { return RunProgram(ZELVORA_BINARY, {"--list-offenders"}); }
};

TEST_F(OffenderListingTest, PrintsEveryWholeRecordInListOrder) {
  {
    // The inner block closes the stream, so the bytes are in the file before the snapshot and the
    // program read it.
    std::ofstream out(Database(), std::ios::binary);
    // Stored out of order on purpose: Alpha (stamp 300) must come before both Ernst records, so
    // name outranks stamp, and of those two stamp 50 must precede stamp 100.
    out << Encoded("zulu Bell\x07", 500, 2, "Sat, Mar 3rd 2040, 10:00")
        << Encoded("Ernst J\x84ger", 100, 12, "Mon, Jan 1st 1990, 12:00")
        << Encoded("Alpha\x1b[2J", 300, 1, "Tue, Feb 2nd 2039, 08:15")
        << Encoded("Ernst J\x84ger", 50, 3, "Sun, Dec 31st 1989, 23:59")
        << Encoded("Torn Tail", 1, 1, "cut short").substr(0, 40);
  }
  // Covers the whole sandbox, so a file created outside the base directory shows too.
  DirSnapshot before = TakeTreeSnapshot(Site.Sandbox.Root.Path);
  RunOutcome listed = List();
  EXPECT_EQ(listed.ExitCode, 0) << listed.Errors;
  // Padding counts characters, not bytes: the two-byte ä does not shift the date column.
  EXPECT_EQ(listed.Output,
            "Alpha?[2J, 2:280/13                      Tue, Feb 2nd 2039, 08:15  board 1\n"
            "Ernst J\u00e4ger, 2:280/13                    Sun, Dec 31st 1989, 23:59  board 3\n"
            "Ernst J\u00e4ger, 2:280/13                    Mon, Jan 1st 1990, 12:00  board 12\n"
            "zulu Bell?, 2:280/13                     Sat, Mar 3rd 2040, 10:00  board 2\n");
  // The 40 bytes are what substr kept of the fifth record; the notice goes to the error stream and
  // the exit code stays 0.
  EXPECT_EQ(listed.Errors, "zelvora: C:\\Msgbase\\Zelvora.Dat: 40 bytes of a torn last record are left out\n");
  EXPECT_EQ(TakeTreeSnapshot(Site.Sandbox.Root.Path), before) << "the listing changed a file";
}

TEST_F(OffenderListingTest, NoDatabaseListsNothingAndOtherSwitchesAreRefused) {
  RunOutcome listed = List();
  EXPECT_EQ(listed.ExitCode, 0) << listed.Errors;
  EXPECT_EQ(listed.Output, "");
  // Listing must not create the database it failed to find.
  EXPECT_FALSE(fs::exists(Database()));

  RunOutcome mixed = RunProgram(ZELVORA_BINARY, {"--list-offenders", "-b"});
  EXPECT_EQ(mixed.ExitCode, 1);
  EXPECT_NE(mixed.Errors.find("--list-offenders stands alone"), std::string::npos) << mixed.Errors;
}

}  // namespace
