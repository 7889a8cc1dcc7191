// Following the messages of the export lists through the sort; see export_lists.h.
#include "msgbase/export_lists.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/frontdoor_setup.h"
#include "core/run_state.h"
#include "msgbase/message_files.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"


namespace {

constexpr int64_t EntryRange = 65536;  // the positions a 16-bit entry can name
constexpr int EntriesPerTransfer = 4096;

struct ExportList {
  bool Loaded = false;          // the base has this list; its new file is written
  int64_t OldEntries = 0;       // whole entries of the old list
  int64_t NewEntries = 0;       // entries written to the new one
  std::vector<uint8_t> Listed;  // bit p set: old header position p was listed
  RecordFile NewFile;
};

ExportList Lists[ExportListKinds];
int64_t MappedPositions = 0;  // bits in each Listed: old positions that a sort can write
int32_t MapBytesTaken = 0;

FileSetKind KindOf(int slot) { return static_cast<FileSetKind>(FirstExportListKind + slot); }

std::string BaseDirectory() { return FrontDoorSetup.QuickBbsPath.Str(); }

int32_t MapBytesFor(int64_t positions) { return static_cast<int32_t>((positions + 7) / 8); }

bool HasList(std::string_view directory, FileSetKind kind) {
  return !OnDiskName(directory, FileSetName(kind, "BBS")).empty();
}

bool IsListed(const ExportList& list, int64_t position) {
  return (list.Listed[static_cast<size_t>(position / 8)] >> (position % 8)) & 1;
}

// Every entry within the positions that the sort can write sets its bit; the others can name no
// written message and are dropped here.
void ReadList(ExportList& list, FileSetKind kind) {
  RecordFile file;
  // Opened for writing though only read: the rotation replaces the list, which a read-only file
  // would stop half-way; this is where a real run finds that out before anything is written.
  if (!RecordOpen(file, BaseFilePath(kind, "BBS"), ExportEntrySize)) OpenFailed(FileSetName(kind, "BBS"));
  int64_t entries = RecordCount(file);  // whole entries: a trailing odd byte is none
  list.OldEntries = entries;
  static uint8_t bytes[EntriesPerTransfer * ExportEntrySize];
  for (int64_t at = 0; at < entries;) {
    int wanted = static_cast<int>(std::min<int64_t>(EntriesPerTransfer, entries - at));
    if (RecordReadAt(file, at, bytes, wanted) != wanted) {
      RecordClose(file);  // only read from
      ReadFailed(FileSetName(kind, "BBS"));
    }
    for (int i = 0; i < wanted; ++i) {
      ExportEntry entry;
      DecodeExportEntry(bytes + i * ExportEntrySize, entry);
      if (entry.HeaderPosition < MappedPositions)
        list.Listed[entry.HeaderPosition / 8] |= static_cast<uint8_t>(1u << (entry.HeaderPosition % 8));
    }
    at += wanted;
  }
  RecordClose(file);  // only read from
}

}  // namespace

int32_t ExportMapBytes(std::string_view directory, int32_t messageCount) {
  int32_t bytes = 0;
  for (int slot = 0; slot < ExportListKinds; ++slot)
    if (HasList(directory, KindOf(slot))) bytes += MapBytesFor(std::clamp<int64_t>(messageCount, 0, EntryRange));
  return bytes;
}

void LoadExportLists() {
  // What an earlier sort phase in this process left (it ended in a fatal error) is not this one's.
  MapBytesTaken = 0;
  // A repair reads every header, listed in MSGIDX.BBS or not.
  int64_t positions = RunOptions.Repair ? RecordCount(MessageFiles.OldHdr)
                                        : std::min(RecordCount(MessageFiles.OldIdx), RecordCount(MessageFiles.OldHdr));
  MappedPositions = std::clamp<int64_t>(positions, 0, EntryRange);
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    ExportList& list = Lists[slot];
    list.Loaded = false;
    list.Listed.clear();
    list.OldEntries = 0;
    list.NewEntries = 0;
    NewFiles.Ready[KindOf(slot)] = false;
    if (!HasList(BaseDirectory(), KindOf(slot))) continue;
    int32_t bytes = MapBytesFor(MappedPositions);
    if (!HeapTake(bytes)) FatalError(FaultMessage(203));
    MapBytesTaken += bytes;
    list.Listed.assign(static_cast<size_t>(bytes), 0);
    list.Loaded = true;
    ReadList(list, KindOf(slot));
  }
}

void CreateNewExportLists() {
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    if (!Lists[slot].Loaded) continue;
    FileSetKind kind = KindOf(slot);
    if (!RecordCreate(Lists[slot].NewFile, BaseFilePath(kind, "NEW"), ExportEntrySize))
      CreateFailed(FileSetName(kind, "NEW"));
  }
}

void FollowWrittenMessage(int32_t headerIndex, int32_t newPosition) {
  if (headerIndex < 0 || headerIndex >= MappedPositions) return;
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    ExportList& list = Lists[slot];
    if (!list.Loaded || !IsListed(list, headerIndex)) continue;
    ExportEntry entry;
    entry.HeaderPosition = static_cast<uint16_t>(newPosition);
    uint8_t bytes[ExportEntrySize];
    EncodeExportEntry(entry, bytes);
    AppendRecords(list.NewFile, bytes, 1, FileSetName(KindOf(slot), "NEW"));
    ++list.NewEntries;
  }
}

int64_t ExportEntriesDropped() {
  int64_t dropped = 0;
  for (const ExportList& list : Lists) dropped += list.OldEntries - list.NewEntries;
  return dropped;
}

void ReleaseExportMaps() {
  HeapGive(MapBytesTaken);
  MapBytesTaken = 0;
  for (ExportList& list : Lists) {
    list.Listed.clear();
    list.Listed.shrink_to_fit();
  }
}

void FlushNewExportLists() {
  for (int slot = 0; slot < ExportListKinds; ++slot)
    if (Lists[slot].Loaded) FlushRecords(Lists[slot].NewFile, FileSetName(KindOf(slot), "NEW"));
}

void CloseNewExportLists() {
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    ExportList& list = Lists[slot];
    if (!list.Loaded) continue;
    list.Loaded = false;
    if (!RecordClose(list.NewFile)) WriteFailed(FileSetName(KindOf(slot), "NEW"));
    NewFiles.Ready[KindOf(slot)] = true;
  }
}

bool ExportListFits(std::string_view dosPath, int64_t headerCount) {
  RecordFile file;
  if (!RecordOpenForReading(file, dosPath, 1)) return false;
  int64_t size = RecordCount(file);
  bool fits = size % ExportEntrySize == 0;
  int64_t previous = -1;
  static uint8_t bytes[EntriesPerTransfer * ExportEntrySize];
  for (int64_t at = 0; fits && at < size;) {
    int wanted = static_cast<int>(std::min<int64_t>(EntriesPerTransfer * ExportEntrySize, size - at));
    fits = RecordReadAt(file, at, bytes, wanted) == wanted;
    for (int i = 0; fits && i < wanted; i += ExportEntrySize) {
      ExportEntry entry;
      DecodeExportEntry(bytes + i, entry);
      fits = entry.HeaderPosition > previous && entry.HeaderPosition < headerCount;
      previous = entry.HeaderPosition;
    }
    at += wanted;
  }
  RecordClose(file);  // only read from
  return fits;
}
