// The TIFF mode of the LZW coder: strip round trips at every depth with and without the
// predictor, and streams exchanged with libtiff in both directions.
#include <gtest/gtest.h>

#include <random>

#include "codecs/lzw/lzw_coder.h"
#include "support/gif_test_support.h"
#include "support/test_support.h"
#include "tiff/tiff_test_file.h"

namespace pelmora {
namespace {

int RowBytes(const Dib& dib) { return (dib.Width() * dib.BitCount() + 7) / 8; }

// A picture with smooth parts (where the predictor helps), noise and flat runs.
std::unique_ptr<Dib> TestPicture(int width, int height, int bits, uint32_t seed) {
  // Each row's bytes split into thirds by index: a ramp that changes by 2 per byte and by 1 per
  // row, then noise from the seeded generator, then a flat run of 0x5A. With n = 111, bytes 0 to
  // 36 ramp, 37 to 73 are noise and 74 to 110 are flat.
  auto dib = Dib::Create(width, height, bits);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->RowFromTop(y);
    const int n = RowBytes(*dib);
    // RowBytes rounds partial bytes up, so at 37 one-bit pixels the last of the 5 bytes holds 3
    // unused low bits. The mask after this loop (0xF8 there) clears them, so the decoded picture
    // can be compared whole.
    for (int i = 0; i < n; ++i) {
      const int region = (i * 3) / n;
      row[i] = region == 0   ? static_cast<uint8_t>(i * 2 + y)
               : region == 1 ? static_cast<uint8_t>(rng())
                             : 0x5A;
    }
    // Bits past the last pixel stay 0, as in any DIB.
    if ((width * bits) % 8) row[n - 1] &= static_cast<uint8_t>(0xFF << (8 - (width * bits) % 8));
  }
  return dib;
}

// The file's form of a picture: R, G, B(, A) rows of RowBytes each.
std::vector<uint8_t> FileRows(const Dib& dib) {
  std::vector<uint8_t> out;
  const int n = RowBytes(dib);
  for (int y = 0; y < dib.Height(); ++y) {
    std::vector<uint8_t> row(dib.RowFromTop(y), dib.RowFromTop(y) + n);
    // Swapping bytes 0 and 2 of each 3- or 4-byte pixel turns the DIB's B, G, R(, A) order into
    // the file's R, G, B(, A). Only RowBytes are copied, so any RowStride padding is left out.
    if (dib.BitCount() >= 24)
      for (int x = 0; x < dib.Width(); ++x)
        std::swap(row[x * dib.BitCount() / 8], row[x * dib.BitCount() / 8 + 2]);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// One coder in TIFF mode is reused for every strip. Depth and predictor are set once, before the
// first strip, and each strip starts at its own row. With 23 rows and 7 per strip, strips start at
// rows 0, 7, 14 and 21, and the last holds 2 rows. Consumed must then equal 2 strides, not 7.
std::vector<std::vector<uint8_t>> EncodeStrips(const Dib& dib, int rowsPerStrip, bool predictor) {
  TpelImageLZW lzw;
  lzw.SetGifMode(false);
  lzw.SetImage(&dib);
  EXPECT_EQ(lzw.SetPixelBits(dib.BitCount()), 0);
  lzw.SetPredictor(predictor);
  std::vector<std::vector<uint8_t>> strips;
  for (int top = 0; top < dib.Height(); top += rowsPerStrip) {
    lzw.SetStartRow(top);
    EXPECT_EQ(lzw.CompressRows(rowsPerStrip), 0);
    EXPECT_EQ(lzw.Consumed(),
              static_cast<int64_t>(std::min(rowsPerStrip, dib.Height() - top)) * dib.RowStride());
    strips.push_back(lzw.Output());
  }
  return strips;
}

// Decodes each strip at its start row into a fresh picture. Unless restore is false, it calls
// RestoreTiffRows with that row, the full rowsPerStrip and the predictor flag after every strip.
std::unique_ptr<Dib> DecodeStrips(int width, int height, int bits,
                                  const std::vector<std::vector<uint8_t>>& strips, int rowsPerStrip,
                                  bool predictor, bool restore = true) {
  auto dib = Dib::Create(width, height, bits);
  TpelImageLZW lzw;
  lzw.SetGifMode(false);
  lzw.SetImage(dib.get());
  EXPECT_EQ(lzw.SetPixelBits(bits), 0);
  for (size_t i = 0; i < strips.size(); ++i) {
    const int top = static_cast<int>(i) * rowsPerStrip;
    lzw.SetStartRow(top);
    EXPECT_EQ(lzw.Decompress(strips[i]), ecNone) << "strip " << i;
    if (restore) RestoreTiffRows(*dib, top, rowsPerStrip, predictor);
  }
  return dib;
}

TEST(TiffLzw, StripRoundTrips) {
  // 5 depths, 2 predictor settings and 3 strip heights give 30 cases. Width 37 leaves partial last
  // bytes at 1 and 4 bits. 100 rows per strip exceeds the 23 rows, so that case has a single
  // strip.
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool predictor : {false, true}) {
      for (int rowsPerStrip : {1, 7, 100}) {
        const auto source =
            TestPicture(37, 23, bits, static_cast<uint32_t>(bits * 7 + rowsPerStrip));
        const auto before = source->bits;
        const auto strips = EncodeStrips(*source, rowsPerStrip, predictor);
        EXPECT_EQ(source->bits, before);  // the caller's picture is not touched
        const auto back = DecodeStrips(37, 23, bits, strips, rowsPerStrip, predictor);
        EXPECT_EQ(back->bits, source->bits) << bits << " bits, predictor " << predictor << ", "
                                            << rowsPerStrip << " rows per strip";
      }
    }
  }
}

TEST(TiffLzw, StreamLayout) {
  // 8-bit strip of one flat row: clear 256 first (9 bits, most significant bit first), end
  // code 257 last, padded with zero bits.
  auto dib = Dib::Create(4, 1, 8);
  const auto strips = EncodeStrips(*dib, 1, false);
  ASSERT_EQ(strips.size(), 1u);
  // Codes: 256, 0, 258 (0 0), 0, 257 -> 100000000 000000000 100000010 000000000 100000001
  const std::vector<uint8_t> expected = {0x80, 0x00, 0x20, 0x40, 0x08, 0x08};
  EXPECT_EQ(strips[0], expected);
  // Long noise strips grow to 12-bit codes and reset: the round trip still holds.
  auto noise = TestPicture(3000, 20, 8, 99);
  const auto big = EncodeStrips(*noise, 20, false);
  EXPECT_EQ(DecodeStrips(3000, 20, 8, big, 20, false)->bits, noise->bits);
}

TEST(TiffLzw, DecodingDropsBytesPastThePicture) {
  auto source = TestPicture(16, 4, 8, 3);
  const auto strips = EncodeStrips(*source, 4, false);
  // The strip holds 4 rows but the target only 3. The fourth row's codes are dropped, yet the call
  // still returns ecNone.
  auto shorter = Dib::Create(16, 3, 8);
  TpelImageLZW lzw;
  lzw.SetGifMode(false);
  lzw.SetImage(shorter.get());
  EXPECT_EQ(lzw.Decompress(strips[0]), ecNone);
  for (int y = 0; y < 3; ++y)
    EXPECT_TRUE(
        std::equal(shorter->RowFromTop(y), shorter->RowFromTop(y) + 16, source->RowFromTop(y)));
  // After that decode the coder still answers a 16-bit setting with 20, not the 0 that the
  // accepted depths give.
  EXPECT_EQ(lzw.SetPixelBits(16), 20);
}

class TiffLzwWithLibtiff : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both libtiff tools are run by every test of this fixture, so either one missing skips the
    // test.
    if (!test::HaveTool("tiffinfo") || !test::HaveTool("tiffcp"))
      GTEST_SKIP() << "libtiff-tools missing";
  }
  test::TempDir dir_;
};

