#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

std::string Suite(const std::string& name) { return DataPath("side/tga/" + name); }

// Every file of the TGA 2.0 suite with a reference reads to its colours; 5-bit channels are
// widened by 8 in this system, so they may be up to 7 below the reference's scaling.
TEST(Targa, ConformanceSuiteMatchesReferences) {
  struct Case {
    const char* name;
    int tolerance;
  };
  const Case cases[] = {
      {"b5-attrib.tga", 7},      {"b5-cmap.tga", 7},     {"b5-noattrib.tga", 7},
      {"b5-unused-cmap.tga", 7}, {"bottom_left.tga", 0}, {"bottom_right.tga", 0},
      {"top_left.tga", 0},       {"top_right.tga", 0},   {"cbw8.tga", 0},
      {"ubw8.tga", 0},           {"cmap_offset.tga", 0}, {"ctc24.tga", 0},
      {"utc24.tga", 0},          {"utc32.tga", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(Suite(c.name));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecNone);
    EXPECT_EQ(manager.ImageInfo().FileFormat, ffTarga);
    RgbImage reference;
    ASSERT_TRUE(DecodeWithConvert(DataPath(std::string("side/tga-reference/") + c.name + ".png"),
                                  reference));
    EXPECT_LE(Difference(ToRgb(*dib), reference), c.tolerance);
  }
  // The others have no reference but read without error.
  for (const char* name : {"ccm8.tga", "ucm8.tga", "utc16.tga", "black_white.tga"}) {
    SCOPED_TRACE(name);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(Suite(name));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecNone);
  }
}

TEST(Targa, RunLengthAndRawFilesOfTheSuiteAgree) {
  TpelImageFileMgr manager;
  auto rle = manager.LoadFromFile(Suite("ctc24.tga"));
  EXPECT_EQ(manager.Compression, cmTargaRle);
  auto raw = manager.LoadFromFile(Suite("utc24.tga"));
  EXPECT_EQ(manager.Compression, cmNone);
  ASSERT_TRUE(rle && raw);
  EXPECT_EQ(rle->bits, raw->bits);
  auto cm = manager.LoadFromFile(Suite("ccm8.tga"));
  auto um = manager.LoadFromFile(Suite("ucm8.tga"));
  ASSERT_TRUE(cm && um);
  EXPECT_EQ(ToRgb(*cm).rgb, ToRgb(*um).rgb);
}

// Flips a bottom-up raw Targa of our own into a top-down one with the same picture.
std::vector<uint8_t> ToTopDown(std::vector<uint8_t> file, int width, int height, int pixelBytes) {
  const size_t start = 18 + file[0] + (file[1] ? (file[5] | (file[6] << 8)) * 3 : 0);
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  std::vector<uint8_t> flipped(file.begin() + start, file.begin() + start + rowBytes * height);
  for (int r = 0; r < height; ++r)
    std::memcpy(file.data() + start + r * rowBytes, flipped.data() + (height - 1 - r) * rowBytes,
                rowBytes);
  file[17] |= 0x20;
  return file;
}

TEST(Targa, TopDownAndBottomUpReadAlike) {
  auto picture = MakePicture(24, Kind::Rgb, 37, 11);
  const auto bottomUp = SaveBytes(*picture, ffTarga, 0);
  const auto topDown = ToTopDown(bottomUp, 37, 11, 3);
  ASSERT_NE(bottomUp, topDown);
  auto a = LoadBytes(bottomUp, ffTarga);
  auto b = LoadBytes(topDown, ffTarga);
  ASSERT_TRUE(a.dib && b.dib);
  EXPECT_EQ(a.error, ecNone);
  EXPECT_EQ(b.error, ecNone);
  EXPECT_EQ(a.dib->bits, picture->bits);
  EXPECT_EQ(b.dib->bits, picture->bits);
}

// Hand-made run-length data whose packets cross rows (as TGA 1.0 writers did), top-down and
// mirrored (right to left): a 3 x 2 gray image.
TEST(Targa, RunLengthPacketsMayCrossRows) {
  std::vector<uint8_t> file = {0,    0,  11, 0, 0, 0, 0, 0,    0,    0,
                               0,    0,  3,  0, 2, 0, 8, 0x30, 0x83, 7,  // run of 4 pixels of 7
                               0x01, 20, 30};                            // raw packet of 2 pixels
  auto loaded = LoadBytes(file, ffTarga);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  const uint8_t* top = loaded.dib->RowFromTop(0);
  const uint8_t* bottom = loaded.dib->RowFromTop(1);
  EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{30, 20, 7}));
  EXPECT_EQ(loaded.dib->PixelColor(0, 1), 0x1E1E1Eu);  // gray ramp without a colour map
}

