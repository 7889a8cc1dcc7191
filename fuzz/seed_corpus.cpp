// zelvora-fuzz-seeds DIR: writes the seed inputs of the fuzz targets into DIR/<target>/, made with
// the fixture builders the tests use: the demo installation (a base that has been tossed into for
// years, its FrontDoor files and replacement list) and small bases and set-ups that are damaged
// in one way each. The files in fuzz/corpus/ were made by it; inputs that found a fault are added
// there by hand, named after what they found.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures/demo_installation.h"
#include "fixtures/frontdoor_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "fuzz_world.h"
#include "netmail/netmail_records.h"

namespace {

namespace fs = std::filesystem;

// The letter uses each of the five macros $FIRSTNAME, $SUBJECT, $FOLDER, $DATE and $NAME once. It
// serves both as the ZELVORA.MSG piece of a sort phase seed and as the template of a
// warning-template seed.
const std::string TemplateLetter =
    "; ZELVORA.MSG: the letter sent to systems with a wrong clock.\r\n"
    "Dear $FIRSTNAME,\r\n\r\n"
    "your message \"$SUBJECT\" in $FOLDER is dated $DATE.\r\n"
    "Please check the clock of your system,\r\n"
    "thank you, $NAME!\r\n";

// Reads in binary, so CR LF pairs and 0x1A bytes arrive unchanged. A file that cannot be opened
// gives an empty string, which looks the same as an empty file to the caller.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SplitFuzzInput cuts at the same separator, so no piece may contain it: such a piece would be
// split in two and shift the files behind it. Empty pieces keep their place, as two separators in
// a row.
std::string Joined(const std::vector<std::string>& pieces) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += FuzzFileSeparator;
    joined += pieces[i];
  }
  return joined;
}

// Replaces a seed of the same name. A directory that cannot be created throws instead of returning
// false.
bool WriteSeed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the result below.
  out.close();
  return !out.fail();
}

// The sort phase's input for the base in dir: options, then the five files (LASTREAD.BBS only
// when there is one).
std::string SortPhaseInput(const fs::path& dir, uint8_t options, FixtureNameCase nameCase = FixtureNameCase::Upper) {
  // The order must match the names in WriteFuzzedBase, because pieces are told apart by position
  // alone.
  std::vector<std::string> pieces;
  for (const char* name : {"MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS", "MSGINFO.BBS"})
    pieces.push_back(ReadFile(dir / FixtureFileName(name, nameCase)));
  fs::path lastRead = dir / FixtureFileName("LASTREAD.BBS", nameCase);
  // The piece is left out, not left empty: WriteFuzzedBase creates no LASTREAD.BBS for a missing
  // fifth piece, but an empty piece would give an empty file.
  if (fs::exists(lastRead)) pieces.push_back(ReadFile(lastRead));
  // The options byte stands in front without a separator, since the targets take data[0] as
  // options and split only what follows. Building it by count keeps a zero byte.
  return std::string(1, static_cast<char>(options)) + Joined(pieces);
}

std::string FixtureInput(const FixtureBase& base, uint8_t options) {
  TempDir dir;
  if (!WriteFixtureBase(dir.Path, base)) return "";
  // The base's own spelling is needed to find its files again, as Linux tells MSGIDX.BBS from
  // msgidx.bbs.
  return SortPhaseInput(dir.Path, options, base.NameCase);
}

// The MSGID kludge and the origin line carry the same address, so both places in the text name the
// same system.
FixtureMessage Echo(int board, const std::string& date, const std::string& subject, const std::string& address) {
  FixtureMessage message;
  message.Board = board;
  message.Date = date;
  message.Subject = subject;
  message.Text = MsgIdKludge(address, "1a2b3c4d") + "Text of " + subject + ".\r" + OriginLine("The BBS", address);
  return message;
}

