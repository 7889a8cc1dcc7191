// Finding the writer's address in a message text: MSGID, origin lines, block boundaries, the
// domain table, and the header file's position across a search.
#include "netmail/message_origin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/dos_sandbox.h"
#include "fixtures/msgbase_fixture.h"
#include "msgbase/file_set_names.h"

namespace {

// The text cut into blocks at the given lengths (the rest in a last block).
std::vector<uint8_t> Blocks(const std::vector<std::string>& pieces) {
  // Each piece fills one block: a length byte, the text, then zeros up to MsgTxtBlockSize. The
  // length is a single byte, so a piece can hold at most 255 characters and must also fit in its
  // block.
  std::vector<uint8_t> bytes(pieces.size() * MsgTxtBlockSize, 0);
  for (size_t i = 0; i < pieces.size(); ++i) {
    bytes[i * MsgTxtBlockSize] = static_cast<uint8_t>(pieces[i].size());
    std::memcpy(bytes.data() + i * MsgTxtBlockSize + 1, pieces[i].data(), pieces[i].size());
  }
  return bytes;
}

// Writes the point even when it is 0, so a dropped point shows up in a comparison: {2, 2401, 17,
// 0} gives "2:2401/17.0" here, where AddressText gives "2:2401/17".
std::string Text(const NetAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
         std::to_string(a.Point);
}

struct OriginCase {
  const char* What;
  std::vector<std::string> Pieces;
  const char* Expected;  // zone:net/node.point
};

TEST(MessageOrigin, FindsTheWritersAddress) {
  // The origin line names a different address on purpose: 2:999/9 would come out if the search
  // went on after a usable MSGID.
  const std::string msgIdPoint = "\x01MSGID: 2:2401/17.3 1a2b3c4d\rHello\r * Origin: Other (2:999/9)\r";
  // An MSGID with a zone settles the address. The fidonet# form has no zone, so a later origin
  // line replaces it, and without one the result keeps zone 0. An origin line split into "(2:24"
  // and "01/17)" has to be joined across the blocks to give 2:2401/17, while 0:0/0.0 means that
  // nothing usable was found.
  const OriginCase cases[] = {
      {"MSGID with point; origin not read", {msgIdPoint}, "2:2401/17.3"},
      {"MSGID with domain", {"\x01MSGID: 2:2401/17@fidonet 1a2b3c4d\rHi\r"}, "2:2401/17.0"},
      {"MSGID with REPLY after it", {"\x01MSGID:  2:2401/18 1a2b\x01REPLY: 2:1/1 5\r"}, "2:2401/18.0"},
      {"fidonet# MSGID: the origin line of a later block is read",
       {"\x01MSGID: fidonet#2:2401/17 1a2b3c4d\rText\r", "more\r * Origin: The Board (2:2401/19)\r"},
       "2:2401/19.0"},
      {"fidonet# MSGID alone: no zone", {"\x01MSGID: fidonet#2:2401/17 1a2b3c4d\r"}, "0:2401/17.0"},
      {"origin line after CR", {"Text\r * Origin: The Board (2:2401/17)\r"}, "2:2401/17.0"},
      {"origin line after LF", {"Text\n * Origin: The Board (2:2401/20)\n"}, "2:2401/20.0"},
      {"two parenthesis pairs: the last, letters stripped",
       {"Hi\r * Origin: Board (Phone 123) (Fido 2:2401/17.5)\r"}, "2:2401/17.5"},
      {"domain after the node", {"Hi\r * Origin: Board (2:2401/17@fidonet)\r"}, "2:2401/17.0"},
      {"letters after the point", {"Hi\r * Origin: Board (2:2401/17.5x)\r"}, "2:2401/17.5"},
      {"origin cut by the block boundary", {"Hi\r * Origin: X (2:24", "01/17)\rSEEN-BY: 1/1\r"}, "2:2401/17.0"},
      {"cut origin in the last block", {"Hi\r * Origin: X (2:24"}, "0:0/0.0"},
      {"no parentheses", {"Hi\r * Origin: The Board 2:2401/17\r"}, "0:0/0.0"},
      {"no closing parenthesis", {"Hi\r * Origin: The Board (2:2401/17\r"}, "0:0/0.0"},
      {"parentheses without digits", {"Hi\r * Origin: The Board (none at all)\r"}, "0:0/0.0"},
      {"neither MSGID nor origin", {"Hello\r", "World\r"}, "0:0/0.0"},
      {"a sign is no address part", {"\x01MSGID: 2:-5/17 1\r"}, "2:0/17.0"},
  };
  for (const OriginCase& c : cases) {
    std::vector<uint8_t> bytes = Blocks(c.Pieces);
    EXPECT_EQ(Text(AddressInTextBlocks(bytes.data(), static_cast<int>(c.Pieces.size()))), c.Expected) << c.What;
  }
}

TEST(MessageOrigin, ALaterBlockGivesTheWholeAddress) {
  // A point read from a broken MSGID must not stay on the origin line's node.
  std::vector<uint8_t> bytes =
      Blocks({"\x01MSGID: fidonet#2:2401/17.3 1\r", "x\r * Origin: The Board (2:2401/17)\r"});
  // The first block yields 2401/17 with point 3 but no zone, the second 2:2401/17 without a point.
  // Merging the two field by field would give 2:2401/17.3, so the later address has to replace the
  // earlier one completely.
  EXPECT_EQ(Text(AddressInTextBlocks(bytes.data(), 2)), "2:2401/17.0");
}

TEST(MessageOrigin, NeverReadsPastTheLastBlock) {
  std::vector<uint8_t> bytes = Blocks({"Hello\r", "Hi\r * Origin: The Board (2:2401/17)\r"});
  // The buffer holds two blocks but the count says one. The origin line sits in the second, so any
  // address in the result would mean that the count was ignored.
  EXPECT_EQ(Text(AddressInTextBlocks(bytes.data(), 1)), "0:0/0.0");
}

TEST(MessageOrigin, DomainTableAndAddressText) {
  // Holds both sides of some range edges, such as 6 and 7 or 28 and 29, zones far apart that share
  // a domain, such as 87 and 223, and the two ends of the 16-bit zone number.
  const std::pair<uint16_t, const char*> domains[] = {
      {0, ""},          {1, "fidonet"},  {6, "fidonet"},   {7, "alternet"},  {34, "alternet"},
      {8, "rbbsnet"},   {9, "phoenixnet"}, {13, "pizzanet"}, {23, "insanet"}, {25, "signet"},
      {28, "signet"},   {29, ""},        {41, "dreamnet"}, {43, "dreamnet"}, {66, "guidonet"},
      {69, "adultnet"}, {77, "lcrnet"},  {86, "bbsnet"},   {87, "treknet"},  {223, "treknet"},
      {98, "milnet"},   {99, "eggnet"},  {100, ""},        {666, "pharmaceuticalnet"}, {65535, ""}};
  for (const auto& [zone, domain] : domains) EXPECT_EQ(NetworkDomainOf(zone).View(), domain) << zone;
  EXPECT_EQ(AddressText(NetAddress{2, 2401, 17, 0}).View(), "2:2401/17");
  EXPECT_EQ(AddressText(NetAddress{2, 2401, 17, 3}).View(), "2:2401/17.3");
}

TEST(MessageOrigin, ReadsTheBaseAndLeavesTheHeaderFileWhereItWas) {
  DosSandbox sandbox;
  std::string base = sandbox.MakeDirectory(sandbox.DriveC, "MSGBASE");
  FixtureBase fixture;
  FixtureMessage first;
  first.Text = "plain";
  FixtureMessage second;
  second.From = "PIET VAN DER BERG";
  // The origin line starts at the end of the first block and goes on in the second.
  second.Text = std::string(240, 'x') + "\r * Origin: The Board (2:2401/17.4)\r";
  fixture.Messages = {first, second};
  // The files on the host get lower-case names while the paths below are upper-case DOS paths, so
  // the search also has to cope with the difference in spelling.
  fixture.NameCase = FixtureNameCase::Lower;
  ASSERT_TRUE(WriteFixtureBase(base, fixture));
  LearnFileSetNames("C:\\MSGBASE");
  RecordFile headers;
  ASSERT_TRUE(RecordOpen(headers, "C:\\MSGBASE\\MSGHDR.BBS", MsgHdrRecordSize));
  // Puts the header file on record 1 before the search. FindMessageOrigin is handed this same open
  // file, and its caller may be in the middle of a loop over it, so the position has to survive
  // the call.
  ASSERT_TRUE(RecordSeek(headers, 1));
  // Message numbers count from 0, so 1 is the second message. The 240 x's and the CR put its
  // origin line at offset 241, just before the block boundary.
  MessageOrigin origin = FindMessageOrigin("C:\\MSGBASE", 1, headers);
  EXPECT_EQ(origin.SenderName.View(), "Piet Van Der Berg");
  EXPECT_EQ(Text(origin.Address), "2:2401/17.4");
  EXPECT_EQ(RecordPosition(headers), 1);
  // A search that fails because the directory does not exist must return an empty name and still
  // leave the header file on record 1.
  MessageOrigin missing = FindMessageOrigin("C:\\NOWHERE", 1, headers);
  EXPECT_TRUE(missing.SenderName.Empty());
  EXPECT_EQ(RecordPosition(headers), 1);
  RecordClose(headers);
  // FileSetNames is global, so it is emptied here to keep the names of this sandbox out of later
  // tests.
  for (FileSetNamesRecord& names : FileSetNames) names = FileSetNamesRecord();
}

}  // namespace
