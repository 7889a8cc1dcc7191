// The curses backend: shows the 80 x 25 cells of the video memory on a real terminal with their
// code page 437 glyphs and PC colours, follows the cursor, and turns the terminal's keys into the
// PC keyboard's codes.
//
// Colours: on a terminal with 16 colours and enough pairs every foreground/background
// combination gets its own pair; on an 8-colour one bright foregrounds are drawn bold; without
// colours (or with NO_COLOR) the attributes are drawn as a monochrome adapter shows them.
// A terminal of exactly 24 rows (and 80 columns or more) shows rows 2 to 25, without the banner
// row, so that the status line stays in sight; a smaller one shows only a notice that says it is
// too small, never a part of the screen. The screen is drawn anew when the terminal is resized.
// Keys: what the terminal description names comes from curses; an ESC it could not match is
// decoded here (key_sequences.h), so F1, Shift-Tab and the cursor keys work in xterm, tmux, screen
// and the Linux console alike, an Alt key (ESC and a character) is never taken for Esc, and a lone
// Esc acts at once.
#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminal_curses.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <ncursesw/curses.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "platform/terminal/cp437_glyphs.h"
#include "platform/terminal/key_sequences.h"

namespace {

enum class ColourScheme { None, Sixteen, Eight };

SCREEN* CursesScreen = nullptr;
bool Active = false;
// The terminal is lent to a child program: curses has ended its screen and draws nothing.
bool Lent = false;
bool Utf8 = false;
ColourScheme Scheme = ColourScheme::None;
bool HaveShellModes = false;
struct termios ShellModes;
// sgr0, cnorm, rmkx and rmcup, taken from the terminal description at start so that a signal
// handler can give the screen back with one write().
char RestoreSequence[256];
size_t RestoreLength = 0;

std::deque<TerminalKey> Pending;
bool RedrawWanted = false;
bool CursorShapesWork = true;
const uint8_t* LastVideo = nullptr;
int LastColumn = 1;
int LastRow = 1;
CursorLook LastLook = CursorLook::Hidden;
TerminalBackend Backend;

// ---- Start ----

bool CodesetIsUtf8() { return strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The glyphs need a UTF-8 character type. A plain C locale (LANG unset, common under cron or su)
// is taken to mean a terminal that speaks UTF-8 anyway; any other 8-bit locale is respected and
// the glyphs are drawn in ASCII.
void ChooseCharacterType() {
  if (setlocale(LC_CTYPE, "") && CodesetIsUtf8()) {
    Utf8 = true;
    return;
  }
  const char* codeset = nl_langinfo(CODESET);
  bool plainAscii = strcmp(codeset, "ANSI_X3.4-1968") == 0 || strcmp(codeset, "ASCII") == 0;
  if (plainAscii) {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (setlocale(LC_CTYPE, name) && CodesetIsUtf8()) {
        Utf8 = true;
        return;
      }
    }
  }
  Utf8 = false;
}

void AppendCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t n = strlen(value);
  if (RestoreLength + n > sizeof RestoreSequence) return;
  memcpy(RestoreSequence + RestoreLength, value, n);
  RestoreLength += n;
}

void PrepareRestoreSequence() {
  RestoreLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
}

// Ctrl-S and Ctrl-Q are keys of the line editor, not flow control.
bool DisableFlowControl() {
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  return tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0 && def_prog_mode() != ERR;
}

bool NoColourRequested() {
  const char* value = getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// PC colour index (bit 0 blue, 1 green, 2 red, 3 bright) to a curses colour number.
short CursesColour(int pc) {
  static const short Base[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(Base[pc & 7] + ((pc & 8) ? 8 : 0));
}

short EightColourPair(int fg, int bg) { return static_cast<short>(bg * 8 + (7 - (fg & 7))); }

// Pair 0 is the terminal's own light grey on black; the 8-colour numbering puts that combination
// there on purpose.
void ChooseColours() {
  Scheme = ColourScheme::None;
  if (NoColourRequested() || !has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        if (init_pair(static_cast<short>(1 + bg * 16 + fg), CursesColour(fg), CursesColour(bg)) == ERR) return;
    Scheme = ColourScheme::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        short pair = EightColourPair(fg, bg);
        if (pair != 0 && init_pair(pair, CursesColour(fg), CursesColour(bg)) == ERR) return;
      }
    }
    Scheme = ColourScheme::Eight;
  }
}

