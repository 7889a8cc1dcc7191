// Key codes and key sets. Every key reaches the program as one byte: a plain key as its
// character code, an extended key as its second code plus 128 when that is below 128 (a second
// code of 128 or more is kept as it comes), with a flag that tells it was extended.
#pragma once

#include <cstdint>
#include <initializer_list>

constexpr uint8_t KeyF1 = 0xBB;
constexpr uint8_t KeyHome = 0xC7;
constexpr uint8_t KeyUp = 0xC8;
constexpr uint8_t KeyPageUp = 0xC9;
constexpr uint8_t KeyLeft = 0xCB;
constexpr uint8_t KeyRight = 0xCD;
constexpr uint8_t KeyEnd = 0xCF;
constexpr uint8_t KeyDown = 0xD0;
constexpr uint8_t KeyPageDown = 0xD1;
constexpr uint8_t KeyInsert = 0xD2;
constexpr uint8_t KeyDel = 0xD3;
constexpr uint8_t KeyShiftTab = 0x8F;
constexpr uint8_t KeyTab = 0x09;
constexpr uint8_t KeyEnter = 0x0D;
constexpr uint8_t KeyEsc = 0x1B;
constexpr uint8_t KeySpace = 0x20;
constexpr uint8_t KeyBackspace = 0x08;
constexpr uint8_t KeyCtrlA = 0x01;
constexpr uint8_t KeyCtrlD = 0x04;
constexpr uint8_t KeyCtrlF = 0x06;
constexpr uint8_t KeyCtrlG = 0x07;
constexpr uint8_t KeyCtrlL = 0x0C;
constexpr uint8_t KeyCtrlS = 0x13;
constexpr uint8_t KeyCtrlU = 0x15;
constexpr uint8_t KeyCtrlY = 0x19;

// A set of key codes, one bit per code.
struct KeySet {
  uint8_t Bits[32] = {};
};
KeySet MakeKeySet(std::initializer_list<uint8_t> codes);
void AddKey(KeySet& set, uint8_t code);
// Adds every code from first to last.
void AddKeyRange(KeySet& set, uint8_t first, uint8_t last);
bool HasKey(const KeySet& set, uint8_t code);

// The code of an extended key's second code.
uint8_t ExtendedKeyCode(uint8_t secondCode);

// Empties the type-ahead buffer. Only a question whose answer can lose data asks for it: every
// other wait keeps what was typed ahead.
void FlushKeyboard();
// One key, plain keys unchanged (no case change).
uint8_t ReadKeyCode(bool& extended);
// Waits for a key of the set, with one error beep for each key outside it. Letters a to z of
// plain keys count as their capitals. Keys typed ahead count. Without a terminal, where every key
// read gives Esc, a set without Esc ends the run with a fatal error rather than waiting for ever.
uint8_t ReadChoice(const KeySet& allowed, bool& extended);

// Takes the key that is waiting, if one is: its code (an extended key's as for ReadKeyCode), or 0
// when none is waiting.
uint8_t TakeWaitingKey();
// The wait of a timed notice: milliseconds, or until a key, which ends it at once and is taken.
// Returns that key, or 0 when the time ran out (at once, 0, without a terminal). The keys typed
// after it stay.
uint8_t NoticePause(int milliseconds);
