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

// Live messages whose text runs past the end of MSGTXT.BBS, the headers read a chunk at a time
// beside their index entries.
int32_t CountTextsPastEnd(RecordFile& index, RecordFile& headers, int64_t textBlocks) {
  constexpr int Chunk = 1024;
  static uint8_t headerBytes[Chunk * MsgHdrRecordSize];  // 187 KB: kept off the stack
  static uint8_t indexBytes[Chunk * MsgIdxRecordSize];
  const int64_t indexRecords = RecordCount(index);
  int32_t past = 0;
  for (int64_t first = 0;; first += Chunk) {
    const int read = RecordReadAt(headers, first, headerBytes, Chunk);
    if (read <= 0) break;
    const int listed = first < indexRecords ? RecordReadAt(index, first, indexBytes, read) : 0;
    for (int k = 0; k < read; ++k) {
      const uint8_t* header = headerBytes + static_cast<size_t>(k) * MsgHdrRecordSize;
      if (EncodedHdrAttributes(header) & AttrDeletedBit) continue;
      if (k < listed) {
        MsgIdxRecord entry;
        DecodeMsgIdx(indexBytes + static_cast<size_t>(k) * MsgIdxRecordSize, entry);
        if (entry.Number <= 0) continue;
      }
      const uint16_t blocks = EncodedHdrBlockCount(header);
      if (TextBlocksHeld(EncodedHdrFirstBlock(header), blocks, textBlocks) < blocks) ++past;
    }
    if (read < Chunk) break;
  }
  return past;
}

}  // namespace

bool ProbeMessageBase(std::string_view directory) {
  ShortString<67> dir(directory);
  std::string base = dir.Str();
  if (base.empty() || base.back() != '\\') base += '\\';
  base = AddCurrentDrive(UpperText(base).View()).Str();

  bool allOpened = true;
  int64_t indexRecords = 0;
  int64_t headerRecords = 0;
  RunCounters.HeadersUnlisted = 0;
  RunCounters.TextsPastEnd = 0;
  RecordFile files[5];
  // Every file is tried, also after a failure, as DOS would report each one.
  for (int i = 0; i < 5; ++i) {
    if (!RecordOpen(files[i], base + ProbedFiles[i].Name, ProbedFiles[i].RecordSize)) allOpened = false;
  }
  if (allOpened) {
    indexRecords = RecordCount(files[1]);
    headerRecords = RecordCount(files[3]);
    if (headerRecords > indexRecords) RunCounters.HeadersUnlisted = ClampToInt32(headerRecords - indexRecords);
    RunCounters.TextsPastEnd = CountTextsPastEnd(files[1], files[3], RecordCount(files[4]));
  }
  for (RecordFile& file : files) {
    if (RecordIsOpen(file)) RecordClose(file);
  }
  if (allOpened) RunCounters.MessageCount = ClampToInt32(RunOptions.Repair ? headerRecords : indexRecords);
  return allOpened;
}

int32_t MessageBaseTotal(std::string_view directory) {
  ShortString<67> dir(directory);
  return TotalFileSize(dir.Str() + "\\" + "MSG*.BBS");
}
