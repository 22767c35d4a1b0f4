#include <gtest/gtest.h>

#include <random>

#include "base/error_codes.h"
#include "imaging/coordinate_map.h"
#include "imaging/image_transform.h"
#include "support/image_fixtures.h"

namespace pelmora {
namespace {

using test::ColumnBytes;
using test::GrayColumn;
using test::GrayRow;
using test::ImageOf;
using test::MakeDib;
using test::PixelBytes;
using test::RowBytes;

constexpr int kAllInterpolations[] = {ipNearestNeighbour, ipBilinear, ipBiquadratic, ipBicubic,
                                      ipHermite};

// Resizes `source` into a new image of the given size the way the program does: the result's
// width and height are set, then Resize runs.
std::unique_ptr<TpelImage> Resized(TpelImage& source, int width, int height, int interpolation,
                                   uint8_t* error = nullptr) {
  auto result = std::make_unique<TpelImage>();
  result->SetWidth(width);
  result->SetHeight(height);
  TpelImageTransform transform;
  transform.SetSourceImage(0, &source);
  transform.SetResultImage(result.get());
  TpelImage* out = transform.Resize(interpolation);
  if (error) *error = transform.Error;
  EXPECT_TRUE(out == nullptr || out == result.get());
  return result;
}

std::vector<int> ResizeRow(const std::vector<uint8_t>& levels, int width, int interpolation) {
  auto source = ImageOf(GrayRow(levels));
  auto result = Resized(*source, width, 1, interpolation);
  return result->IsEmpty() ? std::vector<int>{} : RowBytes(*result->DibHandle(), 0);
}

std::vector<int> ResizeColumn(const std::vector<uint8_t>& levels, int height, int interpolation) {
  auto source = ImageOf(GrayColumn(levels));
  auto result = Resized(*source, 1, height, interpolation);
  return result->IsEmpty() ? std::vector<int>{} : ColumnBytes(*result->DibHandle(), 0);
}

TEST(PowerTables, HoldSquaresAndCubesOfTheFraction) {
  EXPECT_EQ(SquareTable[128], 64);
  EXPECT_EQ(CubeTable[128], 32);
  EXPECT_EQ(SquareTable[255], 254);
  EXPECT_EQ(CubeTable[255], 253);
  EXPECT_EQ(SquareTable[0], 0);
  EXPECT_EQ(CubeTable[0], 0);
}

TEST(CoordinateMap, TenBitFixedPoint) {
  // 1000 -> 750 columns: m11 = 1.3333334 in single precision, C11 = round(1365.33) = 1365.
  InverseMatrix m;
  m.m11 = static_cast<float>(1000.0 / 750.0);
  CoordinateMap map(m, 750, 1);
  EXPECT_FALSE(map.Wide());
  EXPECT_EQ(map.C11(), 1365);
  RowCoordinates c;
  c.Resize(750);
  map.Row(0, c);
  EXPECT_EQ(c.x[3], 3);  // 3 x 1365 = 4095: column 3, fraction (4095 >> 2) & 255 = 255
  EXPECT_EQ(c.fx[3], 255);
  EXPECT_EQ(c.x[749], 998);  // 749 x 1365 >> 10

  // Halves go to even: 1024 x 2049/2048 = 1024.5 -> 1024.
  m.m11 = 2049.0f / 2048.0f;
  EXPECT_EQ(CoordinateMap(m, 2048, 1).C11(), 1024);
  m.m11 = 2051.0f / 2048.0f;  // 1025.5 -> 1026
  EXPECT_EQ(CoordinateMap(m, 2048, 1).C11(), 1026);
}

TEST(CoordinateMap, WidensOutsideTheSixteenBitRange) {
  InverseMatrix m;
  m.m11 = 5000.0f / 3.0f;  // 1024 x 1666.7 does not fit 16 bits
  CoordinateMap reduce(m, 3, 1);
  EXPECT_TRUE(reduce.Wide());
  EXPECT_EQ(reduce.FractionBits(), 32);
  RowCoordinates c;
  c.Resize(3);
  reduce.Row(0, c);
  EXPECT_EQ(c.x[0], 0);
  EXPECT_EQ(c.x[1], 1666);
  EXPECT_EQ(c.x[2], 3333);
  EXPECT_EQ(c.fx[1], 170);  // 0.6667 x 256

  m.m11 = 31.0f;  // 31744 fits: still the 10-bit path
  EXPECT_FALSE(CoordinateMap(m, 10, 1).Wide());
  m.m11 = 32.0f;  // 32768 does not
  EXPECT_TRUE(CoordinateMap(m, 10, 1).Wide());
  m.m11 = 0.5f;  // results of 32768 columns or more do not fit either
  EXPECT_FALSE(CoordinateMap(m, 32767, 1).Wide());
  EXPECT_TRUE(CoordinateMap(m, 32768, 1).Wide());
}

TEST(Resize, SameSizeIsAnExactCopyWithEveryInterpolation) {
  std::mt19937 rng(7);
  for (int bits : {8, 24, 32}) {
    auto source = ImageOf(MakeDib(13, 7, bits, [&](int, int, int) { return uint8_t(rng()); }));
    for (int interpolation : kAllInterpolations) {
      SCOPED_TRACE(testing::Message() << bits << " bits, interpolation " << interpolation);
      uint8_t error = 255;
      auto result = Resized(*source, 13, 7, interpolation, &error);
      ASSERT_EQ(error, ecNone);
      EXPECT_EQ(result->BitCount(), bits);
      EXPECT_EQ(PixelBytes(*result->DibHandle()), PixelBytes(*source->DibHandle()));
    }
  }
}

// Bands of rows made on threads of their own give the pixels of one thread: down and up, every
// interpolation, heights that do not divide evenly, and a height too small to be split.
TEST(Resize, BandsOnThreadsGiveTheSamePixels) {
  std::mt19937 rng(11);
  for (int bits : {8, 24, 32}) {
    auto source = ImageOf(
        MakeDib(157, 301, bits, [&](int x, int y, int c) { return uint8_t(rng() + x * y); }));
    for (const auto& [width, height] : {std::pair{61, 127}, std::pair{401, 803}, std::pair{90, 40}})
      for (int interpolation : kAllInterpolations) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << width << "x" << height
                                        << ", interpolation " << interpolation);
        auto one = Resized(*source, width, height, interpolation);
        ASSERT_FALSE(one->IsEmpty());
        for (int threads : {2, 3, 7}) {
          auto result = std::make_unique<TpelImage>();
          result->SetWidth(width);
          result->SetHeight(height);
          TpelImageTransform transform;
          transform.Threads = threads;
          transform.SetSourceImage(0, source.get());
          transform.SetResultImage(result.get());
          ASSERT_EQ(transform.Resize(interpolation), result.get());
          EXPECT_EQ(PixelBytes(*result->DibHandle()), PixelBytes(*one->DibHandle()))
              << threads << " threads";
        }
      }
  }
}

