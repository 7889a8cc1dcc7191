// The marks that a program has the message base open: a lock on byte 407 of MSGINFO.BBS, as the
// message readers on this system take it while they scan or write the base, and any file of the
// base held open by another process, as a reader holds them all while a board is on screen. The
// sort phase takes the same lock before it changes anything and keeps it until the rotation is
// over, so a reader that has the base open stops the run, and a reader that starts during the run
// finds the base in use (if it asks for the lock).
#pragma once

// Locks byte 407 of the base's MSGINFO.BBS (its name as learnt by the sort phase), then looks for
// another process that holds one of the base's .BBS files open (host_open_files.h). When another
// program holds the lock: fatal "The QuickBBS message base is in use by another program"; when a
// process holds a file open, the same message followed by ": " + its name, "(pid N)" and the file
// ("gedlnx (pid 4242) has C:\Msgbase\Msghdr.Bbs open"). Either way nothing is touched (not even
// .NEW files, which may be the other program's). A file system without record locks, a system
// without /proc, or a MSGINFO.BBS that does not open (the sort phase reports that), is no reason
// to stop. A lock still held from an earlier sort phase in this process is given back first.
void LockMessageBase();
// The same without the refusal: false, with nothing held, when another program holds the lock or
// has a file of the base open.
bool TryLockMessageBase();
// Gives the lock back (the end of the rotation); nothing happens when none is held.
void ReleaseMessageBase();
// The lock is held.
bool MessageBaseLocked();
