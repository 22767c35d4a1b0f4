// GIF files checked against the peer tools: what we write, giftopnm, ImageMagick and giftext
// read; what ImageMagick and netpbm write, and the real files of the test data, we read.
#include <gtest/gtest.h>

#include <random>

#include "codecs/format_manager.h"
#include "support/gif_test_support.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::RgbImage;

// Runs giftopnm with its output redirected to a PPM in the test's temporary directory and its
// stderr discarded, then parses that PPM. A nonzero exit status returns false before anything is
// parsed.
bool DecodeWithGiftopnm(const std::string& path, RgbImage& image, const test::TempDir& dir) {
  const std::string out = dir.File("giftopnm.ppm");
  if (test::RunCommand("giftopnm " + test::ShellQuote(path) + " > " + test::ShellQuote(out) +
                       " 2>/dev/null") != 0)
    return false;
  return test::ReadPnm(out, image);
}

// With an error pointer, the caller receives the manager's last error and judges it. Without one,
// the read must end with ecNone. The DIB is returned either way, so a caller can check both the
// picture and the code.
std::unique_ptr<Dib> ReadOurs(const std::string& path, uint8_t* error = nullptr) {
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(path, ffGIF);
  if (error)
    *error = manager.LastError();
  else
    EXPECT_EQ(manager.LastError(), ecNone) << path;
  return dib;
}

class GifPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three netpbm and giflib tools are required. GTEST_SKIP in SetUp skips the test body, so
    // a machine without them skips these tests instead of failing them.
    if (!test::HaveTool("giftopnm") || !test::HaveTool("giftext") || !test::HaveTool("ppmtogif"))
      GTEST_SKIP() << "netpbm or giflib-tools missing";
  }
  test::TempDir dir_;
};

TEST_F(GifPeers, WhatWeWriteThePeersRead) {
  struct Case {
    int width, height, bits;
    int kind;  // 0 noise, 1 gradient, 2 index = x (every pair new)
  } cases[] = {
      {1, 1, 8, 0},     {13, 7, 1, 0},    {13, 7, 4, 0},  {64, 64, 8, 0}, {333, 250, 1, 0},
      {333, 250, 4, 1}, {300, 400, 8, 1}, {255, 1, 8, 2}, {9, 2, 4, 0},   {1000, 3, 8, 0},
  };
  // n numbers the output files, so each case and each interlace setting writes its own file under
  // dir_.
  int n = 0;
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      // The generator is seeded from the size inside the interlace loop, so the plain and
      // interlaced files of one case carry the same noise.
      std::mt19937 rng(c.width + 1000 * c.height);
      auto dib = test::MakeIndexed(c.width, c.height, c.bits, [&](int x, int y) {
        return c.kind == 0 ? static_cast<int>(rng() % 61) : c.kind == 1 ? (x / 5 + y / 3) : x;
      });
      std::string name = "w";
      name += std::to_string(n++);
      const std::string path = dir_.File(name + ".gif");
      TpelImageFileMgr manager;
      // The manager's Interlaced flag reaches the GIF writer even though the format is chosen by
      // extension.
      manager.Interlaced = interlaced ? 1 : 0;
      manager.SaveToFile(path, ffByExtension, dib.get());
      ASSERT_EQ(manager.LastError(), ecNone);
      const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                               std::to_string(c.bits) + " bits" + (interlaced ? " interlaced" : "");
      // The expected RGB comes from the source DIB's own palette, so each peer must match it
      // exactly, with a MaxDifference of 0.
      const RgbImage expected = test::ToRgb(*dib);
      RgbImage theirs;
      ASSERT_TRUE(DecodeWithGiftopnm(path, theirs, dir_)) << what;
      EXPECT_EQ(test::MaxDifference(theirs, expected), 0) << what;
      ASSERT_TRUE(test::DecodeWithImageMagick(path, theirs)) << what;
      EXPECT_EQ(test::MaxDifference(theirs, expected), 0) << what;
      std::string report;
      // The report captures giftext's stdout and stderr together. A clean walk through the file
      // must both exit with 0 and print the phrase checked below.
      EXPECT_EQ(test::RunCommand("giftext " + test::ShellQuote(path) + " 2>&1", &report), 0)
          << what;
      EXPECT_NE(report.find("terminated normally"), std::string::npos) << what << "\n" << report;
      // And we read our own file back to the same indices.
      auto back = ReadOurs(path);
      ASSERT_TRUE(back);
      // Comparing raw bits checks the indices, not only the colours. BitCount shows that the depth
      // survives the round trip, so a 1-bit source comes back as 1 bit even though it was coded
      // with a minimum code size of 2.
      EXPECT_EQ(back->bits, dib->bits) << what;
      EXPECT_EQ(back->BitCount(), c.bits);
    }
  }
}

