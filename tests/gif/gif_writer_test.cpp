// The GIF writer: header fields, chunking, sub-blocks, and the exact codes of the encoder
// against the plain reference coder.
#include <gtest/gtest.h>

#include <random>

#include "codecs/format_manager.h"
#include "codecs/gif/gif_image.h"
#include "codecs/lzw/lzw_coder.h"
#include "platform/stream.h"
#include "support/gif_test_support.h"

namespace pelmora {
namespace {

using test::GifFile;

std::vector<uint8_t> WriteGif(const Dib& dib, uint8_t compression = 0, bool interlaced = false,
                              uint8_t* error = nullptr) {
  MemoryStream stream;
  TpelGIFImage codec;
  codec.SourceDib = &dib;
  codec.Compression = compression;
  codec.Interlaced = interlaced ? 1 : 0;
  codec.SaveToStream(&stream);
  if (error)
    *error = codec.Error;
  else
    EXPECT_EQ(codec.Error, ecNone);
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

// The segments the writer must code: chunks of whole rows, cut again at pass ends.
std::vector<std::vector<uint8_t>> Segments(const Dib& dib, bool interlaced) {
  const int64_t stride = dib.RowStride();
  const int64_t total = stride * dib.Height();
  const int64_t chunkRows = TpelGIFImage::ChunkBytes(total, stride) / stride;
  std::vector<std::vector<uint8_t>> segments;
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  const int passes = interlaced ? 4 : 1;
  for (int p = 0; p < passes; ++p) {
    std::vector<uint8_t> current;
    int rows = 0;
    for (int y = interlaced ? start[p] : 0; y < dib.Height(); y += interlaced ? step[p] : 1) {
      for (int x = 0; x < dib.Width(); ++x)
        current.push_back(static_cast<uint8_t>(test::PixelIndex(dib, x, y)));
      if (++rows == chunkRows) {
        segments.push_back(std::move(current));
        current.clear();
        rows = 0;
      }
    }
    if (rows > 0) segments.push_back(std::move(current));
  }
  return segments;
}

TEST(GifWriter, OneBitHeader) {
  auto dib = test::MakeIndexed(10, 3, 1, [](int x, int y) { return (x + y) & 1; });
  dib->colors[0] = RgbQuad{1, 2, 3, 0};
  dib->colors[1] = RgbQuad{4, 5, 6, 0};
  const auto bytes = WriteGif(*dib);
  const std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 3, 0,    0x80,
                                     0,   0,   3,   2,   1,   6,   5,  4,  // colour table R, G, B
                                     ',', 0,   0,   0,   0,   10,  0,  3, 0, 0x00, 2};
  ASSERT_GE(bytes.size(), head.size() + 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())),
            head);
  GifFile file;
  ASSERT_TRUE(test::SplitGif(bytes, file));
  const auto codes = test::ReadGifCodes(file.blocks[0].data, 2);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), 4);               // clear code of a 2-bit root
  EXPECT_EQ(codes.back(), 5);                // end code
  EXPECT_EQ(file.blocks[0].data[0] & 7, 4);  // the clear code in the first 3 bits
}

TEST(GifWriter, EightBitSixteenBySixteenLayout) {
  auto dib = test::MakeIndexed(16, 16, 8, [](int x, int y) { return x * 16 + y; });
  const auto bytes = WriteGif(*dib);
  const std::vector<uint8_t> screen = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0xF7, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 13), screen);
  const size_t at = 13 + 768;
  const std::vector<uint8_t> descriptor = {',', 0, 0, 0, 0, 16, 0, 16, 0, 0x07, 8};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + descriptor.size()),
            descriptor);
  EXPECT_EQ(bytes[13], dib->colors[0].red);
  EXPECT_EQ(bytes[14], dib->colors[0].green);
  EXPECT_EQ(bytes[15], dib->colors[0].blue);
  // First code: 256 in 9 bits, least significant bit first.
  const size_t data = at + descriptor.size() + 1;
  EXPECT_EQ(bytes[data], 0x00);
  EXPECT_EQ(bytes[data + 1] & 1, 1);
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
  EXPECT_EQ(bytes.back(), ';');
  GifFile file;
  ASSERT_TRUE(test::SplitGif(bytes, file));
  EXPECT_EQ(file.blocks.size(), 1u);  // no extension blocks
}

