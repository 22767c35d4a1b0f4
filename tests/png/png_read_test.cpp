// The PNG reader: PngSuite against libpng (pngtopnm), the corrupt PngSuite files, and the
// reader's own rules (background blending, 2-bit images, Adam7, text, partial images).
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <map>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "codecs/png/png_image.h"
#include "imaging/image.h"
#include "png_test_util.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::RawChunk;

// Checks the PNG decoder in three ways: every readable PngSuite file against netpbm's libpng-based
// pngtopnm output, blended over the background the way the reader blends; 16-bit files made by
// ImageMagick and Pillow against their own samples; and each corrupt PngSuite file against its
// expected error code. Small images built in memory with BuildPng and Zlib test single rules:
// alpha blending, 2-bit repacking, one-pixel Adam7, split and empty IDAT chunks, partial images
// after truncation or a CRC error, and text and resolution chunks. All decoding goes through
// DecodePng, which uses a fresh format manager, except the tests that inspect the manager's or
// codec's own fields.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
  out.resize(size);
  return out;
}

// libpng's pixels: pngtopnm of the file without its sBIT chunk (which makes pngtopnm scale the
// samples down), expanded to 8-bit RGB, and its alpha channel (255 without one).
bool LibpngPixels(const std::vector<uint8_t>& png, const std::string& dir, test::RgbImage& rgb,
                  test::RgbImage& alpha, bool& hasAlpha) {
  std::vector<RawChunk> kept;
  for (RawChunk& c : test::SplitChunks(png))
    if (c.type != "sBIT") kept.push_back(std::move(c));
  const std::string file = dir + "/in.png";
  test::WriteFileBytes(file, test::BuildPng(kept));
  const std::string q = test::ShellQuote(file);
  std::string out;
  // pamdepth sets the maximum sample value to 255 and ppmtoppm promotes gray output to PPM, so
  // every file comes back as 8-bit RGB whatever its colour type and depth.
  if (test::RunCommand("pngtopnm -quiet " + q + " 2>/dev/null | pamdepth 255 | ppmtoppm", &out) !=
      0)
    return false;
  if (!test::ReadPnmBytes(out, rgb)) return false;
  // The first kept chunk is IHDR, and byte 9 of its data is the colour type; 4 (gray with alpha)
  // and 6 (RGBA) are the types that carry an alpha channel.
  const uint8_t colorType = kept[0].data[9];
  hasAlpha = colorType == 4 || colorType == 6;
  if (!hasAlpha) return true;
  // The -alpha output is also passed through ppmtoppm, so the alpha image has three equal bytes
  // per pixel, and alpha.rgb[i] lines up with each colour byte of the picture.
  if (test::RunCommand("pngtopnm -quiet -alpha " + q + " 2>/dev/null | pamdepth 255 | ppmtoppm",
                       &out) != 0)
    return false;
  return test::ReadPnmBytes(out, alpha);
}

TEST(PngRead, PngSuiteGivesLibpngPixelsBlendedOverTheBackground) {
  if (!test::HaveTool("pngtopnm") || !test::HaveTool("pamdepth")) GTEST_SKIP() << "netpbm missing";
  test::TempDir dir;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test::DataPath("pngsuite"))) {
    const std::string name = entry.path().filename().string();
    // Files whose names start with 'x' are the corrupt PngSuite files, which the corrupt-file test
    // expects to fail with a code instead.
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(entry.path().string());
    const std::vector<RawChunk> chunks = test::SplitChunks(bytes);
    // IHDR data holds width and height in bytes 0 to 7, then the bit depth at byte 8 and the
    // colour type at byte 9.
    const uint8_t depth = chunks[0].data[8];
    const uint8_t colorType = chunks[0].data[9];
    uint8_t error = 0;
    auto dib = test::DecodePng(bytes, &error);
    ASSERT_EQ(error, ecNone);
    ASSERT_TRUE(dib);
    test::RgbImage expected, alpha;
    bool hasAlpha = false;
    ASSERT_TRUE(LibpngPixels(bytes, dir.path().string(), expected, alpha, hasAlpha));
    if (hasAlpha) {
      // Blended as (sample x alpha + (255 - alpha) x background) div 255; bKGD or black.
      int bg[3] = {0, 0, 0};
      // A gray-with-alpha bKGD holds one 16-bit gray value, used for all three channels. An RGBA
      // bKGD holds three 16-bit values. If several bKGD chunks are present, the last one wins.
      for (const RawChunk& c : chunks) {
        if (c.type != "bKGD") continue;
        if (colorType == 4)
          bg[0] = bg[1] = bg[2] = (c.data[0] << 8) | c.data[1];
        else
          for (int k = 0; k < 3; ++k) bg[k] = (c.data[2 * k] << 8) | c.data[2 * k + 1];
      }
      // A 16-bit background is narrowed like the samples: (v x 255 + 32767) div 65535.
      if (depth == 16)
        for (int& level : bg) level = (level * 255 + 32767) / 65535;
      // Worked example: sample 200, alpha 128 over a black background gives (200 x 128 + 127 x 0)
      // div 255 = 25600 div 255 = 100.
      for (size_t i = 0; i < expected.rgb.size(); ++i) {
        const int a = alpha.rgb[i];
        expected.rgb[i] = static_cast<uint8_t>((expected.rgb[i] * a + (255 - a) * bg[i % 3]) / 255);
      }
    }
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), expected), 0);
    // A 2-bit image becomes a 4-bit DIB, a 16-bit gray one an 8-bit DIB (pamdepth narrows as
    // the reader does, (v x 255 + 32767) div 65535); the rest keep their depth or become 8/24/32.
    const int expectedBits = colorType == 2   ? 24
                             : colorType == 6 ? 32
                             : depth == 2     ? 4
                             : depth == 16    ? 8
                                              : depth;
    EXPECT_EQ(dib->BitCount(), expectedBits);
    ++compared;
  }
  // Requires that most of the suite was actually compared, so an empty or wrongly located data
  // directory cannot pass.
  EXPECT_GT(compared, 150);
}

