// Plain lines for standard error and the log: control bytes shown as "?", code page 437 converted
// for the terminal and kept for the DOS log.
#include "platform/terminal/clean_lines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

// "C:\Fd\Kärger" with a CR LF, an Esc and a Ctrl-Z on the way, a box corner, a DEL and "ß".
const std::string Raw = "C:\\Fd\\K\x84rger\r\n\x1B[2J\x1A\xDA\x7F" "Stra\xE1" "e";

TEST(CleanLinesTest, ControlBytesBecomeQuestionMarksAndCp437IsConverted) {
  struct Case {
    const char* Codeset;
    std::string Expected;
  };
  for (const Case& c : {
           Case{"UTF-8", "C:\\Fd\\K\xC3\xA4rger???[2J?\xE2\x94\x8C?Stra\xC3\x9F" "e"},
           // The plain C locale is taken for a UTF-8 terminal, as on the screen.
           Case{"ANSI_X3.4-1968", "C:\\Fd\\K\xC3\xA4rger???[2J?\xE2\x94\x8C?Stra\xC3\x9F" "e"},
           // Latin-1 has the letters but no box corner.
           Case{"ISO-8859-1", "C:\\Fd\\K\xE4rger???[2J???Stra\xDF" "e"},
       }) {
    EXPECT_EQ(CleanLineForCodeset(Raw, c.Codeset), c.Expected) << c.Codeset;
  }
  EXPECT_EQ(CleanLineForCodeset(std::string("a\0b", 3), "UTF-8"), "a?b");
  EXPECT_EQ(CleanLineForCodeset("", "UTF-8"), "");
}

TEST(CleanLinesTest, TheLogKeepsCp437AndLosesOnlyTheControlBytes) {
  EXPECT_EQ(CleanLogLine(Raw), "C:\\Fd\\K\x84rger???[2J?\xDA?Stra\xE1" "e");
  EXPECT_EQ(CleanLogLine("# 12:00 Zelvora"), "# 12:00 Zelvora");
}

TEST(CleanLinesTest, StandardErrorFollowsTheLocaleOfTheEnvironment) {
  const char* saved = getenv("LC_ALL");
  std::string keep = saved ? saved : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(CleanStderrLine("K\x84rger\n"), "K\xC3\xA4rger?");
  if (saved) {
    setenv("LC_ALL", keep.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
