// Reduction of Image 1: the factor and size of every case, the title line and hints, and a run
// on a reduced image (reference size, TmpResize.bmp for converters, green similarity boxes).
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis_fixtures.h"
#include "analysis/reduction.h"
#include "platform/large_blocks.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

TEST(Reduction, FactorAndSizeOfEachCase) {
  struct Case {
    const char* what;
    int width, height;
    int maxIndex;
    bool autoSize;
    int aspect;
    const char* targetX;
    const char* targetY;
    bool reduce;
    double factor;
    int newWidth, newHeight;
  };
  const Case cases[] = {
      {"1/2 at 1280*960", 2000, 1500, 5, true, 0, "1024", "768", true, 0.5, 1000, 750},
      {"even 1/4 too large", 4000, 3000, 1, true, 0, "1024", "768", true, 0.16, 640, 480},
      {"exactly at the limit", 1280, 960, 5, true, 0, "1024", "768", false, 1.0, 1280, 960},
      {"3/4 fits", 1400, 1000, 5, true, 0, "1024", "768", true, 0.75, 1050, 750},
      {"1/3", 3000, 2000, 5, true, 0, "1024", "768", true, 1.0 / 3, 1000, 667},
      {"Don't keep", 3000, 1000, 5, false, 3, "1024", "768", true, 0.512, 1024, 768},
      {"Keep, use X", 4000, 3000, 5, false, 1, "1000", "768", true, 0.25, 1000, 750},
      {"Keep, use Y", 4000, 3000, 5, false, 2, "1024", "600", true, 0.2, 800, 600},
      {"Keep, use X*Y", 4000, 3000, 5, false, 0, "800", "600", true, 0.2, 800, 600},
  };
  for (const Case& c : cases) {
    Settings s;
    s.userMaxSizeIndex = c.maxIndex;
    s.autoSize = c.autoSize;
    s.aspectRatio = c.aspect;
    s.customTargetX = c.targetX;
    s.customTargetY = c.targetY;
    const ReductionPlan plan = PlanReduction(c.width, c.height, s);
    EXPECT_EQ(plan.reduce, c.reduce) << c.what;
    EXPECT_NEAR(plan.factor, c.factor, 1e-12) << c.what;
    EXPECT_EQ(plan.width, c.newWidth) << c.what;
    EXPECT_EQ(plan.height, c.newHeight) << c.what;
  }
  Settings off;
  off.autoResize = false;
  EXPECT_FALSE(PlanReduction(4000, 3000, off).reduce);
  // The custom limit is the product of the two edits; "Custom..." with 0 x anything reduces to
  // the target size.
  Settings custom;
  custom.userMaxSizeIndex = 0;
  custom.customMaxX = "100";
  custom.customMaxY = "75";
  EXPECT_EQ(MaxArea(custom), 7500u);
  const ReductionPlan half = PlanReduction(200, 150, custom);
  EXPECT_EQ(half.width, 100);
  EXPECT_EQ(half.height, 75);
  EXPECT_EQ(MaxArea(Settings{}), 1228800u);
}

TEST(Reduction, TitleAndHints) {
  EXPECT_EQ(ReductionTitle(0.5, 1.23456), "Image was AutoResized to 50%.  Lost about 1.23%");
  EXPECT_EQ(ReductionTitle(std::sqrt(786432.0 / 3000000), 2),
            "Image was AutoResized to 51%.  Lost about 2%");
  EXPECT_EQ(ReductionTitle(0.16, 0.125), "Image was AutoResized to 16%.  Lost about 0.12%");
  EXPECT_EQ(ResizedRgbHint(99.5, 0.7654321),
            "Evaluated in relation to resized Image 1\nIn fact about 98.735 %");
}

