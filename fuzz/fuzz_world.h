// The world every fuzz target runs the program's code in: one FrontDoor installation with its
// message base on drive C: of a scratch directory, a fake clock, a terminal without a person, and
// fatal errors that come back to the target (core/fatal.h) after all their clean-up, so that one
// process can run one hostile input after another.
//
// Each input is one run: BeginFuzzRun puts the run records and the heap arena back to what a
// fresh process has and the installation back to its healthy files; EndFuzzRun checks that the run gave back every file
// and every byte of the heap arena it took, and stops the fuzzer (a finding) when it did not.
//
// Inputs that hold several files separate them with FuzzFileSeparator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"
#include "core/screen_image.h"
#include "fixtures/installation_fixture.h"

constexpr std::string_view FuzzFileSeparator = "@@FILE@@";

// The installation, made at the first call: C:\FD (FD.SYS, FOLDER.SYS, NETMAIL\) and C:\MSGBASE.
Installation& FuzzInstallation();
void BeginFuzzRun();
// What the run ended with: "" when it returned normally, else the fatal error's message.
std::string RunCatchingTheEnd(const std::function<void()>& run);
// heapKeptForTheRun: arena bytes the run holds until the process ends (the start-up's two screen
// images, StartUpHeapBytes), which a fresh process gets back with the next BeginFuzzRun.
void EndFuzzRun(int32_t heapKeptForTheRun = 0);
constexpr int32_t StartUpHeapBytes = 2 * ScreenImageSize;

// The input cut at each separator; at most parts pieces (the last takes the rest).
std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t parts);
// Writes bytes into a file of the installation: host path below the scratch root ("MSGBASE/ZELVORA.TXT").
void WriteInstallationFile(const std::string& relative, const std::string& bytes);
// Removes every file of the message base directory (the healthy base is not put back).
void EmptyMessageBaseDirectory();

// The input of the sort phase targets (sort_phase_fuzz.cpp tells its layout): the options byte as
// the run options of one sort variant, and the pieces written as the message base.
RunOptionsRecord FuzzedSortOptions(uint8_t flags, bool brief);
void WriteFuzzedBase(const std::vector<std::string>& pieces, uint8_t flags);