// Small bases, each damaged in its own way.
std::vector<std::pair<std::string, std::string>> DamagedBases() {
  std::vector<std::pair<std::string, std::string>> seeds;
  FixtureBase dates;
  dates.Messages = {Echo(1, "01/15/0", "slashes", "2:280/5"), Echo(1, "13-45-99", "no such day", "2:280/6"),
                    Echo(2, "01-01-100", "year 100", "1:123/4"), Echo(2, "06-01-79", "far ahead", "2:280/7.1")};
  dates.Messages[1].Time = "25:61";
  // Asks for a LASTREAD.BBS as the fifth piece, which the template in the second seed below
  // depends on.
  dates.LastReadUsers = std::vector<LastReadTable>(2);
  seeds.emplace_back("bad-dates", FixtureInput(dates, 0x00));
  // The letter counts as ZELVORA.MSG only as the sixth piece. Were LASTREAD.BBS missing from the
  // input, it would become the fifth and be written as LASTREAD.BBS.
  seeds.emplace_back("bad-dates-with-template", FixtureInput(dates, 0x00) + std::string(FuzzFileSeparator) + TemplateLetter);

  FixtureBase links;
  links.Messages = {Echo(1, "02-02-95", "first", "2:280/5"), Echo(1, "02-01-95", "second", "2:280/5"),
                    Echo(3, "02-03-95", "third", "2:280/5")};
  // Block 60000 lies far past the text of three short messages, and 255 blocks are more than the
  // second one has.
  links.Messages[0].FirstBlock = 60000;
  links.Messages[1].BlockCount = 255;
  // The index entry of the third message now disagrees with its header, in number and in board
  // (250 against 3).
  links.Messages[2].IdxNumber = -1;
  links.Messages[2].IdxBoard = 250;
  seeds.emplace_back("broken-links", FixtureInput(links, 0x00));

  FixtureBase deleted;
  deleted.Messages = {Echo(1, "03-01-96", "Re: RE: kept", "2:280/9"), Echo(2, "03-02-96", "GONE", "2:280/9")};
  deleted.Messages[1].Attributes = AttrDeletedBit;
  deleted.Messages[0].From = "mary-ann o'neil";
  deleted.NameCase = FixtureNameCase::Lower;
  // 0x49 is 0x40 + 0x08 + 0x01: lower-case file names, a purge date and kept backups. The name bit
  // must go with NameCase above, so that the target writes the files back in the same spelling.
  seeds.emplace_back("deleted-lower-case", FixtureInput(deleted, 0x49));
  return seeds;
}

// The same seeds for fuzz-sort-phase and fuzz-dry-run, which read the same input.
bool WriteSortPhaseSeeds(const fs::path& corpus, const DemoInstallation& demo) {
  fs::path base = demo.Root / "MSGBASE";
  bool written = true;
  for (const char* target : {"sort-phase", "dry-run"}) {
    fs::path dir = corpus / target;
    // 0x09 keeps backups and sets the purge date. 0x16 is 0x10 + 0x04 + 0x02: no packing, names
    // and subjects as they are. With 0x00, packing, both clean-ups and warnings are on. The
    // earlier result comes last in the condition, so a failure for one target does not keep the
    // other from being written.
    written = WriteSeed(dir, "demo-base", SortPhaseInput(base, 0x00)) &&
              WriteSeed(dir, "demo-base-purge-backups", SortPhaseInput(base, 0x09)) &&
              WriteSeed(dir, "demo-base-unpacked", SortPhaseInput(base, 0x16)) && written;
    for (const auto& [name, bytes] : DamagedBases()) written = WriteSeed(dir, name, bytes) && written;
  }
  return written;
}

std::string FrontDoorInput(const FdSysFixture& fd, const std::vector<FolderFixture>& folders) {
  TempDir dir;
  if (!WriteFdSys(fd, dir.Path) || !WriteFolderSys(folders, dir.Path)) return "";
  return ReadFile(dir.File("FD.SYS")) + std::string(FuzzFileSeparator) + ReadFile(dir.File("FOLDER.SYS"));
}