TEST(Reduction, RunOnAReducedImage) {
  test::ProgramHome home;
  test::TempDir dir;
  // 200 x 150 smooth picture, limit 100 x 75: reduced by half.
  const std::string image = test::WriteBmp(
      dir.File("big.bmp"), test::Picture(200, 150, 24, [](int x, int y) {
        return static_cast<uint32_t>(x % 256) << 16 | static_cast<uint32_t>(y) << 8 | 128;
      }));
  // The converter passes its input on unchanged: its result is the reduced image itself.
  const std::string log = dir.File("input.txt");
  const std::string exe =
      test::Script(dir, "pass.sh", "echo \"$1\" > " + log + "\ncp \"$1\" \"$2\"");
  Settings s = test::QuietSettings();
  s.autoResize = true;
  s.userMaxSizeIndex = 0;
  s.customMaxX = "100";
  s.customMaxY = "75";
  test::AddChecked(s, test::FakeConverter("Pass", exe));
  test::SessionHost host;
  AnalysisSession session(host);
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(image));
  ASSERT_TRUE(session.Analyze());

  const ReferenceReport& ref = session.Reference();
  EXPECT_TRUE(ref.resized);
  EXPECT_EQ(ref.width, 100);
  EXPECT_EQ(ref.height, 75);
  EXPECT_EQ(session.ResizeFactor(), 0.5);
  EXPECT_GT(ref.loss, 0);
  EXPECT_LT(ref.loss, 5);
  ASSERT_EQ(session.Graph().TitleLines().size(), 1u);
  EXPECT_EQ(session.Graph().TitleLines()[0].text, ReductionTitle(0.5, ref.loss));
  EXPECT_EQ(session.Graph().TitleLines()[0].color, kGreen);
  // The converter read the reduced copy, which is gone after the run.
  EXPECT_EQ(ReadWholeFile(log), session.WorkFolderPath() + "TmpResize.bmp\n");
  EXPECT_FALSE(FileExists(session.WorkFolderPath() + "TmpResize.bmp"));
  const AnalysisDisplay& d = session.Display();
  EXPECT_EQ(d.bestChoice.text, "Pass BMP");
  EXPECT_EQ(d.rgb.text, "100 %");
  EXPECT_EQ(d.similarityColor, TextColor::Green);
  EXPECT_EQ(d.rgb.hint, ResizedRgbHint(100, ref.loss));
  EXPECT_EQ(d.gray.hint, "Evaluated in relation to resized Image 1");

  // "Original" is not a coder's result: the boxes stay in the normal colour.
  s.fileSizeGain = "99";
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(image));
  ASSERT_TRUE(session.Analyze());
  EXPECT_EQ(session.Display().bestChoice.text, "Original");
  EXPECT_EQ(session.Display().similarityColor, TextColor::WindowText);
  EXPECT_EQ(session.Display().rgb.hint, "");

  // Below the limit nothing is reduced and the title is the zoom hint in silver.
  s.customMaxX = "200";
  s.customMaxY = "150";
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(image));
  ASSERT_TRUE(session.Analyze());
  EXPECT_FALSE(session.Reference().resized);
  EXPECT_EQ(session.ResizeFactor(), 1.0);
  EXPECT_EQ(session.Graph().TitleLines()[0].text, kZoomHint);
  EXPECT_EQ(session.Graph().TitleLines()[0].color, kSilver);
  EXPECT_EQ(ReadWholeFile(log), image + "\n");
}

TEST(Reduction, AReductionThatCannotBeMadeStopsTheRun) {
  // A 120-gigabyte target cannot be allocated; AddressSanitizer's allocator stops the program on
  // such a request instead of failing it, so the case runs without it.
  if (kExactBlocks) GTEST_SKIP() << "allocation failure is fatal under the sanitizer";
  test::ProgramHome home;
  test::TempDir dir;
  const std::string image =
      test::WriteBmp(dir.File("small.bmp"), test::Picture(64, 48, 24, test::Blocks));
  Settings s = test::QuietSettings();
  s.autoResize = true;
  s.userMaxSizeIndex = 0;
  s.customMaxX = "10";
  s.customMaxY = "10";
  s.autoSize = false;
  s.aspectRatio = 3;  // "Don't keep": exactly the target
  s.customTargetX = "200000";
  s.customTargetY = "200000";
  test::SessionHost host;
  AnalysisSession session(host);
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(image));
  EXPECT_FALSE(session.Analyze());
  EXPECT_FALSE(session.AnalysisRunning());
  EXPECT_TRUE(session.Candidates().empty());
  EXPECT_EQ(session.Display().lastError.text, "Not analyzed: Image 1 could not be reduced");
  ASSERT_FALSE(host.messages.empty());
  EXPECT_NE(host.messages.back().find("200000 x 200000"), std::string::npos);
  EXPECT_FALSE(FileExists(session.WorkFolderPath() + "TmpResize.bmp"));
}

}  // namespace
}  // namespace pelmora
