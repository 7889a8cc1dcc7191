// A rotation that an earlier run began and did not finish (a kill, a power cut, a failed rename).
//
// The rotation removes every old file before it renames the first new one, in one fixed order, so
// an unfinished rotation always shows the same way: some .BBS file is missing while its .NEW file
// is there. Until then the old .BBS files are whole and any .NEW files are only leftovers. Another
// program can blur that: a reader started while a base file is missing creates it empty. So an
// empty .BBS file beside a .NEW file that is not empty counts as missing, and .NEW files count as
// leftovers only beside old files that hang together (one MSGINFO record, as many records in
// MSGIDX, MSGHDR and MSGTOIDX); any other set is a rotation begun.
#pragma once

#include <string_view>

// Called at the start of a run, before the message base is probed, by a run that holds the base
// (reader_lock.h): another run's rotation under way looks just like an unfinished one. Returns
// false when the
// directory holds no unfinished rotation. Otherwise the .NEW files are kept from deletion and:
// when the files found make one complete new base, the rotation is finished as it began (backups
// kept when it had made some, LASTREAD.BAK included; an empty placeholder is deleted, never made a
// backup), one note says so on standard error, and it
// returns true, so that the run goes on and sorts that base; when they do not, the run ends with a
// message that says where the base is, and nothing is changed.
bool SettleInterruptedRotation(std::string_view directory);