TEST_F(GifPeers, WeReadWhatThePeersWrite) {
  // A fractal plasma with a fixed seed gives the same 181x97 source on every run. Each command
  // below then quantises it to its own number of colours.
  const std::string source = dir_.File("source.ppm");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 181x97 -seed 7 plasma:fractal " +
                             test::ShellQuote(source)),
            0);
  struct Case {
    std::string name;
    std::string command;  // %s is the output file
  } cases[] = {
      {"im-256", "/usr/bin/convert SRC -colors 256 OUT"},
      {"im-256-interlaced", "/usr/bin/convert SRC -colors 256 -interlace GIF OUT"},
      {"im-16", "/usr/bin/convert SRC -colors 16 OUT"},
      {"im-2", "/usr/bin/convert SRC -colors 2 OUT"},
      {"im-87a", "/usr/bin/convert SRC -colors 100 GIF87:OUT"},
      {"ppmtogif", "/usr/bin/convert SRC -colors 200 ppm:- | ppmtogif > OUT"},
      {"ppmtogif-interlaced", "/usr/bin/convert SRC -colors 7 ppm:- | ppmtogif -interlace > OUT"},
      {"ppmtogif-transparent",
       "/usr/bin/convert SRC -colors 30 ppm:- | ppmtogif -transparent '#000000' -comment hello > "
       "OUT"},
  };
  for (const Case& c : cases) {
    const std::string out = dir_.File(c.name + ".gif");
    std::string command = c.command;
    // Each template holds SRC and OUT once. replace acts only on the position find returns, and an
    // npos from a template missing a placeholder would make replace throw.
    command.replace(command.find("SRC"), 3, test::ShellQuote(source));
    command.replace(command.find("OUT"), 3, test::ShellQuote(out));
    ASSERT_EQ(test::RunCommand(command + " 2>/dev/null"), 0) << c.name;
    auto dib = ReadOurs(out);
    ASSERT_TRUE(dib) << c.name;
    RgbImage theirs;
    ASSERT_TRUE(DecodeWithGiftopnm(out, theirs, dir_)) << c.name;
    // giftopnm is the judge here. Our RGB must equal its decoding exactly, which covers
    // interlacing, the GIF87 signature, and ppmtogif's transparent and commented file.
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), theirs), 0) << c.name;
  }
}

TEST_F(GifPeers, RealFilesOfTheTestData) {
  for (const char* name : {"alpha_gif_a.gif", "sample_1.gif"}) {
    // These are the files checked into the test data, rather than files made by a tool during the
    // run.
    const std::string path = test::DataPath(std::string("gif/") + name);
    auto dib = ReadOurs(path);
    ASSERT_TRUE(dib) << name;
    RgbImage theirs;
    ASSERT_TRUE(DecodeWithGiftopnm(path, theirs, dir_)) << name;
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), theirs), 0) << name;
  }
  // A 16x16 image on a 10x10 screen: the screen's part of it, no error. giftopnm refuses the
  // file; ImageMagick shows the whole image, whose top-left corner we compare.
  const std::string path = test::DataPath("gif/issue_1455_oversized.gif");
  // Without an error pointer, ReadOurs demands ecNone, so the clipping of the oversized image must
  // be silent.
  auto dib = ReadOurs(path);
  ASSERT_TRUE(dib);
  // The result takes the screen's size of 10x10, not the image's 16x16.
  EXPECT_EQ(dib->Width(), 10);
  EXPECT_EQ(dib->Height(), 10);
  const std::string crop = dir_.File("crop.ppm");
  // ImageMagick decodes the whole 16x16 image. Cropping its top-left 10x10 and resetting the page
  // gives the part that our screen-sized result should hold.
  ASSERT_EQ(test::RunCommand("/usr/bin/convert " + test::ShellQuote(path) +
                             " -crop 10x10+0+0 +repage " + test::ShellQuote(crop)),
            0);
  RgbImage theirs;
  ASSERT_TRUE(test::ReadPnm(crop, theirs));
  EXPECT_EQ(test::MaxDifference(test::ToRgb(*dib), theirs), 0);
}

}  // namespace
}  // namespace pelmora