TEST(Resize, MappingStartsAtTheLeftEdge) {
  // Nearest neighbour 4 -> 2 takes source columns 0 and 2 (and rows 0 and 2).
  EXPECT_EQ(ResizeRow({10, 20, 30, 40}, 2, ipNearestNeighbour), (std::vector<int>{10, 30}));
  EXPECT_EQ(ResizeColumn({10, 20, 30, 40}, 2, ipNearestNeighbour), (std::vector<int>{10, 30}));
  // 1000 -> 750: the fourth result column reads column 3 at fraction 255.
  std::vector<uint8_t> ramp(1000, 0);
  ramp[4] = 255;
  const std::vector<int> row = ResizeRow(ramp, 750, ipBilinear);
  EXPECT_EQ(row[3], 254);  // 0 x 1/256 + 255 x 255/256, truncated
}

struct RowCase {
  const char* name;
  int interpolation;
  std::vector<uint8_t> source;
  int width;
  std::vector<int> expected;
};

TEST(Resize, RowInterpolatorsGiveTheFixedPointResults) {
  const RowCase cases[] = {
      // The last column repeats the edge pixel.
      {"bilinear 2->4", ipBilinear, {0, 200}, 4, {0, 100, 200, 200}},
      // Hermite at fraction 128 weighs both neighbours 128/256.
      {"hermite 2->4", ipHermite, {0, 200}, 4, {0, 100, 200, 200}},
      {"hermite 2->4 odd", ipHermite, {0, 255}, 4, {0, 127, 255, 255}},
      // The cubic's under- and overshoot is clamped to 0 and 255.
      {"bicubic 4->8", ipBicubic, {0, 0, 255, 255}, 8, {0, 0, 0, 127, 255, 255, 255, 255}},
      // The last column takes part in the neighbourhood of the columns before it.
      {"bicubic 3->6", ipBicubic, {0, 0, 255}, 6, {0, 0, 0, 127, 255, 255}},
      {"biquadratic 3->6", ipBiquadratic, {0, 0, 255}, 6, {0, 0, 0, 95, 255, 255}},
      // Three neighbours only: at column 1.5 the quadratic sees 0, 0, 255.
      {"biquadratic 4->8", ipBiquadratic, {0, 0, 255, 255}, 8, {0, 0, 0, 95, 255, 255, 255, 255}},
      {"nearest 3->6", ipNearestNeighbour, {0, 0, 255}, 6, {0, 0, 0, 0, 255, 255}},
      {"bilinear 3->6", ipBilinear, {0, 0, 255}, 6, {0, 0, 0, 127, 255, 255}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResizeRow(c.source, c.width, c.interpolation), c.expected);
    // The same along a column: rows are clamped like columns.
    EXPECT_EQ(ResizeColumn(c.source, c.width, c.interpolation), c.expected);
  }
}

