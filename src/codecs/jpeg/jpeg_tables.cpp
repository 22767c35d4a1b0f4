/*
 * Provides the maps between zigzag and natural coefficient order, plus base quantisation tables
 * that ScaledQuantTable scales by a quality into zigzag order; the reader above uses
 * kZigzagToNatural to place recorded blocks.
 */
#include "codecs/jpeg/jpeg_tables.h"

#include <cmath>

namespace pelmora::jpeg {

// Maps a zigzag position to a natural row-major index; entries 64 to 79 all give 63, so an index
// up to 79 still lands inside a 64-entry block.
const std::array<uint8_t, 80> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {
// Reverses the first 64 entries, so kNaturalToZigzag[kZigzagToNatural[i]] equals i.
std::array<uint8_t, 64> Invert() {
  std::array<uint8_t, 64> out{};
  for (int i = 0; i < 64; ++i) out[kZigzagToNatural[i]] = static_cast<uint8_t>(i);
  return out;
}
}  // namespace

const std::array<uint8_t, 64> kNaturalToZigzag = Invert();

// Indexed in natural order, as ScaledQuantTable reads it.
const std::array<uint16_t, 64> kLuminanceBase = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const std::array<uint16_t, 64> kChrominanceBase = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Quality 0 keeps the base tables, and 100 or more makes every entry clamp to 1; otherwise the
// scale is 10 minus 4.958675 times log10(quality), so 50 gives about 1.575 and 10 about 5.04.
double QualityScale(int quality) {
  if (quality == 0) return 1.0;
  if (quality >= 100) return 0.0001;
  return 10.0 - 4.958675 * (std::log(static_cast<double>(quality)) / std::log(10.0));
}

// Writes entries in zigzag order, reading the natural-order base and clamping to 1..255; a base
// entry of 16 at quality 50 becomes round(25.2) = 25.
std::array<uint16_t, 64> ScaledQuantTable(const std::array<uint16_t, 64>& base, int quality) {
  const double scale = QualityScale(quality);
  std::array<uint16_t, 64> out{};
  for (int i = 0; i < 64; ++i) {
    double entry = std::nearbyint(base[kZigzagToNatural[i]] * scale);  // halves to even
    if (entry < 1) entry = 1;
    if (entry > 255) entry = 255;
    out[i] = static_cast<uint16_t>(entry);
  }
  return out;
}

}  // namespace pelmora::jpeg
