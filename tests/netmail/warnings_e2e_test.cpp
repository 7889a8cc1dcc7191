// Warnings on a built installation: zelvora -n as cron runs it writes one netmail per offence
// into FrontDoor's netmail folder, in the folder's spelling, and a real tosser (Debian's
// crashmail, where it is installed) packs them for the offenders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/dir_snapshot.h"
#include "fixtures/host_file.h"
#include "fixtures/installation_fixture.h"
#include "fixtures/msgbase_fixture.h"
#include "fixtures/temp_dir.h"
#include "netmail/netmail_records.h"
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"

namespace fs = std::filesystem;

namespace {

// The subject is made from the sender's name, so a message can be told by either.
FixtureMessage Echo(int board, const std::string& date, const std::string& from, const std::string& text) {
  FixtureMessage message;
  message.Board = board;
  message.Date = date;
  message.From = from;
  message.Subject = "About " + from;
  message.Text = text;
  return message;
}

const char Dubious[] = "06-15-84";  // before the window's first day

// Two offenders to warn and every kind of message that gets no warning.
FixtureBase OffendersBase(FixtureNameCase nameCase) {
  FixtureBase base;
  base.NameCase = nameCase;
  // The first and last are warned. Those between fail one condition each: another zone, node 0, no
  // sender, a date inside the window, a read-only board. The last has no MSGID, so its address
  // 2:2402/3.4 can come only from the origin line.
  base.Messages = {
      Echo(1, Dubious, "piet jansen", MsgIdKludge("2:2401/17", "1a2b3c4d") + "Hello\r"),
      Echo(1, Dubious, "Other Zone", MsgIdKludge("1:2401/17", "1a2b3c4d") + "Hello\r"),
      Echo(1, Dubious, "Node Zero", MsgIdKludge("2:2401/0", "1a2b3c4d") + "Hello\r"),
      Echo(1, Dubious, "", MsgIdKludge("2:2401/18", "1a2b3c4d") + "Hello\r"),
      Echo(1, "01-02-90", "Well Dated", MsgIdKludge("2:2401/19", "1a2b3c4d") + "Hello\r"),
      Echo(2, Dubious, "Read Only", MsgIdKludge("2:2401/20", "1a2b3c4d") + "Hello\r"),
      Echo(1, Dubious, "Klaas Point", "Hello\r" + OriginLine("The Point", "2:2402/3.4")),
  };
  return base;
}

// What a stored netmail must say of its addressee, with the name in the spelling the program gives
// it, not that of the base.
struct Warned {
  std::string To;
  uint16_t Net, Node;
};

class WarningsEndToEnd : public testing::Test {
 protected:
  Installation installation;
  std::string netmail;

