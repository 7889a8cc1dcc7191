// The set of files that makes up a QuickBBS message base, and its life during one run: the probe at
// start-up, the sort phase that opens the old files and creates the new ones, the new-mail scan,
// and the rotation in which the new files replace the old ones.
#pragma once

#include <cstdint>
#include <string_view>

// Opens (and closes again) the five message files of the directory; on success MessageCount holds
// the number of records of MSGIDX.BBS.
bool ProbeMessageBase(std::string_view directory);
// Total size of every MSG*.BBS file in the directory.
int32_t MessageBaseTotal(std::string_view directory);
