// Running a child program and waiting for it to end (the reply linker).
//
// The child is started directly, with no shell between: fork and exec of the program's host file,
// with exactly the arguments given, in the working directory given, with this process's
// environment and standard files (so it has the terminal when there is one). While it runs,
// Ctrl-C and Ctrl-\ reach it alone: this process ignores them until the child has ended, and the
// child gets them with their default action. The child's own exit code is not looked at.
//
// A start that fails is told in DOS terms, as DOS's EXEC call reports it: 2 file not found,
// 3 path not found, 4 too many open files, 5 access denied (no execute permission, a directory),
// 8 insufficient memory, 10 bad environment (arguments and environment too big), 11 bad format
// (a file the system cannot execute), 31 general failure for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ChildStart : uint8_t {
  Ran,          // started and ended
  NoResources,  // no child process could be created: too many processes or too little memory
  Failed,       // the program could not be started; DosError tells why
};

struct ChildRunResult {
  ChildStart Start = ChildStart::Failed;
  uint16_t DosError = 0;
  // For a program that could not be started, why, in the host's terms, where more can be said
  // than the DOS code does: "it is not executable for this user", "it has no interpreter line
  // (#!) and is no program for this system", "its interpreter /usr/bin/perl is missing". Empty
  // otherwise.
  std::string Why;
};

constexpr uint16_t DosErrorFileNotFound = 2;
constexpr uint16_t DosErrorPathNotFound = 3;
constexpr uint16_t DosErrorTooManyOpenFiles = 4;
constexpr uint16_t DosErrorAccessDenied = 5;
constexpr uint16_t DosErrorInsufficientMemory = 8;
constexpr uint16_t DosErrorBadEnvironment = 10;
constexpr uint16_t DosErrorBadFormat = 11;
constexpr uint16_t DosErrorGeneralFailure = 31;

// Runs the program (a DOS path) with the arguments (argument 0, the program's name, is added) in
// the working directory (a DOS path) and waits until it has ended.
ChildRunResult RunChildProgram(std::string_view dosProgram, const std::vector<std::string>& arguments,
                               std::string_view dosWorkingDirectory);

// Tests: the next RunChildProgram finds no room for a child process, as when fork fails for want
// of memory or processes; nothing is started.
void RefuseNextChildForTest();
