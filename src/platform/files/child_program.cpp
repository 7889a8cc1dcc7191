// Fork and exec of a child program, its start result through a close-on-exec pipe, and the wait.
//
// Between fork and exec the child may call only async-signal-safe functions: everything it needs
// (host paths, the argument vector) is made before the fork. When exec fails, the child writes
// which step failed and errno into the pipe and ends; an exec that works closes the pipe unwritten.
#include "platform/files/child_program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/dos_fs.h"
#include "platform/files/host_listing.h"

extern char** environ;

namespace {

bool RefuseNextChild = false;

enum class FailedStep : int { ChangeDirectory = 1, Execute = 2 };
struct ChildFailure {
  int Step = 0;
  int Error = 0;
};

// The signals that a terminal sends to its whole foreground group: while the child runs they are
// meant for it.
const int HandedSignals[] = {SIGINT, SIGQUIT};
constexpr int HandedCount = sizeof HandedSignals / sizeof HandedSignals[0];

struct HandedOver {
  struct sigaction Previous[HandedCount];
  bool Saved[HandedCount] = {};
};

void IgnoreHandedSignals(HandedOver& handed) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < HandedCount; ++i) handed.Saved[i] = sigaction(HandedSignals[i], &ignore, &handed.Previous[i]) == 0;
}

void RestoreHandedSignals(const HandedOver& handed) {
  for (int i = 0; i < HandedCount; ++i) {
    // A signal whose action cannot be put back stays ignored; the run is nearly over.
    if (handed.Saved[i] && sigaction(HandedSignals[i], &handed.Previous[i], nullptr) != 0) {
    }
  }
}

// In the child, async-signal-safe only: the default action for the handed signals (unless they
// were ignored already when this process was started) and nothing blocked.
void GiveChildItsSignals(const HandedOver& handed) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int i = 0; i < HandedCount; ++i) {
    bool ignoredBefore = handed.Saved[i] && handed.Previous[i].sa_handler == SIG_IGN;
    if (!ignoredBefore && sigaction(HandedSignals[i], &standard, nullptr) != 0) {
      // The child keeps the signal ignored; it still runs.
    }
  }
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
    // The child starts with the mask it inherited.
  }
}

[[noreturn]] void ReportAndEnd(int pipeOut, FailedStep step, int error) {
  ChildFailure failure{static_cast<int>(step), error};
  // When even this write fails the parent sees a clean close and takes the start for a success;
  // nothing better is possible from here.
  if (write(pipeOut, &failure, sizeof failure) < 0) _exit(127);
  _exit(127);
}

