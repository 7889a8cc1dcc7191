// zelvora --list-offenders: the offender database ZELVORA.DAT of the installation as plain text on
// standard output, one line a record (name, address, date of the offending message, board) in the
// order of the menu's listing, without a terminal and without touching anything (the file is not
// sorted on the disk). A torn last record is left out and named on standard error. Exit code 0,
// also when there is no database yet (nothing is printed); 1 when the installation cannot be read.
#pragma once

[[noreturn]] void ListOffendersAsText();
