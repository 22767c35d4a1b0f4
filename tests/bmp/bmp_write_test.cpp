// BMP writing: exact header layout, run-length coding, and round trips through ImageMagick.
#include <gtest/gtest.h>

#include <random>

#include "codecs/bmp/rle_coder.h"
#include "codecs/format_manager.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

// Builds a little-endian 32-bit value from the four bytes starting at at. The top byte is widened
// to uint32_t before the shift by 24, so the result stays unsigned.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Saves dib as a BMP into memory with the given compression code and returns a copy of the bytes.
// It uses EXPECT rather than ASSERT because ASSERT macros only work in functions returning void.
// On an error the test is marked failed, and whatever bytes were written still come back.
std::vector<uint8_t> WriteBmp(const Dib& dib, uint8_t compression = 0) {
  TpelImageFileMgr manager;
  manager.Compression = compression;
  MemoryStream out;
  manager.SaveToStream(&out, ffBMP, &dib);
  EXPECT_EQ(manager.LastError(), ecNone);
  return std::vector<uint8_t>(out.Data().begin(), out.Data().end());
}

TEST(BmpWrite, HeaderLayout) {
  auto rgb = Dib::Create(3, 2, 24);
  // A stored row of this 3-pixel, 24-bit image is 9 pixel bytes padded to 12, a multiple of four.
  // The fill numbers the pixel bytes and leaves the three padding bytes zero, so the whole buffer
  // can be compared with the file byte for byte.
  for (size_t i = 0; i < rgb->bits.size(); ++i)
    rgb->bits[i] = static_cast<uint8_t>(i % 12 < 9 ? i + 1 : 0);
  const auto bytes = WriteBmp(*rgb);
  ASSERT_EQ(bytes.size(), 78u);  // 54 header bytes + 2 rows of 12
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  // The offsets follow the BMP headers. Offset 2 holds the file size. Offset 10 holds where the
  // pixels start: a 14-byte file header plus a 40-byte info header. Offset 14 holds the info
  // header size. Offset 34 holds the pixel data size, 2 rows of 12 = 24.
  EXPECT_EQ(Le32(bytes, 2), 78u);
  EXPECT_EQ(Le32(bytes, 10), 54u);
  EXPECT_EQ(Le32(bytes, 14), 40u);
  EXPECT_EQ(Le32(bytes, 34), 24u);  // image size
  EXPECT_TRUE(std::equal(rgb->bits.begin(), rgb->bits.end(), bytes.begin() + 54));

  auto pal = Dib::Create(5, 1, 8);
  const auto pbytes = WriteBmp(*pal);
  // An 8-bit image carries 256 palette entries of 4 bytes, so its pixels start at 54 + 1024 =
  // 1078. Its single 5-byte row is padded to 8.
  EXPECT_EQ(Le32(pbytes, 10), 1078u);  // 256 colour entries
  EXPECT_EQ(pbytes.size(), 1078u + 8);
}

TEST(BmpWrite, UnsupportedCompressionWritesHeadersOnly) {
  auto rgb = Dib::Create(3, 2, 24);
  TpelImageFileMgr manager;
  manager.Compression = 7;
  MemoryStream out;
  manager.SaveToStream(&out, ffBMP, rgb.get());
  EXPECT_EQ(manager.LastError(), ecCompressionNotSupported);
  // With compression 7 the error is set and the stream holds the 54 header bytes and nothing after
  // them.
  EXPECT_EQ(out.Size(), 54);
}