// 16-bit files of ImageMagick (RGB, RGBA with a bKGD) and Pillow (gray), against the peer's own
// 16-bit samples narrowed by (v x 255 + 32767) div 65535 (and, with alpha, blended as the reader
// blends); ImageMagick's own 8-bit rendering of the RGB file is the same.
TEST(PngRead, SixteenBitFilesOfOtherProgramsMatchTheirSamples) {
  if (!test::HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  const std::string photo = test::ShellQuote(test::DataPath("tiff/coffee_crop.ppm"));
  // Each case names the output file, gives the command that writes it (OUT stands for its path),
  // and gives the bit count the reader's DIB must have.
  struct Case {
    const char* name;
    std::string command;
    int bitCount;
  } cases[] = {
      {"rgb48.png", "/usr/bin/convert " + photo + " -depth 16 png48:OUT", 24},
      {"rgba64.png",
       "/usr/bin/convert " + photo +
           " -depth 16 -alpha set -channel A -fx 'i/w' +channel "
           "-background '#204060' png64:OUT",
       32},
      {"gray16.png",
       "/usr/bin/python3 -c \"from PIL import Image; import sys; im = Image.open(sys.argv[1])"
       ".convert('L').point(lambda v: v * 257, 'I'); im.save(sys.argv[2])\" " +
           photo + " OUT",
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(c.name);
    std::string command = c.command;
    // Each command contains OUT exactly once, so replacing the first occurrence is enough.
    command.replace(command.find("OUT"), 3, test::ShellQuote(file));
    // Only the Pillow case is skipped when the module cannot be imported; the ImageMagick cases
    // still run.
    if (command.find("python3") != std::string::npos &&
        test::RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
      continue;  // Pillow missing
    ASSERT_EQ(test::RunCommand(command + " 2>&1"), 0) << command;
    const std::vector<uint8_t> bytes = test::ReadFileBytes(file);
    // Confirms the peer really wrote bit depth 16, so the narrowing path of the reader is the one
    // exercised.
    ASSERT_EQ(test::SplitChunks(bytes)[0].data[8], 16);
    // Starts non-zero so that a passing check below shows the decoder actually reported success.
    uint8_t error = 1;
    auto dib = test::DecodePng(bytes, &error);
    ASSERT_TRUE(dib);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(dib->BitCount(), c.bitCount);
    std::string raw;
    // ImageMagick dumps the file as big-endian 16-bit RGBA, eight bytes per pixel, which gives the
    // peer's own samples.
    ASSERT_EQ(
        test::RunCommand(
            "/usr/bin/convert " + test::ShellQuote(file) + " -depth 16 -endian MSB rgba:-", &raw),
        0);
    // Only an RGB-form bKGD of at least six bytes counts. Otherwise the background stays black,
    // and it then only matters for pixels with alpha below 255.
    int bg[3] = {0, 0, 0};
    for (const RawChunk& chunk : test::SplitChunks(bytes))
      if (chunk.type == "bKGD" && chunk.data.size() >= 6)
        for (int k = 0; k < 3; ++k)
          bg[k] = (((chunk.data[2 * k] << 8) | chunk.data[2 * k + 1]) * 255 + 32767) / 65535;
    test::RgbImage expected;
    expected.width = dib->Width();
    expected.height = dib->Height();
    // Sample index i maps to bytes 2i and 2i+1 of the dump, high byte first.
    auto narrow = [&](size_t i) {
      const int v = (static_cast<uint8_t>(raw[2 * i]) << 8) | static_cast<uint8_t>(raw[2 * i + 1]);
      return (v * 255 + 32767) / 65535;
    };
    for (size_t p = 0; p < raw.size() / 8; ++p) {
      // Alpha is the fourth sample of each pixel. When it narrows to 255, the blend returns the
      // colour sample unchanged: (s x 255 + 0) div 255 = s.
      const int a = narrow(4 * p + 3);
      for (int k = 0; k < 3; ++k)
        expected.rgb.push_back(
            static_cast<uint8_t>((narrow(4 * p + k) * a + (255 - a) * bg[k]) / 255));
    }
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), expected), 0);
    // Only the RGB file, which has no alpha, is also compared with ImageMagick's own decoded 8-bit
    // pixels.
    if (c.bitCount == 24) {
      test::RgbImage rendered;
      ASSERT_TRUE(test::DecodeWithImageMagick(file, rendered));
      EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), rendered), 0);
    }
  }
}