TEST(Resize, ChannelsAreInterpolatedOneByOne) {
  // 24- and 32-bit: blue, green, red (and the fourth byte) each alone.
  for (int bits : {24, 32}) {
    auto source = ImageOf(
        MakeDib(2, 1, bits, [](int x, int, int k) { return uint8_t(x == 0 ? 0 : 40 * (k + 1)); }));
    auto result = Resized(*source, 4, 1, ipBilinear);
    for (int k = 0; k < bits / 8; ++k)
      EXPECT_EQ(RowBytes(*result->DibHandle(), 0, k),
                (std::vector<int>{0, 20 * (k + 1), 40 * (k + 1), 40 * (k + 1)}));
  }
  // 8-bit gray keeps its colour table.
  auto gray = ImageOf(MakeDib(2, 1, 8, [](int x, int, int) { return uint8_t(x * 200); }));
  auto result = Resized(*gray, 4, 1, ipBilinear);
  EXPECT_EQ(result->BitCount(), 8);
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0), (std::vector<int>{0, 100, 200, 200}));
  EXPECT_EQ(result->DibHandle()->colors[77], (RgbQuad{77, 77, 77, 0}));
}

TEST(Resize, OneBitSourcesCopyBits) {
  // 10 x 2, row 0 = 1100110011, row 1 = 0101010101 (most significant bit leftmost).
  auto dib = Dib::Create(10, 2, 1);
  dib->colors[1] = RgbQuad{255, 255, 255, 0};
  dib->RowFromTop(0)[0] = 0b11001100, dib->RowFromTop(0)[1] = 0b11000000;
  dib->RowFromTop(1)[0] = 0b01010101, dib->RowFromTop(1)[1] = 0b01000000;
  auto source = ImageOf(std::move(dib));
  auto bitsOf = [](const Dib& d, int y) {
    std::string s;
    for (int x = 0; x < d.Width(); ++x)
      s += ((d.RowFromTop(y)[x >> 3] >> (7 - (x & 7))) & 1) ? '1' : '0';
    return s;
  };
  for (int interpolation : kAllInterpolations) {
    SCOPED_TRACE(interpolation);
    uint8_t error = 255;
    auto result = Resized(*source, 20, 4, interpolation, &error);
    ASSERT_EQ(error, ecNone);
    ASSERT_EQ(result->BitCount(), 1);
    EXPECT_EQ(bitsOf(*result->DibHandle(), 0), "11110000111100001111");
    EXPECT_EQ(bitsOf(*result->DibHandle(), 1), "11110000111100001111");
    EXPECT_EQ(bitsOf(*result->DibHandle(), 2), "00110011001100110011");
    EXPECT_EQ(result->DibHandle()->colors[1], (RgbQuad{255, 255, 255, 0}));
    auto same = Resized(*source, 10, 2, interpolation);
    EXPECT_EQ(bitsOf(*same->DibHandle(), 0), "1100110011");
    EXPECT_EQ(bitsOf(*same->DibHandle(), 1), "0101010101");
  }
}

