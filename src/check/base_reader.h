// Reads a QuickBBS base from a host directory into plain records: what the base checker checks and
// what tests compare. Nothing here goes through the program's DOS layer.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/records.h"

// The names of the base files, in the order of the file set, and their record sizes.
enum BaseFileIndex { InfoFile, IdxFile, ToIdxFile, HdrFile, TxtFile, LastReadFile };
extern const std::array<std::string_view, 6> BaseFileNames;  // MSGINFO.BBS ... LASTREAD.BBS
extern const std::array<int, 6> BaseRecordSizes;

// The export lists that may stand beside the base: MSGHDR.BBS positions of local messages the
// tosser has still to send.
enum ExportListIndex { EchoMailExports, NetMailExports };
extern const std::array<std::string_view, 2> ExportListNames;  // ECHOMAIL.BBS, NETMAIL.BBS

// One export list as read, whatever it holds: the checker judges the entries.
struct ExportListContents {
  std::string OnDiskName;              // "" when the base has no such list
  std::vector<ExportEntry> Entries;    // every whole entry, in file order
  bool OddByte = false;                // a byte is left over after the last whole entry
};

// A base as it stands on disk. Errors is empty when every file was read; otherwise each line says,
// in a sysop's words, why a file could not be read (missing, size not a multiple of the record
// size) and the vectors of the other files hold what they read.
struct BaseContents {
  std::vector<std::string> Errors;
  std::vector<MsgInfoRecord> Info;
  std::vector<MsgIdxRecord> Idx;
  std::vector<MsgToIdxRecord> ToIdx;
  std::vector<MsgHdrRecord> Headers;
  std::vector<MsgTxtBlock> Text;
  bool HasLastRead = false;
  std::vector<LastReadTable> LastRead;
  std::array<ExportListContents, 2> ExportLists;  // by ExportListIndex
  // On-disk name used for each file of BaseFileNames ("" when absent), and every other spelling of
  // the same name found beside it (msghdr.bbs next to MSGHDR.BBS), export lists included.
  std::array<std::string, 6> OnDiskNames;
  std::vector<std::string> OtherSpellings;
};

// Reads the base in hostDir and its export lists, finding each file by name in any letter case.
// When a name exists in several spellings the lower-case one is read, as the programs on Linux
// read it. A list that exists but cannot be read is an entry of Errors.
BaseContents ReadBase(const std::filesystem::path& hostDir);

// Every on-disk entry of hostDir whose name equals upperName ignoring case, sorted.
std::vector<std::string> SpellingsOf(const std::filesystem::path& hostDir, std::string_view upperName);

// The text of a message: the used parts of its blocks, as far as MSGTXT.BBS holds them.
std::string MessageText(const BaseContents& base, const MsgHdrRecord& header);
