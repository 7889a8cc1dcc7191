// The brief variant's order on encoded items: board, then stamp, then subject key, as the engine
// compares them in place.
#include "sortphase/sort_item.h"

#include <gtest/gtest.h>

namespace {

SortItem Item(uint8_t board, MinuteStamp stamp, const char* key) {
  SortItem item;
  item.BoardNumber = board;
  item.Stamp = stamp;
  item.SubjectKey.ZeroFill();
  item.SubjectKey = key;
  return item;
}

struct OrderCase {
  SortItem A;
  SortItem B;
  bool Before;
};

TEST(SortItemOrder, EncodedItemsCompareLikeDecodedOnes) {
  const OrderCase cases[] = {
      {Item(1, 500, "Z"), Item(2, 100, "A"), true},       // board first
      {Item(200, 0, ""), Item(3, 0, ""), false},          // boards unsigned
      {Item(4, -1, "B"), Item(4, 0, "A"), true},          // stamps signed
      {Item(4, 7, "ABC"), Item(4, 7, "ABD"), true},
      {Item(4, 7, "\x80"), Item(4, 7, "z"), false},       // key bytes unsigned
      {Item(4, 7, "HELLO"), Item(4, 7, "HELLO WORL"), true},  // a proper prefix is lower
      {Item(4, 7, "HELLO"), Item(4, 7, "HELLO"), false},  // equal items: neither before
      {Item(4, 7, ""), Item(4, 7, "A"), true},
  };
  for (const OrderCase& c : cases) {
    uint8_t a[SortItemSize];
    uint8_t b[SortItemSize];
    EncodeSortItem(c.A, a);
    EncodeSortItem(c.B, b);
    EXPECT_EQ(SortItemBefore(c.A, c.B), c.Before) << c.A.SubjectKey.Str() << " / " << c.B.SubjectKey.Str();
    EXPECT_EQ(SortItemBytesBefore(a, b), c.Before) << c.A.SubjectKey.Str() << " / " << c.B.SubjectKey.Str();
  }
}

TEST(SortItemOrder, AKeyLengthByteAboveTenCountsAsTen) {
  uint8_t a[SortItemSize];
  uint8_t b[SortItemSize];
  EncodeSortItem(Item(1, 1, "ABCDEFGHIJ"), a);
  EncodeSortItem(Item(1, 1, "ABCDEFGHIJ"), b);
  a[11] = 200;  // as a damaged item would carry it: still the same ten characters
  EXPECT_FALSE(SortItemBytesBefore(a, b));
  EXPECT_FALSE(SortItemBytesBefore(b, a));
}

}  // namespace