  // Folders counts from 0, so entry 1 is board 2, the one "Read Only" writes on. The flag has to
  // be set before a test calls Write, which puts the configuration on the disk.
  void SetUp() override {
    installation.Folders[1].Flags |= FolderFlagReadOnly;
    netmail = installation.Sandbox.MakeDirectory(installation.Sandbox.DriveC, "FD/NETMAIL");
  }
  // For runs that must succeed; tests of a failing run or of its error output start the program
  // themselves.
  void RunWarnings() {
    RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-n"});
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Errors;
  }
  // A file shorter than a header is not decoded, so nothing is read past its end and the caller's
  // checks see the header as constructed.
  MsgFileHeader HeaderOf(const std::string& name) {
    std::string bytes = ReadHostFile(netmail + "/" + name);
    MsgFileHeader header;
    if (bytes.size() >= MsgFileHeaderSize) DecodeMsgFileHeader(reinterpret_cast<const uint8_t*>(bytes.data()), header);
    return header;
  }
  void ExpectWarned(const std::string& name, const Warned& warned) {
    MsgFileHeader header = HeaderOf(name);
    EXPECT_EQ(std::string(header.ToName), warned.To) << name;
    EXPECT_EQ(header.DestNet, warned.Net) << name;
    EXPECT_EQ(header.DestNode, warned.Node) << name;
    EXPECT_EQ(header.Attribute, 0x0181) << name;
    // The header says nothing of the text, so the file is read again to see that the closing NUL
    // was written.
    std::string bytes = ReadHostFile(netmail + "/" + name);
    EXPECT_EQ(bytes.back(), '\0') << name;
  }
};

TEST_F(WarningsEndToEnd, WarnsOwnZoneOffendersOnceInAnUpperCaseInstallation) {
  installation.Write(OffendersBase(FixtureNameCase::Upper));
  // Only the name matters for the numbering: the content is far too short for a message, yet the
  // next netmail is number 8.
  std::ofstream(netmail + "/7.MSG") << "an older netmail";
  RunWarnings();
  EXPECT_EQ(HostDirectoryNames(netmail), (std::set<std::string>{"7.MSG", "8.MSG", "9.MSG"}));
  ExpectWarned("8.MSG", {"Piet Jansen", 2401, 17});
  ExpectWarned("9.MSG", {"Klaas Point", 2402, 3});
  // Klaas Point wrote from point 4, which the header checks above do not cover.
  EXPECT_NE(ReadHostFile(netmail + "/9.MSG").find("\x01TOPT 4\r\n"), std::string::npos);
  // Two records of 93 bytes, one for each offender warned.
  EXPECT_EQ(fs::file_size(installation.BaseDir + "/ZELVORA.DAT"), 2u * 93u);
  EXPECT_TRUE(fs::exists(installation.FdDir + "/FDRESCAN.NOW"));

  // Taken away so that the check at the end can tell whether the second run made it again. With
  // nobody warned there is nothing to rescan for.
  fs::remove(installation.FdDir + "/FDRESCAN.NOW");
  RunWarnings();  // the same base again: nobody is warned twice
  EXPECT_EQ(HostDirectoryNames(netmail), (std::set<std::string>{"7.MSG", "8.MSG", "9.MSG"}));
  EXPECT_EQ(fs::file_size(installation.BaseDir + "/ZELVORA.DAT"), 2u * 93u);
  EXPECT_FALSE(fs::exists(installation.FdDir + "/FDRESCAN.NOW"));
}

// FrontDoor is told to rescan by FDRESCAN.NOW; when it cannot be made, the warnings are written
// all the same and the run succeeds, with one warning line saying that FrontDoor was not told.
TEST_F(WarningsEndToEnd, ARescanNoticeThatCannotBeMadeIsOneWarningOfASuccessfulRun) {
  installation.Write(OffendersBase(FixtureNameCase::Upper));
  std::string rescan = installation.FdDir + "/FDRESCAN.NOW";
  // An existing file without write permission stands where the notice goes, so making it fails
  // while the rest of the folder stays writable.
  std::ofstream(rescan) << "";
  chmod(rescan.c_str(), 0444);
  RunOutcome outcome = RunProgram(ZELVORA_BINARY, {"-n"});
  EXPECT_EQ(outcome.ExitCode, 0);
  // The whole error output is compared, so a second warning line would fail the test as well.
  EXPECT_EQ(outcome.Errors,
            "zelvora: warning: Unable to create C:\\Fd\\Fdrescan.Now: permission denied; it must be writable for this user; FrontDoor is not told to "
            "rescan its netmail folder\n");
  EXPECT_EQ(HostDirectoryNames(netmail), (std::set<std::string>{"2.MSG", "3.MSG"}));
}

TEST_F(WarningsEndToEnd, ALowerCaseBaseGetsLowerCaseNetmailAndDatabase) {
  installation.Write(OffendersBase(FixtureNameCase::Lower));
  RunWarnings();
  // The netmail folder is empty and gives no spelling to follow, so the extension takes the lower
  // case of the base, as the database does.
  EXPECT_EQ(HostDirectoryNames(netmail), (std::set<std::string>{"2.msg", "3.msg"}));
  EXPECT_TRUE(fs::exists(installation.BaseDir + "/zelvora.dat"));
  EXPECT_FALSE(fs::exists(installation.BaseDir + "/ZELVORA.DAT"));
}

TEST_F(WarningsEndToEnd, AFailureWhileWritingLeavesNoNetmail) {
  installation.Write(OffendersBase(FixtureNameCase::Upper));
  // The first netmail's header fails: the run ends there, the offence unrecorded, so that the
  // next run warns again.
  RunOutcome outcome = RunInChild([] {
    // 50 bytes end inside the first netmail's 190-byte header.
    SetWriteFaultAfterBytes(50);
    RunWholeRun({"-n"});
  });
  EXPECT_EQ(outcome.ExitCode, 1) << outcome.Errors;
  EXPECT_NE(outcome.Errors.find("Unable to write a warning netmail to C:\\Fd\\Netmail"), std::string::npos) << outcome.Errors;
  // An offence recorded without its netmail would keep the next run from warning that offender.
  EXPECT_FALSE(fs::exists(installation.BaseDir + "/ZELVORA.DAT"));
  EXPECT_TRUE(HostDirectoryNames(netmail).empty());
  // A file still under its temporary .NEW name would also be a leftover of the broken run.
  EXPECT_TRUE(FilesWithExtension(TakeSnapshot(installation.BaseDir), ".NEW").empty());
}

// ---- A real tosser ----

std::string CrashmailProgram() {
  // The first place that has the program wins, and an empty result tells the caller to skip.
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/crashmail";
    if (fs::exists(path)) return path;
  }
  return "";
}