// ---- Drawing ----

wchar_t AsciiGlyph(char32_t glyph) {
  if (glyph < 0x80) return static_cast<wchar_t>(glyph);
  if (glyph == U'\u2500' || glyph == U'\u2550') return L'-';
  if (glyph == U'\u2502' || glyph == U'\u2551') return L'|';
  if (glyph >= 0x2500 && glyph <= 0x257F) return L'+';
  if (glyph >= 0x2580 && glyph <= 0x25A0) return L'#';
  if (glyph == U'\u00A0') return L' ';
  return L'?';
}

// A monochrome adapter shows 70h reverse, foreground = background invisible, 01h underlined and
// everything else light on dark, with bit 3 bright and bit 7 blinking.
attr_t MonochromeRendition(uint8_t attribute) {
  int fg = attribute & 0x07;
  int bg = (attribute >> 4) & 0x07;
  attr_t rendition = A_NORMAL;
  if (bg == 7 && fg != 7) rendition |= A_REVERSE;
  else if (fg == bg) rendition |= A_INVIS;
  else if (fg == 1 && bg == 0) rendition |= A_UNDERLINE;
  if (attribute & 0x08) rendition |= A_BOLD;
  if (attribute & 0x80) rendition |= A_BLINK;
  return rendition;
}

void CellOf(uint8_t character, uint8_t attribute, cchar_t& cell) {
  char32_t glyph = Cp437Glyph(character);
  wchar_t text[2] = {Utf8 ? static_cast<wchar_t>(glyph) : AsciiGlyph(glyph), L'\0'};
  attr_t rendition = A_NORMAL;
  short pair = 0;
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  switch (Scheme) {
    case ColourScheme::Sixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      if (attribute & 0x80) rendition |= A_BLINK;
      break;
    case ColourScheme::Eight:
      pair = EightColourPair(fg, bg);
      if (fg & 8) rendition |= A_BOLD;
      if (attribute & 0x80) rendition |= A_BLINK;
      break;
    case ColourScheme::None:
      rendition = MonochromeRendition(attribute);
      break;
  }
  if (setcchar(&cell, text, rendition, pair, nullptr) == ERR) {
    // A glyph the terminal's character type cannot hold is drawn as a question mark.
    wchar_t fallback[2] = {L'?', L'\0'};
    if (setcchar(&cell, fallback, rendition, pair, nullptr) == ERR) memset(&cell, 0, sizeof cell);
  }
}

// Below 80 x 24 the screen is not drawn at all: a screen cut at the terminal's edges hides boxes,
// prompts and the status line without a sign, and would be taken for the whole. The notice stands
// in the middle of the terminal instead, as many of its lines as fit. Returns false when it could
// not be drawn.
bool TerminalTooSmall() { return COLS < 80 || LINES < 24; }

bool DrawSizeNotice() {
  char size[64];
  int n = snprintf(size, sizeof size, "Terminal %dx%d is too small:", COLS, LINES);
  if (n < 0) return false;
  const char* const lines[] = {size, "Zelvora needs at least 80x24.", "Enlarge it to see the screen."};
  const int count = static_cast<int>(sizeof lines / sizeof lines[0]);
  const int shown = LINES < count ? LINES : count;
  const int top = (LINES - shown) / 2;
  bool drawn = attr_set(A_REVERSE, 0, nullptr) != ERR;
  for (int i = 0; i < shown; ++i) {
    const int length = static_cast<int>(strlen(lines[i]));
    const int left = COLS > length ? (COLS - length) / 2 : 0;
    drawn = mvaddnstr(top + i, left, lines[i], COLS) != ERR && drawn;
  }
  return attr_set(A_NORMAL, 0, nullptr) != ERR && drawn;
}

