// The PNG writer: what it writes passes pngcheck and decodes through libpng (pngtopnm) and
// ImageMagick to exactly our pixels, with the chunks, depths and colour types it promises.
#include <gtest/gtest.h>

#include <zlib.h>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "codecs/png/png_image.h"
#include "imaging/image.h"
#include "png_test_util.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

std::unique_ptr<Dib> PatternDib(int width, int height, int bits, bool grayRamp,
                                bool whiteFirst = false) {
  // The seed depends on bit count and width, so each format gets its own but repeatable noise.
  auto dib = test::NoiseDib(width, height, bits, static_cast<uint32_t>(bits * 31 + width));
  // Smooth areas too, so that filters and matches have something to do.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* row = dib->StoredRow(y);
    for (int i = 0; i < dib->RowStride(); ++i) row[i] = static_cast<uint8_t>(i / 7 + y);
  }
  if (bits <= 8) {
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
      // For a 4-bit table, n = 16 and entry 1 gets level 17; with whiteFirst it becomes 238.
      const int level = i * 255 / (n - 1);
      const uint8_t v = static_cast<uint8_t>(whiteFirst ? 255 - level : level);
      // Both grayRamp and whiteFirst produce gray entries. Only whiteFirst reverses their order,
      // and the colour formula wraps through the uint8_t casts.
      dib->colors[i] = grayRamp || whiteFirst
                           ? RgbQuad{v, v, v, 0}
                           : RgbQuad{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
                                     static_cast<uint8_t>(255 - i), 0};
    }
  }
  return dib;
}

struct Format {
  const char* name;
  int bits;
  bool gray;
  uint8_t depth;
  uint8_t colorType;
};

// Gray ramps must be written as colour type 0 and colour tables as type 3, both at the DIB's own
// depth; 24-bit and 32-bit DIBs become 8-bit RGB and RGBA.
constexpr Format kFormats[] = {
    {"1-bit gray", 1, true, 1, 0},   {"1-bit palette", 1, false, 1, 3},
    {"4-bit gray", 4, true, 4, 0},   {"4-bit palette", 4, false, 4, 3},
    {"8-bit gray", 8, true, 8, 0},   {"8-bit palette", 8, false, 8, 3},
    {"24-bit RGB", 24, false, 8, 2}, {"32-bit RGBA", 32, false, 8, 6},
};

TEST(PngWrite, PeersReadExactlyOurPixels) {
  if (!test::HaveTool("pngcheck") || !test::HaveTool("pngtopnm"))
    GTEST_SKIP() << "peer tools missing";
  test::TempDir dir;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    // At a width of 83, the 1-bit and 4-bit rows end inside a byte, so the writer's packing of the
    // last pixels is checked too.
    auto dib = PatternDib(83, 37, f.bits, f.gray);
    uint8_t error = 1;
    const std::vector<uint8_t> png = test::EncodePng(*dib, 100, &error);
    ASSERT_EQ(error, ecNone);
    const auto chunks = test::SplitChunks(png);
    ASSERT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data[8], f.depth);
    EXPECT_EQ(chunks[0].data[9], f.colorType);
    const std::string file = dir.File("out.png");
    ASSERT_TRUE(test::WriteFileBytes(file, png));
    std::string report;
    // pngcheck must accept the file; its verbose report is printed when it does not.
    EXPECT_EQ(test::RunCommand("pngcheck -v " + test::ShellQuote(file) + " 2>&1", &report), 0)
        << report;
    std::string pnm;
    ASSERT_EQ(
        test::RunCommand("pngtopnm " + test::ShellQuote(file) + " | pamdepth 255 | ppmtoppm", &pnm),
        0);
    test::RgbImage libpng;
    ASSERT_TRUE(test::ReadPnmBytes(pnm, libpng));
    const test::RgbImage ours = test::ToRgb(*dib);
    EXPECT_EQ(test::MaxDifference(libpng, ours), 0);
    test::RgbImage magick;
    ASSERT_TRUE(test::DecodeWithImageMagick(file, magick));
    EXPECT_EQ(test::MaxDifference(magick, ours), 0);
    // And our own reader gives the pixels back.
    auto back = test::DecodePng(png, &error);
    EXPECT_EQ(error, ecNone);
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*back), ours), 0);
  }
}

