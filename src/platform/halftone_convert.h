// Reduction of any bitmap to 8 bits with the fixed halftone palette, the step before the GIF
// candidate of an analysis. The palette: entries 0..215 the colour cube, entry 36 r + 6 g + b =
// (51 r, 51 g, 51 b) for r, g, b = 0..5; entries 216..255 the greys round(255 (k + 1) / 41)
// for k = 0..39. Each pixel takes the nearest entry by squared RGB distance, the lowest index
// on ties; no dithering.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/dib.h"

namespace pelmora {

const std::array<RgbQuad, 256>& HalftonePalette();

// Index of the nearest palette entry (the same as searching all 256, in constant time).
uint8_t NearestHalftoneIndex(uint8_t red, uint8_t green, uint8_t blue);

// A new 8-bit copy with the halftone palette; size and resolution kept. Null when the bitmap
// cannot be read or the copy cannot be made.
std::unique_ptr<Dib> ConvertTo8BitsHalftone(const Dib& source);

}  // namespace pelmora