TEST(BmpRle, DecodesTheRle8Example) {
  // 03 05 00 00 00 01 on a 3-pixel-wide image: three pixels of index 5 in the bottom row.
  auto dib = Dib::Create(3, 2, 8);
  // In RLE8, 03 05 is a run of three pixels of index 5, 00 00 ends the line and 00 01 ends the
  // bitmap. The upper row is never written, so it stays 0.
  TpelImageRLE8 coder;
  coder.SetImage(dib.get());
  const std::vector<uint8_t> data = {0x03, 0x05, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(coder.Decompress(data), ecNone);
  EXPECT_EQ(dib->StoredRow(0)[0], 5);
  EXPECT_EQ(dib->StoredRow(0)[2], 5);
  EXPECT_EQ(dib->StoredRow(1)[0], 0);
}

TEST(BmpRle, SegmentsRows) {
  TpelImageRLE8 rle8;
  struct Case {
    std::vector<uint8_t> row;
    std::vector<std::tuple<int, int, bool>> segments;  // start, length, run
  };
  // Each case lists the segments SegmentRow must return. In the fourth case the lone 1 takes two
  // 9s to make a three-byte literal, since RLE8 absolute mode needs at least three bytes, which
  // leaves a run of six. In the fifth case the four 9s would keep only two, fewer than five, so
  // all five bytes become one literal.
  const Case cases[] = {
      {{7, 7, 7, 7, 7, 7}, {{0, 6, true}}},
      {{1, 2, 3, 4, 5}, {{0, 5, false}}},
      {{1, 2, 3, 9, 9, 9, 9, 9}, {{0, 3, false}, {3, 5, true}}},
      // A one-byte literal between long runs borrows two bytes from its left neighbour.
      {{9, 9, 9, 9, 9, 9, 9, 9, 1, 8, 8, 8, 8, 8, 8, 8, 8},
       {{0, 6, true}, {6, 3, false}, {9, 8, true}}},
      // ... but merges into a run that would keep fewer than five bytes.
      {{9, 9, 9, 9, 1, 8, 8, 8, 8, 8, 8, 8, 8}, {{0, 5, false}, {5, 8, true}}},
  };
  for (const Case& c : cases) {
    const auto segments = rle8.SegmentRow(c.row);
    ASSERT_EQ(segments.size(), c.segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].start, std::get<0>(c.segments[i]));
      EXPECT_EQ(segments[i].length, std::get<1>(c.segments[i]));
      EXPECT_EQ(segments[i].isRun, std::get<2>(c.segments[i]));
    }
  }
}

// Pictures with runs, noise and odd widths, at every bit depth the writer takes.
std::unique_ptr<Dib> TestPicture(int bits, int width, int height, uint32_t seed) {
  auto dib = Dib::Create(width, height, bits);
  std::mt19937 rng(seed);
  // Only depths up to 8 get a palette, from 2 entries at 1 bit to 256 at 8. rowBytes rounds
  // width*bits up to whole bytes, computed in 64 bits.
  const int colours = bits <= 8 ? 1 << bits : 0;
  for (int i = 0; i < colours; ++i)
    dib->colors[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  const int rowBytes = static_cast<int>((int64_t(width) * bits + 7) / 8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->StoredRow(y);
    for (int x = 0; x < rowBytes; ++x) {
      // Blocks 37 bytes wide and 5 rows tall are flat one time in three, which gives the RLE
      // coders long runs. Elsewhere the bytes are random, and every seventh byte is limited to
      // 0..2 so that short repeats appear.
      const bool flat = (x / 37 + y / 5) % 3 == 0;
      row[x] = flat ? static_cast<uint8_t>(y * 13)
                    : static_cast<uint8_t>(rng() % (x % 7 == 0 ? 3 : 256));
    }
    if (bits == 32)
      for (int x = 0; x < width; ++x) row[4 * x + 3] = 0;  // the fourth byte carries no colour
  }
  return dib;
}

TEST(BmpWrite, RoundTripsThroughImageMagick) {
  if (!test::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  struct Case {
    int bits;
    uint8_t compression;
  };
  for (const Case c :
       {Case{1, 0}, Case{4, 0}, Case{8, 0}, Case{24, 0}, Case{32, 0}, Case{4, 1}, Case{8, 2}}) {
    // Widths 1, 2, 3, 33 and 300 give rows ending mid-byte at low depths and needing different
    // padding. The seed mixes width and depth, so each picture can be reproduced.
    for (int width : {1, 2, 3, 33, 300}) {
      SCOPED_TRACE(testing::Message()
                   << c.bits << " bits, compression " << int(c.compression) << ", width " << width);
      auto dib = TestPicture(c.bits, width, 17, static_cast<uint32_t>(width * 7 + c.bits));
      const std::string path = dir.File("t.bmp");
      TpelImageFileMgr manager;
      manager.Compression = c.compression;
      manager.SaveToFile(path, ffByExtension, dib.get());
      ASSERT_EQ(manager.LastError(), ecNone);
      test::RgbImage theirs;
      ASSERT_TRUE(test::DecodeWithImageMagick(path, theirs));
      EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), theirs), 0);
      // And we read our own file back to the same DIB bytes.
      auto back = manager.LoadFromFile(path);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(manager.Compression, c.compression);
      EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), test::ToRgb(*back)), 0);
    }
  }
}

}  // namespace
}  // namespace pelmora
