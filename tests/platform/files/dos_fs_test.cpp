// DOS drives, paths, directory search and file I/O on a scratch directory tree.
#include "platform/files/dos_fs.h"
#include "faultfs/fault_fs.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_failure.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// nftw callback. remove() takes files as well as directories, but a directory must be empty by
// then, so the walk has to hand over the children first. A result other than 0 ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Gives each test a scratch directory of its own and puts back the process-wide state that the
// tests change: working directory, ZELVORA_DRIVES, drive table and write fault. SetUp maps no
// drive. A test builds its tree, then calls MapScratchAsC, or sets the variable, changes directory
// and calls DosInitDrives itself, in that order.
class DosFs : public ::testing::Test {
 protected:
  std::string Root;  // canonical scratch directory
  std::string SavedCwd;
  std::string SavedDrives;
  // Tells an unset variable from one set to an empty string, so that TearDown can restore either
  // state.
  bool HadDrives = false;

  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/zelvora_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char resolved[PATH_MAX];
    // getcwd reports paths with the links resolved. Without realpath the comparisons of HostCwd()
    // with Host(...) would fail wherever /tmp is itself a link.
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    Root = resolved;
    ASSERT_NE(getcwd(resolved, sizeof resolved), nullptr);
    SavedCwd = resolved;
    // The text behind getenv may change with the next setenv, so it is copied into SavedDrives at
    // once.
    const char* drives = getenv("ZELVORA_DRIVES");
    HadDrives = drives != nullptr;
    if (HadDrives) SavedDrives = drives;
  }

  void TearDown() override {
    // Runs after a failed ASSERT too: a test that stopped halfway through a fault must not leave
    // the next one with a full disk.
    SetWriteFaultAfterBytes(-1);
    // The process must leave the scratch tree before the tree is deleted, and must be back before
    // DosInitDrives, which takes the current drive from the working directory.
    ASSERT_EQ(chdir(SavedCwd.c_str()), 0);
    if (HadDrives) {
      setenv("ZELVORA_DRIVES", SavedDrives.c_str(), 1);
    } else {
      unsetenv("ZELVORA_DRIVES");
    }
    // Rebuilds the drive table from the restored variable and directory, so it has to come after
    // both.
    DosInitDrives();
    // FTW_DEPTH visits the contents before the directory that holds them, as RemoveEntry needs.
    // FTW_PHYS does not follow links, so a link made by a test is removed itself. 16 limits the
    // descriptors that the walk holds open.
    nftw(Root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }

  // Joins the text only: the spelling must be that of the host, with "/" between the parts.
  std::string Host(const std::string& relative) const { return Root + "/" + relative; }

  // Makes one level, so parents must be made first. A failed ASSERT in a helper returns from the
  // helper alone, and the test goes on with the failure recorded.
  void MakeDir(const std::string& relative) const { ASSERT_EQ(mkdir(Host(relative).c_str(), 0777), 0); }

  // Replaces an existing file without going through the DOS layer. Binary mode keeps CR, LF and
  // Ctrl-Z as given.
  void WriteHost(const std::string& relative, const std::string& content) const {
    std::ofstream out(Host(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good());
  }

  // A file that cannot be opened gives "", the same as an empty one, so a test that expects ""
  // does not prove that the file exists.
  std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Takes the DOS form, either "" for the root or a path with a leading backslash: "\\base"
  // searches C:\base\*. The names stay in the order of the search, so expected lists are in byte
  // order, upper case before lower.
  std::vector<std::string> Listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const DosDirEntry& e : DosFindFiles("C:" + relative + "\\*", DosAttrHidden | DosAttrDirectory)) {
      names.push_back(e.Name);
    }
    return names;
  }

  // Drive C is the scratch root, current at its root.
  void MapScratchAsC() {
    // Both the variable and the working directory must be in place before DosInitDrives reads
    // them.
    setenv("ZELVORA_DRIVES", ("C=" + Root).c_str(), 1);
    ASSERT_EQ(chdir(Root.c_str()), 0);
    DosInitDrives();
  }

  static std::string HostCwd() {
    char buffer[PATH_MAX];
    // The result becomes a std::string before the local buffer goes away. A failed getcwd gives
    // "".
    return getcwd(buffer, sizeof buffer) ? buffer : "";
  }
};

using Names = std::vector<std::string>;

// ---- Drives and paths ----

TEST_F(DosFs, CurrentDriveAndDirectoryComeFromTheHostWorkingDirectory) {
  MakeDir("c");
  MakeDir("d");
  MakeDir("d/Sub");
  // The map is written untidily on purpose: a blank after the comma, a lower-case letter and a
  // trailing slash must all be accepted.
  setenv("ZELVORA_DRIVES", ("C=" + Host("c") + ", d=" + Host("d") + "/").c_str(), 1);
  // The working directory lies below D's root, so D becomes the current drive with \Sub as its
  // directory, while C starts at its root.
  ASSERT_EQ(chdir(Host("d/Sub").c_str()), 0);
  DosInitDrives();

  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(DosCurrentDirectory('d'), "D:\\Sub");
  EXPECT_EQ(DosCurrentDirectory('C'), "C:\\");
  EXPECT_EQ(DosDriveRoot('D'), Host("d"));  // trailing "/" dropped
  EXPECT_FALSE(DosDriveExists('E'));
  EXPECT_EQ(DosDriveRoot('E'), "");

  // A refused selection must leave the current drive as it was.
  EXPECT_FALSE(DosSelectDrive('E'));
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_TRUE(DosSelectDrive('c'));
  EXPECT_EQ(DosCurrentDrive(), 'C');
  // Selecting a drive also moves the host working directory to the directory which that drive
  // remembers.
  EXPECT_EQ(HostCwd(), Host("c"));
  // Each drive keeps its own directory.
  EXPECT_TRUE(DosSelectDrive('D'));
  EXPECT_EQ(HostCwd(), Host("d/Sub"));
}

