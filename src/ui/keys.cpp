// Key sets and the key reading of menus, questions and editors.
#include "ui/keys.h"

#include "core/fatal.h"
#include "platform/terminal/terminal.h"
#include "ui/console.h"
#include "ui/sound.h"

namespace {
const char NoKeyboardMessage[] = "A key is needed, but there is no terminal to read it from";
}  // namespace

// Duplicate codes do no harm, as each one only sets its bit again.
KeySet MakeKeySet(std::initializer_list<uint8_t> codes) {
  KeySet set;
  for (uint8_t code : codes) AddKey(set, code);
  return set;
}

void AddKey(KeySet& set, uint8_t code) {
  // The upper five bits of the code pick the byte, the lower three the bit: code 65 is bit 1 of
  // byte 8.
  set.Bits[code >> 3] = static_cast<uint8_t>(set.Bits[code >> 3] | (1u << (code & 7)));
}

void AddKeyRange(KeySet& set, uint8_t first, uint8_t last) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass a last of 255.
  for (int code = first; code <= last; ++code) AddKey(set, static_cast<uint8_t>(code));
}

bool HasKey(const KeySet& set, uint8_t code) { return (set.Bits[code >> 3] >> (code & 7)) & 1u; }

uint8_t ExtendedKeyCode(uint8_t secondCode) {
  // Moves extended keys to the upper half, 72 to 200, so one KeySet can hold them beside plain
  // characters.
  return secondCode < 128 ? static_cast<uint8_t>(secondCode + 128) : secondCode;
}

void FlushKeyboard() { DiscardTypeAhead(); }

uint8_t ReadKeyCode(bool& extended) {
  extended = false;
  uint8_t code = ReadRawKey();
  // After the 0 of an extended key, KeyWaiting is true through the pending second code, so the
  // next read returns at once.
  if (code == 0 && KeyWaiting()) {
    extended = true;
    code = ExtendedKeyCode(ReadRawKey());
  }
  return code;
}

uint8_t ReadChoice(const KeySet& allowed, bool& extended) {
  extended = false;
  for (;;) {
    uint8_t code = ReadRawKey();
    if (code == 0) {
      extended = true;
      code = ExtendedKeyCode(ReadRawKey());
    } else {
      extended = false;
      // Letters are compared as capitals, so the allowed set must hold capitals.
      if (code >= 'a' && code <= 'z') code = static_cast<uint8_t>(code - 'a' + 'A');
    }
    if (HasKey(allowed, code)) return code;
    // With no person to choose again, a refused key ends the run instead of looping.
    if (!Terminal().Interactive) FatalError(NoKeyboardMessage);
    ErrorBeep();
  }
}

uint8_t TakeWaitingKey() {
  if (!KeyWaiting()) return 0;
  bool extended = false;
  return ReadKeyCode(extended);
}

uint8_t NoticePause(int milliseconds) { return PauseUntilKey(milliseconds) ? TakeWaitingKey() : 0; }