// Rows stored right to left (descriptor bit 4) are mirrored, also with pixels smaller than a byte.
TEST(Targa, RightToLeftRowsOfSmallPixels) {
  struct Case {
    uint8_t depth;
    uint8_t width;
    std::vector<uint8_t> row, mirrored;
  };
  const Case cases[] = {
      {1, 10, {0xB0, 0x40}, {0x83, 0x40}},
      {4, 3, {0x12, 0x30}, {0x32, 0x10}},
      {8, 3, {1, 2, 3}, {3, 2, 1}},
      {16, 2, {1, 2, 3, 4}, {3, 4, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.depth));
    const uint8_t header[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.width, 0, 1, 0, c.depth, 0x10};
    // Header and row copied into a vector of their joint size: gcc 12 warns (-Warray-bounds)
    // about growing a vector of a size it knows by insert.
    std::vector<uint8_t> file(sizeof header + c.row.size());
    std::copy(c.row.begin(), c.row.end(),
              std::copy(std::begin(header), std::end(header), file.begin()));
    if (c.depth == 16) file[2] = 2;
    auto loaded = LoadBytes(file, ffTarga);
    ASSERT_NE(loaded.dib, nullptr);
    EXPECT_EQ(loaded.error, ecNone);
    const uint8_t* row = loaded.dib->StoredRow(0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + c.mirrored.size()), c.mirrored);
  }
}

TEST(Targa, ExtensionAreaFillsTheInfoRecord) {
  TpelImageFileMgr manager;
  ASSERT_NE(manager.LoadFromFile(Suite("ctc24.tga")), nullptr);
  const TpelImageInfo& info = manager.ImageInfo();
  EXPECT_EQ(info.Author, "Ricky True");
  EXPECT_EQ(info.Description, "Sample 24 bit run length compressed true color image");
  EXPECT_EQ(info.Software, "TGAEdit");
  EXPECT_DOUBLE_EQ(info.SoftwareVersion, 2.0);
  EXPECT_EQ(info.AspectX, 1);  // 0 in the file
  EXPECT_EQ(info.AspectY, 1);
  const std::time_t when = static_cast<std::time_t>(info.FileDate);
  std::tm stamp{};
  ASSERT_TRUE(localtime_r(&when, &stamp));
  EXPECT_EQ(stamp.tm_year + 1900, 1990);
  EXPECT_EQ(stamp.tm_mon + 1, 3);
  EXPECT_EQ(stamp.tm_mday, 24);
  EXPECT_EQ(stamp.tm_hour, 10);
}

TEST(Targa, InfoRecordSurvivesARoundTrip) {
  TpelImageInfo info;
  info.Author = "A. Painter";
  info.Description =
      "first line\nsecond line that is long enough to need more than eighty characters "
      "on its own line";
  info.Software = "Pelmora";
  info.SoftwareVersion = 1.25;
  info.AspectX = 3;
  info.AspectY = 2;
  info.FileDate = 1700000000;
  auto picture = MakePicture(8, Kind::Palette, 20, 7);
  const auto bytes = SaveBytes(*picture, ffTarga, 3, nullptr, &info);
  TpelImageInfo back;
  auto loaded = LoadBytes(bytes, ffTarga, &back);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  EXPECT_EQ(back.Author, info.Author);
  EXPECT_EQ(back.Description, info.Description);
  EXPECT_EQ(back.Software, info.Software);
  EXPECT_DOUBLE_EQ(back.SoftwareVersion, 1.25);
  EXPECT_EQ(back.AspectX, 3);
  EXPECT_EQ(back.AspectY, 2);
  EXPECT_DOUBLE_EQ(back.FileDate, 1700000000);
  // The ID field carries the software text too.
  EXPECT_EQ(bytes[0], info.Software.size());
  EXPECT_EQ(std::string(bytes.begin() + 18, bytes.begin() + 18 + bytes[0]), "Pelmora");
}

TEST(Targa, FileWithoutFooterLeavesTheInfoRecordAlone) {
  auto bytes = ReadFileBytes(Suite("ctc24.tga"));
  bytes.resize(bytes.size() - 26);  // cut the footer; the extension area stays but is not found
  TpelImageInfo info;
  auto loaded = LoadBytes(bytes, ffTarga, &info);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  const TpelImageInfo fresh;
  EXPECT_EQ(info.Author, fresh.Author);
  EXPECT_EQ(info.Description, fresh.Description);
  EXPECT_EQ(info.Software, fresh.Software);
  EXPECT_EQ(info.FileDate, fresh.FileDate);
}

