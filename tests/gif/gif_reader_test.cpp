// The GIF reader on hand-built files: extensions, local colour tables, interlacing, placement,
// and broken files that must give a code and keep what was decoded.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "codecs/format_manager.h"
#include "codecs/gif/gif_image.h"
#include "codecs/lzw/lzw_coder.h"
#include "platform/stream.h"
#include "support/gif_test_support.h"

namespace pelmora {
namespace {

// The codec's Error, Compression and Interlaced fields are copied after the load, next to the DIB
// taken from it, so each test can check them after the codec is gone.
struct ReadResult {
  std::unique_ptr<Dib> dib;
  uint8_t error = 0;
  uint8_t compression = 0;
  uint8_t interlaced = 0;
};

// Reads from memory with a fresh codec each time. TakeResult moves the DIB out, and the result may
// be empty when the load failed early.
ReadResult ReadGif(const std::vector<uint8_t>& bytes) {
  MemoryStream stream(bytes);
  TpelGIFImage codec;
  codec.LoadFromStream(&stream);
  return {codec.TakeResult(), codec.Error, codec.Compression, codec.Interlaced};
}

// Writes 3 bytes per entry in red, green, blue order, as a GIF colour table stores them. The
// fourth byte of RgbQuad is dropped.
std::vector<uint8_t> RgbTable(const std::vector<RgbQuad>& colours) {
  std::vector<uint8_t> out;
  for (const RgbQuad& c : colours) out.insert(out.end(), {c.red, c.green, c.blue});
  return out;
}

// Pixels in coding order (rows from the top, or by interlace pass).
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels, int minCodeSize) {
  // Codes the pixels as one segment with the reference coder, with interlacing off. The caller
  // must already have put the pixels in pass order if the image is interlaced.
  return test::ReferenceGifLzw({pixels}, minCodeSize, false);
}

// 9-bit codes, least significant bit first.
std::vector<uint8_t> PackCodes(const std::vector<int>& codes) {
  // Trace for {256, 5}: 256 fills bits 0 to 8, and 0x00 goes out with bit 8 left over. 5 shifted
  // by 1 makes 0x0B, which goes out, and the last 2 bits flush as 0x00. The width stays fixed at
  // 9, which holds only while fewer than 256 codes follow a clear.
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int count = 0;
  for (int code : codes) {
    buffer |= static_cast<uint32_t>(code) << count;
    for (count += 9; count >= 8; count -= 8, buffer >>= 8)
      out.push_back(static_cast<uint8_t>(buffer));
  }
  if (count > 0) out.push_back(static_cast<uint8_t>(buffer));
  return out;
}

// A builder for a w x h 8-bit picture of indices f(x, y) with a 256-colour global table.
test::GifBuilder EightBit(int w, int h, const std::vector<RgbQuad>& colours,
                          const std::function<int(int, int)>& f) {
  test::GifBuilder b;
  b.width = b.imageWidth = w;
  b.height = b.imageHeight = h;
  // 0xF7 declares a global table of 2^(7+1) = 256 entries, which matches the 768 bytes of
  // RgbTable.
  b.screenFlags = 0xF7;
  b.globalTable = RgbTable(colours);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(static_cast<uint8_t>(f(x, y)));
  // A minimum code size of 8 gives roots 0 to 255, a clear code of 256 and an end code of 257.
  b.minCodeSize = 8;
  b.lzw = Lzw(pixels, 8);
  return b;
}

TEST(GifReader, ExtensionsAreSkippedAndTransparencyShowsThePaletteColour) {
  const auto colours = test::DistinctColours(256, 3);
  auto b = EightBit(9, 7, colours, [](int x, int y) { return x * 7 + y; });
  b.extensions = {test::GraphicControlExtension(5), test::CommentExtension("made by hand"),
                  test::ApplicationExtension()};
  const ReadResult r = ReadGif(b.Bytes());
  ASSERT_TRUE(r.dib);
  EXPECT_EQ(r.error, ecNone);
  // A file with a GIF89a signature reports 25 here, against 24 in the GIF87a test at the end.
  EXPECT_EQ(r.compression, 25);
  EXPECT_EQ(r.dib->BitCount(), 8);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(test::PixelIndex(*r.dib, x, y), x * 7 + y);
  EXPECT_EQ(r.dib->colors[5], colours[5]);  // the transparent index keeps its colour
}

TEST(GifReader, LocalColourTables) {
  const auto global = test::DistinctColours(256, 4);
  const auto local = test::DistinctColours(256, 5);
  struct Case {
    const char* name;
    uint8_t screenFlags;
    int globalEntries;
    int localBits;
    int dibBits;
  } cases[] = {
      {"local smaller than global", 0xF7, 256, 2, 8},
      {"local larger than global", 0x80, 2, 8, 8},  // the DIB widens to hold every index
      {"local 16 over global 2", 0x80, 2, 4, 4},
      {"local only", 0x70, 0, 3, 8},
  };
  // In the "local only" case, 0x70 clears the global-table bit, so globalEntries is 0 and the
  // reader has only the local table of 8 entries. Its DIB still comes out at 8 bits.
  for (const Case& c : cases) {
    const int entries = 1 << c.localBits;
    test::GifBuilder b;
    b.width = b.imageWidth = 6;
    b.height = b.imageHeight = 5;
    b.screenFlags = c.screenFlags;
    b.globalTable =
        RgbTable(std::vector<RgbQuad>(global.begin(), global.begin() + c.globalEntries));
    // 0x80 sets the local-table bit, and the low 3 bits hold the size as a power minus one. For
    // example, localBits 2 gives flags 0x81 and 4 entries.
    b.imageFlags = static_cast<uint8_t>(0x80 | (c.localBits - 1));
    b.localTable = RgbTable(std::vector<RgbQuad>(local.begin(), local.begin() + entries));
    std::vector<uint8_t> pixels;
    // Stepping by 5 modulo the table size reaches every entry. With 4 entries, i = 0 to 3 gives 0,
    // 1, 2, 3.
    for (int i = 0; i < 30; ++i) pixels.push_back(static_cast<uint8_t>((i * 5) % entries));
    // A minimum code size of 2 is the smallest a GIF allows, so the 2-bit case codes with 2 and
    // the others with their own depth.
    b.minCodeSize = std::max(2, c.localBits);
    b.lzw = Lzw(pixels, b.minCodeSize);
    const ReadResult r = ReadGif(b.Bytes());
    ASSERT_TRUE(r.dib) << c.name;
    EXPECT_EQ(r.error, ecNone) << c.name;
    EXPECT_EQ(r.dib->BitCount(), c.dibBits) << c.name;
    for (int i = 0; i < entries; ++i) EXPECT_EQ(r.dib->colors[i], local[i]) << c.name << " " << i;
    // Entries past the local table keep the global ones.
    if (c.globalEntries > entries) {
      EXPECT_EQ(r.dib->colors[entries], global[entries]) << c.name;
    }
    for (int i = 0; i < 30; ++i)
      EXPECT_EQ(test::PixelIndex(*r.dib, i % 6, i / 6), pixels[i]) << c.name << " " << i;
  }
}

TEST(GifReader, InterlacedRowsLandInTheirPlaces) {
  // Heights of 1 to 3 leave some interlace passes empty. 16 and 17 end a pass exactly on the last
  // row or just past it.
  for (int height : {1, 2, 3, 5, 8, 13, 16, 17}) {
    auto source = test::MakeIndexed(4, height, 8, [](int x, int y) { return y * 4 + x; });
    MemoryStream stream;
    TpelGIFImage writer;
    writer.SourceDib = source.get();
    writer.Interlaced = 1;
    writer.SaveToStream(&stream);
    ASSERT_EQ(writer.Error, ecNone);
    const ReadResult r = ReadGif(std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()));
    ASSERT_TRUE(r.dib);
    EXPECT_EQ(r.error, ecNone) << height;
    EXPECT_EQ(r.interlaced, 1);
    EXPECT_EQ(r.dib->bits, source->bits) << height;
  }
  // Pass order by hand: rows 0, 8 | 4, 12 | 2, 6, 10, 14 | odd rows.
  std::vector<uint8_t> pixels;
  // Each pixel holds the number of the row it belongs in. Read back, row y must then show y, which
  // proves the pass order rather than just a round trip.
  for (int y : {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15})
    for (int x = 0; x < 3; ++x) pixels.push_back(static_cast<uint8_t>(y));
  auto b = EightBit(3, 16, test::DistinctColours(256, 6), [](int, int) { return 0; });
  // 0x40 sets only the interlace bit, with no local table. The LZW data on the next line replaces
  // the zeros EightBit coded.
  b.imageFlags = 0x40;
  b.lzw = Lzw(pixels, 8);
  const ReadResult r = ReadGif(b.Bytes());
  ASSERT_TRUE(r.dib);
  EXPECT_EQ(r.error, ecNone);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(test::PixelIndex(*r.dib, 1, y), y);
}

