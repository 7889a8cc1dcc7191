// The escape sequences of terminal keys that the terminal's own description may not know:
// F1 to F12 in the VT100 (ESC O P), VT220 (ESC [ 1 1 ~) and Linux console (ESC [ [ A) forms, the
// cursor and editing keys in both cursor modes, and Shift-Tab (ESC [ Z). Modifier parameters
// (ESC [ 1 ; 5 A) are read past: the key counts without them. An ESC that one character follows
// within the sequence time is the Alt key with that character, as terminals send Alt (Meta):
// Alt-X is the extended key 2Dh, as the PC keyboard gives it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/terminal.h"

// The PC keyboard's second codes of the extended keys the terminals send.
constexpr uint8_t ScanF1 = 0x3B;
constexpr uint8_t ScanF11 = 0x85;
constexpr uint8_t ScanF12 = 0x86;
constexpr uint8_t ScanHome = 0x47;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanPageUp = 0x49;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanEnd = 0x4F;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanPageDown = 0x51;
constexpr uint8_t ScanInsert = 0x52;
constexpr uint8_t ScanDelete = 0x53;
constexpr uint8_t ScanShiftTab = 0x0F;

enum class SequenceKind {
  Key,         // a known key
  Unknown,     // a complete sequence of no key the program knows, or an Alt key that the PC
               // keyboard has no code for: nothing was typed
  NoSequence,  // nothing followed the ESC: it was the Esc key
};

// Whether the bytes after an ESC are complete: ESC [ ends at its final byte (40h to 7Eh),
// ESC [ [ and ESC O after one more byte; anything else after its first byte.
bool SequenceComplete(std::string_view afterEsc);

// Decodes the bytes that followed an ESC (without it) into the key they stand for, as the PC
// keyboard gives it (an extended key with its scan code). One character alone is its Alt key:
// letters, digits and the punctuation of the main keys by the key they are on (Alt-A and
// Alt-Shift-A alike 1Eh, Alt-1 78h), Enter 1Ch, Backspace 0Eh, Tab A5h, Esc 01h; Alt with the
// space bar is the space, as on the PC.
SequenceKind DecodeEscapeSequence(std::string_view afterEsc, TerminalKey& key);
