/*
 * Checks the WebP writer: its bytes must equal cwebp's for the same quality and method, and what
 * it writes must read back as dwebp decodes it. Further tests show that output shrinks as quality
 * falls, repeats byte for byte, takes any source depth as its 24-bit conversion and refuses a
 * picture too wide for WebP.
 */
#include <gtest/gtest.h>

#include "platform/bitmap_convert.h"
#include "webp/webp_test_util.h"

namespace pelmora::test {
namespace {

// Our encoder is libwebp's with cwebp's settings for -q Q -m M: the same PPM gives the same
// bytes, and dwebp decodes our file to exactly what our reader makes of it.
TEST(WebPWrite, MatchesCwebpAndReadsBackAsDwebpDecodes) {
  if (!HaveWebPTools()) GTEST_SKIP() << "webp tools missing";
  TempDir dir;
  const std::string ppm = ChelseaPpm(dir);
  ASSERT_FALSE(ppm.empty());
  auto picture = LoadChelsea();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->BitCount(), 24);
  for (int quality : {10, 50, 75, 95}) {
    for (int method : {0, 4, 6}) {
      SCOPED_TRACE(testing::Message() << "q " << quality << ", m " << method);
      // Starting at ecSystem means a pass proves SaveWebP actually set ecNone.
      ErrorCode error = ecSystem;
      const auto ours = SaveWebP(*picture, quality, method, &error);
      ASSERT_EQ(error, ecNone);
      const std::string peerFile = dir.File("cwebp.webp");
      ASSERT_EQ(RunCommand("cwebp -quiet -q " + std::to_string(quality) + " -m " +
                           std::to_string(method) + " " + ShellQuote(ppm) + " -o " +
                           ShellQuote(peerFile)),
                0);
      // Byte-for-byte equality with cwebp, not just similar pixels.
      EXPECT_EQ(ours, ReadFileBytes(peerFile));

      const std::string ourFile = dir.File("ours.webp");
      ASSERT_TRUE(WriteFileBytes(ourFile, ours));
      RgbImage peer;
      ASSERT_TRUE(DecodeWithDwebp(ourFile, peer));
      const Loaded back = LoadBytes(ours, ffWebP);
      ASSERT_EQ(back.error, ecNone);
      ASSERT_NE(back.dib, nullptr);
      EXPECT_EQ(Difference(ToRgb(*back.dib), peer), 0);
      // Lossy, but the same picture.
      EXPECT_LE(Difference(ToRgb(*back.dib), ToRgb(*picture)), 160);
    }
  }
}

TEST(WebPWrite, SizeFallsWithQualityAndOutputIsDeterministic) {
  auto picture = LoadChelsea();
  ASSERT_NE(picture, nullptr);
  size_t previous = 0;
  for (int quality : {95, 75, 40, 5}) {
    SCOPED_TRACE(quality);
    const auto first = SaveWebP(*picture, quality, 4);
    // A second save with the same settings must give identical bytes.
    EXPECT_EQ(SaveWebP(*picture, quality, 4), first);
    // Qualities are listed from high to low, so each file must be strictly smaller than the one
    // before.
    if (previous) EXPECT_LT(first.size(), previous);
    previous = first.size();
  }
}

// Every source depth is written as its 24-bit conversion.
TEST(WebPWrite, AnyDepthIsWrittenAsItsTwentyFourBitCopy) {
  const struct {
    int bits;
    Kind kind;
  } cases[] = {{1, Kind::Palette},        {4, Kind::GrayWhiteFirst}, {8, Kind::Palette},
               {8, Kind::GrayBlackFirst}, {16, Kind::Rgb},           {32, Kind::Rgb}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    // An odd 37x21 size makes the encoder deal with sizes that are not multiples of its blocks.
    auto picture = MakePicture(c.bits, c.kind, 37, 21);
    ASSERT_NE(picture, nullptr);
    auto converted = ConvertTo24Bits(*picture);
    ASSERT_NE(converted, nullptr);
    ErrorCode error = ecSystem;
    const auto bytes = SaveWebP(*picture, 80, 2, &error);
    EXPECT_EQ(error, ecNone);
    // The bytes must equal those of saving the explicit 24-bit conversion.
    EXPECT_EQ(bytes, SaveWebP(*converted, 80, 2));
    const Loaded back = LoadBytes(bytes, ffWebP);
    ASSERT_NE(back.dib, nullptr);
    EXPECT_EQ(back.dib->Width(), 37);
    EXPECT_EQ(back.dib->Height(), 21);
  }
}

TEST(WebPWrite, PictureWiderThanWebPAllowsIsRefused) {
  // WebP allows at most 16383 pixels a side, so 16384 is one past the limit.
  auto picture = Dib::Create(16384, 1, 24);
  ASSERT_NE(picture, nullptr);
  ErrorCode error = ecNone;
  const auto bytes = SaveWebP(*picture, 75, 4, &error);
  EXPECT_EQ(error, ecWrongDimensions);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace pelmora::test