TEST_F(DosFs, LongestRootWinsAndAWorkingDirectoryOutsideEveryDriveFallsBackToTheFirst) {
  MakeDir("inner");
  MakeDir("inner/x");
  MakeDir("elsewhere");
  // inner/x lies below both roots. The drive with the longer root, D, has to claim it, which gives
  // D:\x and not C:\inner\x.
  setenv("ZELVORA_DRIVES", ("D=" + Host("inner") + ",C=" + Root).c_str(), 1);
  ASSERT_EQ(chdir(Host("inner/x").c_str()), 0);
  DosInitDrives();
  EXPECT_EQ(DosCurrentDirectory(DosCurrentDrive()), "D:\\x");

  // Here elsewhere is below neither root. F stands first in the map, yet E becomes current: the
  // first drive is the first by letter, not by place in the map.
  setenv("ZELVORA_DRIVES", ("F=" + Host("inner") + ",E=" + Host("inner/x")).c_str(), 1);
  ASSERT_EQ(chdir(Host("elsewhere").c_str()), 0);
  DosInitDrives();
  EXPECT_EQ(DosCurrentDrive(), 'E');
  EXPECT_EQ(DosCurrentDirectory('E'), "E:\\");
  EXPECT_EQ(HostCwd(), Host("inner/x"));

  // With no map, C is the whole host tree. The fallback above moved the process to inner/x, so C's
  // directory is that full host path with backslashes.
  unsetenv("ZELVORA_DRIVES");
  DosInitDrives();
  EXPECT_EQ(DosDriveRoot('C'), "/");
  EXPECT_EQ(DosCurrentDrive(), 'C');
  std::string dos = "C:" + Host("inner/x");
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(DosCurrentDirectory('C'), dos);
}

// A map that cannot be what the sysop meant is found at start, with the entry it is about; blank
// entries and an unset variable are no problem.
TEST_F(DosFs, AMalformedDriveMapOrAMissingDirectoryIsTheProblemOfTheMap) {
  MakeDir("c");
  WriteHost("file", "x");
  struct Case {
    std::string Map;
    std::string Problem;
  };
  // A problem quotes just the entry it is about, in the spelling of the map, while the drive is
  // named in upper case: "c=..." is reported as mapping C:. The malformed rows are one without a
  // letter, one with ":" for "=", one without a directory and one with a digit as its drive.
  const Case cases[] = {
      {"C=" + Host("c"), ""},
      {"C=" + Host("c") + ", ", ""},
      {"", ""},
      {Root, "ZELVORA_DRIVES entry \"" + Root + "\" is not a drive and a directory such as C=/srv/fido"},
      {"C=" + Host("c") + ",D:" + Root, "ZELVORA_DRIVES entry \"D:" + Root + "\" is not a drive and a directory such as C=/srv/fido"},
      {"C=", "ZELVORA_DRIVES entry \"C=\" is not a drive and a directory such as C=/srv/fido"},
      {"1=" + Root, "ZELVORA_DRIVES entry \"1=" + Root + "\" is not a drive and a directory such as C=/srv/fido"},
      {"c=" + Host("gone"), "ZELVORA_DRIVES entry \"c=" + Host("gone") + "\" maps C: to " + Host("gone") + ", which does not exist"},
      {"C=" + Host("c") + ",D=" + Host("file"),
       "ZELVORA_DRIVES entry \"D=" + Host("file") + "\" maps D: to " + Host("file") + ", which is not a directory"},
  };
  for (const Case& c : cases) {
    // An empty Map stands for an unset variable here, not for a variable with an empty value.
    if (c.Map.empty()) {
      unsetenv("ZELVORA_DRIVES");
    } else {
      setenv("ZELVORA_DRIVES", c.Map.c_str(), 1);
    }
    DosInitDrives();
    EXPECT_EQ(DosDriveMapProblem(), c.Problem) << c.Map;
  }
}