TEST_F(TiffLzwWithLibtiff, LibtiffReadsOurStrips) {
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool predictor : {false, true}) {
      // Below 8 bits the predictor case is coded without a predictor, so those depths are checked
      // twice unpredicted. The tag written must match what EncodeStrips did.
      const bool usePredictor = predictor && bits >= 8;
      const auto source = TestPicture(301, 41, bits, static_cast<uint32_t>(bits));
      test::TiffStrips tiff;
      tiff.width = 301;
      tiff.height = 41;
      // A 24-bit picture becomes 3 samples of 8 bits and a 32-bit one becomes 4 of 8. 1, 4 and 8
      // bits stay as one sample of that depth.
      tiff.samples = bits >= 24 ? bits / 8 : 1;
      tiff.bitsPerSample = bits / tiff.samples;
      tiff.compression = 5;
      tiff.predictor = usePredictor ? 2 : 1;
      tiff.rowsPerStrip = 16;
      tiff.strips = EncodeStrips(*source, 16, usePredictor);
      const std::string what = std::to_string(bits) + " bits" + (usePredictor ? " predictor" : "");
      const std::string path = dir_.File("ours.tif"), plain = dir_.File("plain.tif");
      ASSERT_TRUE(test::WriteFileBytes(path, test::BuildTiff(tiff)));
      std::string report;
      EXPECT_EQ(test::RunCommand("tiffinfo -D " + test::ShellQuote(path) + " 2>&1", &report), 0)
          << what;
      // Searching for "rror" catches both "Error" and "error" in the tool's report.
      EXPECT_EQ(report.find("rror"), std::string::npos) << what << "\n" << report;
      // tiffcp rewrites the file uncompressed, so its concatenated strips must equal the
      // file-order rows of the source.
      ASSERT_EQ(test::RunCommand("tiffcp -c none " + test::ShellQuote(path) + " " +
                                     test::ShellQuote(plain) + " 2>&1",
                                 &report),
                0)
          << what << "\n"
          << report;
      test::TiffStrips decoded;
      ASSERT_TRUE(test::ParseTiff(test::ReadFileBytes(plain), decoded)) << what;
      std::vector<uint8_t> rows;
      for (const auto& s : decoded.strips) rows.insert(rows.end(), s.begin(), s.end());
      EXPECT_EQ(rows, FileRows(*source)) << what;
    }
  }
}

