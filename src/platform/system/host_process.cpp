// Starting host programs with posix_spawn; see host_process.h.
#include "platform/system/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular-file test matters because a directory passes X_OK too, where it means search
  // permission. stat follows symbolic links, so a link to a program counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Writes all of input to fd; false when the reader went away or the write failed.
bool WriteAll(int fd, std::string_view input) {
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A pipe may take only part of the data, so the next write goes on from where this one
    // stopped.
    done += static_cast<size_t>(n);
  }
  return true;
}

bool AwaitExitCodeZero(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A program ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string FindHostProgram(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view dirs(path);
  size_t start = 0;
  // For "/bin:/usr/bin" (13 characters) start goes 0, 5, 14, and 14 ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string_view::npos) end = dirs.size();
    std::string_view dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = std::string(dir) + "/" + std::string(name);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

bool RunHostProgramWithInput(const std::string& hostPath, std::string_view input) {
  int pipeFds[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see its end. The copy made on standard input does not carry the flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = hostPath;
  std::vector<char*> argv = {program.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, hostPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end gone, a write after the child has quit fails instead of filling the
  // pipe and blocking.
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    return false;
  }
  // A program that stops reading must not end this process through SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored only after the spawn, because a child inherits ignored signals.
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = WriteAll(pipeFds[1], input);
  // The close gives the child its end of input. It has to come before the wait, or a program that
  // reads to the end would never exit.
  bool closed = close(pipeFds[1]) == 0;
  sigaction(SIGPIPE, &previous, nullptr);
  // Waited for even when the write failed, so that no zombie is left behind.
  bool ended = AwaitExitCodeZero(pid);
  return written && closed && ended;
}

void IgnoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    // The default stays: a reader that goes away ends the process, with a signal for its status.
  }
}