// Every failed file operation keeps the error of the call that failed, on the file it is about.
TEST_F(DosFs, AFailedOperationKeepsItsErrorAndItsFile) {
  MapScratchAsC();
  MakeDir("base");
  // A directory where a file is expected: both the create and the rename onto this name must fail
  // with EISDIR.
  MakeDir("base/MSGIDX.BAK");
  WriteHost("base/MSGHDR.BBS", "h");
  WriteHost("base/MSGIDX.BBS", "i");
  chmod(Host("base/MSGHDR.BBS").c_str(), 0444);
  // DosPath is the full DOS path in the caller's spelling, HostPath the resolved one.
  // "\base\msghdr.bbs" is recorded as C:\base\msghdr.bbs and base/MSGHDR.BBS. A failed rename onto
  // a directory names the target, and an unmapped drive has no host path.
  struct Case {
    const char* Name;
    std::function<bool()> Operation;
    int Error;
    const char* DosPath;
    std::string HostPath;
  };
  // The operations below capture these two by reference, so they must outlive the table.
  RecordFile file;
  TextFile text;
  const std::vector<Case> cases = {
      {"open a missing file", [&] { return RecordOpen(file, "C:\\BASE\\MSGTXT.BBS", 256); }, ENOENT,
       "C:\\BASE\\MSGTXT.BBS", Host("base/MSGTXT.BBS")},
      {"open a read-only file", [&] { return RecordOpen(file, "\\base\\msghdr.bbs", 187); }, EACCES,
       "C:\\base\\msghdr.bbs", Host("base/MSGHDR.BBS")},
      {"create in a missing directory", [&] { return RecordCreate(file, "C:\\NOWHERE\\MSGIDX.NEW", 3); }, ENOENT,
       "C:\\NOWHERE\\MSGIDX.NEW", Host("NOWHERE/MSGIDX.NEW")},
      {"create over a directory", [&] { return RecordCreate(file, "C:\\BASE\\MSGIDX.BAK", 3); }, EISDIR,
       "C:\\BASE\\MSGIDX.BAK", Host("base/MSGIDX.BAK")},
      {"append to a read-only log", [&] { return TextAppend(text, "C:\\BASE\\MSGHDR.BBS"); }, EACCES,
       "C:\\BASE\\MSGHDR.BBS", Host("base/MSGHDR.BBS")},
      {"delete a read-only file", [&] { return DosDeleteFile("C:\\BASE\\MSGHDR.BBS"); }, EACCES,
       "C:\\BASE\\MSGHDR.BBS", Host("base/MSGHDR.BBS")},
      {"rename onto a directory", [&] { return DosRenameFile("C:\\BASE\\MSGIDX.BBS", "C:\\BASE\\MSGIDX.BAK"); },
       EISDIR, "C:\\BASE\\MSGIDX.BAK", Host("base/MSGIDX.BAK")},
      {"a drive that is not mapped", [&] { return RecordOpen(file, "Q:\\FD.SYS", 1); }, DosErrorDriveNotMapped,
       "Q:\\FD.SYS", ""},
      {"a write on a full disk",
       [&] {
         // Creating the file uses none of the 2 bytes. The record needs 3, so RecordWrite returns
         // 0 instead of 1 and the operation counts as failed.
         SetWriteFaultAfterBytes(2);
         bool created = RecordCreate(file, "C:\\BASE\\MSGINFO.NEW", 3);
         uint8_t record[3] = {1, 2, 3};
         bool written = created && RecordWrite(file, record, 1) == 1;
         RecordClose(file);
         // Lifted inside the operation, so that the checks and the open after the loop run without
         // the fault.
         SetWriteFaultAfterBytes(-1);
         return written;
       },
       ENOSPC, "C:\\BASE\\MSGINFO.NEW", Host("base/MSGINFO.NEW")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears what the row before left behind; otherwise a row that records nothing could pass on
    // an old error.
    DosForgetFailure();
    EXPECT_FALSE(c.Operation());
    EXPECT_EQ(DosLastFailure().Error, c.Error);
    EXPECT_EQ(DosLastFailure().DosPath, c.DosPath);
    EXPECT_EQ(DosLastFailure().HostPath, c.HostPath);
  }
  // A success afterwards leaves the failure as it was: messages match it to their file by path.
  EXPECT_TRUE(RecordOpen(file, "C:\\BASE\\MSGIDX.BBS", 1));
  RecordClose(file);
  // ENOSPC comes from the last row of the table, so the full-disk case must stay last or this
  // value must change with it.
  EXPECT_EQ(DosLastFailure().Error, ENOSPC);
}

TEST_F(DosFs, FullPathQualifiesEveryForm) {
  MakeDir("fd");
  MakeDir("d");
  MakeDir("d/x");
  setenv("ZELVORA_DRIVES", ("C=" + Root + ",D=" + Host("d")).c_str(), 1);
  ASSERT_EQ(chdir(Host("d/x").c_str()), 0);
  DosInitDrives();
  ASSERT_TRUE(DosChangeDirectory("C:\\fd"));  // C current at \fd, D stays at \x

  // The work is done on the text alone: \a\b exists nowhere in the scratch tree. ".." stops at the
  // root, an empty path or a bare "C:" gives the current directory, and doubled or trailing
  // separators vanish. Q is not mapped and has no directory of its own, so "Q:rel" counts from its
  // root.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"C:\\a\\b", "C:\\a\\b"},
      {"\\a", "C:\\a"},
      {"a\\b", "C:\\fd\\a\\b"},
      {"D:y", "D:\\x\\y"},  // relative to D's own directory
      {"d:\\Z", "D:\\Z"},
      {"..", "C:\\"},
      {"a/../b/./c", "C:\\fd\\b\\c"},
      {"/", "C:\\"},
      {"C:\\..\\..", "C:\\"},
      {"", "C:\\fd"},
      {"C:", "C:\\fd"},
      {"\\a\\\\b\\", "C:\\a\\b"},
      {"Q:rel", "Q:\\rel"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosFullPath(c.In), c.Out) << c.In;
}

TEST_F(DosFs, ChangeDirectoryResolvesCaseKeepsTheHostSpellingAndFollowsTheHost) {
  MakeDir("MsgBase");
  MakeDir("MsgBase/Sub");
  WriteHost("file", "");
  MapScratchAsC();

  EXPECT_TRUE(DosChangeDirectory("\\MSGBASE"));
  EXPECT_EQ(DosCurrentDirectory('C'), "C:\\MsgBase");
  EXPECT_EQ(HostCwd(), Host("MsgBase"));
  // A relative name is looked up below the directory just entered, and the host's "Sub" is what
  // gets remembered, not the typed "sub".
  EXPECT_TRUE(DosChangeDirectory("sub"));
  EXPECT_EQ(DosCurrentDirectory('C'), "C:\\MsgBase\\Sub");
  EXPECT_EQ(HostCwd(), Host("MsgBase/Sub"));

  // Three refusals: a name that is not there, a file instead of a directory, and an unmapped
  // drive. The check after them shows that none moved the current directory.
  EXPECT_FALSE(DosChangeDirectory("\\missing"));
  EXPECT_FALSE(DosChangeDirectory("\\FILE"));
  EXPECT_FALSE(DosChangeDirectory("Q:\\"));
  EXPECT_EQ(DosCurrentDirectory('C'), "C:\\MsgBase\\Sub");
  EXPECT_TRUE(DosChangeDirectory("\\"));
  EXPECT_EQ(HostCwd(), Root);
}

TEST_F(DosFs, ChangeDirectoryOnAnotherDriveSelectsIt) {
  MakeDir("c");
  MakeDir("d");
  MakeDir("d/net");
  setenv("ZELVORA_DRIVES", ("C=" + Host("c") + ",D=" + Host("d")).c_str(), 1);
  ASSERT_EQ(chdir(Host("c").c_str()), 0);
  DosInitDrives();
  // Unlike CD in DOS, which only changes the directory remembered for the other drive, this call
  // makes D the current drive as well. "/" serves as a separator here too.
  EXPECT_TRUE(DosChangeDirectory("D:/NET"));
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(DosCurrentDirectory('D'), "D:\\net");
  EXPECT_EQ(HostCwd(), Host("d/net"));
}

TEST_F(DosFs, HostPathResolvesEachComponentIgnoringCase) {
  MakeDir("msgbase");
  WriteHost("msgbase/msghdr.bbs", "");
  // These two pairs differ only in case, so the test needs a scratch directory on a case-sensitive
  // file system; elsewhere the second write of a pair would hit the first file.
  WriteHost("msgbase/A.TXT", "");
  WriteHost("msgbase/a.txt", "");
  WriteHost("msgbase/aB", "");
  WriteHost("msgbase/Ab", "");
  MapScratchAsC();

  const struct {
    const char* Dos;
    const char* Host;
  } cases[] = {
      {"C:\\MSGBASE\\MSGHDR.BBS", "msgbase/msghdr.bbs"},
      {"\\MsgBase\\a.txt", "msgbase/a.txt"},  // an exact match comes first
      {"\\msgbase\\A.TXT", "msgbase/A.TXT"},
      {"\\msgbase\\AB", "msgbase/Ab"},        // else the first in byte order
      {"\\MSGBASE\\NEW.BBS", "msgbase/NEW.BBS"},  // missing names stay as written
      {"\\NoDir\\X.Y", "NoDir/X.Y"},
  };
  for (const auto& c : cases) {
    std::string host;
    // A name that is not there still resolves, since a caller about to create a file needs its
    // path. "AB" matches neither file exactly, and "Ab" comes before "aB" because upper case sorts
    // first.
    EXPECT_TRUE(DosHostPath(c.Dos, host)) << c.Dos;
    EXPECT_EQ(host, Host(c.Host)) << c.Dos;
  }
  std::string host;
  EXPECT_FALSE(DosHostPath("Q:\\X", host));
}

TEST_F(DosFs, PathOfHostMapsBackOntoTheDrive) {
  MakeDir("d");
  MakeDir("d/bin");
  // The link lies beside the drive root, so a comparison of the path text alone would not place
  // link/bin on the drive.
  ASSERT_EQ(symlink(Host("d").c_str(), Host("link").c_str()), 0);
  setenv("ZELVORA_DRIVES", ("C=" + Host("d")).c_str(), 1);
  ASSERT_EQ(chdir(Host("d").c_str()), 0);
  DosInitDrives();

  // The last part need not exist: d/bin holds no tools, yet it maps to C:\bin\tools.
  const struct {
    std::string HostPath;
    const char* Dos;
  } cases[] = {
      {Host("d"), "C:\\"},
      {Host("d/bin/"), "C:\\bin"},
      {Host("d/bin/../bin/./tools"), "C:\\bin\\tools"},
      {"bin", "C:\\bin"},           // relative to the host working directory
      {Host("link/bin"), "C:\\bin"},  // reaches the drive through a link
  };
  for (const auto& c : cases) {
    std::string dos;
    EXPECT_TRUE(DosPathOfHost(c.HostPath, dos)) << c.HostPath;
    EXPECT_EQ(dos, c.Dos) << c.HostPath;
  }
  std::string dos;
  // The scratch root is the parent of the drive's root, so no DOS path leads to it.
  EXPECT_FALSE(DosPathOfHost(Root, dos));
  EXPECT_FALSE(DosPathOfHost(Host("dx"), dos));  // a sibling with the root as prefix is not on it
}

// ---- One spelling per file ----

TEST_F(DosFs, CreateRenameAndDeleteActOnTheEntryInItsExistingSpelling) {
  MakeDir("base");
  // The host names are in lower case and the calls below use upper case. A second file in another
  // spelling would show up in Listing.
  WriteHost("base/msghdr.new", "stale");
  WriteHost("base/msghdr.bbs", "old");
  WriteHost("base/msghdr.bak", "backup");
  MapScratchAsC();
  ASSERT_TRUE(DosChangeDirectory("\\BASE"));

  RecordFile file;
  // With records of 1 byte, the counts given to RecordWrite are bytes.
  ASSERT_TRUE(RecordCreate(file, "MSGHDR.NEW", 1));
  EXPECT_EQ(RecordWrite(file, "new", 3), 3);
  EXPECT_TRUE(RecordClose(file));
  EXPECT_EQ(ReadHost("base/msghdr.new"), "new");

  EXPECT_TRUE(DosDeleteFile("C:\\BASE\\MSGHDR.BAK"));
  // The target exists as msghdr.bbs, so the rename replaces that entry and keeps its spelling
  // instead of adding MSGHDR.BBS beside it.
  EXPECT_TRUE(DosRenameFile("MSGHDR.NEW", "MSGHDR.BBS"));
  EXPECT_EQ(Listing("\\base"), Names{"msghdr.bbs"});
  EXPECT_EQ(ReadHost("base/msghdr.bbs"), "new");

  // A target that does not exist in any spelling is created as written.
  EXPECT_TRUE(DosRenameFile("msghdr.bbs", "MSGHDR.BAK"));
  EXPECT_EQ(Listing("\\base"), Names{"MSGHDR.BAK"});

  EXPECT_FALSE(DosRenameFile("MISSING.NEW", "MISSING.BBS"));
  // The rename above took msghdr.bbs away, so there is nothing left to delete. The next call fails
  // because a directory is not a file.
  EXPECT_FALSE(DosDeleteFile("MSGHDR.BBS"));
  EXPECT_FALSE(DosDeleteFile("\\BASE"));
  EXPECT_TRUE(DosSyncDirectory("C:\\BASE"));
  EXPECT_FALSE(DosSyncDirectory("C:\\NOWHERE"));
}

// ---- Directory search ----

TEST(DosNameMatches, FollowsDosWildcards) {
  // Case is ignored and "?" takes exactly one character. "*.MSG" needs the dot, so "msg" does not
  // match, but a final ".*" also accepts a name without a dot, as "*.*" does with "readme". In
  // "A*B*C" a C must end the name after the B, which "aXXcYYb" lacks.
  const struct {
    const char* Pattern;
    const char* Name;
    bool Matches;
  } cases[] = {
      {"MSG*.BBS", "msghdr.bbs", true}, {"MSG*.BBS", "MSG.BBS", true},  {"MSG*.BBS", "msghdr.bak", false},
      {"MSG*.BBS", "xmsg.bbs", false},  {"*.MSG", "12.msg", true},      {"*.MSG", "12.msg.bak", false},
      {"*.MSG", "msg", false},          {"MSG*.NEW", "MsgIdx.New", true}, {"MSG*.NEW", "msgidx.bbs", false},
      {"?.MSG", "1.MSG", true},         {"?.MSG", "12.MSG", false},     {"?.MSG", ".MSG", false},
      {"FD.SYS", "fd.sys", true},       {"*.*", "readme", true},        {"*.*", "a.b", true},
      {"READ*.*", "readme", true},      {"*", ".hidden", true},         {"A*B*C", "aXXbYYc", true},
      {"A*B*C", "aXXcYYb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosNameMatches(c.Pattern, c.Name), c.Matches) << c.Pattern << " " << c.Name;
  }
}

TEST_F(DosFs, FindFilesHonoursPatternAndAttributeMask) {
  MakeDir("base");
  // A directory whose name fits the file patterns, so that only the attribute mask can keep it
  // out.
  MakeDir("base/msgdir.bbs");
  WriteHost("base/msghdr.bbs", "12345");
  WriteHost("base/MSGIDX.BBS", "123");
  WriteHost("base/msgtxt.new", "");
  WriteHost("base/.msghidden.bbs", "");
  MapScratchAsC();

  auto names = [](const std::vector<DosDirEntry>& entries) {
    Names out;
    for (const DosDirEntry& e : entries) out.push_back(e.Name);
    return out;
  };
  // With a mask of 0 only plain files come back: msgdir.bbs fits the pattern but is a directory.
  std::vector<DosDirEntry> files = DosFindFiles("\\BASE\\MSG*.BBS", 0);
  EXPECT_EQ(names(files), (Names{"MSGIDX.BBS", "msghdr.bbs"}));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].Size, 5);
  EXPECT_EQ(files[1].Attributes, DosAttrArchive);

  // .msghidden.bbs fits "*.bbs" and is still left out, because a name with a leading dot counts as
  // hidden and the mask does not ask for hidden entries.
  EXPECT_EQ(names(DosFindFiles("\\base\\*.bbs", DosAttrDirectory)),
            (Names{"MSGIDX.BBS", "msgdir.bbs", "msghdr.bbs"}));
  std::vector<DosDirEntry> all = DosFindFiles("C:/base/*.BBS", DosAttrDirectory | DosAttrHidden);
  // The indexes below rest on byte order: "." comes before "M", and "M" before "m". So entry 0 is
  // the hidden file and entry 2 the directory.
  EXPECT_EQ(names(all), (Names{".msghidden.bbs", "MSGIDX.BBS", "msgdir.bbs", "msghdr.bbs"}));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].Attributes, DosAttrArchive | DosAttrHidden);
  EXPECT_EQ(all[2].Attributes, DosAttrDirectory);
  EXPECT_EQ(all[2].Size, 0);

  EXPECT_EQ(names(DosFindFiles("\\base\\*.new", 0)), Names{"msgtxt.new"});
  // A path that ends in a separator has no pattern and finds nothing, not the whole directory.
  EXPECT_TRUE(DosFindFiles("\\base\\", DosAttrDirectory).empty());
  EXPECT_TRUE(DosFindFiles("\\missing\\*.*", 0).empty());
}

