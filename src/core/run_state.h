// The three run records: what the start-up found (RunState), what the operator chose (RunOptions)
// and what the run counted (RunCounters). Plain global records without behaviour; every part of
// the program reads them directly, and each field is written only by the phase that owns it.
#pragma once

#include <cstdint>

#include "core/screen_image.h"
#include "dates/date_time.h"
#include "support/short_string.h"

struct RunStateRecord {
  char StartDrive = 'C';
  ShortString<67> StartDirectory;
  uint8_t SavedCursorColumn = 1;
  uint8_t SavedCursorRow = 1;
  uint8_t SavedTextAttribute = 0x07;
  ScreenImage SavedScreen;
  ScreenImage WorkScreen;
  ShortString<79> TempDirectory;
  ShortString<79> LinkerPath;
  bool HasLastRead = false;
  bool HasWarningTemplate = false;
  bool EnoughMemory = false;
  bool RoomForFullCopy = false;
  uint8_t SwitchCount = 0;
};

struct RunOptionsRecord {
  bool KeepBackups = false;
  bool BriefDisplay = false;
  bool CleanSubjects = true;
  bool FixNames = true;
  bool RunLinker = false;
  bool PackText = false;
  MinuteStamp PurgeBefore = 0;
  bool SendWarnings = false;
  bool WarnKillSent = true;
  bool WarnDirect = true;
  bool WarnFromSysop = false;
  bool WarnCynical = false;
  // The headers are the truth (--repair): every header is read, listed in MSGIDX.BBS or not, and
  // texts that lie past the end of MSGTXT.BBS are cut to what is there; packing is on.
  bool Repair = false;
};

struct RunCountersRecord {
  int32_t MessageCount = 0;
  int32_t MemoryCapacity = 0;
  int32_t MessageBaseSize = 0;
  int32_t TextFileSize = 0;
  int32_t DiskFreeBytes = 0;
  int32_t MessageBaseSizeAfter = 0;
  int32_t TextBlocksAfter = 0;  // blocks of the MSGTXT.BBS the run leaves, for the fullness warning
  long double SpacePercentSaved = 0;
  uint16_t ProgressStep = 1;
  uint16_t OldActiveCount = 0;
  uint16_t SelectedCount = 0;
  uint16_t MessagesWritten = 0;
  int32_t MessagesDropped = 0;  // index records (headers in a repair) at start less the messages written
  long double SortSeconds = 0;
  long double MessagesPerSecond = 0;
  uint16_t RunMinutes = 0;  // a word, so that runs of 256 minutes and more keep their minutes
  uint16_t WarningsSent = 0;
  uint16_t CaseChanges = 0;
  uint16_t SubjectChanges = 0;
  uint16_t NameChanges = 0;  // names of written headers that the capitalisation changed
  // What pass 1 left out, by reason; with SelectedCount they add up to MessageCount (and, once the
  // count limits are applied, DroppedByCount).
  int32_t DroppedUnnumbered = 0;  // index entries numbered 0 or below (deleted in MSGIDX.BBS)
  int32_t DroppedUnreadable = 0;  // headers that could not be read
  int32_t DroppedDeleted = 0;     // headers marked deleted
  int32_t DroppedUndated = 0;     // date or time unreadable
  int32_t DroppedByAge = 0;       // dated before PurgeBefore or its board's cut-off
  int32_t DroppedByCount = 0;     // over their board's count limit, dropped before the writing pass
  // What the probe found damaged, and what a repair lost of it.
  int32_t HeadersUnlisted = 0;  // header records beyond the end of MSGIDX.BBS
  int32_t TextsPastEnd = 0;     // live messages whose text runs past the end of MSGTXT.BBS
  uint16_t TextsLost = 0;       // texts a repair emptied or cut to what MSGTXT.BBS holds
  int32_t RepliesLinked = 0;      // written messages given a reply-to link (sortphase/reply_links.h)
  uint8_t ProgressBarLength = 67;
  uint8_t SummaryLastRow = 13;
};

extern RunStateRecord RunState;
extern RunOptionsRecord RunOptions;
extern RunCountersRecord RunCounters;

// Back to the values a run starts with (the tables' defaults); tests call it between cases.
void ResetRunRecords();
