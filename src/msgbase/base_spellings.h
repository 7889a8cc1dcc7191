// The files of the message base directory that must stand in one spelling only: the QuickBBS
// files, the lists of new local messages that editors keep for the tosser, and Zelvora's own
// files there.
#pragma once

#include <string_view>

// Ends the run, before anything in the directory is touched, when one of those files stands in
// two spellings (MSGHDR.BBS beside msghdr.bbs); see two_spellings.h.
void RefuseTwoSpellingsOfTheBase(std::string_view directory);
