// The record of old and new message numbers; see renumbering.h.
//
// Invariant: Sorted is true exactly when Entries is in ascending (board, old number, new number)
// order; new numbers rise in the order of writing, so the first entry of a (board, old number)
// pair is the message written first.
#include "msgbase/renumbering.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "run/run_state.h"

namespace {

struct Renumbered {
  uint16_t Board;
  int16_t OldNumber;
  int16_t NewNumber;
};

std::vector<Renumbered> Entries;
bool Sorted = true;

bool Before(const Renumbered& a, const Renumbered& b) {
  if (a.Board != b.Board) return a.Board < b.Board;
  if (a.OldNumber != b.OldNumber) return a.OldNumber < b.OldNumber;
  return a.NewNumber < b.NewNumber;
}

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
  Entries.push_back(Renumbered{static_cast<uint16_t>(board), oldNumber, newNumber});
  Sorted = false;
}

void RemapLastRead(LastReadTable& table) {
  SortEntries();
  for (int slot = 0; slot < BoardCount; ++slot) {
    int16_t& pointer = table.LastRead[slot];
    if (pointer <= 0) continue;
    // The lowest possible new number: lower_bound finds the pair's first entry.
    Renumbered key{static_cast<uint16_t>(slot + 1), pointer, INT16_MIN};
    auto found = std::lower_bound(Entries.begin(), Entries.end(), key, Before);
    if (found != Entries.end() && found->Board == key.Board && found->OldNumber == pointer) pointer = found->NewNumber;
  }
}

void ForgetRenumbering() {
  std::vector<Renumbered>().swap(Entries);
  Sorted = true;
}