TEST(GifReader, ImagePlacedInsideTheScreen) {
  // A 3x2 image at (2, 1) on a 1-bit 7x4 screen whose background index is 1: every pixel
  // outside the image is 1, not just one bit per byte.
  test::GifBuilder b;
  b.width = 7;
  b.height = 4;
  b.screenFlags = 0x80;
  b.background = 1;
  b.globalTable = {0, 0, 0, 255, 255, 255};
  b.left = 2;
  b.top = 1;
  b.imageWidth = 3;
  b.imageHeight = 2;
  b.minCodeSize = 2;
  b.lzw = Lzw({0, 0, 0, 0, 1, 0}, 2);
  const ReadResult r = ReadGif(b.Bytes());
  ASSERT_TRUE(r.dib);
  EXPECT_EQ(r.error, ecNone);
  EXPECT_EQ(r.dib->Width(), 7);
  EXPECT_EQ(r.dib->Height(), 4);
  // The image rows 000 and 010 land at x 2 to 4 of rows 1 and 2, and the 1-bit background fills
  // the rest.
  const char* expected[] = {"1111111", "1100011", "1101011", "1111111"};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(test::PixelIndex(*r.dib, x, y), expected[y][x] - '0') << x << "," << y;

  // An image running past the screen is clipped; a screen of size 0 takes the image's size.
  b.left = 5;
  // The image now spans x 5 to 7 and y 3 to 4 on a 7x4 screen, so one column and one row fall
  // outside.
  b.top = 3;
  EXPECT_EQ(ReadGif(b.Bytes()).error, ecNone);
  b.width = b.height = 0;
  b.left = b.top = 0;
  // With the screen size set to 0, the result takes the image's 3x2.
  const ReadResult z = ReadGif(b.Bytes());
  ASSERT_TRUE(z.dib);
  EXPECT_EQ(z.dib->Width(), 3);
  EXPECT_EQ(z.dib->Height(), 2);
}