// A terminal that cannot change its cursor is not asked again; it keeps the cursor it has. The
// cursor's screen row is shown firstRow - 1 rows higher up the terminal.
void ShowCursor(int rows, int cols, int firstRow) {
  int row = LastRow - firstRow + 1;
  bool shown = LastLook != CursorLook::Hidden && row >= 1 && row <= rows && LastColumn >= 1 && LastColumn <= cols;
  int visibility = !shown ? 0 : (LastLook == CursorLook::Block ? 2 : 1);
  if (CursorShapesWork && curs_set(visibility) == ERR) CursorShapesWork = false;
  if (shown && move(row - 1, LastColumn - 1) == ERR) CursorShapesWork = false;
}

// Draws the screen, or on a terminal too small for it the notice alone. When any part of it fails
// (a row, the notice, the output itself), the next presentation starts from a cleared screen and
// draws everything again.
void Draw() {
  if (!Active || !LastVideo) return;
  // The notice is drawn on a cleared terminal; a resize back clears it for the screen.
  const bool tooSmall = TerminalTooSmall();
  bool drawn = !RedrawWanted || (erase() != ERR && clearok(curscr, TRUE) != ERR);
  if (tooSmall) {
    drawn = erase() != ERR && DrawSizeNotice() && drawn;
    if (CursorShapesWork && curs_set(0) == ERR) CursorShapesWork = false;
    drawn = refresh() != ERR && drawn;
    RedrawWanted = !drawn;
    return;
  }
  // 24 rows lose only the banner row: the status line, the bar and the key hints matter more.
  const bool withoutBanner = LINES == 24;
  const int firstRow = withoutBanner ? 2 : 1;
  const int rows = 25 - firstRow + 1;
  cchar_t line[80];
  for (int r = 0; r < rows; ++r) {
    const uint8_t* cells = LastVideo + (r + firstRow - 1) * 160;
    for (int c = 0; c < 80; ++c) CellOf(cells[c * 2], cells[c * 2 + 1], line[c]);
    drawn = mvadd_wchnstr(r, 0, line, 80) != ERR && drawn;
  }
  ShowCursor(rows, 80, firstRow);
  drawn = refresh() != ERR && drawn;
  RedrawWanted = !drawn;
}

void RedrawAfterResize() {
  RedrawWanted = true;
  Draw();
}

// ---- Keys ----

bool FunctionKey(wint_t code, TerminalKey& key) {
  auto extended = [&](uint8_t second) {
    key = TerminalKey{true, second};
    return true;
  };
  if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(10)))
    return extended(static_cast<uint8_t>(ScanF1 + (code - KEY_F(1))));
  switch (code) {
    case KEY_F(11): return extended(ScanF11);
    case KEY_F(12): return extended(ScanF12);
    case KEY_HOME: case KEY_FIND: return extended(ScanHome);
    case KEY_UP: return extended(ScanUp);
    case KEY_PPAGE: return extended(ScanPageUp);
    case KEY_LEFT: return extended(ScanLeft);
    case KEY_RIGHT: return extended(ScanRight);
    case KEY_END: case KEY_SELECT: return extended(ScanEnd);
    case KEY_DOWN: return extended(ScanDown);
    case KEY_NPAGE: return extended(ScanPageDown);
    case KEY_IC: return extended(ScanInsert);
    case KEY_DC: return extended(ScanDelete);
    case KEY_BTAB: return extended(ScanShiftTab);
    case KEY_ENTER: key = TerminalKey{false, 0x0D}; return true;
    case KEY_BACKSPACE: key = TerminalKey{false, 0x08}; return true;
    default: return false;
  }
}

bool CharacterKey(wint_t ch, TerminalKey& key) {
  // Ctrl-@ (Ctrl-2) sends NUL; on the PC it is the extended key 03h, as a plain 0 would announce a
  // second code that never comes.
  if (ch == 0) {
    key = TerminalKey{true, 0x03};
    return true;
  }
  if (ch == L'\n' || ch == L'\r') ch = 0x0D;
  else if (ch == 0x7F) ch = 0x08;
  if (ch < 0x80) {
    key = TerminalKey{false, static_cast<uint8_t>(ch)};
    return true;
  }
  uint8_t code = 0;
  if (!Cp437CodeOf(static_cast<char32_t>(ch), code)) return false;
  key = TerminalKey{false, code};
  return true;
}

