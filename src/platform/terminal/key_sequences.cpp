// Decoding of terminal key sequences (see key_sequences.h).
#include "platform/terminal/key_sequences.h"

namespace {

bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

SequenceKind Extended(uint8_t scan, TerminalKey& key) {
  key = TerminalKey{true, scan};
  return SequenceKind::Key;
}

// The letter that ends ESC [ ... or ESC O ...: cursor keys, Home, End, F1 to F4, Shift-Tab, and
// after ESC O the keypad's Enter.
SequenceKind LetterKey(char letter, bool afterO, TerminalKey& key) {
  switch (letter) {
    case 'A': return Extended(ScanUp, key);
    case 'B': return Extended(ScanDown, key);
    case 'C': return Extended(ScanRight, key);
    case 'D': return Extended(ScanLeft, key);
    case 'H': return Extended(ScanHome, key);
    case 'F': return Extended(ScanEnd, key);
    case 'P': case 'Q': case 'R': case 'S': return Extended(static_cast<uint8_t>(ScanF1 + (letter - 'P')), key);
    case 'Z': return Extended(ScanShiftTab, key);
    case 'M':
      if (!afterO) return SequenceKind::Unknown;
      key = TerminalKey{false, 0x0D};
      return SequenceKind::Key;
    default: return SequenceKind::Unknown;
  }
}

// ESC [ n ~ of the VT220 keyboard.
SequenceKind TildeKey(int n, TerminalKey& key) {
  if (n >= 11 && n <= 15) return Extended(static_cast<uint8_t>(ScanF1 + (n - 11)), key);
  if (n >= 17 && n <= 21) return Extended(static_cast<uint8_t>(ScanF1 + 5 + (n - 17)), key);
  switch (n) {
    case 1: case 7: return Extended(ScanHome, key);
    case 2: return Extended(ScanInsert, key);
    case 3: return Extended(ScanDelete, key);
    case 4: case 8: return Extended(ScanEnd, key);
    case 5: return Extended(ScanPageUp, key);
    case 6: return Extended(ScanPageDown, key);
    case 23: return Extended(ScanF11, key);
    case 24: return Extended(ScanF12, key);
    default: return SequenceKind::Unknown;
  }
}

// The PC keyboard's Alt codes of the keys of the main block, by the characters the keys carry
// (both shift states). What has none gives no key, as on the PC.
SequenceKind AltKey(char c, TerminalKey& key) {
  static constexpr struct {
    const char* Chars;
    uint8_t FirstScan;
  } Rows[] = {
      {"qwertyuiop", 0x10}, {"asdfghjkl", 0x1E}, {"zxcvbnm", 0x2C},
      {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C},
      {"1234567890-=", 0x78}, {"!@#$%^&*()_+", 0x78},
      {"[]", 0x1A}, {"{}", 0x1A}, {";'`", 0x27}, {":\"~", 0x27},
      {"\\", 0x2B}, {"|", 0x2B}, {",./", 0x33}, {"<>?", 0x33},
  };
  for (const auto& row : Rows)
    for (int i = 0; row.Chars[i] != '\0'; ++i)
      if (row.Chars[i] == c) return Extended(static_cast<uint8_t>(row.FirstScan + i), key);
  switch (c) {
    case '\r': case '\n': return Extended(0x1C, key);
    case 0x08: case 0x7F: return Extended(0x0E, key);
    case '\t': return Extended(0xA5, key);
    case 0x1B: return Extended(0x01, key);
    case ' ':
      key = TerminalKey{false, ' '};
      return SequenceKind::Key;
    default: return SequenceKind::Unknown;
  }
}

}  // namespace

bool SequenceComplete(std::string_view afterEsc) {
  if (afterEsc.empty()) return false;
  char first = afterEsc[0];
  if (first == 'O') return afterEsc.size() >= 2;
  if (first != '[') return true;
  if (afterEsc.size() >= 2 && afterEsc[1] == '[') return afterEsc.size() >= 3;
  for (size_t i = 1; i < afterEsc.size(); ++i)
    if (IsFinalByte(afterEsc[i])) return true;
  return false;
}

SequenceKind DecodeEscapeSequence(std::string_view afterEsc, TerminalKey& key) {
  if (afterEsc.empty()) return SequenceKind::NoSequence;
  // ESC [ and ESC O with nothing after them in time are Alt-[ and Alt-O.
  if (afterEsc.size() == 1) return AltKey(afterEsc[0], key);
  if (afterEsc[0] != '[' && afterEsc[0] != 'O') return SequenceKind::Unknown;
  if (afterEsc[0] == 'O') return LetterKey(afterEsc[1], true, key);
  if (afterEsc[1] == '[') {
    // The Linux console's F1 to F5.
    if (afterEsc.size() == 3 && afterEsc[2] >= 'A' && afterEsc[2] <= 'E')
      return Extended(static_cast<uint8_t>(ScanF1 + (afterEsc[2] - 'A')), key);
    return SequenceKind::Unknown;
  }
  char final = afterEsc.back();
  if (!IsFinalByte(final)) return SequenceKind::Unknown;
  // The first parameter; those after a ";" are modifiers.
  int first = 0;
  bool digits = false;
  for (size_t i = 1; i + 1 < afterEsc.size() && afterEsc[i] != ';'; ++i) {
    char c = afterEsc[i];
    if (c < '0' || c > '9') return SequenceKind::Unknown;
    if (first < 1000) first = first * 10 + (c - '0');
    digits = true;
  }
  if (final == '~') return digits ? TildeKey(first, key) : SequenceKind::Unknown;
  return LetterKey(final, false, key);
}
