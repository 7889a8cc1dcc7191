// The mark that a program has the message base open: a lock on byte 407 of MSGINFO.BBS, as the
// message readers on this system take it while a user reads. The sort phase takes the same lock
// before it changes anything and keeps it until the rotation is over, so a reader that has the
// base open stops the run, and a reader that starts during the run finds the base in use.
#pragma once

// Locks byte 407 of the base's MSGINFO.BBS (its name as learnt by the sort phase). When another
// program holds the lock: fatal "The QuickBBS message base is in use by another program", with
// nothing touched (not even .NEW files, which may be the other program's). A file system without
// record locks, or a MSGINFO.BBS that does not open (the sort phase reports that), is no reason to
// stop. A lock still held from an earlier sort phase in this process is given back first.
void LockMessageBase();
// The same without the refusal: false, with nothing held, when another program holds the lock.
bool TryLockMessageBase();
// Gives the lock back (the end of the rotation); nothing happens when none is held.
void ReleaseMessageBase();
// The lock is held.
bool MessageBaseLocked();