TEST_F(DosFs, SpellingsOfANameAreEveryEntryEqualToItIgnoringCase) {
  MakeDir("Base");
  WriteHost("Base/MSGHDR.BBS", "dos");
  WriteHost("Base/msghdr.bbs", "linux");
  MakeDir("Base/Msghdr.Bbs");  // a directory in the way counts as a spelling too
  // Has the searched name as its beginning; only names of equal length may count as spellings.
  WriteHost("Base/msghdr.bbsx", "");
  WriteHost("Base/8.MSG", "");
  WriteHost("Base/lastread.bbs", "");
  MapScratchAsC();

  EXPECT_EQ(DosSpellingsOf("C:\\BASE\\MSGHDR.BBS"), (Names{"MSGHDR.BBS", "Msghdr.Bbs", "msghdr.bbs"}));
  EXPECT_EQ(DosSpellingsOf("\\base\\8.msg"), Names{"8.MSG"});
  EXPECT_EQ(DosSpellingsOf("C:/Base/LASTREAD.BBS"), Names{"lastread.bbs"});
  // No wildcards: a pattern is only a name that is not there.
  EXPECT_TRUE(DosSpellingsOf("\\BASE\\MSG*.BBS").empty());
  EXPECT_TRUE(DosSpellingsOf("\\BASE\\MSGIDX.BBS").empty());
  EXPECT_TRUE(DosSpellingsOf("\\MISSING\\MSGHDR.BBS").empty());
  EXPECT_TRUE(DosSpellingsOf("\\BASE\\").empty());
}

