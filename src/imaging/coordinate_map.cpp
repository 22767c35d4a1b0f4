#include "imaging/coordinate_map.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace pelmora {

namespace {

// round(m · 2^bits), halves to even; non-finite or huge values are pinned so that the wide
// path's 128-bit sums stay exact.
int64_t Coefficient(float m, int bits) {
  const double scaled = std::ldexp(static_cast<double>(m), bits);
  if (std::isnan(scaled)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (scaled >= kLimit) return int64_t{1} << 62;
  if (scaled <= -kLimit) return -(int64_t{1} << 62);
  return static_cast<int64_t>(std::nearbyint(scaled));
}

bool FitsInt16(int64_t v) { return v >= -32768 && v <= 32767; }
bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

int32_t Saturate32(__int128 v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

void RowCoordinates::Resize(int columns) {
  count = columns;
  x.resize(columns);
  y.resize(columns);
  fx.resize(columns);
  fy.resize(columns);
}

CoordinateMap::CoordinateMap(const InverseMatrix& m, int resultWidth, int resultHeight) {
  bits_ = kNarrowFractionBits;
  c11_ = Coefficient(m.m11, bits_);
  c12_ = Coefficient(m.m12, bits_);
  c13_ = Coefficient(m.m13, bits_);
  c21_ = Coefficient(m.m21, bits_);
  c22_ = Coefficient(m.m22, bits_);
  c23_ = Coefficient(m.m23, bits_);

  // The 16-bit path: i and r as signed 16-bit numbers (columns are done in pairs, so the last
  // index is the width rounded up to even, minus 1), 16-bit coefficients, 32-bit sums.
  const int64_t lastColumn = ((static_cast<int64_t>(resultWidth) + 1) & ~int64_t{1}) - 1;
  const int64_t lastRow = static_cast<int64_t>(resultHeight) - 1;
  bool narrow = resultWidth < 32768 && resultHeight < 32768 && FitsInt16(c11_) && FitsInt16(c12_) &&
                FitsInt16(c21_) && FitsInt16(c22_) && FitsInt32(c13_) && FitsInt32(c23_);
  if (narrow) {
    const int64_t i = std::max<int64_t>(lastColumn, 0);
    const int64_t r = std::max<int64_t>(lastRow, 0);
    narrow = FitsInt32(std::llabs(c11_) * i + std::llabs(c12_) * r + std::llabs(c13_)) &&
             FitsInt32(std::llabs(c21_) * i + std::llabs(c22_) * r + std::llabs(c23_));
  }
  if (narrow) return;

  wide_ = true;
  bits_ = kWideFractionBits;
  c11_ = Coefficient(m.m11, bits_);
  c12_ = Coefficient(m.m12, bits_);
  c13_ = Coefficient(m.m13, bits_);
  c21_ = Coefficient(m.m21, bits_);
  c22_ = Coefficient(m.m22, bits_);
  c23_ = Coefficient(m.m23, bits_);
}

void CoordinateMap::ClampPastEdge(int sourceWidth, int sourceHeight) {
  clampWidth_ = sourceWidth;
  clampHeight_ = sourceHeight;
}

void CoordinateMap::Axis(int64_t start, int64_t step, int count, int limit, int32_t* whole,
                         uint8_t* fraction) const {
  const int fractionShift = bits_ - 8;
  if (!wide_) {
    // Exact in 32 bits by construction; int64 only to keep the compiler from doubting it.
    int64_t v = start;
    for (int i = 0; i < count; ++i, v += step) {
      whole[i] = static_cast<int32_t>(v >> bits_);
      fraction[i] = static_cast<uint8_t>((v >> fractionShift) & 255);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const __int128 v = static_cast<__int128>(start) + static_cast<__int128>(step) * i;
      whole[i] = Saturate32(v >> bits_);
      fraction[i] = static_cast<uint8_t>(static_cast<int64_t>(v >> fractionShift) & 255);
    }
  }
  if (limit > 0) {
    for (int i = 0; i < count; ++i) {
      if (whole[i] >= limit) {
        whole[i] = limit - 1;
        fraction[i] = 0;
      }
    }
  }
}

void CoordinateMap::Row(int r, RowCoordinates& out) const {
  // Start of the row in 128 bits: r·C12 + C13 can exceed 64 bits only on the wide path's
  // pinned coefficients, and then the saturation in Axis keeps the result outside.
  auto start = [&](int64_t cr, int64_t c) {
    const __int128 v = static_cast<__int128>(cr) * r + c;
    constexpr __int128 kMax = std::numeric_limits<int64_t>::max() / 2;
    return static_cast<int64_t>(v > kMax ? kMax : (v < -kMax ? -kMax : v));
  };
  Axis(start(c12_, c13_), c11_, out.count, clampWidth_, out.x.data(), out.fx.data());
  Axis(start(c22_, c23_), c21_, out.count, clampHeight_, out.y.data(), out.fy.data());
}

}  // namespace pelmora
