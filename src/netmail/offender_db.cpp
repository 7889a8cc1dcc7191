// Recording offences in ZELVORA.DAT and the order of its list; see offender_db.h. The list on the
// screen and on the printer is offender_list.cpp.
#include "netmail/offender_db.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "netmail/base_spelling.h"
#include "platform/files/dos_fs.h"
#include "support/file_utils.h"
#include "support/text_utils.h"

namespace {

const char OffenderFile[] = "ZELVORA.DAT";

std::string DisplayName(const std::string& fileName) { return DisplayPath(fileName).Str(); }

// Every whole record of an open file; false when one cannot be read.
bool ReadAll(RecordFile& file, std::vector<OffenderRecord>& records) {
  records.clear();
  int64_t count = RecordCount(file);
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * OffenderRecordSize);
  if (count > 0 && RecordReadAt(file, 0, bytes.data(), static_cast<int>(count)) != count) return false;
  records.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) DecodeOffender(bytes.data() + i * OffenderRecordSize, records[static_cast<size_t>(i)]);
  return true;
}

// Writes the record at record number at and puts it on the disk.
bool WriteRecordAt(RecordFile& file, int64_t at, const OffenderRecord& record) {
  uint8_t bytes[OffenderRecordSize] = {};
  EncodeOffender(record, bytes);
  return RecordSeek(file, at) && RecordWrite(file, bytes, 1) == 1 && RecordFlush(file);
}

bool UnsignedLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<uint8_t>(x) < static_cast<uint8_t>(y);
  });
}

}  // namespace

std::string OffenderFileName() { return InBaseDirectory(OffenderFile); }

bool SameOffence(const OffenderRecord& a, const OffenderRecord& b) {
  return a.Name.View() == b.Name.View() && a.Address.View() == b.Address.View() && a.Stamp == b.Stamp &&
         a.Board == b.Board;
}

bool ReadOffenders(const std::string& fileName, std::vector<OffenderRecord>& records) {
  RecordFile file;
  if (!RecordOpenForReading(file, fileName, OffenderRecordSize)) return false;
  bool read = ReadAll(file, records);
  RecordClose(file);
  return read;
}

void SortOffenders(std::vector<OffenderRecord>& records) {
  struct Keyed {
    std::string Upper;
    size_t Index;
  };
  std::vector<Keyed> keys;
  keys.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) keys.push_back({UpperText(records[i].Name.View()).Str(), i});
  // Unsigned character codes; a record joins its equals in front of them.
  std::sort(keys.begin(), keys.end(), [&records](const Keyed& a, const Keyed& b) {
    if (a.Upper != b.Upper) return UnsignedLess(a.Upper, b.Upper);
    if (records[a.Index].Stamp != records[b.Index].Stamp) return records[a.Index].Stamp < records[b.Index].Stamp;
    return a.Index > b.Index;
  });
  std::vector<OffenderRecord> sorted;
  sorted.reserve(records.size());
  for (const Keyed& key : keys) sorted.push_back(records[key.Index]);
  records.swap(sorted);
}

bool OffenceOnRecord(const OffenderRecord& record) {
  std::string fileName = OffenderFileName();
  if (!FileExists(fileName)) return false;
  std::vector<OffenderRecord> known;
  if (!ReadOffenders(fileName, known)) FatalFileError("Unable to open file " + DisplayName(fileName), fileName);
  for (const OffenderRecord& old : known)
    if (SameOffence(old, record)) return true;
  return false;
}

bool RecordOffence(const OffenderRecord& record) {
  std::string fileName = OffenderFileName();
  RecordFile file;
  if (FileExists(fileName)) {
    if (!RecordOpenOwn(file, fileName, OffenderRecordSize))
      FatalFileError("Unable to open file " + DisplayName(fileName), fileName);
    std::vector<OffenderRecord> known;
    if (!ReadAll(file, known)) {
      RecordClose(file);
      FatalFileError("Unable to open file " + DisplayName(fileName), fileName);
    }
    for (const OffenderRecord& old : known) {
      if (SameOffence(old, record)) {
        RecordClose(file);
        return false;
      }
    }
    // After the last whole record: a torn tail of an append cut short is written over, and cut off
    // again when this append is cut short too (a full disk gets its space back).
    int64_t whole = static_cast<int64_t>(known.size());
    bool written = WriteRecordAt(file, whole, record);
    if (!written && !RecordTruncate(file, whole)) {
      // The torn tail stays; the next append writes over it and readers take whole records only.
    }
    if (!RecordClose(file) || !written) FatalFileError("Unable to write to " + DisplayName(fileName), fileName);
    return true;
  }
  if (!RecordCreate(file, fileName, OffenderRecordSize))
    FatalFileError("Unable to create file " + DisplayName(fileName), fileName);
  bool written = WriteRecordAt(file, 0, record);
  if (!RecordClose(file) || !written) {
    DosDeleteFile(fileName);
    FatalFileError("Unable to write to " + DisplayName(fileName), fileName);
  }
  DosSyncDirectory(FrontDoorSetup.QuickBbsPath.View());
  return true;
}