// ---- Read-only files ----

// Read-only is taken from the mode bits as well as from access(2), so a file that nobody may write
// is refused in the same way when the tests run as root.
TEST_F(DosFs, AFileWithoutWriteBitsIsReadOnlyAndRefused) {
  WriteHost("locked.bbs", "data");
  // 0444 takes the write bit from owner, group and others alike.
  ASSERT_EQ(chmod(Host("locked.bbs").c_str(), 0444), 0);
  MapScratchAsC();

  std::vector<DosDirEntry> found = DosFindFiles("LOCKED.BBS", 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Attributes, DosAttrArchive | DosAttrReadOnly);

  RecordFile file;
  EXPECT_FALSE(RecordOpen(file, "LOCKED.BBS", 1));
  // The refusal must come before the file is truncated, which the check that "data" is still there
  // confirms.
  EXPECT_FALSE(RecordCreate(file, "LOCKED.BBS", 1));
  TextFile text;
  EXPECT_FALSE(TextCreate(text, "LOCKED.BBS"));
  EXPECT_FALSE(TextAppend(text, "LOCKED.BBS"));
  // On the host, deleting depends on the rights of the directory, so unlink alone would succeed
  // here. The refusal has to come from the layer's own look at the file.
  EXPECT_FALSE(DosDeleteFile("LOCKED.BBS"));
  EXPECT_EQ(ReadHost("locked.bbs"), "data");
  // Reading a read-only text is fine.
  ASSERT_TRUE(TextOpenRead(text, "locked.bbs"));
  std::string line;
  // The file has no line end, and its last line is returned all the same.
  EXPECT_TRUE(TextReadLine(text, line));
  EXPECT_EQ(line, "data");
  EXPECT_TRUE(TextClose(text));
}

// ---- Figures ----

TEST(DosFigures, ClampToInt32KeepsSignedThirtyTwoBitRange) {
  EXPECT_EQ(ClampToInt32(3LL * 1024 * 1024 * 1024 * 1024), DosMaxInt32);  // a 3 TB disk
  // One more than the largest value, 2147483647, so this is the first number that has to be
  // clamped.
  EXPECT_EQ(ClampToInt32(2147483648LL), DosMaxInt32);
  EXPECT_EQ(ClampToInt32(DosMaxInt32), DosMaxInt32);
  EXPECT_EQ(ClampToInt32(0), 0);
  EXPECT_EQ(ClampToInt32(-1), -1);
  // The lowest value is written as -DosMaxInt32 - 1 so that no step of the expression leaves the
  // 32-bit range.
  EXPECT_EQ(ClampToInt32(-5000000000LL), -DosMaxInt32 - 1);
}

TEST_F(DosFs, DiskFreeIsClampedAndMinusOneForAnUnmappedDrive) {
  MapScratchAsC();
  int32_t free = DosDiskFree('c');
  // The free space of the host varies, so only the sign can be checked. -1 is kept for an unmapped
  // drive, which tells it from a full disk with 0.
  EXPECT_GE(free, 0);
  EXPECT_EQ(DosDiskFree('Q'), -1);
}

// ---- Record files ----

TEST_F(DosFs, RecordTransfersCountWholeRecords) {
  MapScratchAsC();
  RecordFile file;
  EXPECT_FALSE(RecordOpen(file, "DATA.BBS", 4));  // missing
  ASSERT_TRUE(RecordCreate(file, "DATA.BBS", 4));
  // Counts and positions are in records, not bytes: 12 bytes at 4 per record make 3.
  EXPECT_EQ(RecordWrite(file, "aaaabbbbcccc", 3), 3);
  EXPECT_EQ(RecordPosition(file), 3);
  EXPECT_TRUE(RecordFlush(file));
  EXPECT_TRUE(RecordClose(file));
  EXPECT_FALSE(RecordIsOpen(file));

  // Now 14 bytes: 14 / 4 gives 3 whole records, with 2 bytes left over.
  WriteHost("DATA.BBS", "aaaabbbbcccc" "dd");  // a torn last record
  ASSERT_TRUE(RecordOpen(file, "data.bbs", 4));
  EXPECT_EQ(RecordCount(file), 3);
  char buffer[16] = {};
  // Record 1 starts at byte 4. The read asks for 16 bytes and 10 remain, which hold 2 whole
  // records.
  ASSERT_TRUE(RecordSeek(file, 1));
  EXPECT_EQ(RecordRead(file, buffer, 4), 2);  // short read at the end: the torn record does not count
  EXPECT_EQ(std::string(buffer, 8), "bbbbcccc");
  // A position just behind the last record is allowed, and reading there returns 0, not an error.
  ASSERT_TRUE(RecordSeek(file, 3));
  EXPECT_EQ(RecordRead(file, buffer, 1), 0);
  EXPECT_FALSE(RecordSeek(file, -1));
  ASSERT_TRUE(RecordSeek(file, 1));
  EXPECT_EQ(RecordWrite(file, "BBBB", 1), 1);
  EXPECT_TRUE(RecordClose(file));
  // The write replaced bytes 4 to 7 in place and left the torn end as it was.
  EXPECT_EQ(ReadHost("DATA.BBS"), "aaaaBBBBccccdd");
}

