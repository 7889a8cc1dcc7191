// Text block copy of the packing sort: up to 64 blocks in one transfer, longer texts block by block.
#include "msgbase/text_copy.h"

#include <cstring>
#include <string>

#include "msgbase/message_files.h"
#include "msgbase/records.h"
#include "platform/dos_fs.h"
#include "run/fatal.h"
#include "run/frontdoor.h"
#include "support/text_utils.h"

namespace {

constexpr int TransferBlocks = 64;
constexpr int64_t HighestBlockNumber = 65535;  // FirstBlock is a word
constexpr char NewTextFileName[] = "MSGTXT.NEW";

const char LocateMessage[] = "Unable to locate record #";
const char InFileMessage[] = " in file ";
const char TooLargeMessage[] = "The packed text file would exceed 65535 blocks";

// Owned for the whole run, so that copying allocates nothing.
uint8_t TransferBuffer[TransferBlocks * MsgTxtBlockSize];
uint8_t SingleBlock[MsgTxtBlockSize];

// Reads count blocks from block number first on into buffer; a block the old file lacks is left
// as it was. Ends the run when MSGTXT.BBS cannot be positioned there.
void ReadOldBlocks(uint16_t firstBlock, int64_t first, uint8_t* buffer, int count) {
  if (RecordReadAt(MessageFiles.OldTxt, first, buffer, count) >= 0) return;
  std::string path = FrontDoorSetup.QuickBbsPath.Str() + "\\" + "MSGTXT.BBS";
  FatalError(LocateMessage + NumberText(firstBlock, 0).Str() + InFileMessage + DisplayPath(path).Str());
}

}  // namespace

uint16_t NextPackedBlock() {
  int64_t blocks = AppendedRecordCount(MessageFiles.NewTxt);
  if (blocks > HighestBlockNumber) FatalError(TooLargeMessage);
  return static_cast<uint16_t>(blocks);
}

// One positioned read per transfer; only the blocks that are written need zeroing first, so that
// whatever the old file lacks goes out as zero bytes.
void CopyMessageText(uint16_t firstBlock, uint16_t blockCount) {
  if (blockCount <= TransferBlocks) {
    std::memset(TransferBuffer, 0, static_cast<size_t>(blockCount) * MsgTxtBlockSize);
    ReadOldBlocks(firstBlock, firstBlock, TransferBuffer, blockCount);
    AppendRecords(MessageFiles.NewTxt, TransferBuffer, blockCount, NewTextFileName);
    return;
  }
  for (int i = 0; i < blockCount; ++i) {
    std::memset(SingleBlock, 0, sizeof SingleBlock);
    ReadOldBlocks(firstBlock, static_cast<int64_t>(firstBlock) + i, SingleBlock, 1);
    AppendRecords(MessageFiles.NewTxt, SingleBlock, 1, NewTextFileName);
  }
}
