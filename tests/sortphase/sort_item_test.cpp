// The brief variant's order on encoded items: board, then stamp, then subject key, as the engine
// compares them in place; the key that packs the same order, and the brief sort by that key
// against the sort by the comparison.
#include "sortphase/sort_item.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files/dos_fs.h"
#include "platform/system/dos_memory.h"
#include "sort/sort_engine.h"
#include "sort/sort_engine_test_hooks.h"
#include "sortphase/brief_sort.h"

namespace {

// The brief variant's order written as a comparison, the reference SortItemKey is checked
// against: board (unsigned), then stamp (signed), then subject key (bytes unsigned, a proper
// prefix lower).
bool SortItemBefore(const SortItem& a, const SortItem& b) {
  if (a.BoardNumber != b.BoardNumber) return a.BoardNumber < b.BoardNumber;
  if (a.Stamp != b.Stamp) return a.Stamp < b.Stamp;
  int lengthA = a.SubjectKey.Length();
  int lengthB = b.SubjectKey.Length();
  int common = lengthA < lengthB ? lengthA : lengthB;
  int order = common > 0 ? std::memcmp(a.SubjectKey.Chars, b.SubjectKey.Chars, static_cast<size_t>(common)) : 0;
  if (order != 0) return order < 0;
  return lengthA < lengthB;
}

// The same order on encoded items.
bool SortItemBytesBefore(const uint8_t* a, const uint8_t* b) {
  SortItem itemA;
  SortItem itemB;
  DecodeSortItem(a, itemA);
  DecodeSortItem(b, itemB);
  return SortItemBefore(itemA, itemB);
}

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

// Encoded items as the sort meets them, drawn from few values so that most pairs tie or differ
// only late: boards and stamps at their limits, key characters with zero bytes and bytes above
// 127, key lengths up to 12 and 255 (a damaged one) and any bytes in the padding.
std::vector<std::string> TyingItems(int count, unsigned seed, int boards, int stamps, int alphabet) {
  static const uint8_t boardValues[] = {1, 0, 255, 2};
  static const int32_t stampValues[] = {7, INT32_MIN, -1, 0, INT32_MAX, 1};
  static const uint8_t charValues[] = {'A', 0, 'B', 0x80, 0xFF, 1};
  static const uint8_t lengthValues[] = {10, 0, 1, 2, 3, 9, 11, 12, 255};
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> items;
  for (int k = 0; k < count; ++k) {
    SortItem item;
    item.BoardNumber = boardValues[pick(boards)];
    item.Stamp = stampValues[pick(stamps)];
    item.HeaderIndex = k;  // names the item, as the index record does
    item.OldNumber = static_cast<int16_t>(random());
    // Mostly the first character, so that keys often agree on a long common part.
    for (uint8_t& c : item.SubjectKey.Chars) c = pick(3) != 0 ? charValues[0] : charValues[pick(alphabet)];
    item.SubjectKey.Len = lengthValues[pick(9)];
    std::string bytes(SortItemSize, '\0');
    EncodeSortItem(item, reinterpret_cast<uint8_t*>(bytes.data()));
    items.push_back(bytes);
  }
  return items;
}

const uint8_t* BytesOf(const std::string& item) { return reinterpret_cast<const uint8_t*>(item.data()); }

// Built in place, the item is the one EncodeSortItem makes of the record with SubjectKeyOf: short,
// exact and long subjects, letters of every case, old padding past the length, and a length byte
// above the field's as read from disk.
TEST(SortItemOrder, BuiltInPlaceIsTheEncodedRecord) {
  ShortString<72> stale;
  stale.Assign("a much longer subject than the next one");
  stale.Assign("re: Hi");
  ShortString<72> overlong;
  overlong.Assign(std::string(72, 'q'));
  overlong.Len = 200;
  for (const ShortString<72>& subject : {ShortString<72>(""), ShortString<72>("abc"), ShortString<72>("Exactly10!"),
                                         ShortString<72>("eleven char"), ShortString<72>("\x81\xE4 accents"), stale,
                                         overlong}) {
    SortItem item;
    item.Stamp = -12345;
    item.HeaderIndex = 32766;
    item.BoardNumber = 200;
    item.OldNumber = -2;
    item.SubjectKey = SubjectKeyOf(subject);
    uint8_t encoded[SortItemSize];
    uint8_t built[SortItemSize];
    EncodeSortItem(item, encoded);
    EncodeSortItemOf(item.Stamp, item.HeaderIndex, item.BoardNumber, item.OldNumber, subject.View(), built);
    EXPECT_EQ(std::memcmp(encoded, built, SortItemSize), 0) << subject.Str();
  }
}

TEST(SortItemKey, OrdersEveryPairAsTheComparison) {
  struct Draw {
    int Boards, Stamps, Alphabet;
  };
  int ties = 0;
  int items = 0;
  for (const Draw& draw : {Draw{4, 6, 6}, Draw{2, 3, 3}, Draw{1, 2, 2}}) {
    const std::vector<std::string> drawn =
        TyingItems(400, 40u + static_cast<unsigned>(draw.Alphabet), draw.Boards, draw.Stamps, draw.Alphabet);
    items += static_cast<int>(drawn.size());
    for (const std::string& a : drawn) {
      for (const std::string& b : drawn) {
        const bool before = SortItemBytesBefore(BytesOf(a), BytesOf(b));
        ASSERT_EQ(SortKeyBefore(SortItemKey(BytesOf(a)), SortItemKey(BytesOf(b))), before)
            << testing::PrintToString(a) << " / " << testing::PrintToString(b);
        if (!before && !SortItemBytesBefore(BytesOf(b), BytesOf(a))) ++ties;
      }
    }
  }
  EXPECT_GT(ties, 4 * items);  // ties of distinct items, not only of each with itself
}

// The sort engine takes plain procedures, so the items they hand over live here.
std::vector<std::string> Submitted;
std::vector<std::string> Fetched;

void SubmitTying() {
  for (const std::string& item : Submitted) SortSubmit(item.data());
}

void FetchInOrder() {
  while (!SortAtEnd()) {
    std::string item(SortItemSize, '\0');
    SortFetch(item.data());
    Fetched.push_back(item);
  }
}

struct BriefOrderCase {
  const char* Name;
  int32_t Budget;  // 0: the arena, as a run sizes it
  int Count;
  int Boards, Stamps, Alphabet;
  bool Sorted;     // submitted in the order they come out in (a base sorted before)
};

class BriefSortOrderTest : public ::testing::TestWithParam<BriefOrderCase> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelvora_brief_order_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);  // the engine's work file goes here
    unsetenv("ZELVORA_DRIVES");
    DosInitDrives();
    SetHeapArenaForTest(0);
  }
  void TearDown() override {
    SetSortMemoryForTest(0);
    SetHeapArenaForTest(0);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::filesystem::path previous_;
};