TEST(PngRead, CorruptPngSuiteFilesGiveTheirCode) {
  const std::map<std::string, uint8_t> expected = {
      {"xc1n0g08.png", 10}, {"xc9n2c08.png", 10}, {"xcrn0g04.png", 9},  {"xcsn0g01.png", 23},
      {"xd0n2c08.png", 20}, {"xd3n2c08.png", 20}, {"xd9n2c08.png", 20}, {"xdtn0g01.png", 17},
      {"xhdn0g08.png", 23}, {"xlfn0g04.png", 9},  {"xs1n0g01.png", 9},  {"xs2n0g01.png", 9},
      {"xs4n0g01.png", 9},  {"xs7n0g01.png", 9}};
  for (const auto& [name, code] : expected) {
    uint8_t error = 0;
    // Only the code is checked; a partial DIB returned beside it is ignored. Several files share
    // the same code.
    auto dib = test::DecodePng(test::ReadFileBytes(test::DataPath("pngsuite/" + name)), &error);
    EXPECT_EQ(error, code) << name;
  }
}

TEST(PngRead, AlphaIsBlendedOverBkgdOrBlack) {
  // Two RGBA pixels: transparent red, opaque green; then the same over a white bKGD, and
  // gray + alpha at half opacity over gray 100.
  const std::vector<uint8_t> rgba = {0, 200, 0, 0, 0, 0, 255, 0, 255};
  // Filter byte None, then one gray-with-alpha pixel: gray 40 at alpha 128.
  const std::vector<uint8_t> half = {0, 40, 128};
  struct Case {
    uint8_t colorType;
    std::vector<uint8_t> raw;
    std::vector<uint8_t> bkgd;
    std::vector<uint8_t> expected;  // RGB of the pixels
  } cases[] = {
      {6, rgba, {}, {0, 0, 0, 0, 255, 0}},
      {6, rgba, {0, 255, 0, 255, 0, 255}, {255, 255, 255, 0, 255, 0}},
      {4, half, {0, 100}, {69, 69, 69}},  // (40 x 128 + 127 x 100) div 255
  };
  for (const Case& c : cases) {
    // The RGBA raw data holds two pixels and the gray data holds one, so the width follows the
    // colour type.
    const uint32_t width = c.colorType == 6 ? 2 : 1;
    std::vector<RawChunk> chunks = {{"IHDR", test::Ihdr(width, 1, 8, c.colorType)}};
    if (!c.bkgd.empty()) chunks.push_back({"bKGD", c.bkgd});
    chunks.push_back({"IDAT", Zlib(c.raw)});
    chunks.push_back({"IEND", {}});
    uint8_t error = 1;
    auto dib = test::DecodePng(test::BuildPng(chunks), &error);
    ASSERT_EQ(error, ecNone);
    EXPECT_EQ(test::ToRgb(*dib).rgb, c.expected);
  }
}

