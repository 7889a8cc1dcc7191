// Fuzz target: finding the system that wrote a message in its text (MSGID kludge, origin line).
//
// Input: the text blocks of one message as MSGTXT.BBS holds them, 256 bytes each (a length byte
// and up to 255 characters); a last, shorter block is filled up with zeros. The address found is
// put into its text form and its network domain looked up, as the warning netmail does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "msgbase/records.h"
#include "netmail/message_origin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> blocks((size + MsgTxtBlockSize - 1) / MsgTxtBlockSize * MsgTxtBlockSize, 0);
  if (size > 0) std::memcpy(blocks.data(), data, size);
  NetAddress address = AddressInTextBlocks(blocks.data(), static_cast<int>(blocks.size() / MsgTxtBlockSize));
  ShortString<20> text = AddressText(address);
  ShortString<17> domain = NetworkDomainOf(address.Zone);
  static_cast<void>(text);
  static_cast<void>(domain);
  return 0;
}
