/*
 * Pixel layouts as one-byte codes, 0 to 8 in order and pfUnknown at 15.
 */
#pragma once

#include <cstdint>

namespace pelmora {

enum PixelFormat : uint8_t {
  pfBW = 0,
  pfGray4 = 1,
  pfPal4 = 2,
  pfGray8 = 3,
  pfPal8 = 4,
  pfRGB15 = 5,
  pfRGB16 = 6,
  pfRGB24 = 7,
  pfRGBA32 = 8,
  pfUnknown = 15,
};

}  // namespace pelmora
