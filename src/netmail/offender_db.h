// The offender database ZELVORA.DAT in the message base directory: one 93-byte OffenderRecord per
// badly dated message that a warning went out for, so that each message is warned about once,
// and the operator's list of the systems that sent them, on the screen and on the printer.
//
// Invariants kept here:
//  - The file holds whole records only as far as it is read: a length that is not a multiple of
//    93 (a crash during an append) is read to its last whole record, and the next append starts
//    there, over the broken tail.
//  - An offence is recorded only once its netmail is in place (warning_netmail.h), and the new
//    record is on the disk (flushed) before RecordOffence returns true: a system is never taken
//    for warned when no netmail went out. A crash between the two sends the netmail once more.
//  - The file is never reached through a symbolic link in its place: that ends the run.
//  - Sorting the file for the list writes a new file, flushes it and renames it over the old
//    one: the database is never short or empty on the disk.
//  - Names come from strangers: they are only data, never part of a path or a command, and no
//    control character of theirs reaches the terminal or the printer as such.
#pragma once

#include <string>
#include <vector>

#include "netmail/netmail_records.h"

// Whether the file already holds the offence (same name, address, stamp and board); a file that
// cannot be read ends the run.
bool OffenceOnRecord(const OffenderRecord& record);
// True when the offence was new and has been appended; false when the file already held it (same
// name, address, stamp and board). Open, create and write failures end the run.
bool RecordOffence(const OffenderRecord& record);

// Full DOS name of ZELVORA.DAT, in the spelling of the base (zelvora.dat beside msghdr.bbs).
std::string OffenderFileName();
// Every whole record of the file in file order; false when it cannot be opened.
bool ReadOffenders(const std::string& fileName, std::vector<OffenderRecord>& records);
// Two records describe the same offence: name, address, stamp and board equal (texts exactly).
bool SameOffence(const OffenderRecord& a, const OffenderRecord& b);
// The list order: upper-cased name, then stamp; among equal keys the later record goes first.
void SortOffenders(std::vector<OffenderRecord>& records);
