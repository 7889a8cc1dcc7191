// The record of old and new message numbers; see renumbering.h.
//
// Invariant: Sorted is true only when Entries is in ascending (board, old number, new number)
// order; new numbers rise in the order of writing, so the first entry of a (board, old number)
// pair is the message written first. The passes write board by board, so a base sorted before
// (old numbers rising with the date in every board) builds the record in order and needs no sort.
#include "sortphase/renumbering.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "core/run_state.h"

namespace {

struct Renumbered {
  uint16_t Board;
  int16_t OldNumber;
  int16_t NewNumber;
};

std::vector<Renumbered> Entries;
bool Sorted = true;

// A lambda rather than a function, so that the sort calls it inline.
constexpr auto Before = [](const Renumbered& a, const Renumbered& b) {
  if (a.Board != b.Board) return a.Board < b.Board;
  if (a.OldNumber != b.OldNumber) return a.OldNumber < b.OldNumber;
  return a.NewNumber < b.NewNumber;
};

void SortEntries() {
  if (Sorted) return;
  std::sort(Entries.begin(), Entries.end(), Before);
  Sorted = true;
}

}  // namespace

void BeginRenumbering() {
  Entries.clear();
  Sorted = true;
}

void NoteRenumbering(int board, int16_t oldNumber, int16_t newNumber) {
  // Only pointers above 0 of boards 1..200 ever move.
  if (!RunState.HasLastRead || board < 1 || board > BoardCount || oldNumber <= 0) return;
  const Renumbered entry{static_cast<uint16_t>(board), oldNumber, newNumber};
  if (!Entries.empty() && !Before(Entries.back(), entry)) Sorted = false;
  Entries.push_back(entry);
}

int16_t RenumberedPointer(int board, int16_t pointer) {
  SortEntries();
  // lower_bound with the lowest possible new number finds the first entry of a (board, old) pair.
  auto first = [](uint16_t b, int16_t oldNumber) {
    return std::lower_bound(Entries.begin(), Entries.end(), Renumbered{b, oldNumber, INT16_MIN}, Before);
  };
  uint16_t key = static_cast<uint16_t>(board);
  auto found = first(key, pointer);
  if (found != Entries.end() && found->Board == key && found->OldNumber == pointer) return found->NewNumber;
  if (found == Entries.begin() || std::prev(found)->Board != key) return 0;
  return first(key, std::prev(found)->OldNumber)->NewNumber;
}

void RemapLastRead(LastReadTable& table) {
  for (int slot = 0; slot < BoardCount; ++slot) {
    int16_t& pointer = table.LastRead[slot];
    if (pointer > 0) pointer = RenumberedPointer(slot + 1, pointer);
  }
}

void ForgetRenumbering() {
  std::vector<Renumbered>().swap(Entries);
  Sorted = true;
}