TEST(Resize, ErrorsLeaveTheResultAlone) {
  TpelImageTransform transform;
  EXPECT_EQ(transform.Resize(ipBilinear), nullptr);
  EXPECT_EQ(transform.Error, ecNoSourceImage);  // 47

  auto source = ImageOf(GrayRow({1, 2, 3}));
  transform.SetSourceImage(0, source.get());
  EXPECT_EQ(transform.Resize(ipBilinear), nullptr);
  EXPECT_EQ(transform.Error, ecNoResultImage);  // 48

  // A source of width 0: 9, and the result keeps its pixels.
  TpelImage empty;
  auto result = ImageOf(GrayRow({9, 9}));
  transform.SetSourceImage(0, &empty);
  transform.SetResultImage(result.get());
  EXPECT_EQ(transform.Resize(ipBilinear), nullptr);
  EXPECT_EQ(transform.Error, ecUnknownFormat);
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0), (std::vector<int>{9, 9}));

  // An empty result (no size set): 48.
  TpelImage blank;
  transform.SetSourceImage(0, source.get());
  transform.SetResultImage(&blank);
  EXPECT_EQ(transform.Resize(ipBilinear), nullptr);
  EXPECT_EQ(transform.Error, ecNoResultImage);

  // Interpolation codes above 4: 54, even for a result of another depth.
  auto eightBit = ImageOf(Dib::Create(2, 1, 8));
  eightBit->DibHandle()->bits[0] = 9;
  transform.SetResultImage(eightBit.get());
  EXPECT_EQ(transform.Resize(7), nullptr);
  EXPECT_EQ(transform.Error, ecUnknownInterpolation);
  EXPECT_EQ(eightBit->BitCount(), 8);
  EXPECT_EQ(eightBit->DibHandle()->bits[0], 9);
  transform.SetResultImage(result.get());
  EXPECT_EQ(transform.Resize(5), nullptr);
  EXPECT_EQ(transform.Error, ecUnknownInterpolation);
  EXPECT_EQ(transform.Resize(-1), nullptr);
  EXPECT_EQ(transform.Error, ecUnknownInterpolation);

  // 4- and 16-bit sources are not in the allowed set: 53.
  for (int bits : {4, 16}) {
    auto other = ImageOf(Dib::Create(4, 4, bits));
    transform.SetSourceImage(0, other.get());
    EXPECT_EQ(transform.Resize(ipNearestNeighbour), nullptr);
    EXPECT_EQ(transform.Error, ecColorDepthNotSupported);
  }
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0), (std::vector<int>{9, 9}));

  // Success clears the code.
  transform.SetSourceImage(0, source.get());
  EXPECT_EQ(transform.Resize(ipBilinear), result.get());
  EXPECT_EQ(transform.Error, ecNone);
}

TEST(Resize, ResultTakesTheSourceFormat) {
  // A 24-bit source into an 8-bit result of the wanted size: the result becomes 24 bits.
  auto source = ImageOf(GrayRow({0, 200}));
  auto result = ImageOf(Dib::Create(4, 1, 8));
  TpelImageTransform transform;
  transform.SetSourceImage(0, source.get());
  transform.SetResultImage(result.get());
  ASSERT_NE(transform.Resize(ipBilinear), nullptr);
  EXPECT_EQ(result->BitCount(), 24);
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0, 2), (std::vector<int>{0, 100, 200, 200}));

  // Resizing an image into itself works from a snapshot of its pixels.
  transform.SetSourceImage(0, result.get());
  ASSERT_NE(transform.Resize(ipNearestNeighbour), nullptr);
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0), (std::vector<int>{0, 100, 200, 200}));
}

// Rounding the 10-bit step up can carry the last result columns and rows past the source's
// edge (640 -> 2000: C11 = round(327.68) = 328, so column 1999 maps to 640.3). They repeat the
// edge pixel instead of staying blank.
TEST(Resize, EveryResultPixelIsWritten) {
  auto source = ImageOf(MakeDib(640, 480, 24, [](int x, int y, int k) {
    return uint8_t(k == 0 ? 90 : (k == 1 ? x * 255 / 639 : y * 255 / 479));
  }));
  for (int interpolation : kAllInterpolations) {
    SCOPED_TRACE(interpolation);
    auto result = Resized(*source, 2000, 1500, interpolation);
    ASSERT_FALSE(result->IsEmpty());
    const Dib& dib = *result->DibHandle();
    for (int y : {0, 1499}) {
      const std::vector<int> blue = RowBytes(dib, y, 0);
      EXPECT_EQ(std::count(blue.begin(), blue.end(), 90), 2000);
    }
    const std::vector<int> lastColumnBlue = ColumnBytes(dib, 1999, 0);
    EXPECT_EQ(std::count(lastColumnBlue.begin(), lastColumnBlue.end(), 90), 1500);
    EXPECT_EQ(dib.RowFromTop(0)[1999 * 3 + 1], 255);  // green: the last source column
    EXPECT_EQ(dib.RowFromTop(1499)[5 * 3 + 2], 255);  // red: the last source row
  }
}

