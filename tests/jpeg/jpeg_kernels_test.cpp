// The vector paths of the transforms and the fast colour conversions give exactly the results
// of their plain reference paths.
#include <gtest/gtest.h>

#include <random>

#include "codecs/jpeg/color_convert.h"
#include "codecs/jpeg/dct.h"
#include "codecs/jpeg/jpeg_tables.h"
#include "codecs/jpeg/simd_level.h"

namespace pelmora {
namespace {

// Same guard as in the forward-plan tests: restores the vector level on scope exit, including an
// early ASSERT return.
class LevelGuard {
 public:
  explicit LevelGuard(int level) : saved_(jpeg::VectorLevel()) { jpeg::SetVectorLevel(level); }
  ~LevelGuard() { jpeg::SetVectorLevel(saved_); }

 private:
  int saved_;
};

// For each quality, 3000 blocks go through the forward and inverse transforms on every vector
// level from 1 up, and the results must equal the plain paths exactly.
TEST(JpegKernels, VectorTransformsMatchThePlainPath) {
  std::mt19937 rng(7);
  for (int quality : {1, 50, 90, 100}) {
    TpelDCT dct;
    const auto table = jpeg::ScaledQuantTable(jpeg::kLuminanceBase, quality);
    dct.SetForwardMultipliers(table.data());
    dct.SetInverseMultipliers(table.data());
    for (int trial = 0; trial < 3000; ++trial) {
      uint8_t samples[8 * 12];
      for (uint8_t& s : samples) {
        const int mode = trial % 3;  // noise, smooth ramps and extremes
        s = static_cast<uint8_t>(mode == 0   ? rng()
                                 : mode == 1 ? (&s - samples) * 2 + trial % 50
                                             : (rng() & 1) * 255);
      }
      int16_t plain[64], fast[64];
      // The plain forward result is both the reference for the vector forward and, mostly, the
      // input to the inverse.
      dct.ForwardPlain(samples, 12, plain);
      int16_t coef[64];
      for (int i = 0; i < 64; ++i) {
        // Real coefficients, and now and then hostile ones that overflow 32 bits.
        coef[i] = trial % 7 == 0 ? static_cast<int16_t>(rng()) : plain[i];
      }
      uint8_t outPlain[64], outFast[64];
      // The plain inverse writes an 8 x 8 block with a row stride of 8.
      dct.InversePlain(coef, outPlain, 8);
      // The plain results are computed once per block and then compared with each level in turn.
      for (int level = 1; level <= jpeg::MaxVectorLevel(); ++level) {
        LevelGuard guard(level);
        dct.Forward(samples, 12, fast);
        ASSERT_TRUE(std::equal(plain, plain + 64, fast)) << "forward, level " << level;
        dct.Inverse(coef, outFast, 8);
        ASSERT_TRUE(std::equal(outPlain, outPlain + 64, outFast)) << "inverse, level " << level;
      }
    }
  }
}

// At quality 100 a block through the forward and inverse transforms must come back within 6 levels
// of each sample.
TEST(JpegKernels, InverseOfTheForwardIsCloseAtQuality100) {
  TpelDCT dct;
  const auto table = jpeg::ScaledQuantTable(jpeg::kLuminanceBase, 100);
  dct.SetForwardMultipliers(table.data());
  dct.SetInverseMultipliers(table.data());
  EXPECT_EQ(dct.InverseMultipliers[0], 512);  // Q x 1/8 x 4096
  std::mt19937 rng(3);
  for (int trial = 0; trial < 500; ++trial) {
    uint8_t samples[64], back[64];
    for (uint8_t& s : samples) s = static_cast<uint8_t>(rng());
    int16_t coef[64];
    dct.Forward(samples, 8, coef);
    dct.Inverse(coef, back, 8);
    // The 6-bit transform constants cost a few levels on noise blocks.
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(back[i], samples[i], 6);
  }
}

// Every r and g, with every fifth b offset by (r + g) % 5, so over the grid each b value still
// occurs; about 3.4 million triples, compared exactly.
TEST(JpegKernels, IntegerColourConversionMatchesExtendedPrecision) {
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = (r + g) % 5; b < 256; b += 5) {
        const jpeg::Ycc fast = jpeg::RgbToYcc(r, g, b), plain = jpeg::RgbToYccPlain(r, g, b);
        ASSERT_TRUE(fast.y == plain.y && fast.cb == plain.cb && fast.cr == plain.cr)
            << r << "," << g << "," << b;
      }
  // Exact halves round to even: black has Cb = Cr = 127.5.
  EXPECT_EQ(jpeg::RgbToYccPlain(0, 0, 0).cb, 128);
  // White maps to Y = 255 exactly, with no overshoot past the top.
  EXPECT_EQ(jpeg::RgbToYccPlain(255, 255, 255).y, 255);
}

TEST(JpegKernels, WriterRowConversionMatchesThePlainPath) {
  std::mt19937 rng(5);
  for (int pixelBytes : {3, 4}) {
    for (int trial = 0; trial < 400; ++trial) {
      // Widths 1 to 70 fit the 80-byte output rows; both 3- and 4-byte pixels are tried.
      const int width = 1 + static_cast<int>(rng() % 70);
      std::vector<uint8_t> row(static_cast<size_t>(width) * pixelBytes);
      for (uint8_t& v : row)
        v = static_cast<uint8_t>(trial % 4 == 0 ? 0 : trial % 4 == 1 ? rng() % 3 : rng());
      uint8_t y1[80], cb1[80], cr1[80], y2[80], cb2[80], cr2[80];
      // The plain result is computed once; each vector level must match it over the row's width.
      jpeg::BgrRowToYccPlain(row.data(), pixelBytes, width, y2, cb2, cr2);
      for (int level = 0; level <= jpeg::MaxVectorLevel(); ++level) {
        LevelGuard guard(level);
        jpeg::BgrRowToYcc(row.data(), pixelBytes, width, y1, cb1, cr1);
        ASSERT_TRUE(std::equal(y1, y1 + width, y2) && std::equal(cb1, cb1 + width, cb2) &&
                    std::equal(cr1, cr1 + width, cr2))
            << pixelBytes << " bytes, trial " << trial << ", level " << level;
      }
    }
  }
}

// Row conversion on every level must equal the plain row conversion for five factor triples and
// four widths, including odd widths.
TEST(JpegKernels, RowConversionMatchesThePerPixelFormula) {
  std::mt19937 rng(11);
  uint8_t y[64], cb[64], cr[64];
  for (int i = 0; i < 64; ++i)
    y[i] = static_cast<uint8_t>(rng()), cb[i] = static_cast<uint8_t>(rng()),
    cr[i] = static_cast<uint8_t>(rng());
  y[0] = 0, cb[0] = 255, cr[0] = 0;  // clamped both ways
  y[1] = 255, cb[1] = 0, cr[1] = 255;
  // Each triple is passed as the factors of y, cb and cr in turn.
  const int factors[][3] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 4, 4}};
  for (const auto& f : factors)
    for (int width : {1, 2, 7, 63}) {
      // Three output bytes per pixel.
      uint8_t plain[64 * 3], fast[64 * 3];
      jpeg::YccRowToBgrPlain(y, f[0], cb, f[1], cr, f[2], width, plain);
      for (int level = 0; level <= jpeg::MaxVectorLevel(); ++level) {
        LevelGuard guard(level);
        jpeg::YccRowToBgr(y, f[0], cb, f[1], cr, f[2], width, fast);
        ASSERT_TRUE(std::equal(plain, plain + 3 * width, fast))
            << f[0] << f[1] << f[2] << " " << width << ", level " << level;
      }
    }
  uint8_t bgr[3];
  // Neutral chroma 128 leaves blue equal to Y.
  jpeg::YccToBgrPlain(100, 128, 128, bgr);
  EXPECT_EQ(bgr[0], 100);
  jpeg::YccToBgrPlain(100, 127, 129, bgr);  // floor, not truncation toward zero
  // Blue is 100 + 1.772 * (127 - 128): floored, the term is -2, giving 98, where truncation would
  // give 99; red is 100 + 1.402 = 101.402, giving 101.
  EXPECT_EQ(bgr[0], 98);
  EXPECT_EQ(bgr[2], 101);
}

}  // namespace
}  // namespace pelmora
