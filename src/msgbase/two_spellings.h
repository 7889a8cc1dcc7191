// The refusal to work where one file stands in two spellings.
//
// On a Linux disk a directory can hold MSGHDR.BBS (written under a DOS emulator) beside msghdr.bbs
// (created by a Linux program that opens lower-case names only). DOS programs then see one file,
// Linux programs another: two bases under one name. Zelvora cannot tell which is the real one, and
// working on either would leave the other programs on a base that no longer matches. So a run
// that finds such a pair ends before it touches anything and leaves the choice to the sysop.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// "Two spellings of the same file in C:\Msgbase: MSGHDR.BBS and msghdr.bbs, LASTREAD.BBS and
// lastread.bbs; keep one spelling (see README)". Each group holds the on-disk names of one file,
// two or more; the directory is shown in display form.
std::string TwoSpellingsMessage(std::string_view directory, const std::vector<std::vector<std::string>>& groups);
// Ends the run with that message when any of the names (upper case, "FD.SYS") stands in more than
// one spelling in the directory; returns when none does.
void RefuseTwoSpellings(std::string_view directory, std::initializer_list<const char*> names);
