// The export lists of the base: ECHOMAIL.BBS and NETMAIL.BBS hold the MSGHDR.BBS record positions
// of new local messages that the tosser has still to send. A sort moves every header, so each list
// is rewritten beside the other new files (ECHOMAIL.NEW, NETMAIL.NEW) with the new position of
// every listed message that the sort writes, and the rotation puts it in place with the base.
//
// Invariants of a new list: one entry per listed message that was written, ascending, no repeats.
// Entries of messages that were not written (deleted, unreadable, purged), entries beyond the end
// of MSGHDR.BBS or MSGIDX.BBS and a trailing odd byte are gone. A base without a list gets none;
// an empty list stays empty.
//
// What was listed is held as one bit per old header position (at most 65,536 positions, the range
// of an entry), taken from the heap arena for the sort phase. New positions are handed out in
// ascending order, so each new list is appended to as the messages are written and is in order by
// construction; nothing else is kept.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/file_set_names.h"

// Heap bytes the sort phase takes for the lists found in the directory, for a base of
// messageCount index records. The memory rule holds them back.
int32_t ExportMapBytes(std::string_view directory, int32_t messageCount);

// Sort phase, with the old files open and before the new ones are created: reads the lists of the
// base. A list that exists but cannot be opened or read ends the run; nothing has changed then.
void LoadExportLists();
// Creates ECHOMAIL.NEW and NETMAIL.NEW for the lists that were loaded (fatal on failure).
void CreateNewExportLists();
// The writing pass has written the message whose old header was record headerIndex as record
// newPosition of MSGHDR.NEW: its entry goes into every new list that listed it.
void FollowWrittenMessage(int32_t headerIndex, int32_t newPosition);
// Entries of the old lists that the new ones of the last sort phase do not carry on (messages not
// written, positions past the end, repeats).
int64_t ExportEntriesDropped();
// After the writing pass: the bits go back to the heap.
void ReleaseExportMaps();
// The new lists onto the disk and closed (fatal on failure); NewFiles.Ready tells which.
void FlushNewExportLists();
void CloseNewExportLists();

// A list file that a sort can have written for a base of headerCount headers: whole entries,
// ascending, no repeats, each naming a header of the base.
bool ExportListFits(std::string_view dosPath, int64_t headerCount);