TEST(GifWriter, SignatureFollowsCompression) {
  auto dib = test::MakeIndexed(4, 4, 4, [](int x, int y) { return x + y; });
  for (const auto& [compression, version] : std::vector<std::pair<uint8_t, std::string>>{
           {24, "87a"}, {0, "89a"}, {25, "89a"}, {7, "89a"}}) {
    MemoryStream stream;
    TpelGIFImage codec;
    codec.SourceDib = dib.get();
    codec.Compression = compression;
    codec.SaveToStream(&stream);
    EXPECT_EQ(std::string(stream.Data().begin() + 3, stream.Data().begin() + 6), version);
    EXPECT_EQ(codec.Compression, compression == 24 ? 24 : 25);
  }
  // 4 bits: flags 0xB3, 16 colours, descriptor flags 3, minimum code size 4.
  const auto bytes = WriteGif(*dib);
  EXPECT_EQ(bytes[10], 0xB3);
  EXPECT_EQ(bytes[13 + 48 + 9], 3);
  EXPECT_EQ(bytes[13 + 48 + 10], 4);
}

TEST(GifWriter, RefusesOtherDepthsAndWritesNothing) {
  for (int bits : {15, 16, 24, 32}) {
    auto dib = Dib::Create(8, 8, bits);
    MemoryStream stream;
    TpelImageFileMgr manager;
    manager.SaveToStream(&stream, ffGIF, dib.get());
    EXPECT_EQ(manager.LastError(), ecBitDepthNotSupported) << bits;
    EXPECT_EQ(stream.Size(), 0) << bits;
  }
  auto wide = Dib::Create(70000, 1, 8);
  uint8_t error = 0;
  const auto bytes = WriteGif(*wide, 0, false, &error);
  EXPECT_EQ(error, ecWrongDimensions);
  EXPECT_TRUE(bytes.empty());
}

TEST(GifWriter, ChunkSizes) {
  struct Case {
    int64_t total, stride, chunk;
  } cases[] = {
      {65536, 256, 65536},      // one call
      {256 * 257, 256, 16384},  // a quarter would be 16448: whole rows give 64 rows
      {1280 * 960, 1280, 262144 / 1280 * 1280},  // capped at 256 KiB
      {1000 * 100, 1000, 25000},
      {70000, 10000, 10000},     // a quarter in whole rows is below 16 KiB: 16 KiB in whole rows
      {300000, 300000, 300000},  // one row larger than the bounds: still one row
  };
  for (const Case& c : cases)
    EXPECT_EQ(TpelGIFImage::ChunkBytes(c.total, c.stride), c.chunk) << c.total;
}

int CountClearCodes(const std::vector<int>& codes, int clear) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), clear));
}

TEST(GifWriter, EveryChunkStartsWithAClearCode) {
  // A one-colour picture never fills a table, so every clear code marks a call.
  for (const auto& [height, calls] : std::vector<std::pair<int, int>>{{256, 1}, {257, 5}}) {
    auto dib = test::MakeIndexed(256, height, 8, [](int, int) { return 9; });
    GifFile file;
    ASSERT_TRUE(test::SplitGif(WriteGif(*dib), file));
    const auto codes = test::ReadGifCodes(file.blocks[0].data, 8);
    EXPECT_EQ(CountClearCodes(codes, 256), calls) << height;
    EXPECT_EQ(codes.back(), 257);
  }
}

