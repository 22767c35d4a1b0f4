// The 8-bit halftone conversion before the GIF candidate: the fixed palette, the nearest-entry
// rule with its ties, and the fast lookup against a plain search of all 256 entries.
#include <gtest/gtest.h>

#include <random>

#include "platform/bitmap_convert.h"
#include "platform/halftone_convert.h"
#include "support/gif_test_support.h"

namespace pelmora {
namespace {

int PlainNearest(int r, int g, int b) {
  const auto& palette = HalftonePalette();
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int dr = r - palette[i].red, dg = g - palette[i].green, db = b - palette[i].blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

TEST(Halftone, Palette) {
  const auto& p = HalftonePalette();
  EXPECT_EQ(p[0], (RgbQuad{0, 0, 0, 0}));
  EXPECT_EQ(p[215], (RgbQuad{255, 255, 255, 0}));
  EXPECT_EQ(p[36 * 1 + 6 * 2 + 3], (RgbQuad{153, 102, 51, 0}));  // blue, green, red
  const int greys[] = {6, 12, 19, 25, 31};
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(p[216 + k], (RgbQuad{static_cast<uint8_t>(greys[k]), static_cast<uint8_t>(greys[k]),
                                   static_cast<uint8_t>(greys[k]), 0}));
  EXPECT_EQ(p[255].red, 249);
  EXPECT_EQ(p[231].red, 100);  // round(255 x 16 / 41) = round(99.51)
}

TEST(Halftone, ChosenColoursAndTies) {
  struct Case {
    int r, g, b, index;
  } cases[] = {
      {0, 0, 0, 0},
      {255, 255, 255, 215},
      {51, 102, 153, 51},
      {25, 25, 25, 219},  // grey 25 exactly
      {3, 3, 3, 0},       // 27 from black, 27 from grey 6: the cube comes first
      {9, 9, 9, 216},     // 27 from grey 6 and from grey 12: the lower index
      {100, 100, 100, 231},
      {255, 0, 0, 180},
      {26, 0, 255, 41},  // 26 is nearer 51 than 0 by one
      {25, 0, 255, 5},
      {25, 0, 0, 216},  // grey 6 is nearer than black
      {200, 10, 250, 36 * 4 + 0 + 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainNearest(c.r, c.g, c.b), c.index) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(NearestHalftoneIndex(static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                                   static_cast<uint8_t>(c.b)),
              c.index)
        << c.r << "," << c.g << "," << c.b;
  }
}

TEST(Halftone, LookupEqualsThePlainSearch) {
  auto check = [](int r, int g, int b) {
    const int fast = NearestHalftoneIndex(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                          static_cast<uint8_t>(b));
    if (fast != PlainNearest(r, g, b)) {
      ADD_FAILURE() << r << "," << g << "," << b << ": " << fast << " instead of "
                    << PlainNearest(r, g, b);
      return false;
    }
    return true;
  };
  // A grid through the whole cube, every colour near the grey axis, and random colours.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 3)
        if (!check(r, g, b)) return;
  for (int v = 0; v < 256; ++v)
    for (int dg = -4; dg <= 4; ++dg)
      for (int db = -4; db <= 4; ++db) {
        const int g = v + dg, b = v + db;
        if (g < 0 || g > 255 || b < 0 || b > 255) continue;
        if (!check(v, g, b)) return;
      }
  std::mt19937 rng(1);
  for (int i = 0; i < 200000; ++i)
    if (!check(static_cast<int>(rng() & 255), static_cast<int>(rng() & 255),
               static_cast<int>(rng() & 255)))
      return;
}

TEST(Halftone, ConvertsEveryDepth) {
  std::mt19937 rng(2);
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    auto source = Dib::Create(37, 11, bits, test::DistinctColours(bits <= 8 ? 1 << bits : 0, 3));
    for (uint8_t& byte : source->bits) byte = static_cast<uint8_t>(rng());
    source->header.xPelsPerMeter = 2835;
    source->header.yPelsPerMeter = 1234;
    auto out = ConvertTo8BitsHalftone(*source);
    ASSERT_TRUE(out) << bits;
    auto rgb = ConvertTo24Bits(*source);
    EXPECT_EQ(out->BitCount(), 8);
    EXPECT_EQ(out->Width(), 37);
    EXPECT_EQ(out->Height(), 11);
    EXPECT_EQ(out->header.xPelsPerMeter, 2835);
    EXPECT_EQ(out->header.yPelsPerMeter, 1234);
    EXPECT_EQ(out->colors, HalftonePalette());
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 37; ++x) {
        // The colour as the conversion to 24 bits sees it (5-bit channels widened).
        const uint8_t* c = rgb->RowFromTop(y) + 3 * x;
        EXPECT_EQ(out->RowFromTop(y)[x], PlainNearest(c[2], c[1], c[0]))
            << bits << " bits at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace pelmora
