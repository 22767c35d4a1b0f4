// The best choice: acceptance by threshold and size, equal sizes, "Original" by the size gain,
// "Not analyzed", Image 2 as the winner, the display, the statistics log, and Save.
#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"
#include "analysis/best_choice.h"
#include "analysis/best_stat_log.h"
#include "analysis/compare.h"
#include "codecs/format_manager.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

// A result measured by its RGB and gray similarities (the default criterion judges the RGB one).
SimilarityMeasures Rgb(double rgb, double gray) {
  SimilarityMeasures m;
  m.measured = true;
  m.rgb = rgb;
  m.gray = gray;
  return m;
}

TEST(BestChoice, ThresholdSizeAndTheOriginalRule) {
  test::ProgramHome home;
  BestChoice best;
  best.StartRun();
  const auto jpg40 = Bytes(20000, 1), jpg44 = Bytes(30000, 2), gif = Bytes(45000, 3);
  EXPECT_FALSE(best.OfferInternal(Rgb(98.7, 99), 99, 20000, "Int JPG_40", ".jpg", jpg40));
  EXPECT_TRUE(best.OfferInternal(Rgb(99.1, 99.4), 99, 30000, "Int JPG_44", ".jpg", jpg44));
  EXPECT_FALSE(best.OfferInternal(Rgb(99.5, 99.8), 99, 45000, "Int GIF", ".gif", gif));
  EXPECT_EQ(best.BestName, "Int JPG_44");
  EXPECT_EQ(best.BestData, jpg44);
  EXPECT_EQ(best.BestExtension, ".jpg");

  BestChoice kept = best;
  kept.Decide(true, 99, 0, 200000);
  EXPECT_EQ(kept.BestName, "Int JPG_44");
  EXPECT_EQ(SizeRatioText(200000, kept.BestSize), "15 %, 29 KB");
  EXPECT_TRUE(kept.CanSave());

  // Gain 90: 30 000 >= (1 - 0.9) x 200 000 = 20 000.
  BestChoice original = best;
  original.Decide(true, 99, 90, 200000);
  EXPECT_EQ(original.BestName, "Original");
  EXPECT_EQ(original.BestSize, 200000u);
  EXPECT_EQ(original.BestRgbSimilarity, 100);
  EXPECT_EQ(original.BestGraySimilarity, 100);
  EXPECT_TRUE(original.BestData.empty());
  EXPECT_EQ(original.BestExtension, "");  // no result's extension: Image 1 stays as it is
  EXPECT_EQ(SizeRatioText(200000, original.BestSize), "100 %, 195 KB");

  // Gain 0: a result must be strictly smaller than Image 1's file.
  BestChoice same;
  same.StartRun();
  same.OfferInternal(Rgb(100, 100), 99, 5000, "Int GIF", ".gif", Bytes(5000, 0));
  same.Decide(true, 99, 0, 5000);
  EXPECT_EQ(same.BestName, "Original");

  // Nothing reaches the threshold: "Original"; above 100 nothing is named at all.
  BestChoice none;
  none.StartRun();
  none.Decide(true, 99, 0, 1000);
  EXPECT_EQ(none.BestName, "Original");
  BestChoice impossible;
  impossible.StartRun();
  EXPECT_FALSE(impossible.OfferInternal(Rgb(100, 100), 101, 10, "Int GIF", ".gif", Bytes(10, 0)));
  impossible.Decide(true, 101, 0, 1000);
  EXPECT_EQ(impossible.BestName, "");
  // No similarity axis: nothing is named.
  BestChoice unmeasured = best;
  unmeasured.Decide(false, 99, 0, 200000);
  EXPECT_EQ(unmeasured.BestName, "");
  EXPECT_TRUE(unmeasured.BestData.empty());
  EXPECT_EQ(unmeasured.BestExtension, "");
}

// A threshold equal to the measured value is reached, on either criterion: a lossless result
// measures exactly 100 % and SSIM 1, so "--similarity 100" must still accept it.
TEST(BestChoice, AThresholdEqualToTheMeasureIsReached) {
  struct Case {
    SimilarityCriterion criterion;
    double rgb;
    std::optional<double> ssim;
    double threshold;
  };
  for (const Case& c : {Case{SimilarityCriterion::Rgb, 100, 1.0, 100},
                        Case{SimilarityCriterion::Rgb, 99.25, 0.5, 99.25},
                        Case{SimilarityCriterion::Ssim, 100, 1.0, 1.0},
                        Case{SimilarityCriterion::Ssim, 50, 0.975, 0.975}}) {
    SCOPED_TRACE(c.threshold);
    SimilarityMeasures m = Rgb(c.rgb, c.rgb);
    m.ssim = c.ssim;
    BestChoice best;
    best.StartRun(c.criterion);
    EXPECT_TRUE(best.OfferInternal(m, c.threshold, 10, "Int PNG", ".png", Bytes(10, 0)));
    EXPECT_TRUE(best.OfferImage2(m, c.threshold, 9));
    best.Decide(true, c.threshold, 0, 1000);
    EXPECT_EQ(best.BestName, "Image 2");
  }
}

