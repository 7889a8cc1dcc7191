/*
 * Checks a length-prefixed string of fixed capacity as it is loaded from raw bytes, assigned and
 * stored back.
 */
#include "support/short_string.h"

#include <gtest/gtest.h>

TEST(ShortString, CutsToCapacityAndKeepsPadding) {
  ShortString<5> s;
  uint8_t raw[6] = {2, 'a', 'b', 'x', 'y', 'z'};
  s.LoadBytes(raw);
  EXPECT_EQ(s.View(), "ab");
  s = "ABCDEFG";
  EXPECT_EQ(s.View(), "ABCDE");
  s = "Q";
  uint8_t out[6];
  s.StoreBytes(out);
  // Assignment writes only the new length and characters; the padding stays as read.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\x01QBCDE", 6));
  s.ZeroFill();
  s.StoreBytes(out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string(6, '\0'));
}

// The stored length byte 200 survives a load and store unchanged, while Length and View stop at
// the capacity of 3 and At gives 0 beyond it.
TEST(ShortString, OverlongLengthByteIsKeptButNeverReadPastTheField) {
  ShortString<3> s;
  uint8_t raw[4] = {200, 'a', 'b', 'c'};
  s.LoadBytes(raw);
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(s.View(), "abc");
  uint8_t out[4];
  s.StoreBytes(out);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(s.At(4), 0);
  EXPECT_EQ(s.At(1), 'a');
}
