// The marks that a program has the message base open, and how a run takes the base for itself.
//
// Three marks: the run lock on the base directory, which keeps a second run of this program out
// for as long as the first has anything of its own in the directory (dos_run_lock.h); a lock on
// byte 407 of MSGINFO.BBS, as the message readers on this system take it while they scan or write
// the base; and any file of the base held open by another process, as a reader holds them all
// while a board is on screen. A run takes the base before it settles an interrupted rotation or
// deletes any leftover, and keeps it until its rotation is over, so that everything it deletes
// was either made by itself or found while it held the base.
//
// When the base is taken, the identity of every old .BBS file is kept (dos_file_identity.h); the
// rotation compares it before it touches the first old file, to find a program that wrote to the
// base without taking the lock (a tosser) while the run sorted it.
#pragma once

#include <string>

// Takes the base (its directory and file names as learnt by LearnFileSetNames): the run lock,
// then the byte lock, then the look for another process that holds one of the base's .BBS files
// open. What is already held stays held; the byte lock is taken anew on the MSGINFO.BBS that
// stands there now, and the look is made every time. When another run holds the run lock: fatal
// "The QuickBBS message base is in use by another program" + ": zelvora (pid N) is working on it";
// when another program holds the byte lock, the same message alone; when a process holds a file
// open, the message followed by ": " + its name, "(pid N)" and the file ("gedlnx (pid 4242) has
// C:\Msgbase\Msghdr.Bbs open"). Either way nothing is touched (not even .NEW files, which may be
// the other program's). A file system without such locks, a system without /proc, or a
// MSGINFO.BBS that does not open (the probe and the sort phase report that) is no reason to stop.
// The first time the base is taken, the identity of its files is kept.
void LockMessageBase();
// Gives every lock back (the end of the rotation, the end of a run) and forgets the identity kept;
// nothing happens when none is held.
void ReleaseMessageBase();

// Keeps the identity of every .BBS file of the set as it stands now (the base was just taken, or
// the run itself changed it, finishing an interrupted rotation).
void KeepBaseIdentity();
// Another program changed a .BBS file of the set since its identity was kept, or a view of one of
// them lost its pages (it was cut short under the run). False when no identity was kept.
bool BaseChangedMeanwhile();
// The end of a run whose base was changed under it: the run's own .NEW files are deleted, and the
// line says so and what to do.
[[noreturn]] void RefuseChangedBase();