TEST(BestChoice, EqualSizesKeepTheEarlierInternalAndTakeTheLaterExternal) {
  test::ProgramHome home;
  const std::string folder = home.File("work/");
  CreateFolder(folder);
  BestChoice best;
  best.SetFolder(folder);
  best.StartRun();
  EXPECT_TRUE(best.OfferInternal(Rgb(99.5, 99), 99, 1000, "Int JPG_40", ".jpg", Bytes(1000, 1)));
  EXPECT_FALSE(best.OfferInternal(Rgb(99.9, 99), 99, 1000, "Int JPG_44", ".jpg", Bytes(1000, 2)));
  EXPECT_EQ(best.BestName, "Int JPG_40");

  const std::string first = folder + "Tmp40.png", second = folder + "Tmp40.gif";
  std::ofstream(first) << "first";
  std::ofstream(second) << "second";
  EXPECT_TRUE(best.OfferExternal(Rgb(99.5, 99), 99, 1000, "A PNG", "png", first));
  EXPECT_TRUE(best.BestData.empty());
  EXPECT_EQ(best.BestFilePath(), folder + "Best.png");
  EXPECT_EQ(ReadWholeFile(best.BestFilePath()), "first");
  EXPECT_FALSE(FileExists(first));  // moved, not copied
  EXPECT_TRUE(best.OfferExternal(Rgb(99.5, 99), 99, 1000, "B GIF", "gif", second));
  EXPECT_EQ(best.BestName, "B GIF");
  EXPECT_EQ(best.BestExtension, ".gif");
  // A winning Image 2 drops the bytes and the best file; the extension stays.
  EXPECT_TRUE(best.OfferImage2(Rgb(99.5, 99), 99, 999));
  EXPECT_FALSE(FileExists(folder + "Best.gif"));
  EXPECT_EQ(best.BestExtension, ".gif");
  EXPECT_FALSE(best.CanSave());
  // A result whose file cannot be moved is not taken: the best choice never names nothing.
  EXPECT_FALSE(best.OfferExternal(Rgb(100, 100), 99, 10, "C BMP", "bmp", folder + "missing.bmp"));
  EXPECT_EQ(best.BestName, "Image 2");
}

class BestChoiceRun : public ::testing::Test {
 protected:
  test::ProgramHome home_;
  test::TempDir dir_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(BestChoiceRun, InternalWinnerIsLoggedShownStoredInImage2AndSaved) {
  const std::string image =
      test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  Settings s = test::QuietSettings();
  s.gifCheck = true;
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image));
  ASSERT_TRUE(session_.Analyze());
  const AnalysisDisplay& d = session_.Display();
  EXPECT_EQ(d.bestChoice.text, "Int GIF");
  EXPECT_EQ(d.bestChoice.hint, "Int GIF");
  EXPECT_EQ(d.rgb.text, "100 %");
  EXPECT_EQ(d.gray.text, "100 %");
  EXPECT_EQ(d.similarityColor, TextColor::WindowText);
  EXPECT_EQ(d.size, SizeRatioText(session_.Image1FileSize(), session_.Best().BestSize));
  EXPECT_TRUE(d.saveEnabled);
  EXPECT_EQ(ReadBestStat(session_.Image1Crc32Text()), "Int GIF");

  // Stored into Image 2 from the bytes: no CRC cell, the size in KiB as a short decimal.
  const ListRow& row2 = session_.Row2();
  ASSERT_EQ(row2.size(), 7u);
  EXPECT_EQ(row2[0], "Best: Int GIF");
  EXPECT_EQ(row2[2], "64");
  EXPECT_EQ(row2[4], "8");
  EXPECT_EQ(row2[6], "");
  EXPECT_FALSE(session_.Image2().IsEmpty());

  // Save replaces the extension typed; the bytes written are the GIF's.
  std::string savedAs;
  EXPECT_EQ(session_.SaveBest(dir_.File("photo.bmp"), &savedAs), SaveOutcome::Saved);
  EXPECT_EQ(savedAs, dir_.File("photo.gif"));
  const std::string written = ReadWholeFile(savedAs).value_or("");
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), session_.Best().BestData);
  // Overwriting asks; No keeps the file.
  std::ofstream(savedAs) << "keep me";
  host_.answers = {false};
  EXPECT_EQ(session_.SaveBest(savedAs), SaveOutcome::Canceled);
  EXPECT_EQ(host_.questions.back(), "The file \"" + savedAs + "\" already exists. Overwrite?");
  EXPECT_EQ(host_.messages.back(), "Saving canceled!");
  EXPECT_EQ(ReadWholeFile(savedAs), "keep me");
  host_.answers = {true};
  EXPECT_EQ(session_.SaveBest(savedAs), SaveOutcome::Saved);
  EXPECT_EQ(ReadWholeFile(savedAs)->size(), session_.Best().BestData.size());
}

