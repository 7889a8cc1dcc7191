// The virtual text screen: 80 x 25 cells of video memory, the palette, boxes, fills, scrolling,
// screen images and the cursor shape.
//
// Video memory is the one truth every drawing operation writes (and tests read): the cell of
// (column, row), both counted from 1, lies at byte (row - 1) * 160 + (column - 1) * 2, character
// (code page 437) first, attribute after it. The terminal backend only shows it: at every wait
// (console Pause, key reads) and, at most every 50 ms, after a drawing operation, so that progress
// displays move. Drawing operations never write outside the 4000 bytes: cells beyond them are
// dropped; within them a text that runs past column 80 continues on the next row, as the PC's
// video memory does.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/screen_image.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int VideoMemorySize = ScreenImageSize;
extern uint8_t VideoMemory[VideoMemorySize];
// B800h for a colour screen, B000h for a monochrome one; set by DetectScreen. Kept as the
// record of what was detected: there is one video memory here.
extern uint16_t VideoSegment;

// The palette (bits 0-3 foreground, 4-6 background, 7 blink).
constexpr uint8_t AttrWindow = 0x17;      // light grey on blue
constexpr uint8_t AttrValue = 0x1F;       // white on blue
constexpr uint8_t AttrNotice = 0x1E;      // yellow on blue
constexpr uint8_t AttrDialog = 0x31;      // blue on cyan
constexpr uint8_t AttrDialogNote = 0x34;  // red on cyan
constexpr uint8_t AttrErrorFrame = 0x47;  // light grey on red
constexpr uint8_t AttrAlert = 0x4F;       // white on red
constexpr uint8_t AttrStatus = 0x70;      // black on light grey
constexpr uint8_t AttrKey = 0x74;         // red on light grey
constexpr uint8_t AttrHidden = 0x11;      // blue on blue
constexpr uint8_t AttrBlink = 0xF0;       // blinking black on light grey
constexpr uint8_t AttrShadow = 0x07;      // light grey on black
constexpr uint8_t AttrShadowDark = 0x08;  // dark grey on black

// The code page 437 characters the screens are drawn with.
constexpr uint8_t GlyphTopLeft = 0xDA;
constexpr uint8_t GlyphTopRight = 0xBF;
constexpr uint8_t GlyphBottomLeft = 0xC0;
constexpr uint8_t GlyphBottomRight = 0xD9;
constexpr uint8_t GlyphHorizontal = 0xC4;
constexpr uint8_t GlyphVertical = 0xB3;
constexpr uint8_t GlyphLeftTee = 0xB4;   // ┤, opens a title in a frame
constexpr uint8_t GlyphRightTee = 0xC3;  // ├, closes it
constexpr uint8_t GlyphDesktop = 0xB1;   // ▒
constexpr uint8_t GlyphMark = 0xFE;      // ■
constexpr uint8_t GlyphArrowUp = 0x18;
constexpr uint8_t GlyphArrowDown = 0x19;
constexpr uint8_t GlyphPointer = 0x10;   // ►

// The screen shows no colours: the terminal has none, or NO_COLOR is set (and not empty).
bool IsMonochrome();
// The attribute to draw a palette entry with on this screen: on a monochrome screen AttrDialog,
// AttrDialogNote, AttrKey and AttrAlert become AttrStatus and AttrHidden becomes 00h.
uint8_t PaletteAttribute(uint8_t attribute);
// Opens the terminal (once), records the video segment and the cursor shape found.
void DetectScreen();
// DetectScreen again, then HideCursor: the run takes the screen.
void TakeOverScreen();

// Writes the characters of text (cut to 80), each with the attribute, into consecutive cells from
// (column, row). The cursor does not move.
void WriteAt(int column, int row, std::string_view text, uint8_t attribute);
uint8_t AttributeAt(int column, int row);
uint8_t CharacterAt(int column, int row);
// Sets the attributes of fromColumn..toColumn of the row, keeping the characters; the cell at
// fromColumn is set also when toColumn is less than fromColumn.
void SetRowAttribute(int fromColumn, int toColumn, int row, uint8_t attribute);
// A single-line frame in CurrentAttribute on a cleared area one column wider on each side; the
// shadow darkens two columns to the right and one row below. Needs left >= 2, right <= 79, and
// with a shadow right <= 77 and bottom <= 24.
void DrawBox(int left, int top, int right, int bottom, bool shadow);
void FillArea(int left, int top, int right, int bottom, uint8_t character, uint8_t attribute);
// Blanks the status line (row 25) in AttrStatus.
void ClearStatusLine();
// Moves the rectangle's rows up (or down) by lines, filling the freed rows with blanks in the
// attribute; 0 lines, or more than the rectangle holds, blanks all of it.
void ScrollArea(int left, int top, int right, int bottom, int lines, uint8_t attribute, bool down);
void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);

// The cursor position on the screen (1-based, absolute); the console keeps it, the backend shows it.
extern int CursorScreenColumn;
extern int CursorScreenRow;

// Cursor shape: first and last scan line; bit 5 of the first hides the cursor.
struct CursorShape {
  uint8_t First = 0x0D;
  uint8_t Last = 0x0E;
};
extern CursorShape SavedCursorShape;
void SetCursorShape(uint8_t first, uint8_t last);
CursorShape CurrentCursorShape();
void BlockCursor();
void HideCursor();
void RestoreCursor();

// Shows video memory and cursor on the terminal now.
void PresentScreen();
// Called by the drawing operations: presents when the last presentation is 50 ms old, and is a
// safe point for a pending Ctrl-Break.
void ScreenChanged();

// Blank screen (spaces in 07h), cursor home with its normal shape, whole-screen window, attribute
// 07h: the state a run finds. Tests start from it.
void ResetScreenState();
