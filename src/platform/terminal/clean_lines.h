// Lines that leave the program as plain text: the error line on standard error and the lines of
// FrontDoor's log. Their text comes partly from files (paths in FD.SYS, folder titles, names in
// headers), so it may hold any byte of code page 437.
//
// In both, a control byte (below 20h, and 7Fh) is shown as "?": it could end or split the line
// (CR, LF), move the cursor or reprogram a terminal (Esc), or end a DOS text file early (Ctrl-Z).
// Standard error goes to a terminal or a mail from cron, so its text is converted from code page
// 437 to the character set of the locale. The log stays in code page 437: it is a DOS text file
// that FrontDoor and other DOS programs read (and show in fixed columns) in that code page, where
// converted text would turn into several bytes of garbage per letter.
// The screen (video memory) is not a plain line: it keeps every byte and draws the PC's glyphs.
#pragma once

#include <string>
#include <string_view>

// The text for standard error, in the character set of the locale in the environment (LC_ALL,
// LC_CTYPE, LANG): UTF-8 there, and also under the plain C locale (taken, as the screen takes it,
// for a terminal that speaks UTF-8); another character set gets the letters it has and "?" for
// the rest.
std::string CleanStderrLine(std::string_view cp437);
// The same for a given character set name as nl_langinfo(CODESET) reports it ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968").
std::string CleanLineForCodeset(std::string_view cp437, std::string_view codeset);
// The text as UTF-8 whatever the locale, for the text reports on standard output (the offender
// listing, the dry run): each code as its code page 437 glyph, control bytes as "?".
std::string CleanUtf8Line(std::string_view cp437);
// The text for FrontDoor's log: code page 437 as it came, control bytes as "?".
std::string CleanLogLine(std::string_view cp437);
