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

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<std::string> pieces = SplitFuzzInput(data + 1, size - 1, 6);
  for (bool brief : {true, false}) {
    BeginFuzzRun();
    WriteFuzzedBase(pieces, data[0]);
    RunCatchingTheEnd([&] { SortAndRotate(FuzzedSortOptions(data[0], brief)); });
    EndFuzzRun();
  }
  return 0;
}