TEST(GifWriter, SubBlocksOf254Bytes) {
  // Find a noise row whose coded data is exactly 600 bytes.
  std::mt19937 rng(5);
  for (int width = 300; width < 600; ++width) {
    auto dib =
        test::MakeIndexed(width, 1, 8, [&](int, int) { return static_cast<int>(rng() & 0xFF); });
    GifFile file;
    ASSERT_TRUE(test::SplitGif(WriteGif(*dib), file));
    if (file.blocks[0].data.size() != 600) continue;
    EXPECT_EQ(file.blocks[0].subBlockSizes, (std::vector<int>{254, 254, 92}));
    return;
  }
  FAIL() << "no width gave 600 coded bytes";
}

TEST(GifWriter, CodesEqualTheReferenceCoder) {
  struct Case {
    const char* name;
    int width, height, bits;
    bool interlaced;
    int kind;  // 0 noise, 1 gradient, 2 few colours with runs, 3 one colour
  } cases[] = {
      {"noise 8-bit", 97, 61, 8, false, 0},
      {"noise 8-bit interlaced", 97, 61, 8, true, 0},
      {"gradient multi-chunk", 300, 400, 8, false, 1},
      {"gradient multi-chunk interlaced", 300, 400, 8, true, 1},
      {"runs 4-bit", 123, 77, 4, false, 2},
      {"runs 4-bit interlaced", 123, 77, 4, true, 2},
      {"1-bit noise", 333, 200, 1, false, 0},
      {"1-bit interlaced short", 17, 3, 1, true, 0},
      {"flat multi-chunk", 256, 257, 8, false, 3},
      {"single pixel", 1, 1, 8, false, 0},
      {"single row interlaced", 5, 1, 4, true, 2},
      {"two rows interlaced", 8, 2, 8, true, 0},
      // 255 pixels, every pair new: 254 strings take the next code to 512 just as the last
      // pixel goes out, so the end code must already be 10 bits wide.
      {"width grows before the end code", 255, 1, 8, false, 4},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.width * 31 + c.height);
    auto dib = test::MakeIndexed(c.width, c.height, c.bits, [&](int x, int y) {
      switch (c.kind) {
        case 0: return static_cast<int>(rng());
        case 1: return (x / 3 + y / 2) & 0xFF;
        case 2: return static_cast<int>((x / 7 + (y / 5) * 3 + (rng() % 16 == 0 ? 1 : 0)) % 6);
        case 4: return x;
        default: return 9;
      }
    });
    GifFile file;
    ASSERT_TRUE(test::SplitGif(WriteGif(*dib, 0, c.interlaced), file)) << c.name;
    ASSERT_EQ(file.blocks.size(), 1u);
    const int minCodeSize = c.bits == 1 ? 2 : c.bits;
    EXPECT_EQ(file.blocks[0].minCodeSize, minCodeSize);
    const auto expected =
        test::ReferenceGifLzw(Segments(*dib, c.interlaced), minCodeSize, c.interlaced);
    EXPECT_EQ(file.blocks[0].data, expected) << c.name;
  }
}

TEST(GifWriter, TableResetAfterCode4092) {
  // Noise fills a table every ~4000 codes; the reference coder knows where the resets go.
  std::mt19937 rng(11);
  auto dib =
      test::MakeIndexed(250, 200, 8, [&](int, int) { return static_cast<int>(rng() % 200); });
  GifFile file;
  ASSERT_TRUE(test::SplitGif(WriteGif(*dib), file));
  const auto codes = test::ReadGifCodes(file.blocks[0].data, 8);
  EXPECT_GE(CountClearCodes(codes, 256), 10);
  EXPECT_EQ(file.blocks[0].data, test::ReferenceGifLzw(Segments(*dib, false), 8, false));
  // Between two clear codes there are never more than 4093 - 258 + 1 codes.
  int since = 0;
  for (int code : codes) {
    since = code == 256 ? 0 : since + 1;
    EXPECT_LE(since, 4093 - 258 + 2);
  }
}

}  // namespace
}  // namespace pelmora
