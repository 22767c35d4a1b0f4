#include "platform/halftone_convert.h"

namespace pelmora {

namespace {

constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kGreys = 40;
constexpr int kFirstGrey = 216;

struct Tables {
  std::array<RgbQuad, 256> palette{};
  std::array<uint8_t, kGreys> greyLevel{};
  // For a channel sum r + g + b: the grey (0..39) nearest to every colour with that sum.
  std::array<uint8_t, 766> greyForSum{};

  Tables() {
    for (int r = 0; r < kCubeLevels; ++r)
      for (int g = 0; g < kCubeLevels; ++g)
        for (int b = 0; b < kCubeLevels; ++b)
          palette[36 * r + 6 * g + b] =
              RgbQuad{static_cast<uint8_t>(b * kCubeStep), static_cast<uint8_t>(g * kCubeStep),
                      static_cast<uint8_t>(r * kCubeStep), 0};
    for (int k = 0; k < kGreys; ++k) {
      // round(255 (k + 1) / 41): the quotient is never a half, so plain rounding is exact.
      const int level = (2 * 255 * (k + 1) + 41) / 82;
      greyLevel[k] = static_cast<uint8_t>(level);
      palette[kFirstGrey + k] = RgbQuad{greyLevel[k], greyLevel[k], greyLevel[k], 0};
    }
    // The distance to grey G is sum(c^2) - 2 G s + 3 G^2; only the last two terms differ.
    for (int s = 0; s <= 765; ++s) {
      int best = 0;
      long bestCost = 0;
      for (int k = 0; k < kGreys; ++k) {
        const long level = greyLevel[k];
        const long cost = 3 * level * level - 2 * level * s;
        if (k == 0 || cost < bestCost) {
          best = k;
          bestCost = cost;
        }
      }
      greyForSum[s] = static_cast<uint8_t>(best);
    }
  }
};

const Tables& HalftoneTables() {
  static const Tables tables;
  return tables;
}

inline int Square(int v) { return v * v; }

inline uint8_t Nearest(const Tables& t, int r, int g, int b) {
  // The cube is a grid: its nearest entry is the nearest level per channel (levels are 51
  // apart, so a channel is never half-way between two).
  const int ri = (r + 25) / kCubeStep, gi = (g + 25) / kCubeStep, bi = (b + 25) / kCubeStep;
  const int cubeDistance =
      Square(r - ri * kCubeStep) + Square(g - gi * kCubeStep) + Square(b - bi * kCubeStep);
  const int k = t.greyForSum[r + g + b];
  const int level = t.greyLevel[k];
  const int greyDistance = Square(r - level) + Square(g - level) + Square(b - level);
  // Cube entries come first: a tie goes to the cube.
  if (greyDistance < cubeDistance) return static_cast<uint8_t>(kFirstGrey + k);
  return static_cast<uint8_t>(36 * ri + 6 * gi + bi);
}

}  // namespace

const std::array<RgbQuad, 256>& HalftonePalette() { return HalftoneTables().palette; }

uint8_t NearestHalftoneIndex(uint8_t red, uint8_t green, uint8_t blue) {
  return Nearest(HalftoneTables(), red, green, blue);
}

std::unique_ptr<Dib> ConvertTo8BitsHalftone(const Dib& source) {
  const int bits = source.BitCount();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
    return nullptr;
  const Tables& t = HalftoneTables();
  BitmapInfoHeader header = source.header;
  header.bitCount = 8;
  header.clrUsed = 0;
  header.clrImportant = 0;
  std::unique_ptr<Dib> out = Dib::Create(header, t.palette);
  if (!out) return nullptr;
  const int width = source.Width();

  std::array<uint8_t, 256> byIndex{};
  if (bits <= 8) {
    for (int i = 0; i < (1 << bits); ++i) {
      const RgbQuad& c = source.colors[i];
      byIndex[i] = Nearest(t, c.red, c.green, c.blue);
    }
  }
  for (int r = 0; r < source.Height(); ++r) {
    const uint8_t* in = source.StoredRow(r);
    uint8_t* o = out->StoredRow(r);
    switch (bits) {
      case 24:
        for (int x = 0; x < width; ++x, in += 3) o[x] = Nearest(t, in[2], in[1], in[0]);
        break;
      case 32:
        for (int x = 0; x < width; ++x, in += 4) o[x] = Nearest(t, in[2], in[1], in[0]);
        break;
      case 15:
      case 16:
        // 5 bits per channel (bit 15 unused), widened by repeating the top bits.
        for (int x = 0; x < width; ++x, in += 2) {
          const unsigned w = in[0] | (in[1] << 8);
          auto widen = [](unsigned v) { return static_cast<int>((v << 3) | (v >> 2)); };
          o[x] = Nearest(t, widen((w >> 10) & 31), widen((w >> 5) & 31), widen(w & 31));
        }
        break;
      case 8:
        for (int x = 0; x < width; ++x) o[x] = byIndex[in[x]];
        break;
      case 4:
        for (int x = 0; x < width; ++x)
          o[x] = byIndex[(x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4)];
        break;
      default:
        for (int x = 0; x < width; ++x) o[x] = byIndex[(in[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    }
  }
  return out;
}

}  // namespace pelmora
