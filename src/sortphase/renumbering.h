// Which new number each written message got: the record of the writing pass from which every
// user's last-read pointers are moved, not only the first user's.
//
// The rule, for every user alike: a pointer of board b that names the old number of a message
// written in board b moves to that message's new number.
// A pointer above 0 whose message was not written (deleted, purged, never there) moves to the new
// number of the written message of board b with the highest old number below it, or to 0 when
// there is none: left as it was, the old number would name another message of the renumbered
// board, or lie beyond all of them and hide the board's new mail until the numbers reach it.
// 0 and negative pointers stay. When a board held one old number twice, the pointer follows the
// message written first.
//
// Kept only while the base has a LASTREAD.BBS; 8 bytes a written message of boards 1..200.
#pragma once

#include <cstdint>

#include "msgbase/records.h"

// Starts an empty record (the writing pass begins).
void BeginRenumbering();
// The message of board that had oldNumber was written as newNumber.
void NoteRenumbering(int board, int16_t oldNumber, int16_t newNumber);
// The new value of a pointer above 0 of board 1..200, by the rule above.
int16_t RenumberedPointer(int board, int16_t pointer);
// Every pointer of one user's table moved by the rule above.
void RemapLastRead(LastReadTable& table);
// Gives the memory back, to the spare key room of pass_memory.h.
void ForgetRenumbering();
