/*
 * Samples source pixels into one result row per call, with one function for each interpolation and
 * channel count, chosen by SelectRowInterpolator. For each result pixel i, a function takes an
 * integer source position (x[i], y[i]) and fractions fx[i], fy[i] in 1/256 steps, and writes N
 * bytes at out + i·N. Neighbours past the last column or row reuse the edge pixel, and positions
 * outside the source leave the output pixel unchanged. Sums run in fixed point, scaled by 256 per
 * stage and shifted down by 16 at the end.
 */
#include "imaging/row_interpolators.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pelmora {

namespace {

inline bool Inside(const SourcePixels& s, int32_t x, int32_t y) {
  return x >= 0 && x < s.width && y >= 0 && y < s.height;
}

// Takes a value carrying a 65536 scale after two stages: negatives give 0, 150·65536 gives 150,
// and anything from 256·65536 up gives 255.
inline uint8_t ClampToByte(int v) {
  return v < 0 ? 0 : static_cast<uint8_t>(std::min(v >> 16, 255));
}

// Hermite weight of the near neighbour: 2t³ - 3t² + 1 in units of 1/256, from the two tables.
constexpr std::array<int, 256> MakeHermiteTable() {
  std::array<int, 256> w{};
  // Hermite below gives 256 - w to the far neighbour, so a weight outside 0..256 would make that
  // weight negative.
  for (int t = 0; t < 256; ++t) w[t] = 2 * CubeTable[t] - 3 * SquareTable[t] + 256;
  return w;
}
constexpr std::array<int, 256> kHermite = MakeHermiteTable();
static_assert(kHermite[0] == 256 && kHermite[128] == 128);
static_assert(std::all_of(kHermite.begin(), kHermite.end(),
                          [](int w) { return w >= 0 && w <= 256; }),
              "Hermite weights must stay in 0..256 so that the result stays in 0..255");

// Quadratic through three neighbours: 256·p1 + half(t²·(p0 - 2·p1 + p2) + t·(p2 - p0)), where
// half rounds toward zero. |result| stays below 2^31 for inputs of the first stage (bytes) and of
// the second (first-stage results, below 2^18).
inline int Quadratic(int p0, int p1, int p2, int f) {
  return 256 * p1 + (SquareTable[f] * (p0 - 2 * p1 + p2) + f * (p2 - p0)) / 2;
}

// Cubic convolution with parameter -1:
// 256·p1 + t³·(p1 + p3 - p0 - p2) + t²·(2·p0 - 2·p1 + p2 - p3) + t·(p2 - p0).
inline int Cubic(int p0, int p1, int p2, int p3, int f) {
  return 256 * p1 + CubeTable[f] * (p1 + p3 - p0 - p2) +
         SquareTable[f] * (2 * p0 - 2 * p1 + p2 - p3) + f * (p2 - p0);
}

void NearestBits(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  int i = 0;
  while (i < c.count && !Inside(s, c.x[i], c.y[i])) ++i;
  for (; i < c.count; ++i) {
    if (!Inside(s, c.x[i], c.y[i])) return;  // the rest of the row stays as it is
    const int32_t x = c.x[i];
    // Source bits are packed most significant first: x = 10 reads bit 5 of byte 1.
    const bool bit = (s.rows[c.y[i]][x >> 3] >> (7 - (x & 7))) & 1;
    // The output bit is set or cleared in place, so the other pixels sharing its byte keep their
    // values.
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (i & 7));
    if (bit)
      out[i >> 3] |= mask;
    else
      out[i >> 3] &= static_cast<uint8_t>(~mask);
  }
}

template <int N>
void Nearest(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  int i = 0;
  while (i < c.count && !Inside(s, c.x[i], c.y[i])) ++i;
  for (; i < c.count; ++i) {
    if (!Inside(s, c.x[i], c.y[i])) return;  // the rest of the row stays as it is
    // Whole pixels of N bytes are copied, so channel order and any fourth byte pass through
    // unchanged.
    std::memcpy(out + static_cast<size_t>(i) * N, s.rows[c.y[i]] + static_cast<size_t>(c.x[i]) * N,
                N);
  }
}

template <int N>
void Bilinear(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  const int lastX = s.width - 1;
  const int lastY = s.height - 1;
  for (int i = 0; i < c.count; ++i) {
    const int32_t x = c.x[i], y = c.y[i];
    if (!Inside(s, x, y)) continue;
    const size_t x0 = static_cast<size_t>(x) * N;
    // At the last column or row the second neighbour is the pixel itself, so edges blend toward
    // their own value.
    const size_t x1 = static_cast<size_t>(std::min(x + 1, lastX)) * N;
    const uint8_t* top = s.rows[y];
    const uint8_t* bottom = s.rows[std::min(y + 1, lastY)];
    const int fx = c.fx[i], fy = c.fy[i];
    uint8_t* o = out + static_cast<size_t>(i) * N;
    for (int ch = 0; ch < N; ++ch) {
      // Example: top samples 100 and 200 with fx = 128 give t = 38400, which is 150·256. With fy =
      // 0 the output is 38400·256 >> 16 = 150.
      const int t = top[x0 + ch] * (256 - fx) + top[x1 + ch] * fx;
      const int b = bottom[x0 + ch] * (256 - fx) + bottom[x1 + ch] * fx;
      // The weights sum to 256 along each axis, so the shifted value stays in 0..255 with no
      // clamp.
      o[ch] = static_cast<uint8_t>((t * (256 - fy) + b * fy) >> 16);
    }
  }
}

