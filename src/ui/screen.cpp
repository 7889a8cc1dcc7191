// Video memory and the screen operations that write it.
#include "ui/screen.h"

#include <cstring>
#include <string>

#include "platform/files/break_check.h"
#include "platform/files/dos_env.h"
#include "platform/terminal/terminal.h"
#include "ui/console.h"

uint8_t VideoMemory[VideoMemorySize];
uint16_t VideoSegment = 0xB800;
int CursorScreenColumn = 1;
int CursorScreenRow = 1;
CursorShape SavedCursorShape;

namespace {

// The shape a PC text screen starts with (lines 13 and 14 of a 16-line character cell).
constexpr CursorShape StartShape{0x0D, 0x0E};
CursorShape Shape = StartShape;

constexpr uint64_t PresentInterval = 50;  // milliseconds
uint64_t LastPresented = 0;
bool EverPresented = false;

// Cell (80, 25) gives 24 * 160 + 158 = 3998. Nothing is checked here: column 81 of row 1 gives
// 160, the first cell of row 2, so callers test the result with OffsetInside.
int CellOffset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }

// Both bytes of the cell must fit, so 3998 is the last cell offset accepted and 3999 is refused.
bool OffsetInside(int offset) { return offset >= 0 && offset + 1 < VideoMemorySize; }

void SetCell(int offset, uint8_t character, uint8_t attribute) {
  if (!OffsetInside(offset)) return;
  VideoMemory[offset] = character;
  VideoMemory[offset + 1] = attribute;
}

void SetAttribute(int offset, uint8_t attribute) {
  if (OffsetInside(offset)) VideoMemory[offset + 1] = attribute;
}

void BlankVideoMemory() {
  for (int offset = 0; offset < VideoMemorySize; offset += 2) SetCell(offset, ' ', 0x07);
}

// The constructor runs during static initialisation, so the memory holds blanks in 07h instead of
// zero bytes even when nothing has reset the screen yet.
struct BlankAtLoad {
  BlankAtLoad() { BlankVideoMemory(); }
} TheBlankAtLoad;

// The hidden bit is tested first, so 20h gives Hidden, a first line of 0 gives Block and the start
// shape's 0Dh gives Normal. The last line plays no part.
CursorLook LookOf(CursorShape shape) {
  if (shape.First & 0x20) return CursorLook::Hidden;
  return shape.First == 0 ? CursorLook::Block : CursorLook::Normal;
}

// Checks the first and last cell of both stretches; if one lies outside, the whole copy is
// skipped, not shortened.
void CopyRowPart(int fromRow, int toRow, int left, int right) {
  int from = CellOffset(left, fromRow);
  int to = CellOffset(left, toRow);
  int bytes = (right - left + 1) * 2;
  if (!OffsetInside(from) || !OffsetInside(to) || !OffsetInside(from + bytes - 2) || !OffsetInside(to + bytes - 2))
    return;
  std::memmove(VideoMemory + to, VideoMemory + from, static_cast<size_t>(bytes));
}

void BlankRowPart(int row, int left, int right, uint8_t attribute) {
  for (int column = left; column <= right; ++column) SetCell(CellOffset(column, row), ' ', attribute);
}

}  // namespace

bool IsMonochrome() {
  if (!DosGetEnv("NO_COLOR").empty()) return true;
  return !Terminal().HasColours;
}

uint8_t PaletteAttribute(uint8_t attribute) {
  if (!IsMonochrome()) return attribute;
  switch (attribute) {
    case AttrDialog:
    case AttrDialogNote:
    case AttrKey:
    case AttrAlert:
      return AttrStatus;
    case AttrHidden:
      return 0x00;
    default:
      return attribute;
  }
}

// The terminal is opened first because IsMonochrome may ask it about colours. The shape has to be
// saved before the cursor is hidden, or RestoreCursor would bring back a hidden one;
// TakeOverScreen keeps that order.
void DetectScreen() {
  OpenTerminal();
  VideoSegment = IsMonochrome() ? 0xB000 : 0xB800;
  SavedCursorShape = Shape;
}

void TakeOverScreen() {
  DetectScreen();
  HideCursor();
}

void WriteAt(int column, int row, std::string_view text, uint8_t attribute) {
  if (text.size() > 80) text = text.substr(0, 80);
  int offset = CellOffset(column, row);
  for (char c : text) {
    SetCell(offset, static_cast<uint8_t>(c), attribute);
    offset += 2;
  }
  if (!text.empty()) ScreenChanged();
}

uint8_t AttributeAt(int column, int row) {
  int offset = CellOffset(column, row);
  return OffsetInside(offset) ? VideoMemory[offset + 1] : 0;
}

uint8_t CharacterAt(int column, int row) {
  int offset = CellOffset(column, row);
  return OffsetInside(offset) ? VideoMemory[offset] : 0;
}

void SetRowAttribute(int fromColumn, int toColumn, int row, uint8_t attribute) {
  int column = fromColumn;
  do {
    SetAttribute(CellOffset(column, row), attribute);
    ++column;
  } while (column <= toColumn);
  ScreenChanged();
}