TEST_F(DosFs, PositionedReadCountsWholeRecordsAndLeavesThePosition) {
  MapScratchAsC();
  WriteHost("DATA.BBS", "aaaabbbbcccc" "dd");  // a torn last record
  RecordFile file;
  char buffer[16] = {};
  // -1 means that the read could not be made, as here or at a negative record; 0 means that it was
  // made and found no whole record.
  EXPECT_EQ(RecordReadAt(file, 0, buffer, 1), -1);  // not open
  ASSERT_TRUE(RecordOpen(file, "DATA.BBS", 4));
  ASSERT_TRUE(RecordSeek(file, 2));
  EXPECT_EQ(RecordReadAt(file, 1, buffer, 4), 2);  // the torn record does not count
  // All 10 remaining bytes reach the buffer although only 2 records are counted. A caller must
  // provide room for the full request and use no more than the returned count.
  EXPECT_EQ(std::string(buffer, 10), "bbbbccccdd");
  EXPECT_EQ(RecordPosition(file), 2);
  EXPECT_EQ(RecordReadAt(file, 9, buffer, 1), 0);  // beyond the end: positioned, nothing read
  EXPECT_EQ(RecordReadAt(file, -1, buffer, 1), -1);
  // The sequential read goes on from record 2, untouched by the positioned reads in between.
  EXPECT_EQ(RecordRead(file, buffer, 1), 1);
  EXPECT_EQ(std::string(buffer, 4), "cccc");
  EXPECT_TRUE(RecordClose(file));
}

TEST_F(DosFs, ViewHoldsTheWholeRecordsAsTheFileHasThem) {
  MapScratchAsC();
  WriteHost("DATA.BBS", "aaaabbbbcccc" "dd");  // a torn last record
  WriteHost("EMPTY.BBS", "dd");               // not one whole record
  RecordFile file;
  RecordView view;
  EXPECT_FALSE(RecordMapForReading(file, view));  // not open
  ASSERT_TRUE(RecordOpen(file, "DATA.BBS", 4));
  ASSERT_TRUE(RecordMapForReading(file, view));
  EXPECT_EQ(view.Records, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Bytes), 12), "aaaabbbbcccc");
  // The file's own pages: a write through the file shows in the view.
  ASSERT_TRUE(RecordSeek(file, 1));
  // The view sees this without being mapped again, so its bytes are not a snapshot: a holder must
  // expect them to change with writes to the file.
  EXPECT_EQ(RecordWrite(file, "BBBB", 1), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.Bytes) + 4, 4), "BBBB");
  // Unmapping also resets the view to no bytes and no records, which is why the second call below
  // has nothing left to release.
  RecordUnmap(view);
  EXPECT_EQ(view.Bytes, nullptr);
  EXPECT_EQ(view.Records, 0);
  RecordUnmap(view);  // an empty view too
  EXPECT_TRUE(RecordClose(file));
  RecordFile empty;
  ASSERT_TRUE(RecordOpen(empty, "EMPTY.BBS", 4));
  // 2 bytes at 4 per record make 0 records, and a view of nothing is refused. The file itself
  // stays open and must still be closed.
  EXPECT_FALSE(RecordMapForReading(empty, view));
  EXPECT_EQ(view.Bytes, nullptr);
  EXPECT_TRUE(RecordClose(empty));
}

// Past the cache or not, a write leaves the same file, the same count and the same failure; an
// injected full disk stops it at the same byte. Only aligned parts go past the cache (where the
// file system takes them): the first and the fourth write here, the first 4 KiB of the second.
TEST_F(DosFs, WritePastTheCacheLeavesWhatAWriteLeaves) {
  MapScratchAsC();
  constexpr int Size = 256;
  // Direct transfers need an aligned buffer. aligned_alloc wants a size that is a multiple of the
  // alignment, and 32 * 256 is 2 * 4096. Its memory goes back through free, hence the deleter.
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes(static_cast<uint8_t*>(std::aligned_alloc(4096, 32 * Size)), &std::free);
  // i * 7 alone repeats after 256 bytes, which would make all records equal. Adding the record
  // number makes each one differ, so a record written in the wrong place shows.
  for (int i = 0; i < 32 * Size; ++i) bytes.get()[i] = static_cast<uint8_t>(i * 7 + i / Size);
  struct Step {
    int From;  // record of the buffer
    int Count;
    // Bytes that may still be written before the injected full disk; -1 sets no limit.
    int64_t Budget;
    int Written;
  };
  // The steps follow one another in one file, so each starts where the last ended: at 0, 4096,
  // 8960, 12288 and 16384. The third adds 13 * 256 = 3328 bytes to 8960 and so reaches the
  // boundary at 12288 that the fourth needs.
  const Step steps[] = {{0, 16, -1, 16},    // 4 KiB at 0
                        {0, 19, -1, 19},    // 4 KiB and 768 bytes more
                        {3, 13, -1, 13},    // a place (and a buffer) off the boundary, up to 12 KiB
                        {0, 32, 4096, 16},  // 4 KiB of 8 fit
                        {0, 32, 100, 0}};   // 100 bytes fit, no whole record
  for (bool pastCache : {false, true}) {
    RecordFile file;
    ASSERT_TRUE(RecordCreate(file, pastCache ? "PAST.NEW" : "PLAIN.NEW", Size));
    for (const Step& step : steps) {
      SetWriteFaultAfterBytes(step.Budget);
      const uint8_t* from = bytes.get() + step.From * Size;
      EXPECT_EQ(pastCache ? RecordWritePastCache(file, from, step.Count) : RecordWrite(file, from, step.Count),
                step.Written)
          << pastCache << " " << step.From << "+" << step.Count;
      // The flag may not stay on the descriptor: the next write through it may be off the
      // boundary, which direct I/O can refuse.
      EXPECT_EQ(fcntl(file.Fd, F_GETFL) & O_DIRECT, 0);
    }
    SetWriteFaultAfterBytes(-1);
    EXPECT_EQ(DosLastFailure().Error, ENOSPC);
    EXPECT_TRUE(RecordClose(file));
  }
  // 16384 bytes after the fourth step plus the 100 that fit in the last one. They stay in the file
  // although they make no whole record.
  EXPECT_EQ(ReadHost("PAST.NEW").size(), size_t{4 * 4096 + 100});
  EXPECT_EQ(ReadHost("PAST.NEW"), ReadHost("PLAIN.NEW"));
}

