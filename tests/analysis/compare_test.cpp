/*
 * Tests for comparing two images. Compare refuses when either image is empty and reports this
 * through the host. Otherwise it adapts Image 2 to Image 1's dimensions and bit depth before
 * measuring, and leaves Image 2's recorded file size alone. The text helpers round halves to even,
 * as the size cases show. The command-line compare prints or emits JSON for the RGB, gray, SSIM
 * and size figures, exiting with 2 on bad arguments and 1 on an unreadable file.
 */
#include <gtest/gtest.h>

#include "analysis/compare.h"
#include "support/image_fixtures.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

using test::ImageOf;
using test::MakeDib;

// Keeps every text Compare shows, in order, so a test can check exactly what was reported and that
// nothing else was.
class MessageHost : public AnalysisHost {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

TEST(Compare, NeedsTwoImages) {
  TpelImage empty;
  auto image = ImageOf(MakeDib(2, 2, 24, [](int, int, int) { return uint8_t(5); }));
  // Both orders are tried, so the refusal holds whichever side is empty; a fresh host for each
  // case keeps the messages of one case out of the other.
  for (auto [first, second] : {std::pair{&empty, image.get()}, std::pair{image.get(), &empty}}) {
    MessageHost host;
    const CompareOutcome outcome = Compare(*first, *second, 1, &host);
    EXPECT_FALSE(outcome.measured);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Two images required"});
  }
}

TEST(Compare, AdaptsImage2ToImage1sSizeFirst) {
  // Image 1: 8 x 6 24-bit; Image 2: the same flat colour as 4 x 3 in 8 bits.
  auto image1 =
      ImageOf(MakeDib(8, 6, 24, [](int, int, int k) { return uint8_t(k == 2 ? 30 : 0); }));
  // Every pixel uses palette entry 1, set to match Image 1's flat colour, so once Image 2 is
  // adapted the pixels agree exactly and RGB measures 100.
  auto pal = MakeDib(4, 3, 8, [](int, int, int) { return uint8_t(1); });
  pal->colors[1] = RgbQuad{0, 0, 30, 0};
  auto image2 = ImageOf(std::move(pal));
  // Sizes are set by hand for the size text: 1536 / 4000 = 38.4 % gives 38, and 1536 / 1024 = 1.5
  // KB rounds to 2.
  image1->ImageInfo().FileSize = 4000;
  image2->ImageInfo().FileSize = 1536;
  MessageHost host;
  const CompareOutcome outcome = Compare(*image1, *image2, 3, &host);
  EXPECT_TRUE(outcome.measured);
  EXPECT_TRUE(outcome.adapted);
  EXPECT_EQ(outcome.adaptError, ecNone);
  EXPECT_TRUE(host.messages.empty());  // no "Different pixel size" after Adapt 2
  EXPECT_EQ(image2->Width(), 8);
  EXPECT_EQ(image2->Height(), 6);
  EXPECT_EQ(image2->BitCount(), 24);
  EXPECT_EQ(outcome.rgb, 100);
  EXPECT_EQ(outcome.rgbText, "100 %");
  EXPECT_EQ(outcome.sizeText, "38 %, 2 KB");  // 38.4 and 1.5 -> 2
  // Adapting rewrites Image 2's pixels, yet the file size it reports stays the one read from its
  // own file.
  EXPECT_EQ(image2->ImageInfo().FileSize, 1536u);

  // Same sizes: nothing to adapt.
  EXPECT_FALSE(Adapt2(*image1, *image2, 1));
  // Zeroing one byte now makes the images differ while their sizes already match, so the second
  // Compare adapts nothing and measures below 100.
  image2->DibHandle()->RowFromTop(0)[2] = 0;
  const CompareOutcome again = Compare(*image1, *image2, 1, &host);
  EXPECT_FALSE(again.adapted);
  EXPECT_LT(again.rgb, 100);
}

TEST(Compare, Texts) {
  EXPECT_EQ(SimilarityText(93.2076439), "93.2076439 %");
  EXPECT_EQ(SimilarityText(100), "100 %");
  // 30000 / 200000 gives 15 %, and 30000 / 1024 = 29.3 gives 29 KB.
  EXPECT_EQ(SizeRatioText(200000, 30000), "15 %, 29 KB");
  EXPECT_EQ(SizeRatioText(8, 1), "12 %, 0 KB");         // 12.5 -> 12
  EXPECT_EQ(SizeRatioText(8, 7), "88 %, 0 KB");         // 87.5 -> 88
  EXPECT_EQ(SizeRatioText(1000, 2560), "256 %, 2 KB");  // 2.5 -> 2
  EXPECT_EQ(SizeRatioText(1000, 3584), "358 %, 4 KB");  // 3.5 -> 4
  EXPECT_EQ(SizeRatioText(0, 3), "300 %, 0 KB");        // no file behind Image 1: taken as 1
}

// pelmora-cli compare on BMP files written by ImageMagick.
TEST(CompareCommand, PrintsBothSimilaritiesAndTheSizeLine) {
  // The BMP inputs are made with ImageMagick's convert, so the test is skipped without it.
  if (!test::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick not installed";
  test::TempDir dir;
  const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp"), c = dir.File("c.bmp");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 40x30 xc:'rgb(0,0,0)' -type truecolor " +
                             test::ShellQuote(a)),
            0);
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 20x15 xc:'rgb(30,0,0)' -type truecolor " +
                             test::ShellQuote(b)),
            0);
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 40x30 xc:'rgb(30,0,0)' -type truecolor " +
                             test::ShellQuote(c)),
            0);
  // The path to the command-line program comes from a compile definition.
  const std::string cli = PELMORA_CLI_PATH;
  std::string out;
  ASSERT_EQ(
      test::RunCommand(cli + " compare " + test::ShellQuote(a) + " " + test::ShellQuote(c), &out),
      0);
  EXPECT_NE(out.find("RGB similarity:   93.2076439 %"), std::string::npos) << out;
  EXPECT_NE(out.find("Gray similarity:  96.0784314 %"), std::string::npos) << out;
  EXPECT_NE(out.find("File size:        100 %, 4 KB"), std::string::npos) << out;
  // SSIM of two flat pictures: C1 / (mean² + C1) with the second mean 0.299 x 30.
  EXPECT_NE(out.find("SSIM:             0.0747"), std::string::npos) << out;

  // b is 20 x 15, half of a each way, so it must be adapted. Interpolation 0 keeps its flat
  // colour, which is why the figures match those against c.
  ASSERT_EQ(test::RunCommand(cli + " compare " + test::ShellQuote(a) + " " + test::ShellQuote(b) +
                                 " --interpolation 0 --json",
                             &out),
            0);
  EXPECT_NE(out.find("\"adapted\": true"), std::string::npos) << out;
  EXPECT_NE(out.find("\"rgb\": 93.2076439"), std::string::npos) << out;
  EXPECT_NE(out.find("\"gray\": 96.0784314, \"ssim\": 0.0747"), std::string::npos) << out;
  // Pictures smaller than the SSIM window have none.
  const std::string d = dir.File("d.bmp"), e = dir.File("e.bmp");
  // At 10 pixels wide no 11 x 11 SSIM window fits, so SSIM is null in JSON and a dash with the
  // reason in text.
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 10x40 xc:'rgb(0,0,0)' -type truecolor " +
                             test::ShellQuote(d)),
            0);
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 10x40 xc:'rgb(9,0,0)' -type truecolor " +
                             test::ShellQuote(e)),
            0);
  ASSERT_EQ(
      test::RunCommand(
          cli + " compare " + test::ShellQuote(d) + " " + test::ShellQuote(e) + " --json", &out),
      0);
  EXPECT_NE(out.find("\"ssim\": null"), std::string::npos) << out;
  ASSERT_EQ(
      test::RunCommand(cli + " compare " + test::ShellQuote(d) + " " + test::ShellQuote(e), &out),
      0);
  EXPECT_NE(out.find("SSIM:             - (no 11 x 11 window fits in the picture)"),
            std::string::npos)
      << out;

  // Exit status 2 marks a usage error: a single file, or an interpolation value of 5, which is
  // rejected. Status 1 marks a file that cannot be read.
  EXPECT_EQ(test::RunCommand(cli + " compare " + test::ShellQuote(a) + " 2>/dev/null"), 2);
  EXPECT_EQ(test::RunCommand(cli + " compare " + test::ShellQuote(a) + " " + test::ShellQuote(b) +
                             " --interpolation 5 2>/dev/null"),
            2);
  EXPECT_EQ(test::RunCommand(cli + " compare " + test::ShellQuote(a) + " " +
                             test::ShellQuote(dir.File("missing.bmp")) + " 2>/dev/null"),
            1);
}

}  // namespace
}  // namespace pelmora
