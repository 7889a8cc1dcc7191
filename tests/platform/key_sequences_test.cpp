// The escape sequences of terminal keys: F1 in its three forms, Shift-Tab, the cursor and editing
// keys with and without modifiers, and what is no key.
#include "platform/key_sequences.h"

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
  for (const char* unknown : {"[I", "[O", "[99~", "[~", "[M", "[[Z", "Ox", "[1x~"})
    EXPECT_EQ(DecodeEscapeSequence(unknown, key), SequenceKind::Unknown) << unknown;
  // An ESC alone, or before a plain character, is the Esc key.
  for (const char* plain : {"", "y", "\x1b"}) EXPECT_EQ(DecodeEscapeSequence(plain, key), SequenceKind::NoSequence);
}

TEST(KeySequencesTest, CompletenessDecidesHowLongToRead) {
  for (const char* partial : {"", "[", "[1", "[11", "[1;2", "O", "[["}) EXPECT_FALSE(SequenceComplete(partial)) << partial;
  for (const char* whole : {"y", "[A", "[11~", "OP", "[[A"}) EXPECT_TRUE(SequenceComplete(whole)) << whole;
}

}  // namespace