// Longest sequence read after an ESC, and how long its next byte may take to come.
constexpr size_t MostSequenceBytes = 16;
constexpr int SequenceByteMs = 5;

// An ESC that the terminal description did not make into a key: the bytes that follow it at once
// are read and decoded here, so that F1, Shift-Tab and the cursor keys work whatever the
// terminal sends, and an ESC with one character after it is that character's Alt key; an ESC
// with nothing after it is the Esc key, at once.
void TakeEscape(std::deque<TerminalKey>& into) {
  std::string after;
  while (after.size() < MostSequenceBytes && !SequenceComplete(after)) {
    timeout(SequenceByteMs);
    wint_t ch = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES || ch >= 0x80) {
      // A key of its own came in the sequence time: right after the ESC it is that key with Alt,
      // which counts as the key itself (Alt-F1) or as an Alt key the PC has no code for (Alt
      // with a letter beyond ASCII); within a sequence the sequence is lost, the key stays.
      TerminalKey other;
      bool kept = kind == KEY_CODE_YES ? FunctionKey(ch, other) : !after.empty() && CharacterKey(ch, other);
      if (kept) into.push_back(other);
      return;
    }
    after += static_cast<char>(ch);
  }
  TerminalKey key;
  switch (DecodeEscapeSequence(after, key)) {
    case SequenceKind::Key: into.push_back(key); return;
    case SequenceKind::Unknown: return;
    case SequenceKind::NoSequence: into.push_back(TerminalKey{false, 0x1B}); return;
  }
}

// One input of curses turned into keys (none for a resize, which redraws the screen).
void TakeInput(int kind, wint_t ch, std::deque<TerminalKey>& into) {
  TerminalKey key;
  if (kind == KEY_CODE_YES) {
    if (ch == static_cast<wint_t>(KEY_RESIZE)) RedrawAfterResize();
    else if (FunctionKey(ch, key)) into.push_back(key);
    return;
  }
  if (ch == 0x1B) {
    TakeEscape(into);
    return;
  }
  if (CharacterKey(ch, key)) into.push_back(key);
}

// One read from curses within the timeout; keys that came with it wait in Pending.
bool ReadOne(int timeoutMs, TerminalKey& key) {
  timeout(timeoutMs);
  wint_t ch = 0;
  int kind = get_wch(&ch);
  if (kind == ERR) return false;
  std::deque<TerminalKey> keys;
  TakeInput(kind, ch, keys);
  if (keys.empty()) return false;
  key = keys.front();
  keys.pop_front();
  Pending.insert(Pending.begin(), keys.begin(), keys.end());
  return true;
}

// Moves every key that has arrived into Pending, so that a resize is seen without waiting.
void PumpInput() {
  for (int guard = 0; guard < 256; ++guard) {
    timeout(0);
    wint_t ch = 0;
    int kind = get_wch(&ch);
    if (kind == ERR) return;
    TakeInput(kind, ch, Pending);
  }
}

// ---- The backend's operations ----

void CursesPresent(const uint8_t* video, int cursorColumn, int cursorRow, CursorLook look) {
  if (!Active || Lent) return;
  LastVideo = video;
  LastColumn = cursorColumn;
  LastRow = cursorRow;
  LastLook = look;
  PumpInput();
  Draw();
}

bool CursesKeyWaiting() {
  if (!Active || Lent) return false;
  PumpInput();
  return !Pending.empty();
}

bool CursesReadKey(int timeoutMs, TerminalKey& key) {
  if (!Active || Lent) {
    key = TerminalKey{false, 0x1B};
    return true;
  }
  if (Pending.empty()) return ReadOne(timeoutMs, key);
  key = Pending.front();
  Pending.pop_front();
  return true;
}

void CursesFlushKeys() {
  if (!Active || Lent) return;
  PumpInput();
  Pending.clear();
  // flushinp fails only when curses is not running; then nothing waits in it either.
  (void)flushinp();
}

void CursesBell() {
  // A terminal without a bell stays silent.
  if (Active) (void)beep();
}

