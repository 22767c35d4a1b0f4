// The five row interpolators of the transform. Each fills one result row from the source
// positions of its columns (see coordinate_map.h), channel by channel, in the fixed-point
// arithmetic below; a column whose position lies outside the source is skipped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/coordinate_map.h"

namespace pelmora {

enum InterpolationKind : uint8_t {
  ipNearestNeighbour = 0,
  ipBilinear = 1,
  ipBiquadratic = 2,
  ipBicubic = 3,
  ipHermite = 4,
};

// t² and t³ for t = fraction / 256, in units of 1/256: (t·t) >> 8 and (t·t·t) >> 16.
namespace detail {
constexpr std::array<int16_t, 256> MakePowerTable(int power) {
  std::array<int16_t, 256> table{};
  for (int t = 0; t < 256; ++t)
    table[t] = static_cast<int16_t>(power == 2 ? (t * t) >> 8 : (t * t * t) >> 16);
  return table;
}
}  // namespace detail
inline constexpr std::array<int16_t, 256> SquareTable = detail::MakePowerTable(2);
inline constexpr std::array<int16_t, 256> CubeTable = detail::MakePowerTable(3);

// The source as the interpolators see it: row starting points from the top, and its layout.
struct SourcePixels {
  std::vector<const uint8_t*> rows;  // rows[0] is the top row
  int width = 0;
  int height = 0;
  int bitCount = 0;       // 1, 8, 24 or 32
  int bytesPerPixel = 1;  // bit count div 8, at least 1
};

// Fills `out` (a result row of the source's bit count) for columns 0..c.count - 1.
using RowInterpolator = void (*)(const SourcePixels& source, const RowCoordinates& c, uint8_t* out);

// The interpolator for a code 0..4 and a source bit count; null for an unknown code or a bit
// count other than 1, 8, 24, 32. A 1-bit source is always sampled by nearest neighbour: its
// result holds only two colours, and the smooth formulas would blend packed bits as if they were
// bytes.
RowInterpolator SelectRowInterpolator(int interpolation, int bitCount);

}  // namespace pelmora