TEST(Resize, ExtremeRatiosWork) {
  // 100 x 1 -> 4000 x 3000: a 40-fold enlargement within the 10-bit path.
  auto thin =
      ImageOf(MakeDib(100, 1, 24, [](int x, int, int k) { return uint8_t(k == 0 ? 50 : x * 2); }));
  // 5000 x 4000 -> 3 x 2: a reduction beyond the 10-bit path.
  auto big = ImageOf(MakeDib(5000, 4000, 24, [](int x, int y, int k) {
    return uint8_t(k == 0 ? x / 20 : (k == 1 ? y / 20 : 7));
  }));
  for (int interpolation : kAllInterpolations) {
    SCOPED_TRACE(interpolation);
    uint8_t error = 255;
    auto wide = Resized(*thin, 4000, 3000, interpolation, &error);
    ASSERT_EQ(error, ecNone);
    const Dib& w = *wide->DibHandle();
    for (int y : {0, 1500, 2999}) {
      EXPECT_EQ(w.RowFromTop(y)[0], 50);
      EXPECT_EQ(w.RowFromTop(y)[3999 * 3], 50);
      EXPECT_EQ(w.RowFromTop(y)[3999 * 3 + 1], 198);
      EXPECT_EQ(w.RowFromTop(y)[1], 0);
    }
    auto small = Resized(*big, 3, 2, interpolation, &error);
    ASSERT_EQ(error, ecNone);
    const Dib& s = *small->DibHandle();
    if (interpolation == ipNearestNeighbour) {
      // Columns 0, 1666, 3333 and rows 0, 2000.
      EXPECT_EQ(RowBytes(s, 0, 0), (std::vector<int>{0, 83, 166}));
      EXPECT_EQ(ColumnBytes(s, 0, 1), (std::vector<int>{0, 100}));
    }
    EXPECT_EQ(RowBytes(s, 1, 2), (std::vector<int>{7, 7, 7}));
  }
}

TEST(Resize, ResultsOfMoreThan32767Columns) {
  // 3 -> 40000 columns uses the wider fixed point; the three source pixels each cover a third
  // (the step is held in single precision, so a boundary may move by a column).
  auto source = ImageOf(GrayRow({10, 20, 30}));
  auto result = Resized(*source, 40000, 1, ipNearestNeighbour);
  ASSERT_FALSE(result->IsEmpty());
  const std::vector<int> row = RowBytes(*result->DibHandle(), 0);
  EXPECT_NEAR(std::count(row.begin(), row.end(), 10), 13334, 1);
  EXPECT_NEAR(std::count(row.begin(), row.end(), 20), 13333, 1);
  EXPECT_NEAR(std::count(row.begin(), row.end(), 30), 13333, 1);
  EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
  auto smooth = Resized(*source, 40000, 1, ipBilinear);
  const std::vector<int> s = RowBytes(*smooth->DibHandle(), 0);
  EXPECT_EQ(s.front(), 10);
  EXPECT_EQ(s[20000], 25);
  EXPECT_EQ(s.back(), 30);
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

TEST(Transform, MakesItsOwnResultAndScales) {
  auto source = ImageOf(GrayRow({0, 200}));
  TpelImageTransform transform;
  transform.SetSourceImage(0, source.get());
  transform.xScale = 2;
  transform.Interpolation = ipBilinear;
  TpelImage* result = transform.Transform();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), 4);
  EXPECT_EQ(result->Height(), 1);
  EXPECT_EQ(RowBytes(*result->DibHandle(), 0), (std::vector<int>{0, 100, 200, 200}));
  std::unique_ptr<TpelImage> kept = transform.TakeMadeResult();
  EXPECT_EQ(kept.get(), result);
}

TEST(Transform, QuarterTurn) {
  // 3 x 2 with distinct pixels, turned by 90 degrees: 2 x 3 holding every source pixel once.
  auto source =
      ImageOf(MakeDib(3, 2, 24, [](int x, int y, int) { return uint8_t(10 * (y * 3 + x) + 10); }));
  TpelImageTransform transform;
  transform.SetSourceImage(0, source.get());
  transform.Degree = 90;
  TpelImage* result = transform.Transform();
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->Width(), 2);
  ASSERT_EQ(result->Height(), 3);
  std::vector<int> seen;
  for (int y = 0; y < 3; ++y)
    for (int v : RowBytes(*result->DibHandle(), y)) seen.push_back(v);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 40, 50, 60}));
}

}  // namespace
}  // namespace pelmora