// Each pair of 2-bit indices becomes two 4-bit nibbles, high nibble first; the palette is copied
// into the DIB's colour table.
TEST(PngRead, TwoBitPaletteBecomesFourBitIndices) {
  // One row of 5 pixels, indices 3 2 1 0 3: bytes 11100100 11000000.
  const std::vector<uint8_t> plte = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
  auto png = test::BuildPng({{"IHDR", test::Ihdr(5, 1, 2, 3)},
                             {"PLTE", plte},
                             {"IDAT", Zlib({0, 0xE4, 0xC0})},
                             {"IEND", {}}});
  uint8_t error = 1;
  auto dib = test::DecodePng(png, &error);
  ASSERT_EQ(error, ecNone);
  ASSERT_EQ(dib->BitCount(), 4);
  const uint8_t* row = dib->RowFromTop(0);
  EXPECT_EQ(row[0], 0x32);
  EXPECT_EQ(row[1], 0x10);
  // The fifth index fills only the high nibble of the third byte, so the low nibble is padding and
  // is masked off.
  EXPECT_EQ(row[2] & 0xF0, 0x30);
  // Palette entry 3 is (40, 0, 0), so the table keeps the PLTE order.
  EXPECT_EQ(dib->colors[3].red, 40);
}

// In a 1x1 Adam7 image only the first pass holds a pixel. The other six passes are empty and carry
// no rows or filter bytes, so the data is one filter byte and one sample.
TEST(PngRead, InterlacedOnePixelReadsOnlyTheFirstPass) {
  auto make = [](const std::vector<uint8_t>& raw) {
    return test::BuildPng({{"IHDR", test::Ihdr(1, 1, 8, 0, 1)}, {"IDAT", Zlib(raw)}, {"IEND", {}}});
  };
  uint8_t error = 1;
  auto dib = test::DecodePng(make({0, 77}), &error);
  EXPECT_EQ(error, ecNone);
  ASSERT_TRUE(dib);
  EXPECT_EQ(dib->RowFromTop(0)[0], 77);
  // Bytes for a second pass are more data than the image needs.
  dib = test::DecodePng(make({0, 77, 0, 5}), &error);
  EXPECT_EQ(error, ecUnknownFormat);
  // The format manager is used directly here so that its Interlaced and Compression fields can be
  // read after loading.
  TpelImageFileMgr manager;
  MemoryStream stream(make({0, 77}));
  manager.LoadFromStream(&stream, ffPNG);
  EXPECT_EQ(manager.Interlaced, 1);
  EXPECT_EQ(manager.Compression, cmPngDeflate);
}

TEST(PngRead, ZeroLengthChunksAndSplitImageData) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < 16; ++y) {
    // Filter types 0 to 4 repeat down the rows; the following bytes x * y stay at most 225, so
    // they fit a byte.
    raw.push_back(static_cast<uint8_t>(y % 5));  // every filter type
    for (int x = 0; x < 16; ++x) raw.push_back(static_cast<uint8_t>(x * y));
  }
  const std::vector<uint8_t> z = Zlib(raw);
  // A zero-length IDAT comes before any data, and another follows each 7-byte slice, so the reader
  // must accept empty IDAT chunks anywhere in the run.
  std::vector<RawChunk> chunks = {{"IHDR", test::Ihdr(16, 16, 8, 0)}, {"IDAT", {}}};
  // The zlib stream is cut into 7-byte slices; std::min keeps the last slice, which may be
  // shorter, inside the stream.
  for (size_t at = 0; at < z.size(); at += 7) {
    chunks.push_back(
        {"IDAT", std::vector<uint8_t>(z.begin() + static_cast<long>(at),
                                      z.begin() + static_cast<long>(std::min(at + 7, z.size())))});
    chunks.push_back({"IDAT", {}});
  }
  chunks.push_back({"IEND", {}});
  uint8_t error = 1;
  auto dib = test::DecodePng(test::BuildPng(chunks), &error);
  EXPECT_EQ(error, ecNone);
  ASSERT_TRUE(dib);
}

