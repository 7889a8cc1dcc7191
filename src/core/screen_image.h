// A copy of the whole 80 x 25 text screen: rows 1 to 25 in order, 80 cells each, character then
// attribute. Saving and restoring a screen is a plain copy of these 4000 bytes.
#pragma once

#include <cstdint>

constexpr int ScreenImageSize = 4000;
struct ScreenImage {
  uint8_t Cells[ScreenImageSize] = {};
};
