// The images of an animated GIF: the reader shows the first and counts the others by their
// blocks; a still GIF reads as it always did.
#include <gtest/gtest.h>

#include "codecs/format_manager.h"
#include "support/gif_test_support.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

struct GifRead {
  std::unique_ptr<Dib> dib;
  int frames = 0;
  bool multiImage = false;
  ErrorCode error = ecNone;
};

GifRead ReadGif(const std::string& path) {
  TpelImageFileMgr manager;
  GifRead read;
  read.dib = manager.LoadFromFile(path, ffGIF);
  read.frames = manager.ImageInfo().FrameCount;
  read.multiImage = manager.MultiImage;
  read.error = manager.LastError();
  return read;
}

TEST(GifFrames, ImageMagickAnimation) {
  test::TempDir dir;
  const std::string still = dir.File("still.gif"), anim = dir.File("anim.gif");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 8x6 xc:red " + test::ShellQuote(still)), 0);
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -delay 10 -size 8x6 xc:red xc:lime xc:blue "
                             "-loop 0 " +
                             test::ShellQuote(anim)),
            0);
  const GifRead one = ReadGif(still);
  ASSERT_TRUE(one.dib);
  EXPECT_EQ(one.error, ecNone);
  EXPECT_EQ(one.frames, 1);
  EXPECT_FALSE(one.multiImage);

  const GifRead three = ReadGif(anim);
  ASSERT_TRUE(three.dib);
  EXPECT_EQ(three.error, ecNone);
  EXPECT_EQ(three.frames, 3);
  EXPECT_TRUE(three.multiImage);
  // The picture is the first frame, as ImageMagick reads it.
  test::RgbImage first;
  ASSERT_TRUE(test::DecodeWithImageMagick(anim, first));
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*three.dib), first), 0);
}

// Files spliced from one image of our writer: the count takes whole images only, and stops
// quietly where the file breaks off.
TEST(GifFrames, CountsWholeImagesByTheirBlocks) {
  test::TempDir dir;
  auto dib = test::MakeIndexed(13, 7, 4, [](int x, int y) { return x + 3 * y; });
  const std::string written = dir.File("one.gif");
  {
    TpelImageFileMgr manager;
    manager.SaveToFile(written, ffGIF, dib.get());
    ASSERT_EQ(manager.LastError(), ecNone);
  }
  const std::vector<uint8_t> bytes = test::ReadFileBytes(written);
  const size_t imageStart = 13 + 3 * 16;  // screen and the global table of 4 bits
  ASSERT_EQ(bytes.at(imageStart), ',');
  ASSERT_EQ(bytes.back(), ';');
  const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + imageStart);
  const std::vector<uint8_t> image(bytes.begin() + imageStart, bytes.end() - 1);
  const std::vector<uint8_t> comment = test::CommentExtension("frame");
  auto join = [&](int images, bool comments, bool trailer, size_t cut) {
    std::vector<uint8_t> out = head;
    for (int i = 0; i < images; ++i) {
      if (comments) out.insert(out.end(), comment.begin(), comment.end());
      out.insert(out.end(), image.begin(), image.end());
    }
    if (trailer) out.push_back(';');
    out.resize(out.size() - cut);
    return out;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    int frames;
  } cases[] = {
      {"one image", join(1, false, true, 0), 1},
      {"three images", join(3, false, true, 0), 3},
      {"three images after comments", join(3, true, true, 0), 3},
      {"two images, no trailer", join(2, false, false, 0), 2},
      {"third image cut in its data", join(3, false, false, 3), 2},
      {"third image cut in its descriptor", join(3, false, false, image.size() - 4), 2},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("case.gif");
    ASSERT_TRUE(test::WriteFileBytes(path, c.file));
    const GifRead read = ReadGif(path);
    ASSERT_TRUE(read.dib) << c.what;
    EXPECT_EQ(read.error, ecNone) << c.what;
    EXPECT_EQ(read.frames, c.frames) << c.what;
    EXPECT_EQ(read.multiImage, c.frames > 1) << c.what;
    EXPECT_EQ(read.dib->bits, dib->bits) << c.what;
  }
  // A first image cut short is read in part as before, and counted alone.
  ASSERT_TRUE(
      test::WriteFileBytes(dir.File("cut.gif"), join(3, false, true, 2 * image.size() + 4)));
  const GifRead cut = ReadGif(dir.File("cut.gif"));
  EXPECT_EQ(cut.error, ecUnexpectedEof);
  EXPECT_EQ(cut.frames, 1);
}

}  // namespace
}  // namespace pelmora
