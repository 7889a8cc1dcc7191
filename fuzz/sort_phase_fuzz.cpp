// Fuzz target: a whole sort phase and rotation on a hostile message base.
//
// Input: one byte of options, then MSGIDX.BBS, MSGHDR.BBS, MSGTXT.BBS, MSGINFO.BBS and LASTREAD.BBS
// separated by FuzzFileSeparator (MSGTOIDX.BBS is only probed and stays empty; without a fifth
// piece there is no LASTREAD.BBS), and, when there is a sixth piece, the warning template
// ZELVORA.MSG. Both sort variants run on the same files, with packing and warnings (so the origin
// parser, the offender database and the netmail writer run too) unless the options byte turns
// them off; it may also ask for lower-case file names.
// Either run may end with a fatal message; it must never crash, hang, touch memory it does not
// own or keep a file or heap byte.
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"
#include "dates/date_time.h"
#include "fuzz_world.h"

namespace {

constexpr uint8_t KeepBackupsBit = 0x01;
constexpr uint8_t SubjectsAsTheyAreBit = 0x02;
constexpr uint8_t NamesAsTheyAreBit = 0x04;
constexpr uint8_t PurgeBit = 0x08;
constexpr uint8_t NoPackingBit = 0x10;
constexpr uint8_t NoWarningsBit = 0x20;
constexpr uint8_t LowerCaseNamesBit = 0x40;  // msgidx.bbs ..., as a base written on Linux

RunOptionsRecord OptionsOf(uint8_t flags, bool brief) {
  RunOptionsRecord options;
  options.BriefDisplay = brief;
  options.KeepBackups = (flags & KeepBackupsBit) != 0;
  options.CleanSubjects = (flags & SubjectsAsTheyAreBit) == 0;
  options.FixNames = (flags & NamesAsTheyAreBit) == 0;
  options.PackText = (flags & NoPackingBit) == 0;
  options.SendWarnings = (flags & NoWarningsBit) == 0;
  if ((flags & PurgeBit) != 0) options.PurgeBefore = MinuteStampOf("01-01-91", "00:00");
  return options;
}

void WriteBase(const std::vector<std::string>& pieces, uint8_t flags) {
  EmptyMessageBaseDirectory();
  FixtureNameCase spelling = (flags & LowerCaseNamesBit) != 0 ? FixtureNameCase::Lower : FixtureNameCase::Upper;
  const char* names[] = {"MSGIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS", "MSGINFO.BBS", "LASTREAD.BBS"};
  for (size_t i = 0; i < 5; ++i) {
    std::string path = "MSGBASE/" + FixtureFileName(names[i], spelling);
    if (i < pieces.size()) {
      WriteInstallationFile(path, pieces[i]);
    } else if (i < 4) {
      WriteInstallationFile(path, "");
    }
  }
  WriteInstallationFile("MSGBASE/" + FixtureFileName("MSGTOIDX.BBS", spelling), "");
  if (pieces.size() > 5) WriteInstallationFile("MSGBASE/ZELVORA.MSG", pieces[5]);
  RunState.HasWarningTemplate = pieces.size() > 5;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> pieces = SplitFuzzInput(data + 1, size - 1, 6);
  for (bool brief : {true, false}) {
    BeginFuzzRun();
    WriteBase(pieces, data[0]);
    RunCatchingTheEnd([&] { SortAndRotate(OptionsOf(data[0], brief)); });
    EndFuzzRun();
  }
  return 0;
}
