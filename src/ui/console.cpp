// The console primitives, writing the video memory of screen.cpp.
#include "ui/console.h"

#include "platform/files/break_check.h"
#include "platform/system/dos_clock.h"
#include "platform/terminal/terminal.h"
#include "support/text_utils.h"
#include "ui/screen.h"

// Every writing routine here stores glyph and attribute pairs in the video memory at the screen
// cursor, inside the current window. Reaching the terminal is a separate step: WriteText reports
// the change once per text, while Wait and ReadRawKey present the screen before they block.
uint8_t CurrentAttribute = 0x07;

namespace {

// The window in screen coordinates; always inside 1..80 x 1..25 and never empty.
int WindowLeft = 1;
int WindowTop = 1;
int WindowRight = ScreenColumns;
int WindowBottom = ScreenRows;

constexpr int PauseSlice = 50;  // milliseconds between the checks for a break or a resize
constexpr int KeyPollInterval = 50;

// 0 means silent; SpeakerOn relies on that to tell a new sound from a change of pitch.
int SpeakerFrequency = 0;
// Set between the two ReadRawKey calls that deliver one extended key; SecondCode means something
// only while this is true.
bool SecondCodeWaiting = false;
uint8_t SecondCode = 0;

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// The column stays as it is. On the window's last row the contents scroll up and the cursor row
// does not move.
void NextRow() {
  if (CursorScreenRow < WindowBottom) {
    ++CursorScreenRow;
    return;
  }
  ScrollArea(WindowLeft, WindowTop, WindowRight, WindowBottom, 1, CurrentAttribute, false);
}

void PutGlyph(uint8_t character) {
  // A row takes 160 bytes, 80 cells of two bytes each, so column 3 of row 2 lies at 160 + 4 = 164.
  int offset = (CursorScreenRow - 1) * 160 + (CursorScreenColumn - 1) * 2;
  VideoMemory[offset] = character;
  VideoMemory[offset + 1] = CurrentAttribute;
  // The wrap comes right after the glyph, not before the next one, so filling the window's bottom
  // right cell scrolls it at once.
  if (++CursorScreenColumn > WindowRight) {
    CursorScreenColumn = WindowLeft;
    NextRow();
  }
}

}  // namespace

void SetWindow(int left, int top, int right, int bottom) {
  // Clamping comes before the check, so columns 70 to 90 become 70 to 80. Reversed edges, such as
  // 60 to 20, return before any window variable is changed.
  left = Clamp(left, 1, ScreenColumns);
  right = Clamp(right, 1, ScreenColumns);
  top = Clamp(top, 1, ScreenRows);
  bottom = Clamp(bottom, 1, ScreenRows);
  if (left > right || top > bottom) return;
  WindowLeft = left;
  WindowTop = top;
  WindowRight = right;
  WindowBottom = bottom;
  CursorScreenColumn = left;
  CursorScreenRow = top;
}

void ClearWindow() {
  ScrollArea(WindowLeft, WindowTop, WindowRight, WindowBottom, 0, CurrentAttribute, false);
  CursorScreenColumn = WindowLeft;
  CursorScreenRow = WindowTop;
}

void ClearToLineEnd() {
  FillArea(CursorScreenColumn, CursorScreenRow, WindowRight, CursorScreenRow, ' ', CurrentAttribute);
}

void MoveCursor(int column, int row) {
  // Both systems count from 1, hence the - 1: with the window's left edge at 10, column 5 is
  // screen column 14.
  int screenColumn = WindowLeft + column - 1;
  int screenRow = WindowTop + row - 1;
  if (column < 1 || row < 1 || screenColumn > WindowRight || screenRow > WindowBottom) return;
  CursorScreenColumn = screenColumn;
  CursorScreenRow = screenRow;
}

int CursorColumn() { return CursorScreenColumn - WindowLeft + 1; }
int CursorRow() { return CursorScreenRow - WindowTop + 1; }

