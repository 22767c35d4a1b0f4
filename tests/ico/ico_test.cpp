#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/format_manager.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

std::string Icon(const std::string& name) { return DataPath("side/ico/" + name); }

// smile.ico holds a 32 x 32 and a 16 x 16 image, both 4-bit; the larger is read, and its bitmap
// header's height of 64 (colour bitmap and mask) gives 32 rows.
TEST(ICO, LargerImageOfTheFileIsRead) {
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(Icon("smile.ico"));
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.LastError(), ecNone);
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffICO);
  EXPECT_EQ(dib->Width(), 32);
  EXPECT_EQ(dib->Height(), 32);
  EXPECT_EQ(dib->BitCount(), 4);
  RgbImage peer;
  ASSERT_TRUE(DecodeWithConvert(Icon("smile.ico"), peer));
  EXPECT_EQ(Difference(ToRgb(*dib), peer), 0);
}

TEST(ICO, PngCodedIconIsReadThroughThePngCodec) {
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(Icon("png_rgb8.ico"));
  if (!MakeCodec(ffPNG, CodecOptions{})) {
    // Without a PNG reader such an icon is refused, not taken for a bitmap.
    EXPECT_EQ(dib, nullptr);
    EXPECT_EQ(manager.LastError(), ecFormatNotSupported);
    GTEST_SKIP() << "no PNG codec in this build";
  }
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.LastError(), ecNone);
  EXPECT_EQ(dib->Width(), 32);
  EXPECT_EQ(dib->Height(), 32);
  RgbImage peer;
  ASSERT_TRUE(DecodeWithConvert(Icon("png_rgb8.ico"), peer));
  EXPECT_EQ(Difference(ToRgb(*dib), peer), 0);
}

// Icons are not written: the write is refused and no file is left behind.
TEST(ICO, WriterRefusesWithoutMakingAFile) {
  TempDir dir;
  const std::string path = dir.File("out.ico");
  auto picture = MakePicture(8, Kind::Palette, 32, 32);
  TpelImageFileMgr manager;
  manager.SaveToFile(path, ffByExtension, picture.get());
  EXPECT_EQ(manager.LastError(), ecFormatNotSupported);
  EXPECT_FALSE(std::filesystem::exists(path));
  uint8_t error = 0;
  const auto bytes = SaveBytes(*picture, ffICO, 0, &error);
  EXPECT_EQ(error, ecFormatNotSupported);
  EXPECT_TRUE(bytes.empty());
}

// A 2 x 2 icon of 32 bits (with its mask) built by hand.
std::vector<uint8_t> SmallIcon() {
  std::vector<uint8_t> b = {0, 0, 1, 0, 1, 0,                                    // header
                            2, 2, 0, 0, 1, 0, 32, 0, 56, 0, 0, 0, 22, 0, 0, 0};  // entry
  const uint8_t info[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0};
  b.insert(b.end(), info, info + 40);
  const uint8_t pixels[16] = {1, 2, 3, 0, 4,  5,  6,  0,
                              7, 8, 9, 0, 10, 11, 12, 0};  // bottom row first
  b.insert(b.end(), pixels, pixels + 16);
  b.insert(b.end(), 8, 0);  // mask rows
  return b;
}

TEST(ICO, HandMadeIconAndBadIconsGiveCodes) {
  auto good = LoadBytes(SmallIcon(), ffICO);
  ASSERT_NE(good.dib, nullptr);
  EXPECT_EQ(good.error, ecNone);
  EXPECT_EQ(good.dib->Height(), 2);
  EXPECT_EQ(good.dib->PixelColor(0, 1), 0x010203u);
  EXPECT_EQ(good.dib->PixelColor(1, 0), 0x0A0B0Cu);

  const auto icon = SmallIcon();
  const std::vector<BadFile> files = {
      {"reserved not 0", Patched(icon, 0, 1), ecUnknownFormat, false},
      {"type 2 (cursor)", Patched(icon, 2, 2), ecUnknownFormat, false},
      {"no images", Patched(icon, 4, 0), ecUnknownFormat, false},
      {"directory cut", Cut(icon, 12), ecReadError, false},
      {"bitmap header cut", Cut(icon, 40), ecReadError, false},
      {"image offset past the end", Patched(icon, 19, 1), ecReadError, false},
      {"bit count 7", Patched(icon, 22 + 14, 7), ecBitDepthNotSupported, false},
      {"run-length compression", Patched(icon, 22 + 16, 1), ecCompressionNotSupported, false},
      {"pixels cut", Cut(icon, 22 + 40 + 6), ecFileTooShortForPicture, false},
      {"colour table cut", Cut(Patched(icon, 22 + 14, 8), 22 + 40 + 100), ecReadError, false},
  };
  ExpectReadCodes(files, ffICO);
}