TEST(PngRead, TruncatedOrDamagedDataKeepsTheDecodedRows) {
  auto original = test::LoadDib(test::DataPath("photos/chelsea.png"));
  ASSERT_TRUE(original);
  const std::vector<uint8_t> png = test::EncodePng(*original, 50);
  const test::RgbImage expected = test::ToRgb(*original);
  // ToRgb gives three bytes per pixel, so one row of the comparison is width x 3 bytes.
  const size_t rowBytes = static_cast<size_t>(original->Width()) * 3;

  // Cut in the middle of the image data: the top rows are there, the rest zero.
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  uint8_t error = 0;
  auto dib = test::DecodePng(cut, &error);
  EXPECT_NE(error, ecNone);
  ASSERT_TRUE(dib);
  const test::RgbImage partial = test::ToRgb(*dib);
  EXPECT_TRUE(std::equal(partial.rgb.begin(),
                         partial.rgb.begin() + static_cast<long>(rowBytes * 20),
                         expected.rgb.begin()));
  // The last byte belongs to the bottom row, which lies past the cut and so keeps its zero fill.
  EXPECT_EQ(partial.rgb.back(), 0);

  // A CRC error in a later IDAT chunk: error 23, but every row is decoded.
  // Flip one bit of the third IDAT chunk's CRC.
  const std::vector<RawChunk> chunks = test::SplitChunks(png);
  std::vector<uint8_t> damaged = png;
  // Starts after the 8-byte signature. Each chunk takes 12 bytes beyond its data (length, type,
  // CRC), so a chunk's CRC starts 8 + data size bytes after the chunk's start.
  size_t at = 8;
  int idat = 0;
  for (const RawChunk& c : chunks) {
    if (c.type == "IDAT" && ++idat == 3) {
      damaged[at + 8 + c.data.size()] ^= 1;
      break;
    }
    at += 12 + c.data.size();
  }
  dib = test::DecodePng(damaged, &error);
  EXPECT_EQ(error, ecCrcMismatch);
  ASSERT_TRUE(dib);
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), expected), 0);
}

TEST(PngRead, TextTimeAndResolutionGoToTheInfoRecord) {
  // A tEXt chunk is its keyword, a NUL byte, then the text with no terminator.
  auto text = [](const std::string& keyword, const std::string& value) {
    std::vector<uint8_t> d(keyword.begin(), keyword.end());
    d.push_back(0);
    d.insert(d.end(), value.begin(), value.end());
    return RawChunk{"tEXt", d};
  };
  // pHYs holds two 32-bit big-endian pixel counts, followed by a unit byte of 1 meaning per metre.
  const std::vector<uint8_t> phys = {0, 0,    0x0B, 0x13, 0,
                                     0, 0x0B, 0x14, 1};               // 2835, 2836 per metre
  const std::vector<uint8_t> time = {0x07, 0xD0, 2, 29, 12, 30, 15};  // 2000-02-29 12:30:15
  auto png = test::BuildPng({{"IHDR", test::Ihdr(1, 1, 8, 0)},
                             text("Comment", "abc"),
                             text("Author", "A. Writer"),
                             text("Title", "Caf\xE9"),
                             text("Warning", ""),  // nothing after the keyword: ignored
                             {"pHYs", phys},
                             {"tIME", time},
                             {"IDAT", Zlib({0, 9})},
                             {"IEND", {}}});
  TpelImageInfo info;
  // A Description that is already set is kept. The Comment text is appended after a carriage
  // return, with its keyword in upper case, as the expected value below shows.
  info.Description = "x";
  TpelPNGImage codec;
  // The codec writes the text, time and resolution into whatever record Info points to, so it must
  // be set before LoadFromStream.
  codec.Info = &info;
  MemoryStream stream(png);
  codec.LoadFromStream(&stream);
  ASSERT_EQ(codec.Error, ecNone);
  EXPECT_EQ(info.Description, "x\rCOMMENT\rabc");
  EXPECT_EQ(info.Author, "A. Writer");
  EXPECT_EQ(info.Title, "Caf\xC3\xA9");  // Latin-1 in the file, UTF-8 here
  EXPECT_EQ(info.XResolutionPerMetre, 2835);
  EXPECT_EQ(info.YResolutionPerMetre, 2836);
  EXPECT_EQ(info.FileDate, 951827415.0);
  // TakeResult hands over the decoded DIB, whose header carries the pHYs resolution as well.
  auto dib = codec.TakeResult();
  EXPECT_EQ(dib->header.xPelsPerMeter, 2835);
  // The stream is left after the IEND chunk.
  EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(PngRead, ManagerFindsAPngBehindAnotherExtension) {
  test::TempDir dir;
  // The copy has a BMP extension but PNG contents, so loading succeeds only if the manager detects
  // the format from the bytes rather than the name.
  const std::string file = dir.File("really-a-png.bmp");
  ASSERT_TRUE(std::filesystem::copy_file(test::DataPath("pngsuite/basn2c08.png"), file));
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(file);
  ASSERT_TRUE(dib);
  EXPECT_EQ(manager.LastError(), ecNone);
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffPNG);
  EXPECT_EQ(manager.Compression, cmPngDeflate);
}

}  // namespace
}  // namespace pelmora
