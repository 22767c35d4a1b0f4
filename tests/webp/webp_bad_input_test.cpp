#include <gtest/gtest.h>

#include <string_view>

#include "platform/byte_order.h"
#include "platform/stream.h"
#include "webp/webp_test_util.h"

namespace pelmora::test {
namespace {

// Offsets in a simple lossy file: RIFF header, "VP8 " chunk header, then the key frame's
// 3-byte tag, its start code and the 14-bit width and height.
constexpr size_t kRiffSize = 4, kChunkTag = 12, kStartCode = 23, kWidth = 26, kHeight = 28;

std::vector<uint8_t> WithLe32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  PutLe32(bytes.data() + at, value);
  return bytes;
}

std::vector<uint8_t> WithLe16(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
  PutLe16(bytes.data() + at, value);
  return bytes;
}

// Cut short, with the RIFF size rewritten to what is left; libwebp takes a chunk reaching past
// it for an inconsistent file rather than a short one.
std::vector<uint8_t> CutRiffRewritten(const std::vector<uint8_t>& bytes, size_t size) {
  return WithLe32(Cut(bytes, size), kRiffSize, static_cast<uint32_t>(size - 8));
}

// Cut short with the RIFF and VP8 chunk sizes both rewritten: a consistent file whose frame data
// ends early.
std::vector<uint8_t> CutStillConsistently(const std::vector<uint8_t>& bytes, size_t size) {
  return WithLe32(CutRiffRewritten(bytes, size), kChunkTag + 4, static_cast<uint32_t>(size - 20));
}

// RIFF, a VP8X chunk with the animation flag and the canvas size, and an ANIM chunk.
std::vector<uint8_t> AnimationHeader(uint32_t width, uint32_t height) {
  constexpr std::string_view kStart("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\x02\0\0\0", 24);
  std::vector<uint8_t> b(kStart.begin(), kStart.end());
  for (uint32_t v : {width - 1, height - 1})
    for (int k = 0; k < 3; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  const uint8_t anim[] = {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), std::begin(anim), std::end(anim));
  return WithLe32(b, kRiffSize, static_cast<uint32_t>(b.size() - 8));
}

std::vector<uint8_t> GoodStill() {
  auto picture = MakePicture(24, Kind::Rgb, 64, 48);
  ErrorCode error = ecSystem;
  auto bytes = SaveWebP(*picture, 75, 4, &error);
  EXPECT_EQ(error, ecNone);
  return bytes;
}

TEST(WebPBadInput, DamagedFilesGiveCodesNotPictures) {
  const auto still = GoodStill();
  ASSERT_GT(still.size(), 200u);
  ASSERT_EQ(std::string(still.begin() + kChunkTag, still.begin() + kChunkTag + 4), "VP8 ");
  const auto animation = ReadFileBytes(DataPath("webp/animation3.webp"));
  ASSERT_GT(animation.size(), 600u);
  ExpectRead(LoadBytes(still, ffWebP), ecNone, true);
  ExpectRead(LoadBytes(animation, ffWebP), ecNone, true);

  const size_t n = still.size();
  const uint32_t riff = static_cast<uint32_t>(n - 8);
  ExpectReadCodes(
      {
          {"no room for the RIFF header", Cut(still, 11), ecUnknownFormat, false},
          {"RIFF but not WEBP", Patched(still, 8, 'A'), ecUnknownFormat, false},
          {"only the RIFF header", Cut(still, 12), ecUnexpectedEof, false},
          {"cut in the chunk header", Cut(still, 18), ecUnexpectedEof, false},
          {"cut in the frame header", Cut(still, 28), ecUnexpectedEof, false},
          {"cut in the middle", Cut(still, n / 2), ecUnexpectedEof, false},
          {"last byte missing", Cut(still, n - 1), ecUnexpectedEof, false},
          {"RIFF size past the end", WithLe32(still, kRiffSize, riff + 100), ecUnexpectedEof,
           false},
          {"RIFF size of 4GB", WithLe32(still, kRiffSize, 0xFFFFFFFFu), ecUnexpectedEof, false},
          {"RIFF size too small for a chunk", WithLe32(still, kRiffSize, 4), ecDecompressionError,
           false},
          {"RIFF size shorter than the chunk", WithLe32(still, kRiffSize, riff - 40),
           ecDecompressionError, false},
          {"cut in the frame header, RIFF size rewritten", CutRiffRewritten(still, 30),
           ecDecompressionError, false},
          {"only the frame header, sizes agreeing", CutStillConsistently(still, 30),
           ecDecompressionError, false},
          {"cut in the partitions, sizes agreeing", CutStillConsistently(still, n / 2),
           ecUnexpectedEof, false},
          {"unknown chunk instead of VP8", Patched(still, kChunkTag + 3, '9'), ecDecompressionError,
           false},
          {"broken start code", Patched(still, kStartCode, 0), ecDecompressionError, false},
          {"width of 0", WithLe16(still, kWidth, 0), ecDecompressionError, false},
          {"animation cut in its second frame", Cut(animation, 400), ecUnexpectedEof, false},
          {"animation cut, RIFF size rewritten", CutRiffRewritten(animation, 400),
           ecDecompressionError, false},
          {"animation with a broken frame chunk size", WithLe32(animation, 0x2C + 4, 0x7FFFFFF0u),
           ecDecompressionError, false},
      },
      ffWebP);
}

// A declared picture over the pixel limit is refused before anything of its size is made.
TEST(WebPBadInput, HugeDeclaredPicturesAreRefused) {
  const auto still = GoodStill();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    DeclaredSize size;
  } cases[] = {
      {"still of 16383 x 16383",
       WithLe16(WithLe16(still, kWidth, 0x3FFF), kHeight, 0x3FFF),
       {16383, 16383}},
      {"animation canvas of 20000 x 15000", AnimationHeader(20000, 15000), {20000, 15000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TpelImageFileMgr manager;
    MemoryStream stream(c.bytes);
    EXPECT_EQ(manager.LoadFromStream(&stream, ffWebP), nullptr);
    EXPECT_EQ(manager.LastError(), ecPictureTooLarge);
    EXPECT_EQ(manager.RefusedSize(), c.size);
  }
  // The manager's own limit applies too.
  TpelImageFileMgr manager;
  manager.MaxPixels = 64 * 48 - 1;
  MemoryStream stream(still);
  EXPECT_EQ(manager.LoadFromStream(&stream, ffWebP), nullptr);
  EXPECT_EQ(manager.LastError(), ecPictureTooLarge);
  EXPECT_EQ(manager.RefusedSize(), (DeclaredSize{64, 48}));
}

// A file of another format is left to the other readers.
TEST(WebPBadInput, OtherFilesAreNotTaken) {
  auto picture = MakePicture(24, Kind::Rgb, 20, 10);
  for (ImageFileFormat format : {ffPNG, ffBMP, ffGIF}) {
    SCOPED_TRACE(int(format));
    ExpectRead(LoadBytes(SaveBytes(*picture, format, 0), ffWebP), ecUnknownFormat, false);
  }
}

}  // namespace
}  // namespace pelmora::test