// ImageMagick's icon of three sizes, largest in the middle: that one is read, as ImageMagick
// reads it, and the information record lists all three.
TEST(ICO, LargestOfSeveralSizesIsReadAndEveryEntryListed) {
  TempDir dir;
  const std::string path = dir.File("sizes.ico");
  if (RunCommand("/usr/bin/convert " + ShellQuote(DataPath("tiff/coffee_crop.ppm")) +
                 " -define icon:auto-resize=16,48,32 " + ShellQuote(path)) != 0)
    GTEST_SKIP() << "ImageMagick missing";
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(path);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.LastError(), ecNone);
  const TpelImageInfo& info = manager.ImageInfo();
  ASSERT_EQ(info.StoredImages.size(), 3u);
  int largest = 0;
  for (int i = 0; i < 3; ++i)
    if (info.StoredImages[i].width > info.StoredImages[largest].width) largest = i;
  EXPECT_EQ(info.ReadImageIndex, largest);
  EXPECT_EQ(info.StoredImages[largest].width, 48);
  EXPECT_EQ(dib->Width(), 48);
  EXPECT_EQ(dib->Height(), 48);
  RgbImage peer;
  std::string pixels;
  ASSERT_EQ(
      RunCommand("/usr/bin/convert " + ShellQuote(path + "[" + std::to_string(largest) + "]") +
                     " -alpha off -depth 8 ppm:- 2>/dev/null",
                 &pixels),
      0);
  ASSERT_TRUE(ReadPnmBytes(pixels, peer));
  EXPECT_EQ(Difference(ToRgb(*dib), peer), 0);
  // The command line lists them below its table, the shown one marked.
  std::string out;
  ASSERT_EQ(RunCommand(std::string(PELMORA_CLI_PATH) + " info " + ShellQuote(path), &out), 0);
  EXPECT_NE(out.find("sizes.ico holds 3 images: "), std::string::npos) << out;
  EXPECT_NE(out.find("48x48 32-bit (shown)"), std::string::npos) << out;
}

// Of two entries of the same size the one with more colours is read, though it comes second.
TEST(ICO, SameSizeTakesTheOneWithMostColours) {
  // Entry 1: a 2 x 2 4-bit image (all pixels index 1, red); entry 2: SmallIcon's 32-bit image.
  std::vector<uint8_t> b = {0, 0, 1, 0, 2, 0, 2, 2, 16, 0,  1, 0,  4, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 2, 2, 0, 0, 1, 0,  32, 0, 56, 0, 0, 0, 0, 0, 0, 0};
  const uint32_t first = static_cast<uint32_t>(b.size());
  const uint8_t info4[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0};
  b.insert(b.end(), info4, info4 + 40);
  for (int i = 0; i < 16; ++i) {
    const uint8_t entry[4] = {0, 0, static_cast<uint8_t>(i == 1 ? 255 : 0), 0};
    b.insert(b.end(), entry, entry + 4);
  }
  b.insert(b.end(), {0x11, 0, 0, 0, 0x11, 0, 0, 0});  // colour rows
  b.insert(b.end(), 8, 0);                            // mask rows
  const uint32_t second = static_cast<uint32_t>(b.size());
  const std::vector<uint8_t> small = SmallIcon();
  b.insert(b.end(), small.begin() + 22, small.end());
  b[6 + 12] = static_cast<uint8_t>(first);
  b[22 + 12] = static_cast<uint8_t>(second);
  TpelImageInfo info;
  auto both = LoadBytes(b, ffICO, &info);
  ASSERT_NE(both.dib, nullptr);
  EXPECT_EQ(both.error, ecNone);
  EXPECT_EQ(both.dib->BitCount(), 32);
  EXPECT_EQ(both.dib->PixelColor(0, 1), 0x010203u);
  EXPECT_EQ(info.ReadImageIndex, 1);
  ASSERT_EQ(info.StoredImages.size(), 2u);
  EXPECT_EQ(info.StoredImages[0].bitCount, 4);
}

}  // namespace
}  // namespace pelmora::test
