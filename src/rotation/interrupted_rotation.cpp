// Finishing a rotation that an earlier run left half done; see interrupted_rotation.h.
//
// What the files tell: for a kind whose .NEW file is there, a .BBS file beside it is still the old
// one, since a new .BBS only ever comes from renaming the .NEW away. So the new base is each
// kind's .NEW file where there is one and its .BBS file elsewhere, MSGTXT.BBS included when the
// earlier run did not pack (it then left no MSGTXT.NEW), and LASTREAD.NEW and the new export
// lists (ECHOMAIL.NEW, NETMAIL.NEW) when they are still there. Before anything is changed, the new
// base must hang together the way a sort writes it; otherwise the sysop decides.
#include "rotation/interrupted_rotation.h"

#include <string>

#include "core/fatal.h"
#include "msgbase/export_lists.h"
#include "msgbase/file_set_names.h"
#include "msgbase/new_files.h"
#include "msgbase/records.h"
#include "platform/files/break_check.h"
#include "platform/files/dos_fs.h"

namespace {

const char FinishedMessage[] = "An interrupted rotation was finished: the new base is in MSG*.BBS";
const char WouldFinishMessage[] = "an interrupted rotation would be finished: the new base would be in MSG*.BBS";
const char UnfinishedMessage[] = "Unfinished rotation: the base is in MSG*.BBS, MSG*.BAK and MSG*.NEW; see README";
const char FinishFailedMessage[] = "Unable to finish the rotation; the base is in MSG*.BBS and MSG*.NEW";

struct FoundFiles {
  FileSetNamesRecord Names;
  bool Bbs = false;          // a .BBS file stands, and it is no empty placeholder (below)
  bool Placeholder = false;  // an empty .BBS file beside a .NEW file that is not empty
  bool New = false;
  bool Bak = false;
  bool NewTwice = false;  // the .NEW file stands in more than one spelling
  std::string NewOnDisk;  // the .NEW file's name as it stands on the disk
};

struct RotationScene {
  std::string Directory;
  FoundFiles Files[FileSetKinds];
  bool Packed = false;  // the earlier run rebuilt MSGTXT: MSGTXT.NEW is there
};

std::string InDirectory(const RotationScene& scene, const std::string& name) {
  return scene.Directory + "\\" + name;
}

// Size in bytes of a file that opens.
bool ByteSize(const std::string& path, int64_t& bytes) {
  RecordFile file;
  if (!RecordOpenForReading(file, path, 1)) return false;
  bytes = RecordCount(file);
  RecordClose(file);  // only read from
  return true;
}

int64_t BytesOf(const std::string& path) {
  int64_t bytes = 0;
  return ByteSize(path, bytes) ? bytes : 0;
}

// A reader started while a base file was missing creates it empty: such a file beside a .NEW file
// that holds something stands in the place of a file that the rotation had already moved away.
RotationScene LookAround(std::string_view directory) {
  RotationScene scene;
  scene.Directory = std::string(directory);
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    FileSetKind k = static_cast<FileSetKind>(kind);
    FoundFiles& files = scene.Files[kind];
    files.Names = SpelledFileSetNames(directory, k);
    std::string bbs = OnDiskName(directory, FileSetName(k, "BBS"));
    files.NewOnDisk = OnDiskName(directory, FileSetName(k, "NEW"));
    files.New = !files.NewOnDisk.empty();
    files.Bak = !OnDiskName(directory, FileSetName(k, "BAK")).empty();
    files.NewTwice = DosSpellingsOf(scene.Directory + "\\" + FileSetName(k, "NEW")).size() > 1;
    files.Placeholder = !bbs.empty() && files.New && BytesOf(InDirectory(scene, bbs)) == 0 &&
                        BytesOf(InDirectory(scene, files.NewOnDisk)) > 0;
    files.Bbs = !bbs.empty() && !files.Placeholder;
  }
  scene.Packed = scene.Files[MsgTxtFile].New;
  return scene;
}

int RotatedKinds(const RotationScene& scene) { return scene.Packed ? MessageFileKinds : MsgTxtFile; }

const FoundFiles& ExportList(const RotationScene& scene, int slot) { return scene.Files[FirstExportListKind + slot]; }

