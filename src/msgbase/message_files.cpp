// Storage of the open message files and the checked append to a new file.
#include "msgbase/message_files.h"

#include <string>

#include "run/fatal.h"
#include "run/frontdoor.h"
#include "support/text_utils.h"

MessageFilesRecord MessageFiles;

void AppendRecords(RecordFile& file, const void* records, int count, std::string_view fileName) {
  if (count <= 0) return;
  if (RecordSeek(file, RecordCount(file)) && RecordWrite(file, records, count) == count) return;
  WriteFailed(fileName);
}

void FlushRecords(RecordFile& file, std::string_view fileName) {
  if (!RecordFlush(file)) WriteFailed(fileName);
}

void WriteFailed(std::string_view fileName) {
  WriteFailedAt(FrontDoorSetup.QuickBbsPath.Str() + "\\" + std::string(fileName));
}

void WriteFailedAt(std::string_view dosPath) { FatalError("Unable to write to " + DisplayPath(dosPath).Str()); }

void CreateFailed(std::string_view fileName) {
  std::string path = FrontDoorSetup.QuickBbsPath.Str() + "\\" + std::string(fileName);
  FatalError("Unable to create " + DisplayPath(path).Str());
}

void DeleteFailed(std::string_view fileName) {
  std::string path = FrontDoorSetup.QuickBbsPath.Str() + "\\" + std::string(fileName);
  FatalError("Unable to delete " + DisplayPath(path).Str());
}
