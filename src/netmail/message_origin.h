// The system a message was written on, read from its own text: the MSGID kludge near its start,
// else the origin line near its end. The address fields of the QuickBBS header name the system
// that passed the message on, not the one that wrote it, so they are not used.
//
// The text is read block by block (256-byte MsgTxtBlocks: a length byte and up to 255 characters)
// and never past the message's last block; an origin line cut by a block boundary is joined with
// the start of the next block. The parser works on plain bytes (AddressInTextBlocks) as well as on
// the open base (FindMessageOrigin).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/frontdoor_setup.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "support/short_string.h"

struct MessageOrigin {
  ShortString<35> SenderName;  // empty unless the message's text could be read
  NetAddress Address;          // 0 in every part that was not found
};

// zone:net/node, and ".point" only when the point is not 0: "2:2401/17", "2:2401/17.3".
ShortString<20> AddressText(const NetAddress& address);
// The network domain of a zone ("fidonet" for zones 1 to 6); empty for a zone without one.
ShortString<17> NetworkDomainOf(uint16_t zone);

// Reads block index (0 for the message's first) into block; false when it cannot be read.
using OriginBlockReader = bool (*)(void* context, int index, MsgTxtBlock& block);
// The address in a message of blockCount blocks, read through read.
NetAddress AddressInMessageText(int blockCount, OriginBlockReader read, void* context);
// The same over blockCount consecutive 256-byte blocks in memory.
NetAddress AddressInTextBlocks(const uint8_t* blocks, int blockCount);

// The sender of the message whose header is record recordIndex of headerFile (MSGHDR.BBS, open),
// its text read from MSGTXT.BBS in folder, opened for the call. The header file's position is
// neither used nor moved. File errors end the search quietly with what was found so far; a text
// file that does not open leaves the name empty.
MessageOrigin FindMessageOrigin(std::string_view folder, int32_t recordIndex, RecordFile& headerFile);
