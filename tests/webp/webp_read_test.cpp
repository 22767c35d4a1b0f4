/*
 * Checks the WebP reader against the webp package's own tools: cwebp and img2webp make files from
 * the test photo, dwebp decodes them for the expected pixels, and the reader's pixels must match
 * exactly. Files go in either through ReadAnyFormat, which lets the manager pick the reader and
 * reports the format it chose, or through LoadBytes with ffWebP named. Each test that needs the
 * tools or convert skips itself when they are absent, and each works inside its own TempDir.
 */
#include <gtest/gtest.h>

#include "platform/stream.h"
#include "webp/webp_test_util.h"

namespace pelmora::test {
namespace {

// What one load leaves behind: the picture, the manager's last error and its image record, with
// the format taken out of that record.
struct Read {
  std::unique_ptr<Dib> dib;
  ErrorCode error = ecNone;
  TpelImageInfo info;
  ImageFileFormat format = ffUnknown;
};

// Reads a file with every reader in turn, as a file of unknown type is read.
Read ReadAnyFormat(const std::string& path) {
  Read read;
  TpelImageFileMgr manager;
  // The reader sees only bytes in memory, with no path beside them, so the format comes from the
  // record the manager fills in.
  MemoryStream stream(ReadFileBytes(path));
  read.dib = manager.LoadFromStream(&stream, ffByExtension);
  read.error = manager.LastError();
  read.info = manager.ImageInfo();
  // The record keeps the format as a plain number, so it is cast back to the enum for comparison.
  read.format = static_cast<ImageFileFormat>(read.info.FileFormat);
  return read;
}

TEST(WebPRead, CwebpFilesReadAsDwebpDecodesThem) {
  if (!HaveWebPTools()) GTEST_SKIP() << "webp tools missing";
  TempDir dir;
  const std::string ppm = ChelseaPpm(dir);
  ASSERT_FALSE(ppm.empty());
  const struct {
    const char* what;
    const char* options;
  } cases[] = {{"lossy q80", "-q 80"},
               {"lossy q20 sharp yuv", "-q 20 -sharp_yuv"},
               {"lossless", "-lossless"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case writes the same file name, so each cwebp run replaces the previous case's output.
    const std::string file = dir.File("cwebp.webp");
    ASSERT_EQ(RunCommand(std::string("cwebp -quiet ") + c.options + " " + ShellQuote(ppm) + " -o " +
                         ShellQuote(file)),
              0);
    RgbImage expected;
    ASSERT_TRUE(DecodeWithDwebp(file, expected));
    // Found among all the readers: the others leave the file to the next one.
    const Read read = ReadAnyFormat(file);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_NE(read.dib, nullptr);
    EXPECT_EQ(read.format, ffWebP);
    // The source is a PPM with no alpha, so every case must read as 24 bits.
    EXPECT_EQ(read.dib->BitCount(), 24);
    EXPECT_EQ(read.info.FrameCount, 1);
    // Zero difference: the reader must give dwebp's pixels exactly, even for the lossy cases.
    EXPECT_EQ(Difference(ToRgb(*read.dib), expected), 0);
  }
}

// Alpha is blended over black into 32 bits, the same pixels the PNG reader gives for the same
// picture without a bKGD chunk.
TEST(WebPRead, AlphaReadsAsFromPng) {
  if (!HaveWebPTools() || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  const std::string png = dir.File("alpha.png");
  const std::string webp = dir.File("alpha.webp");
  // An alpha ramp from opaque at the left to transparent at the right, with a transparent hole;
  // no bKGD chunk, whose colour the PNG reader would blend over instead of black.
  ASSERT_EQ(RunCommand("/usr/bin/convert " + ShellQuote(DataPath("photos/chelsea.png")) +
                       " -crop 160x120+150+60 +repage \\( -size 120x160 gradient:black-white"
                       " -rotate 90 -fill black -draw 'rectangle 60,40 80,60' \\)"
                       " -alpha off -compose copy_opacity -composite -define png:color-type=6"
                       " -define png:exclude-chunk=bKGD " +
                       ShellQuote(png)),
            0);
  // -exact keeps the colour values under transparent pixels, so the PNG and WebP files hold the
  // same RGBA.
  ASSERT_EQ(
      RunCommand("cwebp -quiet -lossless -exact " + ShellQuote(png) + " -o " + ShellQuote(webp)),
      0);
  TpelImageFileMgr manager;
  auto fromPng = manager.LoadFromFile(png, ffPNG);
  auto fromWebP = manager.LoadFromFile(webp, ffWebP);
  ASSERT_NE(fromPng, nullptr);
  ASSERT_NE(fromWebP, nullptr);
  ASSERT_EQ(fromPng->BitCount(), 32);
  EXPECT_EQ(fromWebP->BitCount(), 32);
  // The raw pixel buffers are compared, not just sizes, so the two readers must blend alpha
  // identically.
  EXPECT_EQ(fromWebP->bits, fromPng->bits);
  // Column 159 is the rightmost of the 160-pixel-wide crop, where the ramp is transparent.
  EXPECT_EQ(fromWebP->PixelColor(159, 0), 0u);  // transparent: black
}

// Lossy colour with a compressed, filtered alpha plane (VP8X with ALPH), as dwebp decodes it.
TEST(WebPRead, LossyAlphaReadsAsDwebpDecodesIt) {
  if (!HaveWebPTools() || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  const std::string png = dir.File("alpha.png");
  ASSERT_EQ(RunCommand("/usr/bin/convert " + ShellQuote(DataPath("photos/chelsea.png")) +
                       " \\( -size 451x300 radial-gradient:white-black \\) -alpha off"
                       " -compose copy_opacity -composite " +
                       ShellQuote(png)),
            0);
  // Each option set rewrites alpha.webp: one with a lossy, filtered alpha plane, one with alpha
  // kept at full quality.
  for (const char* options : {"-q 70 -alpha_q 40 -alpha_filter best", "-q 30 -alpha_q 100"}) {
    SCOPED_TRACE(options);
    const std::string webp = dir.File("alpha.webp");
    ASSERT_EQ(RunCommand(std::string("cwebp -quiet ") + options + " " + ShellQuote(png) + " -o " +
                         ShellQuote(webp)),
              0);
    RgbImage expected;
    // The reader blends over black into 32 bits, so dwebp's RGBA is blended the same way before
    // comparing.
    ASSERT_TRUE(DecodeWithDwebpOverBlack(webp, expected));
    const Loaded read = LoadBytes(ReadFileBytes(webp), ffWebP);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_NE(read.dib, nullptr);
    EXPECT_EQ(read.dib->BitCount(), 32);
    EXPECT_EQ(Difference(ToRgb(*read.dib), expected), 0);
  }
}

TEST(WebPRead, AnimationGivesItsFirstFrameAndFrameCount) {
  if (!HaveWebPTools() || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  std::string frames;
  // Three 96x64 crops whose x offset steps by 60 (100, 160, 220), so each frame differs.
  for (int i = 0; i < 3; ++i) {
    const std::string frame = dir.File("frame" + std::to_string(i) + ".png");
    ASSERT_EQ(RunCommand("/usr/bin/convert " + ShellQuote(DataPath("photos/chelsea.png")) +
                         " -crop 96x64+" + std::to_string(100 + 60 * i) + "+80 +repage " +
                         ShellQuote(frame)),
              0);
    frames += " " + ShellQuote(frame);
  }
  const std::string animation = dir.File("animation.webp");
  // img2webp's output is sent to /dev/null; only its exit code matters.
  ASSERT_EQ(RunCommand("img2webp -lossless" + frames + " -o " + ShellQuote(animation) +
                       " >/dev/null 2>&1"),
            0);
  const Read read = ReadAnyFormat(animation);
  ASSERT_EQ(read.error, ecNone);
  ASSERT_NE(read.dib, nullptr);
  EXPECT_EQ(read.format, ffWebP);
  // The frame count comes from the record although only one picture is returned.
  EXPECT_EQ(read.info.FrameCount, 3);
  TpelImageFileMgr manager;
  auto first = manager.LoadFromFile(dir.File("frame0.png"), ffPNG);
  ASSERT_NE(first, nullptr);
  // Lossless frames, so the first frame must equal frame0.png read through the PNG reader.
  EXPECT_EQ(Difference(ToRgb(*read.dib), ToRgb(*first)), 0);
}

TEST(WebPRead, ExifOrientationIsTaken) {
  if (!HaveWebPTools()) GTEST_SKIP() << "webp tools missing";
  TempDir dir;
  // 1 is the upright tag and 6 needs a rotation, so a reader ignoring the tag fails on 6.
  for (int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    const std::string jpeg =
        DataPath("exif-orientation/Landscape_" + std::to_string(orientation) + ".jpg");
    const std::string webp = dir.File("oriented.webp");
    // -metadata exif carries the JPEG's EXIF block into the WebP; -resize 90 0 keeps the aspect
    // ratio and with -m 0 keeps the encode quick.
    ASSERT_EQ(RunCommand("cwebp -quiet -q 50 -m 0 -resize 90 0 -metadata exif " + ShellQuote(jpeg) +
                         " -o " + ShellQuote(webp)),
              0);
    TpelImageInfo info;
    const Loaded read = LoadBytes(ReadFileBytes(webp), ffWebP, &info);
    ASSERT_EQ(read.error, ecNone);
    // Both the orientation in use and the one stored in the file must equal the tag in the source
    // JPEG.
    EXPECT_EQ(info.Orientation, orientation);
    EXPECT_EQ(info.StoredOrientation, orientation);
  }
}

}  // namespace
}  // namespace pelmora::test
