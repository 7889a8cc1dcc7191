// The escape sequences of terminal keys that the terminal's own description may not know:
// F1 to F12 in the VT100 (ESC O P), VT220 (ESC [ 1 1 ~) and Linux console (ESC [ [ A) forms, the
// cursor and editing keys in both cursor modes, and Shift-Tab (ESC [ Z). Modifier parameters
// (ESC [ 1 ; 5 A) are read past: the key counts without them.
#pragma once

#include <string_view>

#include "platform/terminal.h"

enum class SequenceKind {
  Key,         // a known key
  Unknown,     // a complete sequence of no key the program knows: nothing was typed
  NoSequence,  // the bytes after ESC start no sequence: ESC was a key of its own
};

// Whether the bytes after an ESC are complete: ESC [ ends at its final byte (40h to 7Eh),
// ESC [ [ and ESC O after one more byte; anything else after its first byte.
bool SequenceComplete(std::string_view afterEsc);

// Decodes the bytes that followed an ESC (without it) into the key they stand for, as the PC
// keyboard gives it (an extended key with its scan code).
SequenceKind DecodeEscapeSequence(std::string_view afterEsc, TerminalKey& key);