// The old .BBS files hold one MSGINFO record and as many records in MSGIDX, MSGHDR and MSGTOIDX,
// as the base checker's length rules ask.
bool OldBaseHangsTogether(const RotationScene& scene) {
  auto records = [&](FileSetKind kind, int size) {
    return BytesOf(InDirectory(scene, scene.Files[kind].Names.Bbs)) / size;
  };
  for (int kind = 0; kind < MessageFileKinds; ++kind)
    if (!scene.Files[kind].Bbs) return false;
  int64_t headers = records(MsgHdrFile, MsgHdrRecordSize);
  return records(MsgInfoFile, MsgInfoRecordSize) == 1 && records(MsgIdxFile, MsgIdxRecordSize) == headers &&
         records(MsgToIdxFile, MsgToIdxRecordSize) == headers;
}

// LASTREAD.NEW and the new export lists take their names before the first new message file does,
// so only the message files tell: a .NEW file whose .BBS file is missing (or an empty
// placeholder), or .NEW files beside old files that do not hang together, which a rotation half
// done and then papered over by another program leaves. Only a set that hangs together has .NEW
// files that are mere leftovers.
bool RotationBegun(const RotationScene& scene) {
  bool anyNew = false;
  for (int kind = 0; kind < MessageFileKinds; ++kind) {
    if (scene.Files[kind].New && !scene.Files[kind].Bbs) return true;
    anyNew = anyNew || scene.Files[kind].New;
  }
  return anyNew && !OldBaseHangsTogether(scene);
}

// The file that holds a kind of the new base.
std::string NewBaseFile(const RotationScene& scene, FileSetKind kind) {
  const FoundFiles& files = scene.Files[kind];
  bool fromNew = files.New && kind < RotatedKinds(scene);
  return InDirectory(scene, fromNew ? files.Names.New : files.Names.Bbs);
}

bool ReadRecordAt(const std::string& path, int recordSize, int64_t index, uint8_t* bytes) {
  RecordFile file;
  if (!RecordOpenForReading(file, path, recordSize)) return false;
  bool read = RecordSeek(file, index) && RecordRead(file, bytes, 1) == 1;
  RecordClose(file);  // only read from
  return read;
}

bool SizeIs(const std::string& path, int recordSize, int64_t records) {
  int64_t bytes = 0;
  return ByteSize(path, bytes) && bytes == records * recordSize;
}

// The new base is what a finished sort leaves: one MSGINFO record numbering n messages, n records
// in each of MSGIDX, MSGHDR and MSGTOIDX numbered 1..n, when packed exactly the text blocks the
// headers use, and waiting export lists that name headers of those n in ascending order.
bool NewBaseHangsTogether(const RotationScene& scene) {
  uint8_t infoBytes[MsgInfoRecordSize];
  std::string infoPath = NewBaseFile(scene, MsgInfoFile);
  if (!SizeIs(infoPath, MsgInfoRecordSize, 1) || !ReadRecordAt(infoPath, MsgInfoRecordSize, 0, infoBytes))
    return false;
  MsgInfoRecord info;
  DecodeMsgInfo(infoBytes, info);
  int64_t n = info.ActiveCount;
  if (info.LowestNumber != 1 || n < 0 || info.HighestNumber != n) return false;

  std::string hdrPath = NewBaseFile(scene, MsgHdrFile);
  std::string idxPath = NewBaseFile(scene, MsgIdxFile);
  if (!SizeIs(idxPath, MsgIdxRecordSize, n) || !SizeIs(hdrPath, MsgHdrRecordSize, n) ||
      !SizeIs(NewBaseFile(scene, MsgToIdxFile), MsgToIdxRecordSize, n))
    return false;

  int64_t blocksUsed = 0;
  if (n > 0) {
    uint8_t bytes[MsgHdrRecordSize];
    MsgHdrRecord first, last;
    MsgIdxRecord lastIdx;
    if (!ReadRecordAt(hdrPath, MsgHdrRecordSize, 0, bytes)) return false;
    DecodeMsgHdr(bytes, first);
    if (!ReadRecordAt(hdrPath, MsgHdrRecordSize, n - 1, bytes)) return false;
    DecodeMsgHdr(bytes, last);
    if (!ReadRecordAt(idxPath, MsgIdxRecordSize, n - 1, bytes)) return false;
    DecodeMsgIdx(bytes, lastIdx);
    if (first.Number != 1 || last.Number != n || lastIdx.Number != n) return false;
    blocksUsed = static_cast<int64_t>(last.FirstBlock) + last.BlockCount;
  }
  std::string txtPath = NewBaseFile(scene, MsgTxtFile);
  int64_t bytes = 0;
  if (scene.Packed ? !SizeIs(txtPath, MsgTxtBlockSize, blocksUsed) : !ByteSize(txtPath, bytes)) return false;
  for (int slot = 0; slot < ExportListKinds; ++slot) {
    const FoundFiles& list = ExportList(scene, slot);
    if (list.New && !ExportListFits(InDirectory(scene, list.Names.New), n)) return false;
  }
  // A waiting LASTREAD.NEW holds at least the first user's table.
  const FoundFiles& lastRead = scene.Files[LastReadTableFile];
  if (!lastRead.New) return true;
  return ByteSize(InDirectory(scene, lastRead.Names.New), bytes) && bytes >= LastReadTableSize;
}

