// The probe of the message base at start-up (see base_probe.h).
#include "msgbase/base_probe.h"

#include <string>

#include "core/run_state.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "support/file_utils.h"
#include "support/text_utils.h"

namespace {

struct BaseFile {
  const char* Name;
  int RecordSize;
};

// The five files of the set, in the order in which they are probed.
const BaseFile ProbedFiles[5] = {
    {"MSGINFO.BBS", MsgInfoRecordSize}, {"MSGIDX.BBS", MsgIdxRecordSize},
    {"MSGTOIDX.BBS", MsgToIdxRecordSize}, {"MSGHDR.BBS", MsgHdrRecordSize},
    {"MSGTXT.BBS", MsgTxtBlockSize},
};

}  // namespace

bool ProbeMessageBase(std::string_view directory) {
  ShortString<67> dir(directory);
  std::string base = dir.Str();
  if (base.empty() || base.back() != '\\') base += '\\';
  base = AddCurrentDrive(UpperText(base).View()).Str();

  bool allOpened = true;
  int64_t indexRecords = 0;
  RecordFile files[5];
  // Every file is tried, also after a failure, as DOS would report each one.
  for (int i = 0; i < 5; ++i) {
    if (!RecordOpen(files[i], base + ProbedFiles[i].Name, ProbedFiles[i].RecordSize)) allOpened = false;
  }
  if (allOpened) indexRecords = RecordCount(files[1]);
  for (RecordFile& file : files) {
    if (RecordIsOpen(file)) RecordClose(file);
  }
  if (allOpened) RunCounters.MessageCount = ClampToInt32(indexRecords);
  return allOpened;
}

int32_t MessageBaseTotal(std::string_view directory) {
  ShortString<67> dir(directory);
  return TotalFileSize(dir.Str() + "\\" + "MSG*.BBS");
}
