// Fuzz target: the subject replacement list ZELVORA.TXT and its use on subjects.
//
// Input: ZELVORA.TXT, then (after FuzzFileSeparator) subjects, one per line; without them a few
// ordinary subjects are used. The list is loaded as the sort phase loads it and every subject goes
// through the header builder, with the subject rules on, into a scratch MSGHDR.NEW.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "fixtures/header_fixture.h"
#include "fuzz_world.h"
#include "msgbase/message_files.h"
#include "sortphase/header_norm.h"
#include "textrules/replacement_list.h"

namespace {

const char OrdinarySubjects[] = "Re: Hello there\nRE: RE: FIDONET NEWS\nSysop meeting at the BBS\n(r) re: test\n";

void BuildHeaders(const std::string& subjects) {
  if (!RecordCreate(MessageFiles.NewHdr, "C:\\MSGBASE\\MSGHDR.NEW", MsgHdrRecordSize)) return;
  std::istringstream lines(subjects);
  std::string line;
  uint16_t counter = 0;
  int built = 0;
  while (built++ < 64 && std::getline(lines, line)) {
    MsgHdrRecord old;
    old.Subject = line;
    old.FromName = "jan smit";
    old.ToName = "ALL";
    MsgHdrRecord fresh;
    BuildNewHeader(counter, old, fresh);
  }
  RecordClose(MessageFiles.NewHdr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = SplitFuzzInput(data, size, 2);
  BeginFuzzRun();
  WriteInstallationFile("MSGBASE/ZELVORA.TXT", pieces[0]);
  FrontDoorSetup.QuickBbsPath = "C:\\MSGBASE";
  RunOptions.CleanSubjects = true;
  RunOptions.FixNames = true;
  RunCatchingTheEnd([&] {
    LoadReplacementList();
    BuildHeaders(pieces.size() > 1 ? pieces[1] : OrdinarySubjects);
  });
  ReleaseMessageFiles();
  EndFuzzRun();
  return 0;
}