// Tied messages keep the order in which they were handed in (the old index's), so that a second
// run over a sorted base changes nothing; no page moves, however large the base.
TEST_P(BriefSortOrderTest, ByKeyKeepsTiedMessagesInTheirOldOrder) {
  const BriefOrderCase& c = GetParam();
  if (c.Budget != 0) {
    SetHeapArenaForTest(std::max(c.Budget, HeapArenaBytes));
    SetSortMemoryForTest(c.Budget);
  }
  Submitted = TyingItems(c.Count, 7u + static_cast<unsigned>(c.Count), c.Boards, c.Stamps, c.Alphabet);
  if (c.Sorted) {
    std::stable_sort(Submitted.begin(), Submitted.end(), [](const std::string& a, const std::string& b) {
      return SortItemBytesBefore(BytesOf(a), BytesOf(b));
    });
  }
  std::vector<std::string> stable = Submitted;
  std::stable_sort(stable.begin(), stable.end(), [](const std::string& a, const std::string& b) {
    return SortItemBytesBefore(BytesOf(a), BytesOf(b));
  });
  Fetched.clear();
  ASSERT_EQ(RunKeyedSort(SortItemSize, SubmitTying, MessageKey, FetchInOrder), SortOk);
  ASSERT_EQ(Fetched.size(), Submitted.size());
  EXPECT_TRUE(Fetched == stable) << "tied messages came out of their old order";
  EXPECT_EQ(SortPageTransfersForTest().Writes, 0);
  EXPECT_EQ(SortPageTransfersForTest().Reads, 0);
  EXPECT_FALSE(std::filesystem::exists(SortWorkFileName));
}

constexpr int32_t AllResident = 1000000;
constexpr int32_t ThreeSmallPages = 2 * SortItemSize + 2000 + 3 * 2 * SortRecordBytes;

INSTANTIATE_TEST_SUITE_P(
    Cases, BriefSortOrderTest,
    ::testing::Values(
        BriefOrderCase{"LargestBaseInTheArena", 0, SortMaxItems, 4, 6, 6, false},
        BriefOrderCase{"LargestBaseFewKeys", 0, SortMaxItems, 2, 2, 2, false},
        BriefOrderCase{"LargestBaseAllEqual", 0, SortMaxItems, 1, 1, 1, false},
        BriefOrderCase{"LargestBaseSortedBefore", 0, SortMaxItems, 4, 6, 3, true},
        BriefOrderCase{"LargestBaseResident", AllResident, SortMaxItems, 4, 6, 3, false},
        BriefOrderCase{"SmallBaseSmallPages", ThreeSmallPages, 700, 2, 3, 3, false},
        BriefOrderCase{"SmallBaseSortedSmallPages", ThreeSmallPages, 700, 2, 3, 3, true}),
    [](const ::testing::TestParamInfo<BriefOrderCase>& info) { return std::string(info.param.Name); });

}  // namespace