TEST_F(WarningsEndToEnd, CrashmailPacksTheWarningsForTheOffenders) {
  std::string crashmail = CrashmailProgram();
  // Skipping returns from the test, so nothing below runs with an empty program name.
  if (crashmail.empty()) GTEST_SKIP() << "crashmail is not installed (Debian package crashmail); the tosser test is skipped";
  installation.Write(OffendersBase(FixtureNameCase::Lower));
  RunWarnings();
  ASSERT_EQ(HostDirectoryNames(netmail), (std::set<std::string>{"2.msg", "3.msg"}));

  TempDir work;
  // The directories named in the settings are made before the tosser starts.
  for (const char* dir : {"inbound", "outbound", "tmp", "packets", "bad"}) fs::create_directory(work.File(dir));
  // The NETMAIL area is the very folder the warnings were written to. The ROUTE line turns any
  // address into its node, point 0, so the mail for 2:2402/3.4 goes into the packet of 2:2402/3.
  std::ofstream(work.File("crashmail.prefs"))
      << "SYSOP \"Jan Smit\"\n"
      << "LOGFILE \"" << work.File("crashmail.log") << "\"\nLOGLEVEL 6\n"
      << "DUPEFILE \"" << work.File("dupes") << "\" 200\nDEFAULTZONE 2\n"
      << "INBOUND \"" << work.File("inbound") << "\"\nOUTBOUND \"" << work.File("outbound") << "\"\n"
      << "TEMPDIR \"" << work.File("tmp") << "\"\nCREATEPKTDIR \"" << work.File("tmp") << "\"\n"
      << "PACKETDIR \"" << work.File("packets") << "\"\nSTATSFILE \"" << work.File("stats") << "\"\n"
      << "AKA 2:280/1\nDOMAIN \"FidoNet\"\nMSG_HIGHWATER\n"
      << "ROUTE \"*:*/*.*\" \"*:*/*.0\" 2:280/1\n"
      << "NETMAIL \"NETMAIL\" 2:280/1 MSG \"" << netmail << "\"\n"
      << "AREA \"BAD\" 2:280/1 MSG \"" << work.File("bad") << "\"\n";
  // The paths are quoted for the shell, and both output streams go to a file that is shown if the
  // command fails.
  std::string command = crashmail + " SETTINGS '" + work.File("crashmail.prefs") + "' SCAN > '" + work.File("out") +
                        "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadHostFile(work.File("out"));

  // One packet per offender's system, net and node in hexadecimal, holding the warning.
  struct Packet {
    const char* Name;
    const char* To;
  };
  // Net 2401 is 0961 and node 17 is 0011 in hexadecimal; net 2402 is 0962 and node 3 is 0003.
  for (const Packet& p : {Packet{"09610011.out", "Piet Jansen"}, Packet{"09620003.out", "Klaas Point"}}) {
    std::string packet = ReadHostFile(work.File(std::string("outbound/") + p.Name));
    ASSERT_FALSE(packet.empty()) << p.Name << "\n" << ReadHostFile(work.File("crashmail.log"));
    // In a packet the names and the subject follow each other with a single NUL between them,
    // without the padding of the stored header.
    EXPECT_NE(packet.find(std::string(p.To) + '\0' + "Zelvora [2.2]" + '\0' + "Please check your system's clock"),
              std::string::npos)
        << p.Name;
  }
  // The packet is addressed to the node, so this line is what still leads the letter to point 4.
  EXPECT_NE(ReadHostFile(work.File("outbound/09620003.out")).find("\x01TOPT 4"), std::string::npos);
  // The tosser marked our messages as sent.
  for (const char* name : {"2.msg", "3.msg"}) EXPECT_TRUE(HeaderOf(name).Attribute & MsgAttrSent) << name;
}

}  // namespace
