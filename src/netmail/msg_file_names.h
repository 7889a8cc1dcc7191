// The name of the next stored message in a *.MSG netmail folder.
//
// Messages are numbered after the highest number in the folder, whatever the case of its name
// (8.MSG follows 7.msg), and the new name is spelt like that highest one, since tossers on Linux
// scan lower-case names only. In a folder without *.MSG files the name is lower case when the
// message base is, upper case otherwise. Number 1 is never handed out: tossers keep their
// high-water mark in 1.MSG and never send it.
#pragma once

#include <string>
#include <string_view>

// The folder as the name is built on: upper case, with the current drive when it names none,
// without a trailing backslash.
std::string NetmailFolderOf(std::string_view folder);
// folder + "\" + the next number + ".MSG" (or ".msg"); empty when the folder does not exist or
// holds the highest number a name can have.
std::string NextMsgFileName(std::string_view folder);