bool WriteFrontDoorSeeds(const fs::path& corpus, const DemoInstallation& demo) {
  fs::path dir = corpus / "frontdoor-setup";
  fs::path system = demo.Root / "FD";
  bool written = WriteSeed(dir, "demo-installation",
                           ReadFile(system / "FD.SYS") + std::string(FuzzFileSeparator) + ReadFile(system / "FOLDER.SYS"));
  // Board 1 has two folders, and the third folder is a JAM area rather than a QuickBBS one, so the
  // board map meets both a duplicate and another kind of message base.
  std::vector<FolderFixture> folders = {FolderFixture{"General", FolderFlagQuickBbs, 1},
                                        FolderFixture{"News", FolderFlagQuickBbs | FolderFlagReadOnly, 2},
                                        FolderFixture{"Jam area", FolderFlagJam, 3},
                                        FolderFixture{"General, part two", FolderFlagQuickBbs, 1}};
  FdSysFixture point;
  point.Point = 7;
  point.SysopName = "OSWIN LUTTE";
  // No drive letter and a backslash at the end.
  point.QuickBbsPath = "\\MSGBASE\\";
  written = WriteSeed(dir, "point-relative-base", FrontDoorInput(point, folders)) && written;
  FdSysFixture far;
  // Two steps up from one directory would lead above the root of the drive.
  far.QuickBbsPath = "D:\\MSG\\..\\..\\BASE";
  far.NetmailPath = std::string(80, 'N');
  far.SysopName = std::string(40, 'x');
  far.SoundStartHour = 250;
  written = WriteSeed(dir, "unmapped-drive-long-fields", FrontDoorInput(far, folders)) && written;
  FdSysFixture shortFile;
  shortFile.FileSize = 9990;
  // Even with no folders the separator is written, so the target replaces its healthy FOLDER.SYS
  // instead of keeping it.
  written = WriteSeed(dir, "cut-short", FrontDoorInput(shortFile, {})) && written;
  return written;
}

bool WriteReplacementSeeds(const fs::path& corpus, const DemoInstallation& demo) {
  fs::path dir = corpus / "replacement-list";
  std::string subjects = "Re: fido_net news\nW95 and FRONTDOR\nRE: (r) re:\n" + std::string(72, 'w') + "\n";
  // "abc abcabc" has the text on its left again on its right, so a replacement that searched its
  // own result would never finish. The blank after \x1A also ends the escape: without it, the "af"
  // of "after" would be read as more hex digits.
  std::string handmade = "a\tb\n__ x\n\tempty from\nabc abcabc\n" + std::string(300, 'z') + " long\n\x1A after\n";
  return WriteSeed(dir, "demo-list", ReadFile(demo.Root / "MSGBASE" / "ZELVORA.TXT") + std::string(FuzzFileSeparator) + subjects) &&
         WriteSeed(dir, "tabs-blanks-and-end-mark", handmade + std::string(FuzzFileSeparator) + subjects);
}

bool WriteBoardLimitsSeeds(const fs::path& corpus) {
  fs::path dir = corpus / "board-limits";
  // Tabs, leading blanks and both line endings occur across the seeds. The last one names board 3
  // twice.
  return WriteSeed(dir, "typical-system", "; ZELVORA.CFG\r\n12 - 500 ; busy\r\n* 365 -\r\n1 - -\r\n") &&
         WriteSeed(dir, "tabs-ranges-and-end-mark", "\t5\t30\t9\n\n   * 1 32767\n200 3650 1\n\x1a 7 - -\n") &&
         WriteSeed(dir, "given-twice", "3 30 5\n3 - -\n");
}

// Text blocks of a message as MSGTXT.BBS holds them.
std::string TextBlocks(const std::string& text) {
  // Each block is a length byte and up to 255 characters, the rest zeros. A text of 300 characters
  // gives two blocks, with lengths 255 and 45, the second ending in 210 zeros. An empty text gives
  // no block.
  std::string blocks;
  for (size_t at = 0; at < text.size(); at += 255) {
    std::string piece = text.substr(at, 255);
    std::string block(MsgTxtBlockSize, '\0');
    block[0] = static_cast<char>(piece.size());
    // Overwrites as many zeros as it puts in, so the block keeps its size and the next one starts
    // on a block boundary.
    block.replace(1, piece.size(), piece);
    blocks += block;
  }
  return blocks;
}

bool WriteOriginSeeds(const fs::path& corpus) {
  fs::path dir = corpus / "origin-parser";
  // The 300 x's push the origin line into the second block, while the MSGID kludge stays at the
  // start of the first.
  std::string body = "Hello all,\r\rthis is a message of some length.\r" + std::string(300, 'x') + "\r--- FD 2.26\r";
  // In the second seed, 240 y's leave room for 15 characters in the first block, so the origin
  // line is cut there and continues behind the next length byte.
  return WriteSeed(dir, "msgid-and-origin",
                   TextBlocks(MsgIdKludge("2:280/5.1", "1a2b3c4d") + body + OriginLine("The Windmill", "2:280/5.1"))) &&
         WriteSeed(dir, "origin-across-blocks", TextBlocks(std::string(240, 'y') + OriginLine("Far Away BBS", "1:123/456"))) &&
         WriteSeed(dir, "domain-and-point", TextBlocks(MsgIdKludge("21:1/100@fsxnet", "0000ffff") + "Text\r" +
                                                           OriginLine("Net BBS (21:1/100.7@fsxnet)", "21:1/100.7"))) &&
         WriteSeed(dir, "no-address", TextBlocks("Just text\r * Origin: nothing here ()\r"));
}

