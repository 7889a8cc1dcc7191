// Looking needs read access only: zelvora --dry-run -b and --list-offenders, run by a user who may
// read the installation but not write it (the test drops to "nobody" when it runs as root) and on
// a read-only bind mount (in a mount namespace of the run's own, where the test may make one),
// show what they show to its owner and change nothing; a real run by that user names the file it
// may not write.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <grp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/demo_installation.h"
#include "fixtures/dir_snapshot.h"
#include "fixtures/dos_sandbox.h"
#include "fixtures/installation_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t NobodyId = 65534;
// Exit codes of a child that could not set up its way of running; the test then skips.
constexpr int NoPrivilegeDrop = 97;
constexpr int NoReadOnlyMount = 98;

const char WouldStopStart[] = "zelvora: dry run: a real run as this user would stop: C:\\Msgbase\\";

std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void ExecZelvora(std::vector<std::string> args, const std::string& program = ZELVORA_BINARY) {
  args.insert(args.begin(), program);
  std::vector<char*> argv = Argv(args);
  execv(program.c_str(), argv.data());
  _exit(121);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ReadAccessTest : public ::testing::Test {
 public:
  DosSandbox Sandbox;
  DemoInstallation Demo;

  void SetUp() override {
    DemoOptions options;
    options.Messages = 120;
    options.Boards = 4;
    std::string error;
    ASSERT_TRUE(MakeDemoInstallation(Sandbox.DriveC, options, Demo, error)) << error;
    // Offences to list: a run that warns, by the owner.
    RunOutcome warned = RunProgram(ZELVORA_BINARY, {"-n"});
    ASSERT_EQ(warned.ExitCode, 0) << warned.Errors;
    ASSERT_TRUE(fs::exists(Demo.Root / "MSGBASE" / "ZELVORA.DAT"));
  }

  // As "nobody": every directory from the sandbox down may be entered and read, no file written.
  // The program runs from a copy in the sandbox, as the build directory may lie where nobody may
  // enter (a checkout in a private temporary directory).
  RunOutcome AsReader(const std::vector<std::string>& args) {
    const std::string program = Sandbox.Root.File("zelvora");
    if (!fs::exists(program)) fs::copy_file(ZELVORA_BINARY, program);
    for (fs::path dir = Sandbox.DriveC; dir != dir.root_path(); dir = dir.parent_path())
      if (dir.string().size() >= Sandbox.Root.Path.size()) chmod(dir.c_str(), 0755);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Sandbox.Root.Path))
      chmod(entry.path().c_str(), entry.is_directory() || entry.path() == program ? 0755 : 0644);
    return RunInChild([&] {
      if (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0) _exit(NoPrivilegeDrop);
      ExecZelvora(args, program);
    });
  }

  // On drive C: bound read-only over itself, for this run alone.
  RunOutcome OnReadOnlyMount(const std::vector<std::string>& args) {
    return RunInChild([&] {
      const char* drive = Sandbox.DriveC.c_str();
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(drive, drive, nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, drive, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        _exit(NoReadOnlyMount);
      ExecZelvora(args);
    });
  }

  // Both looks, then a real run, each changing nothing; the listing is the owner's.
  void ExpectLookingWorks(RunOutcome (ReadAccessTest::*run)(const std::vector<std::string>&), const char* reason) {
    RunOutcome ownerList = RunProgram(ZELVORA_BINARY, {"--list-offenders"});
    ASSERT_EQ(ownerList.ExitCode, 0) << ownerList.Errors;
    ASSERT_FALSE(ownerList.Output.empty());
    DirSnapshot before = TakeTreeSnapshot(Sandbox.Root.Path);

    RunOutcome dry = (this->*run)({"--dry-run", "-b"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Errors;
    EXPECT_EQ(dry.Output.rfind("Dry run of zelvora on C:\\Msgbase: nothing was changed.", 0), 0u) << dry.Output;
    EXPECT_EQ(dry.Errors.rfind(WouldStopStart, 0), 0u) << dry.Errors;
    EXPECT_TRUE(EndsWith(dry.Errors, std::string(" must be writable for this user (") + reason + ")\n")) << dry.Errors;
    EXPECT_EQ(dry.Errors.find('\n'), dry.Errors.size() - 1) << dry.Errors;

    RunOutcome list = (this->*run)({"--list-offenders"});
    EXPECT_EQ(list.ExitCode, 0) << list.Errors;
    EXPECT_EQ(list.Errors, "");
    EXPECT_EQ(list.Output, ownerList.Output);

    RunOutcome real = (this->*run)({"-b"});
    EXPECT_EQ(real.ExitCode, 1);
    EXPECT_EQ(real.Errors.rfind("zelvora: Unable to open the QuickBBS files in C:\\Msgbase: C:\\Msgbase\\", 0), 0u)
        << real.Errors;
    EXPECT_TRUE(EndsWith(real.Errors, std::string(": ") + reason + "; it must be writable for this user\n"))
        << real.Errors;
    EXPECT_EQ(TakeTreeSnapshot(Sandbox.Root.Path), before);
  }
};

TEST_F(ReadAccessTest, AUserWhoMayOnlyReadCanLook) {
  if (geteuid() != 0) GTEST_SKIP() << "the test runs as a user who cannot drop to another one (not root)";
  RunOutcome probe = AsReader({"--version"});
  if (probe.ExitCode == NoPrivilegeDrop) GTEST_SKIP() << "setuid to nobody is refused here";
  ASSERT_EQ(probe.ExitCode, 0) << probe.Errors;
  ExpectLookingWorks(&ReadAccessTest::AsReader, "permission denied");
}

TEST_F(ReadAccessTest, AReadOnlyMountCanBeLookedAt) {
  RunOutcome probe = OnReadOnlyMount({"--version"});
  if (probe.ExitCode == NoReadOnlyMount)
    GTEST_SKIP() << "no read-only bind mount can be made here (unshare or mount refused: not root, or no "
                    "CAP_SYS_ADMIN)";
  ASSERT_EQ(probe.ExitCode, 0) << probe.Errors;
  ExpectLookingWorks(&ReadAccessTest::OnReadOnlyMount, "read-only file system");
}

}  // namespace