// Each old file still beside its new one must have somewhere to go: a backup of it would mean the
// files are not what a rotation leaves. So would a .NEW file in two spellings (a rotation writes
// each in the spelling of its .BBS file): which of them is the new base is not for us to guess.
bool OldFilesCanGo(const RotationScene& scene) {
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    const FoundFiles& files = scene.Files[kind];
    if (files.NewTwice) return false;
    bool rotated = kind < RotatedKinds(scene) || kind >= LastReadTableFile;
    if (rotated && files.New && files.Bbs && files.Bak) return false;
  }
  return true;
}

// The earlier run kept backups exactly when it has made some: the backups of the run before it
// are all deleted before the first old file moves.
bool KeptBackups(const RotationScene& scene) {
  for (int kind = 0; kind < MessageFileKinds; ++kind)
    if (scene.Files[kind].Bak) return true;
  return false;
}

// An empty placeholder goes, never to a backup: a .BAK holds the old base's records. The new file
// then takes the spelling of its .NEW name.
void RemovePlaceholders(RotationScene& scene) {
  for (int kind = 0; kind < FileSetKinds; ++kind) {
    FoundFiles& files = scene.Files[kind];
    if (!files.Placeholder) continue;
    if (!DosDeleteFile(InDirectory(scene, files.Names.Bbs))) FatalLastFileError(FinishFailedMessage);
    files.Names.Bbs = SpelledLike(files.NewOnDisk, FileSetName(static_cast<FileSetKind>(kind), "BBS"));
    files.Placeholder = false;
  }
}

// In the order of the rotation: every old file goes before the first new one is renamed.
void FinishRotation(RotationScene& scene) {
  bool keep = KeptBackups(scene);
  RemovePlaceholders(scene);
  for (int kind = 0; kind < RotatedKinds(scene); ++kind) {
    const FoundFiles& files = scene.Files[kind];
    if (!files.New || !files.Bbs) continue;
    std::string old = InDirectory(scene, files.Names.Bbs);
    bool gone = keep ? DosRenameFile(old, InDirectory(scene, files.Names.Bak)) : DosDeleteFile(old);
    if (!gone) FatalLastFileError(FinishFailedMessage);
  }
  // The old LASTREAD.BBS and export lists become their backups, or the new ones replace them in
  // one step.
  for (int kind = LastReadTableFile; kind < FileSetKinds; ++kind) {
    const FoundFiles& files = scene.Files[kind];
    if (!files.New) continue;
    if (files.Bbs && keep && !DosRenameFile(InDirectory(scene, files.Names.Bbs), InDirectory(scene, files.Names.Bak)))
      FatalLastFileError(FinishFailedMessage);
    if (!DosRenameFile(InDirectory(scene, files.Names.New), InDirectory(scene, files.Names.Bbs)))
      FatalLastFileError(FinishFailedMessage);
  }
  for (int kind = 0; kind < RotatedKinds(scene); ++kind) {
    const FoundFiles& files = scene.Files[kind];
    if (!files.New) continue;
    if (!DosRenameFile(InDirectory(scene, files.Names.New), InDirectory(scene, files.Names.Bbs)))
      FatalLastFileError(FinishFailedMessage);
  }
  if (!DosSyncDirectory(scene.Directory)) {
    // The renames are done; the file system writes them out on its own schedule.
  }
}

}  // namespace

bool SettleInterruptedRotation(std::string_view directory) {
  RotationScene scene = LookAround(directory);
  if (!RotationBegun(scene)) {
    // The old base is whole: .NEW files beside it are only copies.
    NewFiles.Disposable = true;
    return false;
  }
  // From here the .NEW files may be the only copy of the base.
  NewFiles.Disposable = false;
  if (!NewBaseHangsTogether(scene) || !OldFilesCanGo(scene)) FatalError(UnfinishedMessage);
  bool breakCheck = BreakCheckOn();
  SetBreakCheck(false);
  FinishRotation(scene);
  SetBreakCheck(breakCheck);
  // The new base stands whole under the .BBS names: the run goes on with it.
  NewFiles.Disposable = true;
  NoteOnStandardError(FinishedMessage, WouldFinishMessage);
  return true;
}
