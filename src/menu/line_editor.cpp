// The field editor, the yes/no hint and the notice wait (see line_editor.h).
//
// EditLine keeps one invariant: p, the cursor offset, lies in 0..text.size(), and the screen cell
// of the cursor is column + p. Every edit draws only the part of the field it changed.
#include "menu/line_editor.h"

#include <string_view>

#include "support/text_utils.h"
#include "ui/console.h"
#include "ui/screen.h"

namespace {

constexpr int RefusalMilliseconds = 3000;

// The keys of the table below that move the cursor or change the text.
const KeySet EditingKeys = MakeKeySet({KeyCtrlS, KeyLeft, KeyCtrlD, KeyRight, KeyCtrlA, KeyHome, KeyCtrlF, KeyEnd,
                                       KeyCtrlG, KeyDel, KeyBackspace, KeyCtrlY, KeyCtrlU, KeyCtrlL});

// Folds only a to z, so digits, control codes and cursor key codes pass unchanged. An ending set
// must hold its letters as capitals to match.
uint8_t UpperLetter(uint8_t code) { return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 32) : code; }

// The blanks go first over the full width, so a text shorter than the previous one leaves none of
// it behind.
void ShowField(const std::string& text, int width, int column, int row, uint8_t attribute) {
  WriteAt(column, row, std::string(width, ' '), attribute);
  WriteAt(column, row, text, attribute);
}

// The text from 1-based position, at most width characters.
std::string_view TextFrom(const std::string& text, size_t position, int width) {
  if (position > text.size()) return {};
  return std::string_view(text).substr(position - 1, width);
}

}  // namespace

// Swaps the three colour bits of foreground and background and drops the bright and blink bits:
// 0x1E becomes 0x61.
uint8_t MarkedAttribute(uint8_t editAttribute) {
  return static_cast<uint8_t>(((editAttribute & 0x07) << 4) | ((editAttribute >> 4) & 0x07));
}

uint8_t EditLine(std::string& text, int width, int column, int row, const KeySet& typeable, const KeySet& ending,
                 uint8_t editAttribute, uint8_t doneAttribute, FieldOpening opening) {
  // Must come before p is set, since p starts at the end of the text and may not lie beyond the
  // field.
  if (static_cast<int>(text.size()) > width) text.resize(width);
  bool marked = opening == FieldOpening::Proposal && !text.empty();
  CurrentAttribute = editAttribute;
  ShowField(text, width, column, row, marked ? MarkedAttribute(editAttribute) : editAttribute);
  size_t p = text.size();
  BlockCursor();
  uint8_t key = 0;
  for (;;) {
    MoveCursor(column + static_cast<int>(p), row);
    bool extended = false;
    key = ReadKeyCode(extended);
    // Tested before anything else, so an ending key leaves a marked proposal as it is and is not
    // typed even when typeable also holds it.
    if (HasKey(ending, UpperLetter(key))) break;
    if (marked) {
      bool typed = !extended && HasKey(typeable, key);
      if (!typed && !HasKey(EditingKeys, key)) continue;
      // The proposal is taken for editing, or replaced by what is typed.
      marked = false;
      // The key is not used up here: it goes on to the switch, which inserts it into the emptied
      // text or carries out the edit on the kept one.
      if (typed) {
        text.clear();
        p = 0;
      }
      ShowField(text, width, column, row, editAttribute);
      MoveCursor(column + static_cast<int>(p), row);
    }
    switch (key) {
      case KeyCtrlS:
      case KeyLeft:
        if (p > 0) p--;
        break;
      case KeyCtrlD:
      case KeyRight:
        if (p < text.size()) p++;
        break;
      case KeyCtrlA:
      case KeyHome:
        p = 0;
        break;
      case KeyCtrlF:
      case KeyEnd:
        p = text.size();
        break;
      case KeyCtrlG:
      case KeyDel:
        if (p < text.size()) {
          text.erase(p, 1);
          // After the erase the next character stands at offset p, which is position p + 1. The
          // blank then covers the cell the shortened text gave up.
          WriteText(TextFrom(text, p + 1, width));
          WriteText(" ");
        }
        break;
      case KeyBackspace:
        if (p > 0) {
          text.erase(p - 1, 1);
          WriteText("\x08");
          // The old p is now the position of the character that closed the gap: in "abcd" with p =
          // 2, "b" goes and "cd" is written from position 2.
          WriteText(TextFrom(text, p, width));
          WriteText(" ");
          p--;
        }
        break;
      case KeyCtrlY: {
        int blanks = width - static_cast<int>(p);
        WriteText(std::string(blanks > 1 ? blanks : 1, ' '));
        text.erase(p);
        break;
      }
      case KeyCtrlU:
      case KeyCtrlL: {
        std::string rest = text.substr(p);
        text = text.substr(0, p) + (key == KeyCtrlU ? UpperText(rest) : LowerText(rest)).Str();
        WriteAt(column, row, text, CurrentAttribute);
        break;
      }
      default:
        if (!extended && static_cast<int>(p) < width && HasKey(typeable, key)) {
          // A full field drops its last character to make room: with width 8, typing 9 at the
          // start of "12-34-56" gives "912-34-5".
          if (static_cast<int>(text.size()) >= width) text.resize(width - 1);
          p++;
          text.insert(p - 1, 1, static_cast<char>(key));
          WriteText(TextFrom(text, p, width));
        }
        break;
    }
  }
  HideCursor();
  CurrentAttribute = doneAttribute;
  ShowField(text, width, column, row, doneAttribute);
  return UpperLetter(key);
}

void KeysHint(int column, std::string_view text, std::initializer_list<HintKey> keys, uint8_t keyColour) {
  ClearStatusLine();
  WriteAt(column, 25, text, AttrStatus);
  // Columns count from the screen edge, not from the text, so moving the text means moving every
  // key: with text from column 14, a gap at offset 15 is column 29.
  for (const HintKey& key : keys) WriteAt(key.Column, 25, key.Name, keyColour);
}

void YesNoHint(uint8_t keyColour) {
  KeysHint(14, "uppercase letter: default [enter] [Y]es, [N]o or [esc]", {{41, "enter"}, {49, "Y"}, {56, "N"}, {64, "esc"}},
           keyColour);
}

void ShowRefusalReason(std::string_view reason) {
  ClearStatusLine();
  // A reason of 25 characters starts at column 55 / 2 + 1 = 28.
  WriteAt((80 - static_cast<int>(reason.size())) / 2 + 1, 25, reason, AttrStatus);
  BlockCursor();
  PauseUntilKey(RefusalMilliseconds);
  HideCursor();
}

void WaitOrKey(int seconds) { NoticePause(seconds * 1000); }