TEST(GifReader, CodesSplitAcrossSubBlocksOfAnySize) {
  std::mt19937 rng(8);
  auto b = EightBit(40, 30, test::DistinctColours(256, 9),
                    [&](int, int) { return static_cast<int>(rng() % 64); });
  const ReadResult whole = ReadGif(b.Bytes());
  ASSERT_TRUE(whole.dib);
  // A size of 1 puts each data byte in its own sub-block, so every 9-bit or wider code spans at
  // least two. The result must equal the default split bit for bit.
  for (int size : {1, 2, 3, 7, 254}) {
    b.subBlockSize = size;
    const ReadResult r = ReadGif(b.Bytes());
    ASSERT_TRUE(r.dib);
    EXPECT_EQ(r.error, ecNone) << size;
    EXPECT_EQ(r.dib->bits, whole.dib->bits) << size;
  }
}

TEST(GifReader, BrokenFilesGiveCodes) {
  const auto colours = test::DistinctColours(256, 10);
  auto good = EightBit(16, 16, colours, [](int x, int y) { return (x * 3 + y * 5) & 0xFF; });
  // The layout is 13 screen bytes and a 768-byte table, then the image descriptor at offset 781.
  const std::vector<uint8_t> bytes = good.Bytes();

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t error;
    bool keepsDib;
  };
  std::vector<Case> cases;
  cases.push_back({"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7}, 9, false});
  cases.push_back(
      {"unknown version", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, 9, false});
  cases.push_back({"too short for a signature", {'G', 'I', 'F', '8'}, 9, false});
  // 10 bytes cannot hold the 13-byte screen descriptor.
  cases.push_back(
      {"screen cut off", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), 7, false});
  // Offset 300 lies inside the 768-byte global table.
  cases.push_back(
      {"colour table cut off", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 300), 7, false});
  auto badIntroducer = bytes;
  // Replaces the image introducer at offset 781. The reader still returns a DIB with its code.
  badIntroducer[13 + 768] = 'x';
  cases.push_back({"unknown block", badIntroducer, 10, true});
  cases.push_back(
      {"data cut off", std::vector<uint8_t>(bytes.begin(), bytes.end() - 40), 11, true});
  // The file stops at offset 781, just before the image descriptor. It gets the same code as data
  // cut off, and the DIB is still kept.
  cases.push_back({"cut before the image",
                   std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13 + 768), 11, true});

  // A code beyond the next free code.
  auto corrupt = good;
  // After a clear with 8-bit roots, 256 and 257 are taken. The first code 5 creates nothing, so
  // 258 is the next free code and 300 lies past it.
  corrupt.lzw = PackCodes({256, 5, 300, 257});  // 300 while 258 is the next free code
  cases.push_back({"code past the table", corrupt.Bytes(), 16, true});
  // Right after a clear, the first code must be a root from 0 to 255, and 260 is not one.
  corrupt.lzw = PackCodes({256, 260, 257});
  cases.push_back({"first code no root", corrupt.Bytes(), 16, true});
  // More pixels than the picture holds.
  auto overflow = EightBit(2, 2, colours, [](int, int) { return 1; });
  // Nine pixels are coded for a 2x2 picture that holds four.
  overflow.lzw = Lzw(std::vector<uint8_t>(9, 1), 8);
  cases.push_back({"too many pixels", overflow.Bytes(), 16, true});
  auto badSize = good;
  // Only the header byte changes, and the data is still coded with 8, so the reader must refuse
  // the size itself.
  badSize.minCodeSize = 12;
  cases.push_back({"minimum code size 12", badSize.Bytes(), 16, true});

  for (const Case& c : cases) {
    const ReadResult r = ReadGif(c.bytes);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(static_cast<bool>(r.dib), c.keepsDib) << c.name;
  }

  // The rows decoded before the cut are kept.
  const ReadResult cut = ReadGif(std::vector<uint8_t>(bytes.begin(), bytes.end() - 60));
  ASSERT_TRUE(cut.dib);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(test::PixelIndex(*cut.dib, x, 0), (x * 3) & 0xFF);

  // Every prefix of the file: a code or a complete read, never a crash.
  for (size_t n = 0; n <= bytes.size(); ++n) {
    const ReadResult r = ReadGif(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    // Prefixes of size - 1 and longer lack only the trailer or nothing, so they are not checked. A
    // file without a trailer reads without an error, as the frames test counts.
    if (n < bytes.size() - 1) {
      EXPECT_NE(r.error, ecNone) << n;
    }
  }
}