template <int N>
void Biquadratic(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  const int lastX = s.width - 1;
  const int lastY = s.height - 1;
  for (int i = 0; i < c.count; ++i) {
    const int32_t x = c.x[i], y = c.y[i];
    if (!Inside(s, x, y)) continue;
    // Three neighbours per axis centred on x, with those past an edge replaced by the edge pixel.
    const size_t xs[3] = {static_cast<size_t>(std::max(x - 1, 0)) * N, static_cast<size_t>(x) * N,
                          static_cast<size_t>(std::min(x + 1, lastX)) * N};
    const uint8_t* rows[3] = {s.rows[std::max(y - 1, 0)], s.rows[y],
                              s.rows[std::min(y + 1, lastY)]};
    const int fx = c.fx[i], fy = c.fy[i];
    uint8_t* o = out + static_cast<size_t>(i) * N;
    for (int ch = 0; ch < N; ++ch) {
      int r[3];
      for (int k = 0; k < 3; ++k) {
        const uint8_t* row = rows[k] + ch;
        r[k] = Quadratic(row[xs[0]], row[xs[1]], row[xs[2]], fx);
      }
      // The second stage works on first-stage sums along y and can leave the byte range, hence the
      // clamp.
      o[ch] = ClampToByte(Quadratic(r[0], r[1], r[2], fy));
    }
  }
}

template <int N>
void Bicubic(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  const int lastX = s.width - 1;
  const int lastY = s.height - 1;
  for (int i = 0; i < c.count; ++i) {
    const int32_t x = c.x[i], y = c.y[i];
    if (!Inside(s, x, y)) continue;
    // Four neighbours per axis, from x-1 to x+2; near the right edge x+1 and x+2 can both become
    // the last column.
    const size_t xs[4] = {static_cast<size_t>(std::max(x - 1, 0)) * N, static_cast<size_t>(x) * N,
                          static_cast<size_t>(std::min(x + 1, lastX)) * N,
                          static_cast<size_t>(std::min(x + 2, lastX)) * N};
    const uint8_t* rows[4] = {s.rows[std::max(y - 1, 0)], s.rows[y], s.rows[std::min(y + 1, lastY)],
                              s.rows[std::min(y + 2, lastY)]};
    const int fx = c.fx[i], fy = c.fy[i];
    uint8_t* o = out + static_cast<size_t>(i) * N;
    for (int ch = 0; ch < N; ++ch) {
      // First stage below 2^19 in magnitude; the second stage then stays below 2^31.
      int r[4];
      for (int k = 0; k < 4; ++k) {
        const uint8_t* row = rows[k] + ch;
        r[k] = Cubic(row[xs[0]], row[xs[1]], row[xs[2]], row[xs[3]], fx);
      }
      // Both stages together carry a 65536 scale, which ClampToByte removes while bounding the
      // result.
      o[ch] = ClampToByte(Cubic(r[0], r[1], r[2], r[3], fy));
    }
  }
}

template <int N>
void Hermite(const SourcePixels& s, const RowCoordinates& c, uint8_t* out) {
  const int lastX = s.width - 1;
  const int lastY = s.height - 1;
  for (int i = 0; i < c.count; ++i) {
    const int32_t x = c.x[i], y = c.y[i];
    if (!Inside(s, x, y)) continue;
    const size_t x0 = static_cast<size_t>(x) * N;
    const size_t x1 = static_cast<size_t>(std::min(x + 1, lastX)) * N;
    const uint8_t* top = s.rows[y];
    const uint8_t* bottom = s.rows[std::min(y + 1, lastY)];
    // The near pixel gets weight kHermite[f] and the far one the rest; kHermite[128] = 128 makes
    // the midpoint an even mix.
    const int wx = kHermite[c.fx[i]], wy = kHermite[c.fy[i]];
    uint8_t* o = out + static_cast<size_t>(i) * N;
    for (int ch = 0; ch < N; ++ch) {
      const int t = wx * top[x0 + ch] + (256 - wx) * top[x1 + ch];
      const int b = wx * bottom[x0 + ch] + (256 - wx) * bottom[x1 + ch];
      // With weights in 0..256, the sums stay below 256·65536, so the shift keeps each channel in
      // 0..255.
      o[ch] = static_cast<uint8_t>((t * wy + b * (256 - wy)) >> 16);
    }
  }
}

template <int N>
RowInterpolator ForChannels(int interpolation) {
  // Codes outside the five known kinds give null, which FillRows reports as
  // ecUnknownInterpolation.
  switch (interpolation) {
    case ipNearestNeighbour: return Nearest<N>;
    case ipBilinear: return Bilinear<N>;
    case ipBiquadratic: return Biquadratic<N>;
    case ipBicubic: return Bicubic<N>;
    case ipHermite: return Hermite<N>;
    default: return nullptr;
  }
}

}  // namespace

RowInterpolator SelectRowInterpolator(int interpolation, int bitCount) {
  // Checked here too, so the 1-bit case, which ignores the code, still rejects an unknown one.
  if (interpolation < 0 || interpolation > 4) return nullptr;
  switch (bitCount) {
    // 1-bit images get nearest neighbour for every valid code; bit counts other than 1, 8, 24 and
    // 32 give null.
    case 1: return NearestBits;
    case 8: return ForChannels<1>(interpolation);
    case 24: return ForChannels<3>(interpolation);
    case 32: return ForChannels<4>(interpolation);
    default: return nullptr;
  }
}

}  // namespace pelmora
