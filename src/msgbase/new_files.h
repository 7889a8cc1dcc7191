// The files a run writes under .NEW names beside the base, and whether a failure may still delete
// them: one record, kept by the sort phase (which creates and completes them), the rotation (which
// renames them into place), the settling of an interrupted rotation and the fatal error's way out.
//
// Invariant: while Disposable holds, the old .BBS files are all there and whole, so every .NEW file
// is only a copy that may go. The rotation clears it before it touches the first old file, the
// settling before it finishes a rotation, and the reader lock when another program holds the base
// (its .NEW files may be another run's work); from then on the .NEW files may be all that is left
// of the base.
#pragma once

#include "msgbase/file_set_names.h"

struct NewFilesRecord {
  bool Disposable = true;
  // Complete, on the disk and closed, waiting for the rotation to put it in place: set for
  // LASTREAD.NEW and the new export lists (the message files are all complete whenever the
  // rotation begins).
  bool Ready[FileSetKinds] = {};
};

extern NewFilesRecord NewFiles;

// While the .NEW files are disposable: deletes those that are Ready, and with everyFile also every
// other .NEW file of the set in the base directory, in every spelling (MSG*.NEW, LASTREAD.NEW,
// ECHOMAIL.NEW, NETMAIL.NEW). A file that cannot be deleted is left for the next run, whose sort
// phase removes it.
void DiscardNewFiles(bool everyFile);
