// The probe of a message base at start-up, before anything is read or changed: are its five message
// files there and can they be opened, how large is it, and is it damaged in a way a sort would
// make worse (headers the index does not list, live texts past the end of the text file).
#pragma once

#include <cstdint>
#include <string_view>

// Opens (and closes again) the five message files of the directory; on success MessageCount holds
// the number of records of MSGIDX.BBS (of MSGHDR.BBS when RunOptions.Repair reads the headers),
// HeadersUnlisted the header records beyond the end of MSGIDX.BBS, and TextsPastEnd the live
// messages (header not marked deleted, index entry, where there is one, numbered above 0) whose
// text runs past the end of MSGTXT.BBS. A header that cannot be read counts as none.
bool ProbeMessageBase(std::string_view directory);
// Total size of every MSG*.BBS file in the directory.
int32_t MessageBaseTotal(std::string_view directory);
