// The record of the files being written, and their removal after a failure (see new_files.h).
#include "msgbase/new_files.h"

#include <string>

#include "core/frontdoor_setup.h"
#include "platform/dos_fs.h"

NewFilesRecord NewFiles;

void DiscardNewFiles(bool everyFile) {
  if (!NewFiles.Disposable || FrontDoorSetup.QuickBbsPath.Empty()) return;
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    bool ready = NewFiles.Ready[kind];
    NewFiles.Ready[kind] = false;
    if (!ready || everyFile) continue;
    if (!DosDeleteFile(BaseFilePath(static_cast<FileSetKind>(kind), "NEW"))) {
      // Left for the next run, whose sort phase removes it.
    }
  }
  if (!everyFile) return;
  std::string directory = FrontDoorSetup.QuickBbsPath.Str();
  for (const char* pattern : {"\\MSG*.NEW", "\\LASTREAD.NEW", "\\ECHOMAIL.NEW", "\\NETMAIL.NEW"}) {
    for (const DosDirEntry& entry : DosFindFiles(directory + pattern, 0)) {
      if (!DosDeleteFile(directory + "\\" + entry.Name)) {
        // Left for the next run, whose sort phase removes it.
      }
    }
  }
}
