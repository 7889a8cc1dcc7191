// The files a run writes beside the base, and whether a failure may still delete them: one record,
// kept by the sort phase (which creates and completes them), the rotation (which renames them into
// place), the settling of an interrupted rotation, the start-up reclaim of an earlier run's
// leftovers and the fatal error's way out.
//
// Two kinds of file. The .NEW files of the set become the new base. Invariant: while Disposable
// holds, the old .BBS files are all there and whole, so every .NEW file is only a copy that may go.
// The settling of an interrupted rotation sets it once it has seen none unfinished (or finished
// one), and the sort phase once it holds the base. The rotation clears it before it touches the
// first old file, and the reader lock when another program holds the base (its .NEW files may be
// another run's work); from then on the .NEW files may be all that is left of the base. The
// scratch files (the sort engine's work file, a netmail still being written) never become part of
// anything: they go whenever the run ends without having removed them itself.
#pragma once

#include <string>
#include <vector>

#include "msgbase/file_set_names.h"

struct NewFilesRecord {
  // Off until the start of the run has seen that no rotation is unfinished: before that a .NEW
  // file may be the only copy of a base.
  bool Disposable = false;
  // Complete, on the disk and closed, waiting for the rotation to put it in place: set for
  // LASTREAD.NEW and the new export lists (the message files are all complete whenever the
  // rotation begins).
  bool Ready[FileSetKinds] = {};
  // Full DOS paths of the scratch files that may exist now, "" for none: the sort's work file
  // while the paged sort runs, the netmail draft (ZELVORA.TMP) while a warning is written, and its
  // .MSG file once in place until the offence is recorded.
  std::string SortWorkFile;
  std::string NetmailDraft;
};

extern NewFilesRecord NewFiles;

// The way out of a failed run: the scratch files always, and while the .NEW files are disposable
// every .NEW file of the set in the base directory, in every spelling (MSG*.NEW, LASTREAD.NEW,
// ECHOMAIL.NEW, NETMAIL.NEW), so that the disk has its space back; of each, only a file that this
// run created (the same device and inode, dos_file_identity.h), never one another run or program
// put there. A file that cannot be deleted is left for the start of the next run.
void DiscardNewFiles();

// A file that a run makes and a killed run leaves behind: its directory (DOS path) and its name.
struct LeftoverFile {
  std::string Directory;
  std::string Name;
};
// Start of a run, when the old base is whole and no rotation has begun (the caller makes sure of
// both, and holds the base: reader_lock.h): deletes every .NEW file of the set in the base
// directory and the leftovers given, each in every spelling. Returns the on-disk names of the files
// deleted, in that order. One that cannot be deleted stays, and is not named.
std::vector<std::string> ReclaimLeftovers(const std::vector<LeftoverFile>& scratch);
// Whether ReclaimLeftovers would find anything to delete: most runs follow one that finished, and
// need not take the base for nothing.
bool AnyLeftovers(const std::vector<LeftoverFile>& scratch);