void WriteText(std::string_view text) {
  for (char c : text) {
    uint8_t code = static_cast<uint8_t>(c);
    switch (code) {
      case 0x07:
        Terminal().Bell();
        break;
      case 0x08:
        if (CursorScreenColumn > WindowLeft) --CursorScreenColumn;
        break;
      case 0x0A:
        NextRow();
        break;
      case 0x0D:
        CursorScreenColumn = WindowLeft;
        break;
      default:
        PutGlyph(code);
        break;
    }
  }
  ScreenChanged();
}

// Numbers are formatted where every other text of the program formats them.
void WriteNumber(int32_t value, int width) { WriteText(AlignedNumber(value, width).View()); }

void WriteReal(long double value, int width, int decimals) { WriteText(RealText(value, width, decimals).View()); }

void WriteLineEnd() { WriteText("\r\n"); }

namespace {

// Total nanoseconds spent in Wait. It only accumulates; each WorkClock keeps its value at the
// start and subtracts the growth since then.
int64_t Paused = 0;

// The wait of Pause and PauseUntilKey, in slices between which a break, a resize and (when asked)
// a key are looked for. True when a key ended it.
bool Wait(int milliseconds, bool keyEnds) {
  PresentScreen();
  PollBreak();
  // Without a person watching, the wait ends before the clock is read, so nothing is added to
  // Paused.
  if (!Terminal().Interactive) return false;
  int64_t start = MonotonicNanoseconds();
  bool keyed = false;
  while (milliseconds > 0) {
    // Asking for a key also lets the terminal notice a resize; the key stays typed.
    if (Terminal().KeyWaiting() && keyEnds) {
      keyed = true;
      break;
    }
    // The last slice is cut to what remains: 120 ms run as 50, 50 and 20.
    int slice = milliseconds < PauseSlice ? milliseconds : PauseSlice;
    DosPause(slice);
    milliseconds -= slice;
    PollBreak();
  }
  // Catches a key typed during the last slice, and one already waiting when milliseconds is 0 or
  // less and the loop never runs.
  if (!keyed && keyEnds) keyed = Terminal().KeyWaiting();
  Paused += MonotonicNanoseconds() - start;
  return keyed;
}

}  // namespace

void Pause(int milliseconds) { Wait(milliseconds, false); }

// A pending second code counts as a typed key, though the terminal no longer holds it.
bool PauseUntilKey(int milliseconds) { return SecondCodeWaiting || Wait(milliseconds, true); }

WorkClock StartWorkClock() { return WorkClock{MonotonicNanoseconds(), Paused}; }

long double WorkSeconds(const WorkClock& clock) {
  // Started at 10 s with 2 s paused, read at 18 s with 5 s paused: 8 - 3 = 5 s of work.
  int64_t work = MonotonicNanoseconds() - clock.Started - (Paused - clock.PausedBefore);
  return work > 0 ? static_cast<long double>(work) / 1e9L : 0.0L;
}

void SpeakerOn(int hertz) {
  if (hertz <= 18) return;
  // The bell rings only out of silence, so a run of changing frequencies rings it once until
  // SpeakerOff.
  if (SpeakerFrequency == 0) Terminal().Bell();
  SpeakerFrequency = hertz;
}

void SpeakerOff() { SpeakerFrequency = 0; }
int SpeakerHertz() { return SpeakerFrequency; }

bool KeyWaiting() {
  PollBreak();
  return SecondCodeWaiting || Terminal().KeyWaiting();
}

uint8_t ReadRawKey() {
  if (SecondCodeWaiting) {
    SecondCodeWaiting = false;
    return SecondCode;
  }
  PresentScreen();
  TerminalKey key;
  do {
    // Polled before every timed read, so Ctrl-Break is noticed while no key comes.
    PollBreak();
  } while (!Terminal().ReadKey(KeyPollInterval, key));
  if (!key.Extended) return key.Code;
  SecondCodeWaiting = true;
  SecondCode = key.Code;
  return 0;
}

void DiscardTypeAhead() {
  SecondCodeWaiting = false;
  Terminal().FlushKeys();
}