// What we write, in every image type, raw and run-length, reads back through ImageMagick and
// through our own reader.
TEST(Targa, WrittenFilesReadBackThroughImageMagick) {
  if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  struct Case {
    int bits;
    Kind kind;
    int expectedType;  // raw; +8 with run-length
    int tolerance;
  };
  const Case cases[] = {
      {8, Kind::Palette, 1, 0}, {8, Kind::GrayBlackFirst, 3, 0}, {8, Kind::GrayWhiteFirst, 1, 0},
      {4, Kind::Palette, 1, 0}, {4, Kind::GrayBlackFirst, 3, 0}, {1, Kind::GrayBlackFirst, 3, 0},
      {1, Kind::Palette, 1, 0}, {24, Kind::Rgb, 2, 0},           {32, Kind::Rgb, 2, 0},
      {16, Kind::Rgb, 2, 7},
  };
  TempDir dir;
  for (const Case& c : cases) {
    for (uint8_t compression : {0, 3}) {
      SCOPED_TRACE(testing::Message() << c.bits << " bits, kind " << int(c.kind) << ", compression "
                                      << int(compression));
      auto picture = MakePicture(c.bits, c.kind, 203, 35);
      uint8_t error = 255;
      const auto bytes = SaveBytes(*picture, ffTarga, compression, &error);
      ASSERT_EQ(error, ecNone);
      EXPECT_EQ(bytes[2], c.expectedType + (compression ? 8 : 0));
      const std::string path = dir.File("out.tga");
      WriteFileBytes(path, bytes);
      RgbImage peer;
      ASSERT_TRUE(DecodeWithConvert(path, peer));
      const RgbImage ours = ToRgb(*picture);
      EXPECT_LE(Difference(ours, peer), c.tolerance);
      auto back = LoadBytes(bytes, ffTarga);
      ASSERT_NE(back.dib, nullptr);
      EXPECT_EQ(back.error, ecNone);
      EXPECT_EQ(Difference(ToRgb(*back.dib), ours), 0);
    }
  }
}

TEST(Targa, RunLengthCodingIsSmallerOnFlatPictures) {
  auto flat = Dib::Create(300, 40, 24);
  const auto raw = SaveBytes(*flat, ffTarga, 0);
  const auto rle = SaveBytes(*flat, ffTarga, 3);
  EXPECT_LT(rle.size() * 10, raw.size());
}

TEST(Targa, BadFilesGiveCodes) {
  const auto good = ReadFileBytes(Suite("utc24.tga"));
  const auto goodRle = ReadFileBytes(Suite("ctc24.tga"));
  const auto mapped = ReadFileBytes(Suite("ucm8.tga"));
  const std::vector<BadFile> files = {
      {"short header", Cut(good, 10), ecUnknownFormat, false},
      {"image type 4", Patched(good, 2, 4), ecUnknownFormat, false},
      {"image type 0 (no image data)", Patched(good, 2, 0), ecUnknownFormat, false},
      {"pixel depth 7", Patched(good, 16, 7), ecUnknownFormat, false},
      {"colour-map type 2", Patched(good, 1, 2), ecUnknownFormat, false},
      {"width 0", Patched(Patched(good, 12, 0), 13, 0), ecUnknownFormat, false},
      {"colour map cut", Cut(mapped, 18 + 26 + 100), ecReadError, false},
      {"raw pixels cut", Cut(good, 5000), ecFileTooShortForPicture, false},
      {"run-length pixels cut", Cut(goodRle, 3000), ecUnexpectedEof, true},
      {"extension area offset past the end",
       [&] {
         auto b = good;
         const size_t at = b.size() - 26;
         b[at] = 0xF0, b[at + 1] = 0xFF, b[at + 2] = 0xFF, b[at + 3] = 0;
         return b;
       }(),
       ecUnexpectedEof, true},
  };
  ExpectReadCodes(files, ffTarga);
}

// A colour map may name indexes past 255 (here 200..299); only the entries an 8-bit pixel can
// reach are kept, the rest is skipped. The colours are those ImageMagick reads.
TEST(Targa, ColourMapEntriesPast255AreSkipped) {
  const auto bytes =
      ReadFileBytes(std::string(PELMORA_FUZZ_REGRESSIONS) + "/targa/colour-map-past-256.tga");
  ASSERT_EQ(bytes.size(), 18u + 300u + 4u);
  auto loaded = LoadBytes(bytes, ffTarga);
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.error, ecNone);
  // Colours as 0xBBGGRR: red 255, green 128, blue the entry's number.
  EXPECT_EQ(loaded.dib->PixelColor(0, 0), 0x0080FFu);  // index 200: the first entry
  EXPECT_EQ(loaded.dib->PixelColor(1, 0), 0x0180FFu);
  EXPECT_EQ(loaded.dib->PixelColor(2, 0), 0x3780FFu);  // index 255: entry 55
  EXPECT_EQ(loaded.dib->PixelColor(3, 0), 0x000000u);  // below the map: black
}

// The footer is looked for at the end of the stream, which is this image's end only when the
// image starts the stream: elsewhere the pixels are read and 9 is reported.
TEST(Targa, StreamNotAtStartReadsPixelsAndGivesNine) {
  auto bytes = ReadFileBytes(Suite("utc24.tga"));
  std::vector<uint8_t> padded(100 + bytes.size(), 0xAB);
  std::copy(bytes.begin(), bytes.end(), padded.begin() + 100);
  TpelImageFileMgr manager;
  MemoryStream stream(padded);
  stream.Seek(100);
  auto dib = manager.LoadFromStream(&stream, ffTarga);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.LastError(), ecUnknownFormat);
  auto whole = LoadBytes(bytes, ffTarga);
  EXPECT_EQ(dib->bits, whole.dib->bits);
}

}  // namespace
}  // namespace pelmora::test
