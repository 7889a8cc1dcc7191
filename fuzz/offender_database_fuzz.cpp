// Fuzz target: the offender database ZELVORA.DAT, its listing and its printout.
//
// Input: one byte of choices (bit 0: the operator has the list printed), then ZELVORA.DAT. The
// list is shown as the option menu shows it, the operator paging through it with Enter; the
// printout, with no print spooler on the path, goes to ZELVORA.PRN. Then one more offence is
// recorded in the file, which finds duplicates in whatever the file holds and appends after its
// last whole record.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/frontdoor_setup.h"
#include "fixtures/fake_terminal.h"
#include "fuzz_world.h"
#include "menu/offender_list.h"
#include "msgbase/file_set_names.h"
#include "netmail/netmail_records.h"
#include "netmail/offender_db.h"
#include "ui/keys.h"

namespace {

// Enter at every page of the list, then the answer to the print question and the printer's Enter.
void ScriptOperator(size_t records, bool print) {
  size_t pages = records > 0 ? (records - 1) / 5 : 0;
  for (size_t i = 0; i < pages; ++i) ScriptKey(KeyEnter);
  ScriptKey(print ? 'Y' : 'N');
  if (print) ScriptKey(KeyEnter);
}

OffenderRecord OneMoreOffence() {
  OffenderRecord record;
  record.Name = "Piet Klok";
  record.Address = "2:280/5";
  record.DateText = "01 Jan 79, 12:00";
  record.Board = 1;
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  BeginFuzzRun();
  WriteInstallationFile("MSGBASE/ZELVORA.DAT", file);
  FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
  LearnFileSetNames("C:\\MSGBASE");
  InstallFakeTerminal(true);
  ScriptOperator(file.size() / OffenderRecordSize, (data[0] & 0x01) != 0);
  // No print spooler is found: the printout goes to its file.
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", FuzzInstallation().FdDir.c_str(), 1);
  RunCatchingTheEnd([] {
    ShowOffenderList();
    RecordOffence(OneMoreOffence());
  });
  setenv("PATH", path.c_str(), 1);
  EndFuzzRun();
  return 0;
}
