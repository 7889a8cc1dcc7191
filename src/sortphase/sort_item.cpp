// The SortItem byte layout and the order of the brief variant.
#include "sortphase/sort_item.h"

#include <cstring>

#include "msgbase/records.h"
#include "support/text_utils.h"

namespace {

constexpr int ItemStamp = 0;
constexpr int ItemHeaderIndex = 4;
constexpr int ItemBoardNumber = 8;
constexpr int ItemOldNumber = 9;
constexpr int ItemSubjectKey = 11;
static_assert(ItemSubjectKey + 11 == SortItemSize, "the subject key ends the item");

constexpr int SubjectKeyLength = 10;

// The length of an encoded item's subject key as ShortString<10> reads it: a stored length above
// 10 counts as 10.
int StoredKeyLength(const uint8_t* item) {
  return item[ItemSubjectKey] <= SubjectKeyLength ? item[ItemSubjectKey] : SubjectKeyLength;
}

}  // namespace

void EncodeSortItem(const SortItem& item, uint8_t* bytes) {
  WriteLe32(bytes + ItemStamp, static_cast<uint32_t>(item.Stamp));
  WriteLe32(bytes + ItemHeaderIndex, static_cast<uint32_t>(item.HeaderIndex));
  bytes[ItemBoardNumber] = item.BoardNumber;
  WriteLe16(bytes + ItemOldNumber, static_cast<uint16_t>(item.OldNumber));
  item.SubjectKey.StoreBytes(bytes + ItemSubjectKey);
}

void DecodeSortItem(const uint8_t* bytes, SortItem& item) {
  item.Stamp = static_cast<MinuteStamp>(ReadLe32(bytes + ItemStamp));
  item.HeaderIndex = static_cast<int32_t>(ReadLe32(bytes + ItemHeaderIndex));
  item.BoardNumber = bytes[ItemBoardNumber];
  item.OldNumber = static_cast<int16_t>(ReadLe16(bytes + ItemOldNumber));
  item.SubjectKey.LoadBytes(bytes + ItemSubjectKey);
}

ShortString<10> SubjectKeyOf(const ShortString<72>& subject) {
  ShortString<10> key;
  key.ZeroFill();
  key = UpperText(subject.View().substr(0, SubjectKeyLength)).View();
  return key;
}

// Called for every comparison of the engine's sort: the key is compared where it stands, without
// decoding the items.
bool SortItemBytesBefore(const uint8_t* a, const uint8_t* b) {
  if (a[ItemBoardNumber] != b[ItemBoardNumber]) return a[ItemBoardNumber] < b[ItemBoardNumber];
  MinuteStamp stampA = static_cast<MinuteStamp>(ReadLe32(a + ItemStamp));
  MinuteStamp stampB = static_cast<MinuteStamp>(ReadLe32(b + ItemStamp));
  if (stampA != stampB) return stampA < stampB;
  int lengthA = StoredKeyLength(a);
  int lengthB = StoredKeyLength(b);
  int common = lengthA < lengthB ? lengthA : lengthB;
  int order = common > 0 ? std::memcmp(a + ItemSubjectKey + 1, b + ItemSubjectKey + 1, static_cast<size_t>(common)) : 0;
  if (order != 0) return order < 0;
  return lengthA < lengthB;
}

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
