// Finding the originating system of a message; see message_origin.h.
#include "netmail/message_origin.h"

#include <cstring>
#include <string>

#include "msgbase/file_set_names.h"
#include "support/text_utils.h"
#include "textrules/header_text_rules.h"

namespace {

const char MsgIdMark[] = "\x01MSGID: ";
const char ReplyMark[] = "\x01REPLY: ";
const char OriginMark[] = " * Origin: ";
// An origin line with fewer characters than this left in its block goes on in the next one.
constexpr size_t ShortOriginLine = 20;
constexpr size_t WorkingCapacity = 255;

struct DomainRange {
  uint16_t First;
  uint16_t Last;
  const char* Domain;
};

const DomainRange Domains[] = {
    {1, 6, "fidonet"},     {7, 7, "alternet"},    {34, 34, "alternet"},   {8, 8, "rbbsnet"},
    {9, 9, "phoenixnet"},  {13, 13, "pizzanet"},  {23, 23, "insanet"},    {25, 28, "signet"},
    {41, 43, "dreamnet"},  {66, 66, "guidonet"},  {69, 69, "adultnet"},   {77, 77, "lcrnet"},
    {86, 86, "bbsnet"},    {87, 87, "treknet"},   {223, 223, "treknet"},  {98, 98, "milnet"},
    {99, 99, "eggnet"},    {666, 666, "pharmaceuticalnet"},
};

std::string BlockText(const MsgTxtBlock& block) {
  return std::string(reinterpret_cast<const char*>(block.Bytes + 1), block.Bytes[0]);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text before the first c, removed from s together with c; "" (and s unchanged) without c.
std::string TakeBefore(std::string& s, char c) {
  size_t at = s.find(c);
  if (at == std::string::npos) return "";
  std::string head = s.substr(0, at);
  s.erase(0, at + 1);
  return head;
}

// A part of an address by the program-wide number rule; anything that is no 16-bit number (a
// sign included) counts as not found, so that no stray value becomes a destination.
uint16_t AddressPart(std::string_view text) {
  int32_t value = 0;
  if (!TextToInteger(text, value) || value < 0 || value > 65535) return 0;
  return static_cast<uint16_t>(value);
}

void StripTrailingNonDigits(std::string& s) {
  while (!s.empty() && !IsDigit(s.back())) s.pop_back();
}

// Each block that yields an address gives all four parts: a point of an earlier block never
// stays behind on the address of a later one.
NetAddress AddressOfMsgId(std::string s) {
  s = TrimLeading(s).Str();
  size_t reply = s.find(ReplyMark);
  if (reply != std::string::npos) s.resize(reply);
  size_t cut = s.find('@');
  if (cut == std::string::npos) cut = s.find(' ');
  if (cut != std::string::npos) s.resize(cut);
  NetAddress address;
  address.Zone = AddressPart(TakeBefore(s, ':'));
  address.Net = AddressPart(TakeBefore(s, '/'));
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    address.Node = AddressPart(s.substr(0, dot));
    address.Point = AddressPart(s.substr(dot + 1));
  } else {
    address.Node = AddressPart(s);
  }
  return address;
}

// The address between the last pair of parentheses of an origin line; false when there is none.
bool AddressOfOriginLine(std::string s, NetAddress& address) {
  int open = LastPosition("(", s);
  if (open == 0) return false;
  s.erase(0, static_cast<size_t>(open));
  int close = LastPosition(")", s);
  if (close == 0) return false;
  s.resize(static_cast<size_t>(close - 1));
  while (!s.empty() && !IsDigit(s.front())) s.erase(0, 1);
  if (s.empty()) return false;
  address = NetAddress();
  address.Zone = AddressPart(TakeBefore(s, ':'));
  address.Net = AddressPart(TakeBefore(s, '/'));
  size_t dot = s.find('.');
  if (dot != std::string::npos) {
    address.Node = AddressPart(s.substr(0, dot));
    s.erase(0, dot + 1);
    StripTrailingNonDigits(s);
    address.Point = AddressPart(s);
  } else {
    StripTrailingNonDigits(s);
    address.Node = AddressPart(s);
  }
  return true;
}

// The first line of a block that continues an origin line: up to its first CR, else its first LF;
// a block with neither continues nothing.
std::string ContinuedLine(const std::string& text) {
  size_t end = text.find('\r');
  if (end == std::string::npos) end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

struct MemoryBlocks {
  const uint8_t* Bytes;
};

bool ReadMemoryBlock(void* context, int index, MsgTxtBlock& block) {
  const MemoryBlocks* blocks = static_cast<const MemoryBlocks*>(context);
  std::memcpy(block.Bytes, blocks->Bytes + static_cast<size_t>(index) * MsgTxtBlockSize, MsgTxtBlockSize);
  return true;
}

struct FileBlocks {
  RecordFile* Text;
  int64_t First;
};

bool ReadFileBlock(void* context, int index, MsgTxtBlock& block) {
  FileBlocks* blocks = static_cast<FileBlocks*>(context);
  return RecordReadAt(*blocks->Text, blocks->First + index, block.Bytes, 1) == 1;
}

}  // namespace

ShortString<20> AddressText(const NetAddress& address) {
  std::string text = NumberText(address.Zone, 0).Str() + ":" + NumberText(address.Net, 0).Str() + "/" +
                     NumberText(address.Node, 0).Str();
  if (address.Point != 0) text += "." + NumberText(address.Point, 0).Str();
  return ShortString<20>(text);
}

ShortString<17> NetworkDomainOf(uint16_t zone) {
  for (const DomainRange& range : Domains)
    if (zone >= range.First && zone <= range.Last) return range.Domain;
  return "";
}

NetAddress AddressInMessageText(int blockCount, OriginBlockReader read, void* context) {
  NetAddress found;
  MsgTxtBlock block;
  int index = 0;
  while (index < blockCount) {
    if (!read(context, index, block)) return found;
    std::string text = BlockText(block);
    size_t msgId = text.find(MsgIdMark);
    if (msgId != std::string::npos) {
      found = AddressOfMsgId(text.substr(msgId + std::strlen(MsgIdMark)));
    } else {
      size_t origin = text.find(std::string("\n") + OriginMark);
      if (origin == std::string::npos) origin = text.find(std::string("\r") + OriginMark);
      if (origin != std::string::npos) {
        std::string line = text.substr(origin + 1);
        if (line.size() < ShortOriginLine) {
          if (index + 1 >= blockCount) return found;
          ++index;
          if (!read(context, index, block)) return found;
          line += ContinuedLine(BlockText(block));
          if (line.size() > WorkingCapacity) line.resize(WorkingCapacity);
        }
        if (!AddressOfOriginLine(line, found)) return found;
      }
    }
    if (found.Zone != 0 && found.Net != 0) return found;
    ++index;
  }
  return found;
}

NetAddress AddressInTextBlocks(const uint8_t* blocks, int blockCount) {
  MemoryBlocks memory{blocks};
  return AddressInMessageText(blockCount, ReadMemoryBlock, &memory);
}

MessageOrigin FindMessageOrigin(std::string_view folder, int32_t recordIndex, RecordFile& headerFile) {
  MessageOrigin origin;
  uint8_t bytes[MsgHdrRecordSize];
  if (recordIndex < 0 || RecordReadAt(headerFile, recordIndex, bytes, 1) != 1) return origin;
  MsgHdrRecord header;
  DecodeMsgHdr(bytes, header);
  // The base keeps its spelling; the sort phase learnt it.
  std::string textName = FileSetNames[MsgTxtFile].Bbs.empty() ? FileSetName(MsgTxtFile, "BBS") : FileSetNames[MsgTxtFile].Bbs;
  RecordFile text;
  if (!RecordOpenForReading(text, std::string(folder) + "\\" + textName, MsgTxtBlockSize)) return origin;
  origin.SenderName = CapitaliseWords(header.FromName.View(), ' ').View();
  FileBlocks blocks{&text, header.FirstBlock};
  origin.Address = AddressInMessageText(header.BlockCount, ReadFileBlock, &blocks);
  RecordClose(text);
  return origin;
}
