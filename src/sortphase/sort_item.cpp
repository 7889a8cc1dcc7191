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

namespace {

// Everything before the subject key.
void EncodeItemFields(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber, uint8_t* bytes) {
  WriteLe32(bytes + ItemStamp, static_cast<uint32_t>(stamp));
  WriteLe32(bytes + ItemHeaderIndex, static_cast<uint32_t>(headerIndex));
  bytes[ItemBoardNumber] = board;
  WriteLe16(bytes + ItemOldNumber, static_cast<uint16_t>(oldNumber));
}

}  // namespace

void EncodeSortItem(const SortItem& item, uint8_t* bytes) {
  EncodeItemFields(item.Stamp, item.HeaderIndex, item.BoardNumber, item.OldNumber, bytes);
  item.SubjectKey.StoreBytes(bytes + ItemSubjectKey);
}

void EncodeSortItemOf(MinuteStamp stamp, int32_t headerIndex, uint8_t board, int16_t oldNumber,
                      std::string_view subject, uint8_t* bytes) {
  EncodeItemFields(stamp, headerIndex, board, oldNumber, bytes);
  // SubjectKeyOf(subject) in its stored form, without the record in between.
  const int length = subject.size() < static_cast<size_t>(SubjectKeyLength) ? static_cast<int>(subject.size()) : SubjectKeyLength;
  uint8_t* key = bytes + ItemSubjectKey;
  key[0] = static_cast<uint8_t>(length);
  for (int k = 0; k < SubjectKeyLength; ++k) key[1 + k] = k < length ? UpperChar(static_cast<uint8_t>(subject[k])) : 0;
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
  const std::string_view chars = subject.View().substr(0, SubjectKeyLength);
  key.Len = static_cast<uint8_t>(chars.size());
  for (size_t k = 0; k < chars.size(); ++k) key.Chars[k] = UpperChar(static_cast<uint8_t>(chars[k]));
  return key;
}

// High: board (8 bits), stamp with its sign bit flipped so that it orders unsigned (32), the first
// three key characters (24). Low: the other seven characters (56), the key length (8). Characters
// beyond the length count as zero bytes: two keys that agree on their common part then differ in
// a zero against a character (lower) or, when the longer one goes on with zero bytes only, in
// the length (shorter lower), which is the order of a proper prefix.
SortKey SortItemKey(const uint8_t* bytes) {
  const int length = StoredKeyLength(bytes);
  uint8_t chars[SubjectKeyLength] = {};
  std::memcpy(chars, bytes + ItemSubjectKey + 1, static_cast<size_t>(length));
  const uint32_t stamp = ReadLe32(bytes + ItemStamp) ^ 0x80000000u;
  SortKey key;
  key.High = static_cast<uint64_t>(bytes[ItemBoardNumber]) << 56 | static_cast<uint64_t>(stamp) << 24 |
             static_cast<uint64_t>(chars[0]) << 16 | static_cast<uint64_t>(chars[1]) << 8 | chars[2];
  for (int k = 3; k < SubjectKeyLength; ++k) key.Low = key.Low << 8 | chars[k];
  key.Low = key.Low << 8 | static_cast<uint64_t>(length);
  return key;
}