TEST(PngWrite, ChunkOrderAndIdatSizes) {
  auto dib = test::LoadDib(test::DataPath("photos/chelsea.png"));
  ASSERT_TRUE(dib);
  TpelImageFileMgr manager;
  manager.ImageInfo().Author = "Pelmora";
  manager.ImageInfo().Title = "Chelsea";
  manager.ImageInfo().XResolutionPerMetre = 3779.4;
  manager.ImageInfo().YResolutionPerMetre = 3779.6;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffPNG, dib.get());
  ASSERT_EQ(manager.LastError(), ecNone);
  const auto chunks =
      test::SplitChunks(std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()));
  std::vector<std::string> order;
  for (const auto& c : chunks)
    if (order.empty() || order.back() != c.type) order.push_back(c.type);
  EXPECT_EQ(order, (std::vector<std::string>{"IHDR", "pHYs", "tIME", "tEXt", "IDAT", "IEND"}));
  EXPECT_EQ(chunks[0].data.size(), 13u);
  // 3779.4 becomes 3779 and 3779.6 becomes 3780, so the writer rounds the resolutions to the
  // nearest whole number rather than truncating.
  EXPECT_EQ(chunks[1].data,
            (std::vector<uint8_t>{0, 0, 0x0E, 0xC3, 0, 0, 0x0E, 0xC4, 1}));  // 3779, 3780
  EXPECT_EQ(chunks[2].data.size(), 7u);
  // Author is written before Title, each as keyword, NUL and text, with the NUL kept by building
  // the expected strings with an explicit length.
  EXPECT_EQ(std::string(chunks[3].data.begin(), chunks[3].data.end()),
            std::string("Author\0Pelmora", 14));
  EXPECT_EQ(std::string(chunks[4].data.begin(), chunks[4].data.end()),
            std::string("Title\0Chelsea", 13));
  const auto idat =
      test::IdatPayloads(std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()));
  ASSERT_GT(idat.size(), 2u);
  // Every IDAT chunk except the last is exactly 8192 bytes; the last holds the remaining 1 to 8192
  // bytes.
  for (size_t i = 0; i + 1 < idat.size(); ++i) EXPECT_EQ(idat[i].size(), 8192u);
  EXPECT_GT(idat.back().size(), 0u);
  EXPECT_LE(idat.back().size(), 8192u);
  EXPECT_TRUE(chunks.back().type == "IEND" && chunks.back().data.empty());
}

TEST(PngWrite, ColourTypeFollowsTheColourTable) {
  struct Case {
    const char* what;
    int bits;
    bool gray, whiteFirst;
    uint8_t colorType;
    size_t plteBytes;
  } cases[] = {
      {"8-bit gray ramp", 8, true, false, 0, 0},
      {"8-bit white to black", 8, false, true, 3, 768},
      {"1-bit black and white", 1, true, false, 0, 0},
      {"1-bit white and black", 1, false, true, 3, 6},
  };
  for (const Case& c : cases) {
    auto dib = PatternDib(9, 4, c.bits, c.gray, c.whiteFirst);
    const auto chunks = test::SplitChunks(test::EncodePng(*dib, 75));
    EXPECT_EQ(chunks[0].data[9], c.colorType) << c.what;
    size_t plte = 0;
    for (const auto& chunk : chunks)
      if (chunk.type == "PLTE") plte = chunk.data.size();
    EXPECT_EQ(plte, c.plteBytes) << c.what;
  }
  // A gray table that is not the ramp of its depth keeps its grays: written as a palette.
  auto dib = PatternDib(9, 4, 4, true);
  // Steps of 5 are gray but not the 4-bit ramp, whose step is 17, so they cannot be stored as gray
  // samples.
  for (int i = 0; i < 16; ++i)
    dib->colors[i] = RgbQuad{static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i * 5),
                             static_cast<uint8_t>(i * 5), 0};
  const auto png = test::EncodePng(*dib, 75);
  EXPECT_EQ(test::SplitChunks(png)[0].data[9], 3);
  auto back = test::DecodePng(png);
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*back), test::ToRgb(*dib)), 0);
}

