// The offender database as text; see offender_listing.h.
#include "run/offender_listing.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "msgbase/two_spellings.h"
#include "netmail/netmail_records.h"
#include "netmail/offender_db.h"
#include "netmail/offender_print.h"
#include "platform/terminal/clean_lines.h"
#include "platform/files/dos_fs.h"
#include "run/dry_run.h"
#include "run/run_driver.h"
#include "run/startup_screen.h"
#include "support/file_utils.h"
#include "support/text_utils.h"

namespace {

const char UnreadableMessage[] = "Unable to open ";
const char TornTail[] = " bytes of a torn last record are left out";

// False when the stream is gone (a full device, a closed pipe): the exit code then tells.
bool Print(const std::string& text, FILE* stream) { return std::fputs(text.c_str(), stream) >= 0; }

}  // namespace

void ListOffendersAsText() {
  // Every way of reading the installation is the run's own; the dry run keeps it from changing
  // anything (the interrupted-rotation check of a run is not made here at all).
  BeginDryRun();
  StartUpScreen();
  ReadInstallation();
  RefuseTwoSpellings(FrontDoorSetup.QuickBbsPath.View(), {"ZELVORA.DAT"});
  std::string fileName = OffenderFileName();
  std::string displayName = DisplayPath(FrontDoorSetup.QuickBbsPath.Str() + "\\ZELVORA.DAT").Str();
  std::vector<OffenderRecord> records;
  if (FileExists(fileName)) {
    if (!ReadOffenders(fileName, records)) FatalError(UnreadableMessage + displayName);
    SortOffenders(records);
    int64_t torn = TotalFileSize(fileName) % OffenderRecordSize;
    if (torn != 0 && !Print("zelvora: " + CleanStderrLine(displayName) + ": " + std::to_string(torn) + TornTail + "\n", stderr)) {
      // Standard error is gone; the listing follows all the same.
    }
  }
  std::string text;
  for (const OffenderRecord& record : records) text += OffenderTextLine(record) + "\n";
  bool listed = Print(text, stdout);
  if (std::fflush(stdout) != 0 || !listed) FatalErrorOccurred = true;
  NormalExit();
}