TEST_F(BestChoiceRun, GainThresholdAndNotAnalyzed) {
  const std::string image =
      test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  Settings s = test::QuietSettings();
  s.gifCheck = true;
  s.fileSizeGain = "99.9";  // the GIF saves less than that
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_EQ(session_.Display().bestChoice.text, "Original");
  EXPECT_EQ(session_.Display().rgb.text, "100 %");
  EXPECT_EQ(session_.Display().size, "100 %, 9 KB");
  EXPECT_FALSE(session_.Display().saveEnabled);
  EXPECT_FALSE(ReadBestStat(session_.Image1Crc32Text()).has_value());  // not logged

  s.fileSizeGain = "0";
  s.userSimilarity = "101";
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_EQ(session_.Display().bestChoice.text, "Not analyzed");
  EXPECT_EQ(session_.Display().bestChoice.hint, "Not analyzed");
  EXPECT_EQ(session_.Display().rgb.text, "...");
  EXPECT_EQ(session_.Display().size, "...");
  EXPECT_FALSE(session_.Display().saveEnabled);
  EXPECT_EQ(session_.SaveBest(dir_.File("x")), SaveOutcome::NothingToSave);
}

// The lossless GIF of a picture of few colours measures 100 % and SSIM 1: the strictest
// threshold of each criterion still names it, with its bytes to save.
TEST_F(BestChoiceRun, TheStrictestThresholdTakesALosslessResult) {
  const std::string image =
      test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  for (const auto& [criterion, threshold] :
       {std::pair{SimilarityCriterion::Rgb, "100"}, std::pair{SimilarityCriterion::Ssim, "1"}}) {
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    s.criterion = criterion;
    ThresholdText(s, criterion) = threshold;
    session_.UseSettings(s);
    ASSERT_TRUE(session_.LoadImage1(image));
    ASSERT_TRUE(session_.Analyze());
    EXPECT_EQ(session_.Display().bestChoice.text, "Int GIF") << threshold;
    EXPECT_TRUE(session_.Display().saveEnabled) << threshold;
  }
}

TEST_F(BestChoiceRun, Image2WinsWithoutSaveAndIsNotReloaded) {
  // Image 1 is a 32-bit file; Image 2 the same pixels in 24 bits, a smaller file.
  const std::string image1 =
      test::WriteBmp(dir_.File("a32.bmp"), test::Picture(40, 30, 32, test::Noise));
  const std::string image2 =
      test::WriteBmp(dir_.File("a24.bmp"), test::Picture(40, 30, 24, test::Noise));
  Settings s = test::QuietSettings();
  s.gifCheck = true;  // far below 99 % on noise
  s.im2Check = true;
  s.clear2 = false;
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image1));
  ASSERT_TRUE(session_.LoadImage2(image2));
  const ListRow rowBefore = session_.Row2();
  ASSERT_TRUE(session_.Analyze());
  EXPECT_EQ(test::CandidateNames(session_), (std::vector<std::string>{"Int GIF", "Image 2"}));
  EXPECT_EQ(session_.Display().bestChoice.text, "Image 2");
  EXPECT_EQ(session_.Display().rgb.text, "100 %");
  EXPECT_FALSE(session_.Display().saveEnabled);
  EXPECT_EQ(session_.Row2(), rowBefore);
  EXPECT_FALSE(ReadBestStat(session_.Image1Crc32Text()).has_value());
  // Its point is the black "Image 2" on the point series, after the gray "int GIF".
  const GraphModel& graph = session_.Graph();
  const GraphSeries& points = graph.Series()[static_cast<size_t>(graph.OtherPointsIndex())];
  ASSERT_EQ(points.points.size(), 2u);
  EXPECT_EQ(points.points[0].label, "int GIF");
  EXPECT_EQ(points.points[0].color, 0x808080u);
  EXPECT_EQ(points.points[1].label, "Image 2");
  EXPECT_EQ(points.points[1].color, 0u);
  EXPECT_EQ(points.points[1].y, 100);
}

}  // namespace
}  // namespace pelmora
