// The console primitives under the screen toolkit: a text window with wrap and scroll, the
// cursor, the current attribute, pauses, the speaker and the raw keyboard.
//
// Window coordinates: SetWindow takes screen coordinates; MoveCursor, CursorColumn and CursorRow
// count from the window's top left (1, 1). Between uses the window is the whole screen.
#pragma once

#include <cstdint>
#include <string_view>

// The attribute the console clears and writes with, and DrawBox frames with. Callers set it.
extern uint8_t CurrentAttribute;

// Makes the rectangle the current window and puts the cursor at its top left. The rectangle is
// kept on the screen; one that is empty there leaves the window as it was.
void SetWindow(int left, int top, int right, int bottom);
// Fills the window with blanks in CurrentAttribute; the cursor goes to its top left.
void ClearWindow();
// Blanks from the cursor to the window's right edge in CurrentAttribute.
void ClearToLineEnd();
// Moves the cursor within the window; a position outside it is ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();

// Writes at the cursor in CurrentAttribute and advances it: past the right edge to the next row,
// below the last row the window scrolls up. 08h moves one column left (not past the left edge),
// 0Dh to the first column, 0Ah one row down, 07h rings the bell; every other code is a glyph.
void WriteText(std::string_view text);
// Decimal text right-aligned in width (wider numbers are not cut).
void WriteNumber(int32_t value, int width);
// Fixed-point text with the given decimals, right-aligned in width.
void WriteReal(long double value, int width, int decimals);
void WriteLineEnd();

// Shows the screen and waits; returns at once when no person watches (headless). A safe point
// for Ctrl-Break.
void Pause(int milliseconds);
// Pause, but a key typed ends it at once (one typed before it too); the key stays typed for the
// caller to take. True when a key ended it.
bool PauseUntilKey(int milliseconds);

// A stopwatch of the program's own work: the monotonic clock less the time spent in pauses.
struct WorkClock {
  int64_t Started = 0;
  int64_t PausedBefore = 0;
};
WorkClock StartWorkClock();
// Seconds of work since the clock started, at the monotonic clock's full precision.
long double WorkSeconds(const WorkClock& clock);
// Sounds the speaker (the terminal's bell when it starts); 18 Hz or less leaves it as it is.
void SpeakerOn(int hertz);
void SpeakerOff();
// The frequency the speaker sounds at, 0 when it is off.
int SpeakerHertz();

bool KeyWaiting();
// Waits for a key and gives its character code; an extended key gives 0, and its second code on
// the next call.
uint8_t ReadRawKey();
// Forgets typed keys, the second code of an extended key included.
void DiscardTypeAhead();
