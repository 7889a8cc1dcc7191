// The record of the files being written, their removal after a failure and the reclaim of an
// earlier run's leftovers (see new_files.h).
#include "msgbase/new_files.h"

#include "core/frontdoor_setup.h"
#include "platform/dos_fs.h"

NewFilesRecord NewFiles;

namespace {

void DeleteScratchFile(std::string& path) {
  if (path.empty()) return;
  if (!DosDeleteFile(path)) {
    // Not there (never created, or already removed by its owner), or left for the next start.
  }
  path.clear();
}

// Every .NEW file of the set in the base directory, in every spelling. One that cannot be deleted
// stays; the next start tries again.
void DeleteEveryNewFile(std::vector<std::string>& deleted) {
  for (int kind = 0; kind < FileSetKinds; ++kind)
    DeleteEverySpelling(FrontDoorSetup.QuickBbsPath.View(), FileSetName(static_cast<FileSetKind>(kind), "NEW"), &deleted);
}

}  // namespace

void DiscardNewFiles() {
  DeleteScratchFile(NewFiles.SortWorkFile);
  DeleteScratchFile(NewFiles.NetmailDraft);
  if (!NewFiles.Disposable || FrontDoorSetup.QuickBbsPath.Empty()) return;
  for (bool& ready : NewFiles.Ready) ready = false;
  std::vector<std::string> deleted;
  DeleteEveryNewFile(deleted);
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
