// The engine's image slots: what loading Image 1 resets and what it keeps, Image 2 and
// "Clear 2", Compare with its graph point, Adapt 2, and commands refused while a run goes on.
#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"
#include "analysis/information_row.h"

namespace pelmora {
namespace {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
    small_ = test::WriteBmp(dir_.File("small.bmp"), test::Picture(32, 24, 24, test::Blocks));
    broken_ = dir_.File("broken.bmp");
    std::ofstream(broken_) << "BM broken";
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    session_.UseSettings(s);
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string blocks_, small_, broken_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(Session, LoadingImage1ResetsGraphAndBestChoiceAndFillsRow1) {
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  const ListRow& row = session_.Row1();
  ASSERT_EQ(row.size(), 7u);
  EXPECT_EQ(row[0], "blocks.bmp");
  EXPECT_EQ(row[1], FormatSizeKB(54 + 64 * 48 * 3));
  EXPECT_EQ(row[2], "64");
  EXPECT_EQ(row[3], "48");
  EXPECT_EQ(row[4], "24");
  EXPECT_EQ(row[6].size(), 8u);
  ASSERT_TRUE(session_.Analyze());
  ASSERT_TRUE(session_.Display().saveEnabled);

  // Image 2 stays when the option says so; a broken Image 1 still resets graph and best choice.
  Settings keep = session_.settings();
  keep.clear2 = false;
  session_.UseSettings(keep);
  ASSERT_TRUE(session_.LoadImage2(small_));
  host_.notified.clear();
  EXPECT_FALSE(session_.LoadImage1(broken_));
  EXPECT_TRUE(host_.Notified(HostEvent::GraphCleared));
  EXPECT_EQ(session_.Row1(), ListRow{"Not loaded..."});
  EXPECT_TRUE(session_.Image1().IsEmpty());
  EXPECT_EQ(session_.Row2()[0], "small.bmp");
  EXPECT_FALSE(session_.Image2().IsEmpty());
  EXPECT_FALSE(session_.Display().saveEnabled);
  EXPECT_TRUE(session_.Best().BestData.empty());
  EXPECT_EQ(session_.Display().bestChoice.text, "...");
  for (const GraphSeries& s : session_.Graph().Series()) EXPECT_TRUE(s.points.empty());

  // With the option on, a good Image 1 clears Image 2 ("Not loaded...") and the error label.
  keep.clear2 = true;
  session_.UseSettings(keep);
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  EXPECT_TRUE(session_.Image2().IsEmpty());
  EXPECT_EQ(session_.Row2(), ListRow{"Not loaded..."});
  EXPECT_EQ(session_.Display().lastError.text, "No errors");
  EXPECT_FALSE(session_.LoadImage2(broken_));
  EXPECT_EQ(session_.Row2(), ListRow{"Not loaded"});
}

// A host that shows no information rows (the command line's) gets no colour count, but the
// CRC-32 that keys BestStat.log is still read.
TEST_F(Session, APictureReadOnlyInPartSaysSoInsteadOfNoErrors) {
  TpelImage whole;
  ASSERT_EQ(whole.LoadFromFile(blocks_), ecNone);
  const std::string jpeg = dir_.File("whole.jpg");
  ASSERT_EQ(whole.SaveToFile(jpeg), ecNone);
  const std::string bytes = ReadWholeFile(jpeg).value_or("");
  const std::string cut = dir_.File("cut.jpg");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  ASSERT_TRUE(session_.LoadImage1(cut));
  EXPECT_NE(session_.Image1ReadError(), ecNone);
  EXPECT_EQ(session_.Display().lastError.text.rfind("Read only in part: ", 0), 0u)
      << session_.Display().lastError.text;
  EXPECT_NE(session_.Display().lastError.hint.find("cut.jpg"), std::string::npos);

  ASSERT_TRUE(session_.LoadImage1(jpeg));
  EXPECT_EQ(session_.Image1ReadError(), ecNone);
  EXPECT_EQ(session_.Display().lastError.text, "No errors");
  ASSERT_TRUE(session_.LoadImage1(cut));
  session_.ClearImage1();
  EXPECT_EQ(session_.Image1ReadError(), ecNone);
}

TEST_F(Session, AHostWithoutRowsGetsTheCrcButNoColourCount) {
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  const ListRow shown = session_.Row1();
  ASSERT_EQ(shown.size(), 7u);
  EXPECT_NE(shown[5], "0");

  struct RowlessHost : test::SessionHost {
    bool ShowsImages() override { return false; }
  } rowless;
  AnalysisSession session(rowless);
  session.UseSettings(session_.settings());
  ASSERT_TRUE(session.LoadImage1(blocks_));
  ListRow expected = shown;
  expected[5] = "0";
  EXPECT_EQ(session.Row1(), expected);
  EXPECT_EQ(session.Image1Crc32Text(), session_.Image1Crc32Text());
  EXPECT_EQ(session.Image1Crc32Text().size(), 8u);
}

TEST_F(Session, CompareAdaptsImage2AndPlotsItsPoint) {
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  ASSERT_TRUE(session_.Analyze());
  ASSERT_TRUE(session_.LoadImage2(small_));
  const CompareOutcome outcome = session_.Compare();
  ASSERT_TRUE(outcome.measured);
  EXPECT_TRUE(outcome.adapted);
  EXPECT_EQ(session_.Image2().Width(), 64);
  // Image 2 changed: the best choice's bytes are gone.
  EXPECT_FALSE(session_.Display().saveEnabled);
  EXPECT_TRUE(session_.Best().BestData.empty());
  EXPECT_EQ(session_.Display().bestChoice.text, "...");
  EXPECT_EQ(session_.Display().rgb.text, outcome.rgbText);
  EXPECT_EQ(session_.Display().size, outcome.sizeText);
  const GraphModel& graph = session_.Graph();
  const auto& points = graph.Series()[static_cast<size_t>(graph.OtherPointsIndex())].points;
  ASSERT_EQ(points.size(), 2u);  // the analysis's "int GIF", then the comparison
  EXPECT_EQ(points[1].label, "small.bmp");
  EXPECT_EQ(points[1].color, 0x808080u);
  EXPECT_DOUBLE_EQ(points[1].y, outcome.rgb);
  EXPECT_DOUBLE_EQ(points[1].x, outcome.size2 * 100.0 / outcome.size1);

  // With the quality on an axis no point is added; missing images are reported.
  session_.settings().xAxisIndex = 0;
  ASSERT_TRUE(session_.Compare().measured);
  EXPECT_EQ(graph.Series()[static_cast<size_t>(graph.OtherPointsIndex())].points.size(), 2u);
  session_.ClearImage2();
  EXPECT_FALSE(session_.Compare().measured);
  EXPECT_EQ(host_.messages.back(), "Two images required");
}

TEST_F(Session, TheImage2CandidateFallsBackToBilinearLikeCompare) {
  // An interpolation index the settings file should not hold: Compare, Adapt 2 and the
  // reduction use bilinear, and so does the Image 2 candidate.
  auto image2Similarity = [&](int interpolation) {
    Settings s = test::QuietSettings();
    s.im2Check = true;
    s.clear2 = false;
    s.interpolation = interpolation;
    session_.UseSettings(s);
    EXPECT_TRUE(session_.LoadImage1(blocks_));
    EXPECT_TRUE(session_.LoadImage2(small_));
    EXPECT_TRUE(session_.Analyze());
    const std::vector<CandidateRecord>& c = session_.Candidates();
    EXPECT_EQ(c.size(), 1u);
    return c.empty() ? std::optional<double>() : c[0].rgb;
  };
  const std::optional<double> bilinear = image2Similarity(1);
  ASSERT_TRUE(bilinear.has_value());
  EXPECT_LT(*bilinear, 100);
  for (const int odd : {7, -1}) EXPECT_EQ(image2Similarity(odd), bilinear) << odd;
}

TEST_F(Session, AnalysisTabToDefaultsKeepsThePoints) {
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  Settings& s = session_.settings();
  s.stepIndex = 8;
  s.xAxisIndex = 1;
  s.yAxisIndex = 2;
  s.userSimilarity = "95";
  s.labels = true;
  s.otherLabels = false;
  session_.ApplyLabelOptions();
  ASSERT_TRUE(session_.Analyze());
  session_.AnalysisTabToDefaults();
  EXPECT_EQ(s.stepIndex, 2);
  EXPECT_EQ(s.xAxisIndex, 3);
  EXPECT_EQ(s.yAxisIndex, 1);
  EXPECT_EQ(s.userSimilarity, "99");
  const GraphModel& graph = session_.Graph();
  EXPECT_FALSE(graph.Series()[0].marksVisible);
  const GraphSeries& points = graph.Series()[static_cast<size_t>(graph.OtherPointsIndex())];
  EXPECT_TRUE(points.marksVisible);
  EXPECT_EQ(points.points.size(), 1u);
}

TEST_F(Session, CommandsThatWouldChangeTheImagesWaitForTheRun) {
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  ASSERT_TRUE(session_.LoadImage2(small_));
  bool tried = false;
  host_.onEvents = [&] {
    if (tried || !session_.AnalysisRunning()) return;
    tried = true;
    EXPECT_FALSE(session_.LoadImage1(small_));
    EXPECT_FALSE(session_.LoadImage2(blocks_));
    EXPECT_FALSE(session_.Adapt2());
    EXPECT_FALSE(session_.Compare().measured);
    session_.ClearImage2();
    EXPECT_EQ(session_.SaveBest(dir_.File("x")), SaveOutcome::NothingToSave);
  };
  Settings s = session_.settings();
  s.clear2 = false;
  session_.UseSettings(s);
  ASSERT_TRUE(session_.Analyze());
  EXPECT_TRUE(tried);
  EXPECT_EQ(session_.Row1()[0], "blocks.bmp");
  EXPECT_EQ(session_.Display().bestChoice.text, "Int GIF");
}

TEST_F(Session, StopBetweenJpegQualitiesKeepsWhatWasMeasured) {
  Settings s = test::QuietSettings();
  s.jobs = 1;  // one quality after the other (workers may be ahead of the quality shown)
  s.jpgCheck = true;
  s.gifCheck = true;
  s.xAxisIndex = 0;
  s.yAxisIndex = 2;
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(blocks_));
  host_.onEvents = [&] {
    if (host_.Title().find("int JPG 48") != std::string::npos) session_.Analyze();
  };
  ASSERT_TRUE(session_.Analyze());
  // The quality being worked on finishes; later qualities and the GIF are skipped.
  EXPECT_EQ(test::CandidateNames(session_),
            (std::vector<std::string>{"Int JPG_40", "Int JPG_44", "Int JPG_48"}));
  EXPECT_EQ(session_.Display().analyzeCaption, "Analyze");
  EXPECT_FALSE(session_.AnalysisRunning());
}

}  // namespace
}  // namespace pelmora
