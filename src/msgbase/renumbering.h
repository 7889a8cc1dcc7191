// Which new number each written message got: the record of the writing pass from which every
// user's last-read pointers are moved, not only the first user's.
//
// The rule is the one the writing pass applies to the first user's table: a pointer of board b
// that names the old number of a message written in board b moves to that message's new number;
// 0, a negative pointer, and a pointer to a message that was not written stay as they are. When a
// board held one old number twice, the pointer follows the message written first.
//
// Kept only while the base has a LASTREAD.BBS; 6 bytes a written message of boards 1..200.
#pragma once

#include <cstdint>

#include "msgbase/records.h"

// Starts an empty record (the writing pass begins).
void BeginRenumbering();
// The message of board that had oldNumber was written as newNumber.
void NoteRenumbering(int board, int16_t oldNumber, int16_t newNumber);
// Every pointer of one user's table moved by the rule above.
void RemapLastRead(LastReadTable& table);
// Gives the memory back.
void ForgetRenumbering();
