// The new-mail scan, part of the sort phase when LASTREAD.BBS exists: announces the first unreceived
// message to the sysop in each board, moves the first user's pointers and writes the table back
// into LASTREAD.NEW, a copy of LASTREAD.BBS with the new first record and every other user's
// pointers moved to the new numbers, which the rotation puts in place together with the message
// files. So the pointers always match the base beside them.
#pragma once

#include <cstdint>

// The writing pass starts the walk and hands it every header it appends to MSGHDR.NEW, in file
// order, with its new number; ScanNewMail then shows and sets what the walk found.
void BeginNewMailWalk();
void NoteNewHeader(const uint8_t* header, int16_t number);

void ScanNewMail();