void CursesClose() {
  if (!Active) return;
  Active = false;
  if (Lent) {
    // endwin has given the terminal back already.
    Lent = false;
    return;
  }
  Pending.clear();
  if (endwin() == ERR) {
    // The modes could not be restored through curses; the saved ones are put back directly.
    Active = true;
    CursesRestoreFromSignal();
  }
}

// ---- Lending the terminal to a child program ----

void AppendCapabilityTo(std::string& out, const char* name) {
  char* value = tigetstr(name);
  if (value != nullptr && value != reinterpret_cast<char*>(-1)) out += value;
}

// Every code is drawn as its glyph, the control codes too, so the notice cannot steer the terminal.
std::string NoticeLine(const uint8_t* notice, int length) {
  std::string line = "\r\n";
  AppendCapabilityTo(line, "rev");
  for (int i = 0; i < length; ++i) {
    char32_t glyph = Cp437Glyph(notice[i]);
    if (Utf8) AppendUtf8(glyph, line);
    else line += static_cast<char>(AsciiGlyph(glyph));
  }
  AppendCapabilityTo(line, "sgr0");
  line += "\r\n";
  return line;
}

void WriteToTerminal(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A terminal that takes no output shows no notice; the child runs all the same.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// endwin leaves the program's screen (the terminal shows again what it showed at start) and puts
// back the terminal modes found at start, in which the child finds the terminal as a shell leaves it.
void CursesLend(const uint8_t* notice, int length) {
  if (!Active || Lent) return;
  Pending.clear();
  (void)flushinp();  // fails only when curses is not running
  if (endwin() == ERR) {
    if (HaveShellModes) (void)tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);  // as far as it goes
    WriteToTerminal(std::string(RestoreSequence, RestoreLength));
  }
  Lent = true;
  WriteToTerminal(NoticeLine(notice, length));
}

// The next refresh puts curses' modes and screen back; the screen is then drawn in full, since the
// child has written over it.
void CursesReclaim() {
  if (!Active || !Lent) return;
  Lent = false;
  Pending.clear();
  RedrawWanted = true;
}

}  // namespace

const TerminalBackend* OpenCursesTerminal() {
  ChooseCharacterType();
  HaveShellModes = tcgetattr(STDIN_FILENO, &ShellModes) == 0;
  CursesScreen = newterm(nullptr, stdout, stdin);
  if (!CursesScreen) return nullptr;
  set_term(CursesScreen);
  PrepareRestoreSequence();
  Active = true;
  // A terminal that cannot place its cursor (TERM=dumb) cannot show a screen: run headless.
  char* placeCursor = tigetstr("cup");
  if (placeCursor == nullptr || placeCursor == reinterpret_cast<char*>(-1)) {
    CursesClose();
    return nullptr;
  }
  // cbreak keeps Ctrl-C a signal (our Ctrl-Break). Esc waits 25 ms for the rest of a sequence the
  // terminal description knows (instead of curses' default second); TakeEscape reads the others.
  bool ready = cbreak() != ERR && noecho() != ERR && nonl() != ERR && keypad(stdscr, TRUE) != ERR &&
               intrflush(stdscr, FALSE) != ERR && set_escdelay(25) != ERR && DisableFlowControl();
  if (!ready) {
    CursesClose();
    return nullptr;
  }
  ChooseColours();
  Backend = TerminalBackend{true,          Scheme != ColourScheme::None, CursesPresent, CursesKeyWaiting,
                            CursesReadKey, CursesFlushKeys,              CursesBell,    CursesClose,
                            CursesLend,    CursesReclaim};
  return &Backend;
}

void CursesRestoreFromSignal() {
  if (!Active) return;
  Active = false;
  // A lent terminal is the child's, in the modes and on the screen found at start already.
  if (Lent) return;
  // Modes that cannot be set back stay as they are; the screen is still given back below.
  if (HaveShellModes) (void)tcsetattr(STDIN_FILENO, TCSANOW, &ShellModes);
  // A failed write leaves the screen as it is; a signal handler can do no more.
  if (RestoreLength > 0 && write(STDOUT_FILENO, RestoreSequence, RestoreLength) < 0) return;
}
