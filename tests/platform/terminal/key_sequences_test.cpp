// The escape sequences of terminal keys: F1 in its three forms, Shift-Tab, the cursor and editing
// keys with and without modifiers, the Alt keys, and what is no key.
#include "platform/terminal/key_sequences.h"

#include <gtest/gtest.h>

namespace {

TEST(KeySequencesTest, KnownKeys) {
  struct Case {
    const char* After;  // the bytes after ESC
    bool Extended;
    uint8_t Code;
  };
  const Case cases[] = {
      {"OP", true, 0x3B},     {"[11~", true, 0x3B},  {"[[A", true, 0x3B},    {"[1;2P", true, 0x3B},
      {"OS", true, 0x3E},     {"[15~", true, 0x3F},  {"[[E", true, 0x3F},    {"[17~", true, 0x40},
      {"[21~", true, 0x44},   {"[23~", true, 0x85},  {"[24~", true, 0x86},   {"[Z", true, 0x0F},
      {"[A", true, 0x48},     {"OA", true, 0x48},    {"[1;5A", true, 0x48},  {"[B", true, 0x50},
      {"[C", true, 0x4D},     {"[D", true, 0x4B},    {"[H", true, 0x47},     {"OH", true, 0x47},
      {"[1~", true, 0x47},    {"[7~", true, 0x47},   {"[F", true, 0x4F},     {"[4~", true, 0x4F},
      {"[8~", true, 0x4F},    {"[2~", true, 0x52},   {"[3~", true, 0x53},    {"[3;5~", true, 0x53},
      {"[5~", true, 0x49},    {"[6~", true, 0x51},   {"OM", false, 0x0D},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SequenceComplete(c.After)) << c.After;
    TerminalKey key;
    ASSERT_EQ(DecodeEscapeSequence(c.After, key), SequenceKind::Key) << c.After;
    EXPECT_EQ(key.Extended, c.Extended) << c.After;
    EXPECT_EQ(key.Code, c.Code) << c.After;
  }
}

TEST(KeySequencesTest, WhatIsNoKey) {
  TerminalKey key;
  // Alt with a key that has no Alt code on the PC (a control character) types nothing either.
  for (const char* unknown : {"[I", "[O", "[99~", "[~", "[M", "[[Z", "Ox", "[1x~", "\x01", "\x1f"})
    EXPECT_EQ(DecodeEscapeSequence(unknown, key), SequenceKind::Unknown) << unknown;
  // Only an ESC with nothing after it is the Esc key.
  EXPECT_EQ(DecodeEscapeSequence("", key), SequenceKind::NoSequence);
}

// ESC and one character is an Alt key, never Esc: the PC keyboard's Alt code of the key that
// carries the character, in either shift state.
TEST(KeySequencesTest, AnEscWithACharacterIsItsAltKey) {
  struct Case {
    const char* After;
    bool Extended;
    uint8_t Code;
  };
  const Case cases[] = {
      {"x", true, 0x2D},    {"X", true, 0x2D},   {"q", true, 0x10},    {"p", true, 0x19},
      {"a", true, 0x1E},    {"l", true, 0x26},   {"z", true, 0x2C},    {"m", true, 0x32},
      {"1", true, 0x78},    {"!", true, 0x78},   {"9", true, 0x80},    {"0", true, 0x81},
      {"-", true, 0x82},    {"=", true, 0x83},   {"+", true, 0x83},    {"[", true, 0x1A},
      {"]", true, 0x1B},    {";", true, 0x27},   {"'", true, 0x28},    {"`", true, 0x29},
      {"\\", true, 0x2B},  {",", true, 0x33},   {"/", true, 0x35},    {"?", true, 0x35},
      {"O", true, 0x18},    {"\r", true, 0x1C},  {"\x7f", true, 0x0E}, {"\t", true, 0xA5},
      {"\x1b", true, 0x01}, {" ", false, 0x20},
  };
  for (const Case& c : cases) {
    TerminalKey key;
    ASSERT_EQ(DecodeEscapeSequence(c.After, key), SequenceKind::Key) << c.After;
    EXPECT_EQ(key.Extended, c.Extended) << c.After;
    EXPECT_EQ(key.Code, c.Code) << c.After;
  }
}

TEST(KeySequencesTest, CompletenessDecidesHowLongToRead) {
  for (const char* partial : {"", "[", "[1", "[11", "[1;2", "O", "[["}) EXPECT_FALSE(SequenceComplete(partial)) << partial;
  for (const char* whole : {"y", "[A", "[11~", "OP", "[[A"}) EXPECT_TRUE(SequenceComplete(whole)) << whole;
}

}  // namespace
