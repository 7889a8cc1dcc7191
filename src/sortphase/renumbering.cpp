// The record of old and new message numbers; see renumbering.h.
//
// Invariant: Sorted is true only when Entries is in ascending (board, old number, new number)
// order; BoardsRise is true only when no entry follows one of a higher board. New numbers rise in
// the order of writing, so the first entry of a (board, old number) pair is the message written
// first. The passes write board by board, so a base sorted before
// (old numbers rising with the date in every board) builds the record in order and needs no sort.
#include "sortphase/renumbering.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/run_state.h"
#include "platform/system/pass_memory.h"
#include "support/key_sort.h"

namespace {

// One written message: its board in bits 32..39, its old number in 16..31 and its new number in
// 0..15 (both above 0, so their order is that of the numbers), so that the record's order is
// that of plain integers.
uint64_t EntryOf(int board, int16_t oldNumber, int16_t newNumber) {
  return (static_cast<uint64_t>(board) << 32) | (static_cast<uint64_t>(static_cast<uint16_t>(oldNumber)) << 16) |
         static_cast<uint16_t>(newNumber);
}
int16_t NewNumberOf(uint64_t entry) { return static_cast<int16_t>(entry & 0xFFFF); }
int16_t OldNumberOf(uint64_t entry) { return static_cast<int16_t>((entry >> 16) & 0xFFFF); }
int BoardOf(uint64_t entry) { return static_cast<int>(entry >> 32); }

std::vector<uint64_t> Entries;
bool Sorted = true;
bool BoardsRise = true;  // no entry of a lower board after a higher one: each board's entries are one run

// The entries come in the order of writing, in which the new numbers rise: a stable sort on the
// board and old number puts them in (board, old, new) order. When the boards come one after the
// other, as both passes write them, every board's run is already in its place and only its old
// numbers need ordering, within the run.
void SortEntries() {
  if (Sorted) return;
  if (!BoardsRise) {
    SortKeysFromBit(Entries, 16, SpareKeyRoom());
  } else {
    for (size_t start = 0; start < Entries.size();) {
      size_t end = start + 1;
      while (end < Entries.size() && BoardOf(Entries[end]) == BoardOf(Entries[start])) ++end;
      std::vector<uint64_t>& scratch = SpareKeyRoom();
      if (scratch.size() < end - start) scratch.resize(end - start);  // room for the longest run
      SortKeyRange(Entries.data() + start, end - start, 16, 32, scratch.data());
      start = end;
    }
  }
  Sorted = true;
}

// The first entry of a (board, old number) pair, or where it would stand.
std::vector<uint64_t>::const_iterator FirstEntry(int board, int16_t oldNumber) {
  return std::lower_bound(Entries.cbegin(), Entries.cend(), EntryOf(board, oldNumber, 0));
}

}  // namespace

void BeginRenumbering() {
  // Room for every selected message: growing the record step by step would copy it and touch
  // fresh memory about twice over.
  if (RunState.HasLastRead) {
    TakeKeyRoom(Entries, RunCounters.SelectedCount);
  } else {
    Entries.clear();
  }
  Sorted = true;
  BoardsRise = true;
}

void NoteRenumbering(int board, int16_t oldNumber, int16_t newNumber) {
  // Only pointers above 0 of boards 1..200 ever move.
  if (!RunState.HasLastRead || board < 1 || board > BoardCount || oldNumber <= 0) return;
  const uint64_t entry = EntryOf(board, oldNumber, newNumber);
  if (!Entries.empty() && Entries.back() > entry) {
    Sorted = false;
    if (BoardOf(Entries.back()) > board) BoardsRise = false;
  }
  Entries.push_back(entry);
}

int16_t RenumberedPointer(int board, int16_t pointer) {
  SortEntries();
  auto found = FirstEntry(board, pointer);
  if (found != Entries.cend() && BoardOf(*found) == board && OldNumberOf(*found) == pointer) return NewNumberOf(*found);
  if (found == Entries.cbegin() || BoardOf(*std::prev(found)) != board) return 0;
  return NewNumberOf(*FirstEntry(board, OldNumberOf(*std::prev(found))));
}

void RemapLastRead(LastReadTable& table) {
  for (int slot = 0; slot < BoardCount; ++slot) {
    int16_t& pointer = table.LastRead[slot];
    if (pointer > 0) pointer = RenumberedPointer(slot + 1, pointer);
  }
}

void ForgetRenumbering() {
  KeepKeyRoom(Entries);
  Sorted = true;
  BoardsRise = true;
}