bool WriteTemplateSeeds(const fs::path& corpus) {
  fs::path dir = corpus / "warning-template";
  std::string facts = "Piet Klok\nMon 01 Jan 79, 12:00\nGeneral chat\nRe: my clock\n";
  // The macros stand in both cases and without blanks between them, followed by a long run of bare
  // dollar signs.
  std::string macros = "$date$DATE$name $NAME $FIRSTNAME$firstname $FOLDER$SUBJECT $subject\n" + std::string(300, '$') + "\n\x1a";
  // The facts of the second seed hold macros themselves, which shows whether inserted text is
  // expanded again.
  return WriteSeed(dir, "letter", TemplateLetter + std::string(FuzzFileSeparator) + facts) &&
         WriteSeed(dir, "macros-everywhere", macros + std::string(FuzzFileSeparator) + "$NAME $DATE\n$SUBJECT\n\n$FOLDER\n");
}

std::string OffenderBytes(const std::vector<OffenderRecord>& records) {
  std::string bytes;
  for (const OffenderRecord& record : records) {
    // Zeroed first, so that bytes the encoder might leave alone are the same each time the seeds
    // are made.
    uint8_t encoded[OffenderRecordSize] = {};
    EncodeOffender(record, encoded);
    // The length is given because the record may hold zero bytes, at which a plain C string would
    // end.
    bytes.append(reinterpret_cast<const char*>(encoded), OffenderRecordSize);
  }
  return bytes;
}

bool WriteOffenderSeeds(const fs::path& corpus) {
  fs::path dir = corpus / "offender-database";
  std::vector<OffenderRecord> records;
  // Piet Klok comes three times, each time with another address, and one name holds a bell
  // character. The loop below counts to nine and must change with this list.
  const char* names[] = {"Piet Klok", "ANNA DE VRIES", "bob", "Piet Klok", "Zeno Tijd", "Ann\aBell", "Carl",
                         "Dora", "Piet Klok"};
  for (int i = 0; i < 9; ++i) {
    OffenderRecord record;
    record.Name = names[i];
    record.Address = "2:280/" + std::to_string(i + 1);
    record.DateText = "0" + std::to_string(i % 9 + 1) + " Jan 79, 12:00";
    // Stamps fall from 9000 to 1000 while the day in DateText rises from 01 to 09, so file order
    // and stamp order are opposite.
    record.Stamp = 1000 * (9 - i);
    record.Board = static_cast<uint8_t>(i % 3 + 1);
    records.push_back(record);
  }
  std::string all = OffenderBytes(records);
  return WriteSeed(dir, "nine-listed", "\x00" + all) && WriteSeed(dir, "nine-printed", "\x01" + all) &&
         WriteSeed(dir, "broken-tail-printed", "\x01" + all.substr(0, 2 * OffenderRecordSize + 40));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zelvora-fuzz-seeds DIR\n";
    return 2;
  }
  fs::path corpus = argv[1];
  // Must outlive the writers below, which read the demo files from it.
  TempDir scratch;
  DemoOptions options;
  options.Messages = 12;
  options.Boards = 4;
  DemoInstallation demo;
  std::string error;
  if (!MakeDemoInstallation(fs::path(scratch.Path) / "demo", options, demo, error)) {
    std::cerr << "zelvora-fuzz-seeds: " << error << "\n";
    return 1;
  }
  // The first writer that fails stops the rest, and seeds already written stay in place.
  if (!WriteSortPhaseSeeds(corpus, demo) || !WriteFrontDoorSeeds(corpus, demo) || !WriteReplacementSeeds(corpus, demo) ||
      !WriteBoardLimitsSeeds(corpus) || !WriteOriginSeeds(corpus) || !WriteTemplateSeeds(corpus) || !WriteOffenderSeeds(corpus)) {
    std::cerr << "zelvora-fuzz-seeds: a seed cannot be written\n";
    return 1;
  }
  return 0;
}