TEST_F(DosFs, InjectedWriteFaultTransfersOnlyWhatFits) {
  MapScratchAsC();
  RecordFile file;
  ASSERT_TRUE(RecordCreate(file, "FULL.NEW", 4));
  // The first write takes 8 of the 10 bytes. The second puts the remaining 2 into the file but
  // returns 0, and the third finds nothing left.
  SetWriteFaultAfterBytes(10);
  EXPECT_EQ(RecordWrite(file, "11112222", 2), 2);
  EXPECT_EQ(RecordWrite(file, "33334444", 2), 0);  // two bytes fit: no whole record
  EXPECT_EQ(RecordWrite(file, "5555", 1), 0);
  EXPECT_EQ(RecordCount(file), 2);
  EXPECT_TRUE(RecordClose(file));
  EXPECT_EQ(ReadHost("FULL.NEW"), "1111222233");

  TextFile text;
  ASSERT_TRUE(TextCreate(text, "FULL.TXT"));
  // The budget is shared by all files and is already used up, so the text write fails without a
  // new fault being set.
  EXPECT_FALSE(TextWriteLine(text, "x"));
  EXPECT_TRUE(TextClose(text));
  EXPECT_EQ(ReadHost("FULL.TXT"), "");

  SetWriteFaultAfterBytes(-1);
  ASSERT_TRUE(TextAppend(text, "FULL.TXT"));
  EXPECT_TRUE(TextWriteLine(text, "x"));
  EXPECT_TRUE(TextClose(text));
  EXPECT_EQ(ReadHost("FULL.TXT"), "x\r\n");
}

// ---- Text files ----

// Syncs started behind the writer: the flush waits for them and reports one that failed, once;
// a forked child (which has no helper thread of its own yet) syncs just as well.
TEST_F(DosFs, BackgroundSyncsAreSettledByTheFlushWhichReportsTheirFailure) {
  MapScratchAsC();
  RecordFile file;
  ASSERT_TRUE(RecordCreate(file, "BEHIND.NEW", 4));
  // Two starts per round without a flush between them: a sync may be asked for while an earlier
  // one is still outstanding.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(RecordWrite(file, "11112222", 2), 2);
    EXPECT_TRUE(RecordStartWriteBack(file));
    EXPECT_TRUE(RecordStartWriteBack(file));
  }
  EXPECT_TRUE(RecordFlush(file));

  SetBackgroundSyncFaultForTest(true);
  EXPECT_EQ(RecordWrite(file, "3333", 1), 1);
  EXPECT_TRUE(RecordStartWriteBack(file));
  // Switched off before the flush, so the failure it reports belongs to the sync started behind
  // the writer and not to the flush itself.
  SetBackgroundSyncFaultForTest(false);
  EXPECT_FALSE(RecordFlush(file)) << "the background sync failed";
  EXPECT_TRUE(RecordFlush(file)) << "reported once";
  EXPECT_TRUE(RecordStartWriteBack(file));
  EXPECT_TRUE(RecordClose(file)) << "closed after its background sync";
  // Three rounds of 8 bytes and the 4 from the failed sync: the injected failure is reported but
  // costs no data.
  EXPECT_EQ(ReadHost("BEHIND.NEW"), "111122221111222211112222" "3333");

  // Output still in the stdio buffers would otherwise be copied into the child and could be
  // printed twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a child that hangs must not hang the test
    RecordFile inChild;
    bool good = RecordCreate(inChild, "CHILD.NEW", 4) && RecordWrite(inChild, "5555", 1) == 1 &&
                RecordStartWriteBack(inChild) && RecordFlush(inChild) && RecordClose(inChild);
    // The exit status carries the result, since an EXPECT in the child would not reach the
    // parent's test run. _exit also skips the exit handlers inherited from the parent.
    _exit(good ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // If the alarm ends the child, WIFEXITED is false and the test fails instead of waiting forever.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadHost("CHILD.NEW"), "5555");
}

TEST_F(DosFs, TextLinesEndInCrLfOrLfAndStopAtCtrlZ) {
  // Holds a CR LF line, an LF line, an empty line and a last one ended by Ctrl-Z. What follows
  // Ctrl-Z is no longer text and must not come back as a line.
  WriteHost("in.txt", "one\r\ntwo\n\r\nlast\x1A" "garbage\n");
  MapScratchAsC();
  TextFile text;
  ASSERT_TRUE(TextOpenRead(text, "IN.TXT"));
  Names lines;
  std::string line;
  while (TextReadLine(text, line)) lines.push_back(line);
  EXPECT_EQ(lines, (Names{"one", "two", "", "last"}));
  EXPECT_TRUE(TextClose(text));

  WriteHost("nolf.txt", "a\nb");
  ASSERT_TRUE(TextOpenRead(text, "NOLF.TXT"));
  lines.clear();
  while (TextReadLine(text, line)) lines.push_back(line);
  EXPECT_EQ(lines, (Names{"a", "b"}));
  EXPECT_TRUE(TextClose(text));

  EXPECT_FALSE(TextOpenRead(text, "MISSING.TXT"));
  // The root is a directory, and opening it as a text must fail at the open, not at the first
  // read.
  EXPECT_FALSE(TextOpenRead(text, "\\"));
}

TEST_F(DosFs, TextAppendAddsCrLfLinesAfterTheTextAndOverAFinalCtrlZ) {
  // The closing Ctrl-Z must be overwritten: lines added after it would be lost to a reader that
  // stops there, as TextReadLine does.
  WriteHost("fd.log", "old\r\n\x1A");
  MapScratchAsC();
  TextFile text;
  ASSERT_TRUE(TextAppend(text, "FD.LOG"));
  EXPECT_TRUE(TextWriteLine(text, "new"));
  EXPECT_TRUE(TextClose(text));
  EXPECT_EQ(ReadHost("fd.log"), "old\r\nnew\r\n");

  ASSERT_TRUE(TextAppend(text, "NEW.LOG"));  // created when missing
  EXPECT_TRUE(TextWriteLine(text, ""));
  EXPECT_TRUE(TextClose(text));
  EXPECT_EQ(ReadHost("NEW.LOG"), "\r\n");

  ASSERT_TRUE(TextCreate(text, "fd.LOG"));  // replaces the existing fd.log
  EXPECT_TRUE(TextClose(text));
  // One fd.log and no fd.LOG: the create emptied the entry that was there and kept its spelling.
  EXPECT_EQ(Listing(""), (Names{"NEW.LOG", "fd.log"}));
  EXPECT_EQ(ReadHost("fd.log"), "");
}

