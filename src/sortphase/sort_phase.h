// The sort phase: loads the replacement list and the board map, learns the spelling of the base,
// takes the reader lock, opens the old files and creates the new ones, runs one of the two sort
// variants and the new-mail scan, and puts the new files on the disk before it closes them. The
// rotation (rotation/rotation.h) then puts them in place.
//
// Every name the sort phase creates is spelt as the base's files are on the disk
// (msgbase/file_set_names.h). From the creation of the new files until the rotation touches the
// first old file, the .NEW files are disposable (msgbase/new_files.h): a fatal error deletes them,
// LASTREAD.NEW and the new export lists included, and the old base stays as it was.
//
// Order of the new base: by board (unsigned byte), then by minute stamp. Messages of one board and
// minute stand, in the brief variant, in the order of their upper-cased first ten subject
// characters (equal keys in no defined order), in the verbose variant in index-file order.
#pragma once

// Returns when every new file is complete, on the disk and closed, and the last-read table has
// been written into LASTREAD.NEW.
void SortMessageBase();
