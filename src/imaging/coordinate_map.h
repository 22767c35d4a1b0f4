// CoordinateMap: where each result pixel of a transform reads the source. Result column i of
// result row r maps to the source position (i·m11 + r·m12 + m13, i·m21 + r·m22 + m23), held in
// fixed point: the integer part is the source column or row, the top 8 fraction bits are the
// interpolation weight (fx, fy).
//
// Coefficients of 1024·m that fit signed 16 bits, with result sizes below 32768 and sums that
// stay in 32 bits, use 10 fraction bits: C = round(1024·m) with halves to even, X = i·C11 +
// r·C12 + C13, x = X >> 10, fx = (X >> 2) & 255. Every result pixel of such a mapping is
// reproduced bit for bit. Anything larger (a reduction by 32 or more, or a result of 32768
// pixels or more) switches to a wider fixed point: 64-bit coefficients with 32 fraction bits
// and 128-bit sums, fx = (X >> 24) & 255. That keeps the same shape of arithmetic while any size
// works, and its finer step keeps very large enlargements from drifting.
#pragma once

#include <cstdint>
#include <vector>

namespace pelmora {

// The inverse of a transform's forward matrix, in single precision.
struct InverseMatrix {
  float m11 = 1, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 1, m23 = 0;
};

// Source positions of one result row, one entry per result column. A position outside the
// int32 range is stored as INT32_MIN or INT32_MAX, which is outside any source.
struct RowCoordinates {
  std::vector<int32_t> x, y;
  std::vector<uint8_t> fx, fy;
  int count = 0;
  void Resize(int columns);
};

class CoordinateMap {
 public:
  static constexpr int kNarrowFractionBits = 10;
  static constexpr int kWideFractionBits = 32;

  CoordinateMap(const InverseMatrix& m, int resultWidth, int resultHeight);

  bool Wide() const { return wide_; }
  int FractionBits() const { return bits_; }
  int64_t C11() const { return c11_; }
  int64_t C12() const { return c12_; }
  int64_t C13() const { return c13_; }
  int64_t C21() const { return c21_; }
  int64_t C22() const { return c22_; }
  int64_t C23() const { return c23_; }

  // A resize maps every result pixel into the source; only rounding of the step can carry the
  // last columns or rows past the source's edge. With this set, such positions repeat the edge
  // pixel (column width - 1 or row height - 1, fraction 0) instead of falling outside.
  void ClampPastEdge(int sourceWidth, int sourceHeight);

  // Fills the positions of result row r for columns 0..out.count - 1.
  void Row(int r, RowCoordinates& out) const;

 private:
  void Axis(int64_t start, int64_t step, int count, int limit, int32_t* whole,
            uint8_t* fraction) const;

  bool wide_ = false;
  int bits_ = kNarrowFractionBits;
  int64_t c11_ = 0, c12_ = 0, c13_ = 0, c21_ = 0, c22_ = 0, c23_ = 0;
  int clampWidth_ = 0;
  int clampHeight_ = 0;
};

}  // namespace pelmora
