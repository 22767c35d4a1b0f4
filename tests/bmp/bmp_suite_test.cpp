// BMP Suite: the good files read to the pixels ImageMagick decodes; questionable and bad files
// either read or give an error code, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "codecs/format_manager.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(test::DataPath(folder)))
    if (entry.path().extension() == ".bmp") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BmpSuite, GoodFilesMatchImageMagick) {
  const auto files = FilesIn("bmpsuite/g");
  ASSERT_EQ(files.size(), 27u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(path);
    ASSERT_NE(dib, nullptr) << "error " << int(manager.LastError());
    EXPECT_EQ(manager.LastError(), ecNone);
    EXPECT_EQ(manager.ImageInfo().FileFormat, ffBMP);
    test::RgbImage ours = test::ToRgb(*dib);
    test::RgbImage theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(path, theirs));
    if (dib->BitCount() == 16) {
      // 5-bit channels: compare at the precision the file holds.
      for (auto& v : theirs.rgb) v &= 0xF8;
    }
    EXPECT_EQ(test::MaxDifference(ours, theirs), 0);
  }
}

TEST(BmpSuite, QuestionableAndBadFilesNeverCrash) {
  for (const std::string folder : {"bmpsuite/q", "bmpsuite/b"}) {
    for (const std::string& path : FilesIn(folder)) {
      SCOPED_TRACE(path);
      TpelImageFileMgr manager;
      auto dib = manager.LoadFromFile(path);
      if (!dib) {
        EXPECT_NE(manager.LastError(), ecNone);
      }
    }
  }
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

std::unique_ptr<Dib> LoadBmp(const std::string& path, uint8_t& error) {
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(path);
  error = manager.LastError();
  return dib;
}

test::RgbImage Reference(const std::string& name) {
  test::RgbImage image;
  test::DecodeWithImageMagick(test::DataPath("bmpsuite/reference/" + name), image);
  return image;
}

// Headers of 16 to 64 bytes (OS/2 2.x, and 52/56 bytes with their masks), 2-bit pixels and OS/2
// RLE24 data, which the suite calls questionable: read as the suite's reference renderings (for
// the files ImageMagick cannot read) or as ImageMagick reads them.
TEST(BmpSuite, QuestionableHeadersAndDepthsReadLikeTheirReferences) {
  struct Case {
    const char* file;
    const char* reference;  // a PNG of bmpsuite/reference, or empty: ImageMagick's reading
    int bitCount;
  } cases[] = {
      {"pal2.bmp", "pal2.png", 4},         {"pal2color.bmp", "pal2color.png", 4},
      {"rgba32h56.bmp", "", 24},           {"rgb32h52.bmp", "", 24},
      {"pal8os2v2.bmp", "pal8.png", 8},    {"pal8os2v2-16.bmp", "pal8.png", 8},
      {"pal8os2v2-sz.bmp", "pal8.png", 8}, {"pal8os2v2-40sz.bmp", "pal8.png", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::DataPath(std::string("bmpsuite/q/") + c.file);
    uint8_t error = 1;
    auto dib = LoadBmp(path, error);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(dib->BitCount(), c.bitCount);
    test::RgbImage expected;
    if (*c.reference)
      expected = Reference(c.reference);
    else
      ASSERT_TRUE(test::DecodeWithImageMagick(path, expected));
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), expected), 0);
  }
  // The RLE24 file holds a dithered copy of rgb24 (levels 51 apart at most).
  uint8_t error = 1;
  auto rle24 = LoadBmp(test::DataPath("bmpsuite/q/rgb24rle24.bmp"), error);
  ASSERT_NE(rle24, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_LE(test::MaxDifference(test::ToRgb(*rle24), Reference("rgb24.png")), 51);
}