TEST(GifReader, ManagerKeepsTryingOtherReadersOnShortFiles) {
  // The GIF reader comes first when every reader is tried; a 4-byte file is not its business.
  auto dib = Dib::Create(2, 2, 24);
  MemoryStream bmp;
  TpelImageFileMgr manager;
  manager.SaveToStream(&bmp, ffBMP, dib.get());
  // The write leaves the position at the end. Rewinding lets the manager read the BMP from its
  // start.
  bmp.Seek(0);
  EXPECT_TRUE(manager.LoadFromStream(&bmp, ffByExtension));
  EXPECT_EQ(manager.LastError(), ecNone);
  MemoryStream tiny(std::vector<uint8_t>{'G', 'I', 'F', '8'});
  // The four bytes match the start of a GIF signature, yet the GIF reader must let the other
  // readers try. The overall error is then ecUnknownFormat, not a GIF read code.
  EXPECT_FALSE(manager.LoadFromStream(&tiny, ffByExtension));
  EXPECT_EQ(manager.LastError(), ecUnknownFormat);
}

TEST(GifReader, Gif87aReportsCompression24) {
  auto b = EightBit(2, 2, test::DistinctColours(256, 12), [](int x, int) { return x; });
  b.signature = "GIF87a";
  const ReadResult r = ReadGif(b.Bytes());
  ASSERT_TRUE(r.dib);
  EXPECT_EQ(r.compression, 24);
  EXPECT_EQ(r.interlaced, 0);
}

}  // namespace
}  // namespace pelmora