TEST(PngWrite, FilterChoiceOfTheRows) {
  // Row 0 may only be None or Sub; rows without five equal bytes in any filtering stay None.
  // A horizontal gray ramp: None has no run of five, Sub has runs from the second pixel on,
  // Up (and Paeth, which ties with it and comes later) only zeros below the first row.
  auto flat = Dib::Create(40, 6, 24);
  for (int y = 0; y < 6; ++y)
    for (int i = 0; i < 120; ++i) flat->StoredRow(y)[i] = static_cast<uint8_t>(i / 3 * 2);
  auto noise = test::NoiseDib(40, 6, 24, 3);
  for (const Dib* dib : {flat.get(), noise.get()}) {
    // The IDAT payloads are joined into the single zlib stream they form together.
    const std::vector<uint8_t> z = [&] {
      std::vector<uint8_t> all;
      for (const auto& c : test::IdatPayloads(test::EncodePng(*dib, 50)))
        all.insert(all.end(), c.begin(), c.end());
      return all;
    }();
    // Six rows of one filter byte plus 40 x 3 sample bytes; the exact decompressed size check
    // shows that nothing else was written.
    std::vector<uint8_t> raw(6 * (1 + 40 * 3));
    uLongf size = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &size, z.data(), static_cast<uLong>(z.size())), Z_OK);
    ASSERT_EQ(size, raw.size());
    for (int y = 0; y < 6; ++y) {
      // A row's filter type is its first byte, and each row takes 121 bytes.
      const uint8_t type = raw[static_cast<size_t>(y) * 121];
      if (dib == noise.get()) {
        EXPECT_EQ(type, 0) << "row " << y;
      } else
        EXPECT_EQ(type, y == 0 ? 1 : 2) << "row " << y;
    }
  }
}

TEST(PngWrite, SixteenBitImagesAreRefused) {
  auto dib = Dib::Create(4, 4, 16);
  uint8_t error = 0;
  const std::vector<uint8_t> png = test::EncodePng(*dib, 100, &error);
  EXPECT_EQ(error, ecBitDepthNotSupported);
  // A refused 16-bit DIB leaves only the 8-byte PNG signature in the stream.
  EXPECT_EQ(png, (std::vector<uint8_t>{137, 80, 78, 71, 13, 10, 26, 10}));
}

TEST(PngWrite, CommandLineConvertBothWays) {
  test::TempDir dir;
  const std::string png = dir.File("chelsea.png"), bmp = dir.File("back.bmp");
  const std::string cli = PELMORA_CLI_PATH;
  // The command-line tool converts the BMP sample to PNG and back again. The final BMP must match
  // the original exactly, so the round trip through PNG loses nothing.
  ASSERT_EQ(test::RunCommand(cli + " convert " +
                             test::ShellQuote(test::DataPath("../../samples/chelsea.bmp")) + " " +
                             test::ShellQuote(png)),
            0);
  ASSERT_EQ(
      test::RunCommand(cli + " convert " + test::ShellQuote(png) + " " + test::ShellQuote(bmp)), 0);
  TpelImage original, written, back;
  ASSERT_EQ(original.LoadFromFile(test::DataPath("../../samples/chelsea.bmp")), ecNone);
  ASSERT_EQ(written.LoadFromFile(png), ecNone);
  EXPECT_EQ(written.Compression, cmPngDeflate);
  ASSERT_EQ(back.LoadFromFile(bmp), ecNone);
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*original.DibHandle()), test::ToRgb(*back.DibHandle())),
            0);
  // Writing sets Compression 26 as well.
  TpelImageFileMgr manager;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffPNG, original.DibHandle());
  EXPECT_EQ(manager.LastError(), ecNone);
  // The codec is driven directly, given only a source DIB, to show that saving sets its own
  // Compression field without the manager.
  TpelPNGImage codec;
  codec.SourceDib = original.DibHandle();
  MemoryStream other;
  codec.SaveToStream(&other);
  EXPECT_EQ(codec.Compression, cmPngDeflate);
}

}  // namespace
}  // namespace pelmora