// The window is left set to the whole screen on return, so a caller that works in another one must
// set it again. With left 10 and right 20, inner is 9 and each edge is 11 characters long.
void DrawBox(int left, int top, int right, int bottom, bool shadow) {
  SetWindow(left - 1, top, right + 1, bottom);
  ClearWindow();
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  int inner = right - left - 1;
  auto edge = [inner](uint8_t first, uint8_t last) {
    std::string text(1, static_cast<char>(first));
    if (inner > 0) text.append(static_cast<size_t>(inner), static_cast<char>(GlyphHorizontal));
    text += static_cast<char>(last);
    return text;
  };
  const std::string side(1, static_cast<char>(GlyphVertical));
  WriteAt(left, top, edge(GlyphTopLeft, GlyphTopRight), CurrentAttribute);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    WriteAt(left, row, side, CurrentAttribute);
    WriteAt(right, row, side, CurrentAttribute);
  }
  WriteAt(left, bottom, edge(GlyphBottomLeft, GlyphBottomRight), CurrentAttribute);
  if (!shadow) return;
  // A shadow over a shadow-grey cell turns dark grey, so that stacked boxes stay apart.
  uint8_t shade = AttributeAt(right + 2, bottom + 1) == AttrShadow ? AttrShadowDark : AttrShadow;
  // The shade is picked before this loop because the loop overwrites the cell it was read from.
  // The columns start at right + 2, beyond the cleared margin; with right at 77 they end in column
  // 80.
  for (int row = top + 1; row <= bottom + 1; ++row) SetRowAttribute(right + 2, right + 3, row, shade);
  SetRowAttribute(left + 2, right + 2, bottom + 1, shade);
}

void FillArea(int left, int top, int right, int bottom, uint8_t character, uint8_t attribute) {
  // Without this a reversed area could turn a negative width into a huge string length.
  if (bottom < top || right < left) return;
  std::string line(static_cast<size_t>(right - left + 1), static_cast<char>(character));
  for (int row = top; row <= bottom; ++row) WriteAt(left, row, line, attribute);
}

void ClearStatusLine() { FillArea(1, ScreenRows, ScreenColumns, ScreenRows, ' ', AttrStatus); }

// Rows are copied in the order that reads each one before it is overwritten: from the top when
// moving up, from the bottom when moving down. For rows 5 to 10 and 2 lines up, 5 to 8 take 7 to
// 10, then 9 and 10 are blanked.
void ScrollArea(int left, int top, int right, int bottom, int lines, uint8_t attribute, bool down) {
  if (bottom < top || right < left) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) {
    for (int row = top; row <= bottom; ++row) BlankRowPart(row, left, right, attribute);
  } else if (!down) {
    for (int row = top; row <= bottom - lines; ++row) CopyRowPart(row + lines, row, left, right);
    for (int row = bottom - lines + 1; row <= bottom; ++row) BlankRowPart(row, left, right, attribute);
  } else {
    for (int row = bottom; row >= top + lines; --row) CopyRowPart(row - lines, row, left, right);
    for (int row = top; row < top + lines; ++row) BlankRowPart(row, left, right, attribute);
  }
  ScreenChanged();
}

void SaveScreen(ScreenImage& image) { std::memcpy(image.Cells, VideoMemory, VideoMemorySize); }

// Only the cells come back; the cursor's position and shape stay as they are.
void RestoreScreen(const ScreenImage& image) {
  std::memcpy(VideoMemory, image.Cells, VideoMemorySize);
  ScreenChanged();
}

void SetCursorShape(uint8_t first, uint8_t last) { Shape = CursorShape{first, last}; }
CursorShape CurrentCursorShape() { return Shape; }
void BlockCursor() { SetCursorShape(0, 13); }
void HideCursor() { SetCursorShape(0x20, 0x20); }
void RestoreCursor() { SetCursorShape(SavedCursorShape.First, SavedCursorShape.Last); }

void PresentScreen() {
  Terminal().Present(VideoMemory, CursorScreenColumn, CursorScreenRow, LookOf(Shape));
  LastPresented = MonotonicMilliseconds();
  EverPresented = true;
}

// With the last presentation at 1000 ms, a change at 1049 stays in video memory and one at 1050 is
// shown. No timer follows up, so the last change of a burst appears with a later change or a
// direct PresentScreen. PollBreak runs either way, also without an interactive terminal.
void ScreenChanged() {
  if (Terminal().Interactive && (!EverPresented || MonotonicMilliseconds() - LastPresented >= PresentInterval))
    PresentScreen();
  PollBreak();
}

void ResetScreenState() {
  BlankVideoMemory();
  Shape = StartShape;
  SavedCursorShape = StartShape;
  CursorScreenColumn = 1;
  CursorScreenRow = 1;
  SetWindow(1, 1, ScreenColumns, ScreenRows);
  CurrentAttribute = 0x07;
}
