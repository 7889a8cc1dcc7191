// The probe of a message base at start-up, before anything is read or changed: are its five message
// files there and can they be opened, and how large is it.
#pragma once

#include <cstdint>
#include <string_view>

// Opens (and closes again) the five message files of the directory; on success MessageCount holds
// the number of records of MSGIDX.BBS.
bool ProbeMessageBase(std::string_view directory);
// Total size of every MSG*.BBS file in the directory.
int32_t MessageBaseTotal(std::string_view directory);
