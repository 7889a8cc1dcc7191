// The record of the files being written, their removal after a failure and the reclaim of an
// earlier run's leftovers (see new_files.h).
#include "msgbase/new_files.h"

#include "core/frontdoor_setup.h"
#include "platform/files/dos_file_identity.h"
#include "platform/files/dos_fs.h"

NewFilesRecord NewFiles;

namespace {

// Only a file that this run created: a name of the set may stand for another run's file, or a
// file another program put there, that this run never looked at under the lock.
void DeleteScratchFile(std::string& path) {
  if (path.empty()) return;
  if (!DosDeleteOwnFile(path)) {
    // Not this run's, not there, or left for the next start.
  }
  path.clear();
}

// Every .NEW file of the set in the base directory, in every spelling.
void DeleteEveryNewFile(std::vector<std::string>& deleted) {
  for (int kind = 0; kind < FileSetKinds; ++kind)
    DeleteEverySpelling(FrontDoorSetup.QuickBbsPath.View(), FileSetName(static_cast<FileSetKind>(kind), "NEW"), &deleted);
}

// Those of them that this run created. One that cannot be deleted stays; the next start tries again.
void DeleteOwnNewFiles() {
  std::string directory = FrontDoorSetup.QuickBbsPath.Str();
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    for (const std::string& name : DosSpellingsOf(directory + "\\" + FileSetName(static_cast<FileSetKind>(kind), "NEW"))) {
      std::string path = directory + "\\" + name;
      if (!DosDeleteOwnFile(path)) {
        // Not this run's, or left for the next start.
      }
    }
  }
}

}  // namespace

void DiscardNewFiles() {
  DeleteScratchFile(NewFiles.SortWorkFile);
  DeleteScratchFile(NewFiles.NetmailDraft);
  if (!NewFiles.Disposable || FrontDoorSetup.QuickBbsPath.Empty()) return;
  for (bool& ready : NewFiles.Ready) ready = false;
  DeleteOwnNewFiles();
}

bool AnyLeftovers(const std::vector<LeftoverFile>& scratch) {
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    if (AnySpelling(FrontDoorSetup.QuickBbsPath.View(), FileSetName(static_cast<FileSetKind>(kind), "NEW"))) return true;
  }
  for (const LeftoverFile& file : scratch) {
    if (AnySpelling(file.Directory, file.Name)) return true;
  }
  return false;
}

std::vector<std::string> ReclaimLeftovers(const std::vector<LeftoverFile>& scratch) {
  std::vector<std::string> deleted;
  DeleteEveryNewFile(deleted);
  for (const LeftoverFile& file : scratch) DeleteEverySpelling(file.Directory, file.Name, &deleted);
  return deleted;
}