std::vector<uint8_t> Le32Bytes(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// A file of a given info header (its size field set here), colour table and pixel bytes.
std::vector<uint8_t> BmpFile(std::vector<uint8_t> info, const std::vector<uint8_t>& pixels,
                             const std::vector<uint8_t>& table = {}) {
  const auto size = Le32Bytes(static_cast<uint32_t>(info.size()));
  std::copy(size.begin(), size.end(), info.begin());
  info.insert(info.end(), table.begin(), table.end());
  const uint32_t offset = static_cast<uint32_t>(14 + info.size());
  std::vector<uint8_t> file = {'B', 'M'};
  for (uint32_t v : {offset + static_cast<uint32_t>(pixels.size()), 0u, offset})
    for (uint8_t b : Le32Bytes(v)) file.push_back(b);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

std::unique_ptr<Dib> LoadBmpBytes(const std::vector<uint8_t>& bytes, uint8_t& error) {
  MemoryStream stream(bytes);
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromStream(&stream, ffBMP);
  error = manager.LastError();
  return dib;
}

// ImageMagick's 5-6-5 file with its 108-byte header cut to the 56 bytes of the same fields:
// the masks inside the header are honoured.
TEST(BmpHeaders, FiftySixByteHeaderHonoursItsMasks) {
  if (!test::HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  const std::string source = dir.File("565.bmp");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert " +
                             test::ShellQuote(test::DataPath("tiff/coffee_crop.ppm")) +
                             " -define bmp:subtype=RGB565 " + test::ShellQuote(source)),
            0);
  std::ifstream in(source, std::ios::binary);
  const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
  ASSERT_GT(original.size(), 14u + 108u);
  ASSERT_GE(original[14], 108);  // version 4 or 5
  const uint32_t offset =
      original[10] | (original[11] << 8) | (original[12] << 16) | (original[13] << 24);
  const std::vector<uint8_t> info(original.begin() + 14, original.begin() + 14 + 56);
  const std::vector<uint8_t> pixels(original.begin() + offset, original.end());
  uint8_t error = 1;
  auto dib = LoadBmpBytes(BmpFile(info, pixels), error);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(error, 0);
  test::RgbImage expected;
  ASSERT_TRUE(test::DecodeWithImageMagick(source, expected));
  // ImageMagick widens 5 and 6 bits by scaling, this reader by repeating the bits: within 4.
  EXPECT_LE(test::MaxDifference(test::ToRgb(*dib), expected), 4);
}

// OS/2 2.x RLE24 commands: an encoded run, an absolute run of odd length (padded), end of line,
// a delta, end of bitmap; and a cut stream.
TEST(BmpHeaders, Os2Rle24Commands) {
  std::vector<uint8_t> info(64, 0);
  for (auto [at, v] : {std::pair{4, 3u}, {8, 3u}}) {
    const auto b = Le32Bytes(v);
    std::copy(b.begin(), b.end(), info.begin() + at);
  }
  info[12] = 1;   // planes
  info[14] = 24;  // bits
  info[16] = 4;   // RLE24
  const std::vector<uint8_t> stream = {
      2, 10, 20, 30,                          // bottom row: two pixels (blue 10, green 20, red 30)
      0, 0,                                   // end of line
      0, 3,  1,  2,  3, 4, 5, 6, 7, 8, 9, 0,  // middle row: three pixels, one pad byte
      0, 0,                                   // end of line
      0, 2,  1,  0,                           // delta: right 1
      1, 40, 50, 60,                          // top row, column 1
      0, 1};                                  // end of bitmap
  uint8_t error = 1;
  auto dib = LoadBmpBytes(BmpFile(info, stream), error);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dib->BitCount(), 24);
  EXPECT_EQ(dib->PixelColor(0, 2), 0x000A141Eu);
  EXPECT_EQ(dib->PixelColor(1, 2), 0x000A141Eu);
  EXPECT_EQ(dib->PixelColor(2, 2), 0u);
  EXPECT_EQ(dib->PixelColor(0, 1), 0x00010203u);
  EXPECT_EQ(dib->PixelColor(2, 1), 0x00070809u);
  EXPECT_EQ(dib->PixelColor(1, 0), 0x0028323Cu);
  EXPECT_EQ(dib->PixelColor(0, 0), 0u);
  // The same header with compression 3 (Huffman 1D) is refused; an absolute run past the end
  // of the data gives 16 with the rows decoded so far.
  info[16] = 3;
  EXPECT_EQ(LoadBmpBytes(BmpFile(info, stream), error), nullptr);
  EXPECT_EQ(error, 13);
  info[16] = 4;
  const std::vector<uint8_t> cut(stream.begin(), stream.begin() + 10);
  auto partial = LoadBmpBytes(BmpFile(info, cut), error);
  EXPECT_EQ(error, 16);
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->PixelColor(0, 2), 0x000A141Eu);
}

// 2-bit pixels of a 40-byte header: held as a 4-bit DIB with the file's four colours.
TEST(BmpHeaders, TwoBitPixelsKeepTheirIndices) {
  std::vector<uint8_t> info(40, 0);
  info[4] = 5;   // width
  info[8] = 1;   // height
  info[12] = 1;  // planes
  info[14] = 2;  // bits
  const std::vector<uint8_t> table = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
  // Indices 0 1 2 3 2 in one byte and two bits of the next; the row padded to 4 bytes.
  const std::vector<uint8_t> pixels = {0x1B, 0x80, 0, 0};
  uint8_t error = 1;
  auto dib = LoadBmpBytes(BmpFile(info, pixels, table), error);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(dib->BitCount(), 4);
  EXPECT_EQ(dib->StoredRow(0)[0], 0x01);
  EXPECT_EQ(dib->StoredRow(0)[1], 0x23);
  EXPECT_EQ(dib->StoredRow(0)[2], 0x20);
  EXPECT_EQ(dib->PixelColor(3, 0), 0x000000FFu);
}

}  // namespace
}  // namespace pelmora