bool DirectoryOfExists(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat status {};
  return stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

uint16_t DosErrorOfExec(int error, const std::string& hostProgram) {
  switch (error) {
    case ENOENT: return DirectoryOfExists(hostProgram) ? DosErrorFileNotFound : DosErrorPathNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosErrorPathNotFound;
    case EACCES: case EPERM: case ETXTBSY: case EISDIR: return DosErrorAccessDenied;
    case EMFILE: case ENFILE: return DosErrorTooManyOpenFiles;
    case ENOMEM: return DosErrorInsufficientMemory;
    case E2BIG: return DosErrorBadEnvironment;
    case ENOEXEC: case ELIBBAD: return DosErrorBadFormat;
    default: return DosErrorGeneralFailure;
  }
}

uint16_t DosErrorOfDirectory(int error) {
  switch (error) {
    case EACCES: case EPERM: return DosErrorAccessDenied;
    case ENOMEM: return DosErrorInsufficientMemory;
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosErrorPathNotFound;
    default: return DosErrorGeneralFailure;
  }
}

// A pipe end that does not close loses nothing: no data goes through it any more.
void CloseEnd(int fd) {
  if (close(fd) != 0) {
  }
}

ChildRunResult FailedWith(uint16_t dosError) { return ChildRunResult{ChildStart::Failed, dosError, {}}; }

const char NotExecutableWords[] = "it is not executable for this user";
const char NoInterpreterLineWords[] = "it has no interpreter line (#!) and is no program for this system";
const char BadInterpreterLineWords[] = "its interpreter line (#!) names no program that can run it";
const char InterpreterMissingStart[] = "its interpreter ";
const char InterpreterMissingEnd[] = " is missing";
const char LoaderMissingWords[] = "a file that it needs to start (its loader or a library) is missing";

// The first line of the program file, up to 255 bytes; empty when it cannot be read.
std::string FirstLineOf(const std::string& hostProgram) {
  int fd = open(hostProgram.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char bytes[256];
  ssize_t n = read(fd, bytes, sizeof bytes - 1);
  CloseEnd(fd);
  if (n <= 0) return std::string();
  std::string line(bytes, static_cast<size_t>(n));
  return line.substr(0, line.find('\n'));
}

// The interpreter that an interpreter line names: the first word after "#!".
std::string InterpreterOf(const std::string& firstLine) {
  size_t start = firstLine.find_first_not_of(" \t", 2);
  if (start == std::string::npos) return std::string();
  size_t end = firstLine.find_first_of(" \t\r", start);
  return firstLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Why an exec of a file that is there failed, where the host knows more than the DOS code says.
std::string WhyExecFailed(int error, const std::string& hostProgram) {
  struct stat status {};
  if (stat(hostProgram.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::string();
  std::string first = FirstLineOf(hostProgram);
  bool script = first.rfind("#!", 0) == 0;
  switch (error) {
    case EACCES: case EPERM:
      return access(hostProgram.c_str(), X_OK) != 0 ? NotExecutableWords : std::string();
    case ENOEXEC:
      return script ? BadInterpreterLineWords : NoInterpreterLineWords;
    case ENOENT: {
      std::string interpreter = script ? InterpreterOf(first) : std::string();
      if (!interpreter.empty()) return InterpreterMissingStart + interpreter + InterpreterMissingEnd;
      return LoaderMissingWords;
    }
    default:
      return std::string();
  }
}

// The child's start result: true with failure filled when it wrote one before ending.
bool ReadFailure(int pipeIn, ChildFailure& failure) {
  for (;;) {
    ssize_t n = read(pipeIn, &failure, sizeof failure);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(sizeof failure);
  }
}

void AwaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildRunResult RunChildProgram(std::string_view dosProgram, const std::vector<std::string>& arguments,
                               std::string_view dosWorkingDirectory) {
  std::string hostProgram;
  std::string hostDirectory;
  if (!DosHostPath(dosProgram, hostProgram) || !DosHostPath(dosWorkingDirectory, hostDirectory))
    return FailedWith(DosErrorPathNotFound);
  std::vector<std::string> words;
  words.push_back(hostProgram);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  if (RefuseNextChild) {
    RefuseNextChild = false;
    return ChildRunResult{ChildStart::NoResources, 0, {}};
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    return FailedWith(errno == EMFILE || errno == ENFILE ? DosErrorTooManyOpenFiles : DosErrorGeneralFailure);

  HandedOver handed;
  IgnoreHandedSignals(handed);
  pid_t pid = fork();
  if (pid == 0) {
    CloseEnd(report[0]);
    GiveChildItsSignals(handed);
    if (chdir(hostDirectory.c_str()) != 0) ReportAndEnd(report[1], FailedStep::ChangeDirectory, errno);
    execve(hostProgram.c_str(), argv.data(), environ);
    ReportAndEnd(report[1], FailedStep::Execute, errno);
  }
  int forkError = errno;
  CloseEnd(report[1]);
  if (pid < 0) {
    CloseEnd(report[0]);
    RestoreHandedSignals(handed);
    if (forkError == EAGAIN || forkError == ENOMEM) return ChildRunResult{ChildStart::NoResources, 0, {}};
    return FailedWith(DosErrorGeneralFailure);
  }
  ChildFailure failure;
  bool failed = ReadFailure(report[0], failure);
  CloseEnd(report[0]);
  AwaitChild(pid);
  ForgetHostListings();  // the child may have changed any directory
  RestoreHandedSignals(handed);
  if (!failed) return ChildRunResult{ChildStart::Ran, 0, {}};
  if (failure.Step == static_cast<int>(FailedStep::ChangeDirectory)) return FailedWith(DosErrorOfDirectory(failure.Error));
  ChildRunResult result = FailedWith(DosErrorOfExec(failure.Error, hostProgram));
  result.Why = WhyExecFailed(failure.Error, hostProgram);
  return result;
}

void RefuseNextChildForTest() { RefuseNextChild = true; }