TEST_F(DosFs, RenameWithoutReplacingRefusesANameOfAnySpelling) {
  MakeDir("mail");
  WriteHost("mail/8.MSG", "theirs");
  WriteHost("mail/zelvora.tmp", "ours");
  MapScratchAsC();
  // The host would allow 8.msg beside 8.MSG, so its own check for an existing name is not enough.
  // The refusal leaves the source in place, as the next rename shows.
  EXPECT_FALSE(DosRenameNoReplace("C:\\MAIL\\zelvora.tmp", "C:\\MAIL\\8.msg"));
  EXPECT_EQ(ReadHost("mail/8.MSG"), "theirs");
  EXPECT_TRUE(DosRenameNoReplace("C:\\MAIL\\zelvora.tmp", "C:\\MAIL\\9.msg"));
  EXPECT_EQ(Listing("\\mail"), (Names{"8.MSG", "9.msg"}));
  EXPECT_EQ(ReadHost("mail/9.msg"), "ours");
}

// ---- Kept listings ----

// While listings are kept, a directory is read once: an entry made behind the layer's back does
// not show (the list is reused), but every change made through the layer does at once, in the
// search, the spellings and the path resolution alike, and so does everything once the last
// keeper has ended.
TEST_F(DosFs, KeptListingsAreReadAgainAfterEveryChangeOfTheProgramsOwn) {
  MakeDir("Base");
  WriteHost("Base/msghdr.bbs", "old");
  MapScratchAsC();
  // Returns just the last part of the resolved host path, which shows the spelling that was
  // chosen.
  auto host = [](const std::string& dosPath) {
    std::string path;
    EXPECT_TRUE(DosHostPath(dosPath, path));
    return path.substr(path.rfind('/') + 1);
  };
  {
    // Listings are kept from here to the end of the block, where the destructor of this last
    // keeper lets them go.
    DosKeptListings outer;
    // The first look at the directory fills the kept list, so it must come before behind.txt is
    // made.
    EXPECT_EQ(DosSpellingsOf("C:\\BASE\\MSGHDR.BBS"), Names{"msghdr.bbs"});
    WriteHost("Base/behind.txt", "");
    {
      // Ends at once. With an outer keeper still alive this may not drop the list.
      DosKeptListings inner;
    }
    EXPECT_EQ(Listing("\\Base"), Names{"msghdr.bbs"}) << "read once, kept past an inner keeper";

    struct Step {
      const char* What;
      std::function<bool()> Change;
      Names Expected;
    };
    RecordFile record;
    TextFile text;
    // Each step builds on the directory left by the one before, so their order matters. behind.txt
    // appears from the first step on, because a change makes the whole directory be read again.
    const std::vector<Step> steps = {
        {"a record file made", [&] { return RecordCreate(record, "C:\\BASE\\msgidx.new", 1) && RecordClose(record); },
         Names{"behind.txt", "msghdr.bbs", "msgidx.new"}},
        {"a rename", [] { return DosRenameFile("C:\\BASE\\MSGIDX.NEW", "C:\\BASE\\Msgidx.Bbs"); },
         Names{"Msgidx.Bbs", "behind.txt", "msghdr.bbs"}},
        {"a rename that replaces nothing", [] { return DosRenameNoReplace("C:\\BASE\\MSGIDX.BBS", "C:\\BASE\\X.BAK"); },
         Names{"X.BAK", "behind.txt", "msghdr.bbs"}},
        {"a deletion", [] { return DosDeleteFile("C:\\BASE\\x.bak"); }, Names{"behind.txt", "msghdr.bbs"}},
        {"a text file made", [&] { return TextCreate(text, "C:\\BASE\\Log.txt") && TextClose(text); },
         Names{"Log.txt", "behind.txt", "msghdr.bbs"}},
        {"a text file appended to", [&] { return TextAppend(text, "C:\\BASE\\more.txt") && TextClose(text); },
         Names{"Log.txt", "behind.txt", "more.txt", "msghdr.bbs"}},
    };
    for (const Step& step : steps) {
      ASSERT_TRUE(step.Change()) << step.What;
      EXPECT_EQ(Listing("\\Base"), step.Expected) << step.What;
    }
    EXPECT_EQ(host("C:\\BASE\\LOG.TXT"), "Log.txt");
    EXPECT_EQ(DosSpellingsOf("C:\\BASE\\MORE.TXT"), Names{"more.txt"});
    ASSERT_TRUE(DosDeleteFile("C:\\BASE\\LOG.TXT"));
    // The kept list must not answer with the old "Log.txt", or a new file would take over the
    // spelling of the deleted one.
    EXPECT_EQ(host("C:\\BASE\\LOG.TXT"), "LOG.TXT") << "a deleted name resolves as written";
    // Made on the host directly, so it must be found once the block has ended and the directory is
    // read afresh.
    WriteHost("Base/Late.txt", "");
  }
  EXPECT_EQ(host("C:\\BASE\\LATE.TXT"), "Late.txt") << "read anew once no keeper is left";
  EXPECT_EQ(DosSpellingsOf("C:\\BASE\\LATE.TXT"), Names{"Late.txt"});
}

}  // namespace

// Another program cuts a viewed file short: touching the lost pages is no crash. The view reads
// zeros from then on and the loss is on record for the run to refuse the changed base.
TEST_F(DosFs, AViewOfAFileCutShortReadsZerosAndIsRecordedAsLost) {
  MapScratchAsC();
  // Three pages of 4096 bytes, each of them one record.
  WriteHost("DATA.BBS", std::string(3 * 4096, 'x'));
  std::fflush(nullptr);
  // The cut and the fault take place in a child: a SIGBUS that is not handled would end the whole
  // test run, and the traps and the record of a lost view would stay with later tests.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Must come before the lost page is touched. The exit codes 3 to 7 tell which step went wrong.
    InstallFaultTraps([](int) { _exit(3); });
    RecordFile file;
    RecordView view;
    if (!RecordOpen(file, "DATA.BBS", 4096) || !RecordMapForReading(file, view)) _exit(4);
    // Byte 8192 is the first of the third page. It must read 'x' with no loss recorded, or the
    // zero below would prove nothing.
    if (DosRecordViewLost() || view.Bytes[2 * 4096] != 'x') _exit(5);
    // Leaves only the first page, cutting the file by its host path as another program would.
    if (truncate(Host("DATA.BBS").c_str(), 4096) != 0) _exit(6);
    // volatile keeps the compiler from dropping the read or moving it, since the access itself is
    // what is tested.
    volatile uint8_t past = view.Bytes[2 * 4096];  // beyond the new end: SIGBUS, rescued
    // The first page still exists in the file but reads zero as well: after the loss the whole
    // view is zeros, not just the part that was cut off.
    _exit(past == 0 && view.Bytes[0] == 0 && DosRecordViewLost() ? 0 : 7);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