TEST_F(TiffLzwWithLibtiff, WeReadLibtiffStrips) {
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool predictor : {false, true}) {
      if (predictor && bits < 8) continue;
      const auto source = TestPicture(203, 57, bits, static_cast<uint32_t>(bits + 50));
      test::TiffStrips tiff;
      tiff.width = 203;
      tiff.height = 57;
      tiff.samples = bits >= 24 ? bits / 8 : 1;
      tiff.bitsPerSample = bits / tiff.samples;
      tiff.rowsPerStrip = 57;
      // The uncompressed input holds all 57 rows in one strip. tiffcp then cuts it into strips of
      // 10, and the last holds 7.
      tiff.strips = {FileRows(*source)};
      const std::string plain = dir_.File("plain.tif"), lzw = dir_.File("lzw.tif");
      ASSERT_TRUE(test::WriteFileBytes(plain, test::BuildTiff(tiff)));
      const std::string what = std::to_string(bits) + " bits" + (predictor ? " predictor" : "");
      ASSERT_EQ(test::RunCommand("tiffcp -r 10 -c " + std::string(predictor ? "lzw:2 " : "lzw ") +
                                 test::ShellQuote(plain) + " " + test::ShellQuote(lzw) + " 2>&1"),
                0)
          << what;
      test::TiffStrips theirs;
      ASSERT_TRUE(test::ParseTiff(test::ReadFileBytes(lzw), theirs)) << what;
      // These checks make sure tiffcp wrote LZW with the asked predictor, so the decode below goes
      // through the intended path.
      ASSERT_EQ(theirs.compression, 5) << what;
      ASSERT_EQ(theirs.predictor, predictor ? 2 : 1) << what;
      // The strip height parsed from tiffcp's file is used, not the 10 asked for.
      const auto back = DecodeStrips(203, 57, bits, theirs.strips, theirs.rowsPerStrip, predictor);
      EXPECT_EQ(back->bits, source->bits) << what;
    }
  }
}

}  // namespace
}  // namespace pelmora
