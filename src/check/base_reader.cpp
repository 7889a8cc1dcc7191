// Reads a QuickBBS base from a host directory as plain records, for the base checker and for the
// tests that look at what a run left behind. Host paths only (std::filesystem): the checker is used
// on a copy of a base, outside any DOS drive table.
#include "check/base_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

// The order must match BaseFileIndex and BaseRecordSizes, because ReadBase uses one index for the
// name, the record size and the bytes of a file.
const std::array<std::string_view, 6> BaseFileNames = {"MSGINFO.BBS",  "MSGIDX.BBS", "MSGTOIDX.BBS",
                                                        "MSGHDR.BBS",   "MSGTXT.BBS", "LASTREAD.BBS"};
const std::array<int, 6> BaseRecordSizes = {MsgInfoRecordSize, MsgIdxRecordSize, MsgToIdxRecordSize,
                                            MsgHdrRecordSize,  MsgTxtBlockSize,  LastReadTableSize};
const std::array<std::string_view, 2> ExportListNames = {"ECHOMAIL.BBS", "NETMAIL.BBS"};

namespace {

// The first byte of a text block holds the length of its text, so one byte less than the block is
// left for characters.
constexpr int BlockTextCapacity = MsgTxtBlockSize - 1;

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char comes first because std::tolower is undefined for negative values,
  // which a char above 127 can be.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

// False when the file cannot be opened or a read fails; an empty file succeeds and gives no bytes.
bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The division drops a partial record at the end, so Decode never reads beyond bytes; no bytes
// give no records.
template <typename Record, void (*Decode)(const uint8_t*, Record&)>
std::vector<Record> DecodeAll(const std::vector<uint8_t>& bytes, int recordSize) {
  std::vector<Record> records(bytes.size() / static_cast<size_t>(recordSize));
  for (size_t i = 0; i < records.size(); i++) Decode(bytes.data() + i * recordSize, records[i]);
  return records;
}

void DecodeTxtBlock(const uint8_t* bytes, MsgTxtBlock& block) {
  std::memcpy(block.Bytes, bytes, MsgTxtBlockSize);
}

// The spelling to read among several: the all-lower-case one when present, else the first.
std::string PreferredSpelling(const std::vector<std::string>& spellings) {
  for (const std::string& name : spellings) {
    if (name == LowerAscii(name)) return name;
  }
  // Needs at least one spelling. SpellingsOf sorts them, so of MSGHDR.BBS and MsgHdr.bbs the
  // first, all in capitals, is taken.
  return spellings.front();
}

// The name to read among the spellings of one file; every other spelling goes to OtherSpellings.
// "" when there is none.
std::string ChooseSpelling(const fs::path& hostDir, std::string_view upperName, BaseContents& base) {
  std::vector<std::string> spellings = SpellingsOf(hostDir, upperName);
  if (spellings.empty()) return "";
  std::string name = PreferredSpelling(spellings);
  for (const std::string& other : spellings) {
    if (other != name) base.OtherSpellings.push_back(other);
  }
  return name;
}

void ReadExportLists(const fs::path& hostDir, BaseContents& base) {
  for (int list = EchoMailExports; list <= NetMailExports; list++) {
    std::string name = ChooseSpelling(hostDir, ExportListNames[list], base);
    // A base without export lists is normal, so an absent one adds no error and keeps its empty
    // defaults.
    if (name.empty()) continue;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(hostDir / name, bytes)) {
      base.Errors.push_back(name + " cannot be read");
      continue;
    }
    ExportListContents& contents = base.ExportLists[list];
    contents.OnDiskName = name;
    // Unlike a base file of uneven size, such a list keeps its whole entries; the remainder is
    // only flagged.
    contents.OddByte = bytes.size() % ExportEntrySize != 0;
    contents.Entries = DecodeAll<ExportEntry, DecodeExportEntry>(bytes, ExportEntrySize);
  }
}

}  // namespace

std::vector<std::string> SpellingsOf(const fs::path& hostDir, std::string_view upperName) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms keep the iterator from throwing: a directory that cannot be opened gives
  // an empty list, and a failure midway ends the walk with the names found so far.
  for (fs::directory_iterator it(hostDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending the
    // loop.
    std::error_code typeEc;
    if (SameNameIgnoringCase(name, upperName) && it->is_regular_file(typeEc)) names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the choice of spelling the same on every system.
  std::sort(names.begin(), names.end());
  return names;
}

BaseContents ReadBase(const fs::path& hostDir) {
  BaseContents base;
  std::error_code ec;
  if (!fs::is_directory(hostDir, ec)) {
    base.Errors.push_back("the directory " + hostDir.string() + " does not exist or is no directory");
    return base;
  }
  // A file that is missing or rejected leaves its bytes empty, so the decoding below needs no
  // special case and yields no records for it.
  std::array<std::vector<uint8_t>, 6> bytes;
  for (int file = InfoFile; file <= LastReadFile; file++) {
    std::string name = ChooseSpelling(hostDir, BaseFileNames[file], base);
    if (name.empty()) {
      if (file != LastReadFile) base.Errors.push_back(std::string(BaseFileNames[file]) + " is missing");
      continue;
    }
    base.OnDiskNames[file] = name;
    if (!ReadWholeFile(hostDir / name, bytes[file])) {
      base.Errors.push_back(name + " cannot be read");
      continue;
    }
    if (bytes[file].size() % BaseRecordSizes[file] != 0) {
      base.Errors.push_back(name + " holds " + std::to_string(bytes[file].size()) +
                            " bytes, which is no whole number of " + std::to_string(BaseRecordSizes[file]) +
                            "-byte records");
      // Without this the whole records of a file just reported as damaged would still be decoded.
      bytes[file].clear();
      continue;
    }
    // Reached only after a good read, so an empty LASTREAD.BBS counts as present although LastRead
    // then has no tables.
    if (file == LastReadFile) base.HasLastRead = true;
  }
  base.Info = DecodeAll<MsgInfoRecord, DecodeMsgInfo>(bytes[InfoFile], MsgInfoRecordSize);
  base.Idx = DecodeAll<MsgIdxRecord, DecodeMsgIdx>(bytes[IdxFile], MsgIdxRecordSize);
  base.ToIdx = DecodeAll<MsgToIdxRecord, DecodeMsgToIdx>(bytes[ToIdxFile], MsgToIdxRecordSize);
  base.Headers = DecodeAll<MsgHdrRecord, DecodeMsgHdr>(bytes[HdrFile], MsgHdrRecordSize);
  base.Text = DecodeAll<MsgTxtBlock, DecodeTxtBlock>(bytes[TxtFile], MsgTxtBlockSize);
  base.LastRead = DecodeAll<LastReadTable, DecodeLastRead>(bytes[LastReadFile], LastReadTableSize);
  ReadExportLists(hostDir, base);
  return base;
}

std::string MessageText(const BaseContents& base, const MsgHdrRecord& header) {
  std::string text;
  // Clamped to the blocks read: with 10 blocks, FirstBlock 8 and BlockCount 5, end is 10 and
  // blocks 8 and 9 are used. A FirstBlock past the end gives an empty text.
  size_t end = std::min(base.Text.size(), static_cast<size_t>(header.FirstBlock) + header.BlockCount);
  for (size_t block = header.FirstBlock; block < end; block++) {
    const uint8_t* bytes = base.Text[block].Bytes;
    // The length byte comes from disk, so it is capped to keep the copy inside the block.
    text.append(reinterpret_cast<const char*>(bytes + 1), std::min<size_t>(bytes[0], BlockTextCapacity));
  }
  return text;
}
