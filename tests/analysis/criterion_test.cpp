// The SSIM criterion: the best choice, the "Original" rule and the similarity axis follow it;
// with the default RGB criterion nothing changes. Also the settings keys of the criterion and
// of the converter fields, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "analysis/best_choice.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

SimilarityMeasures Measures(double rgb, std::optional<double> ssim) {
  SimilarityMeasures m;
  m.measured = true;
  m.rgb = rgb;
  m.gray = rgb;
  m.ssim = ssim;
  return m;
}

TEST(Criterion, BestChoiceAndTheOriginalRuleFollowSsim) {
  const std::vector<uint8_t> bytes(10, 1);
  BestChoice best;
  best.StartRun(SimilarityCriterion::Ssim);
  // A high RGB similarity does not help; a picture without SSIM is never taken.
  EXPECT_FALSE(best.OfferInternal(Measures(99.9, 0.97), 0.98, 100, "A", ".jpg", bytes));
  EXPECT_FALSE(best.OfferInternal(Measures(100, std::nullopt), 0.98, 50, "B", ".jpg", bytes));
  EXPECT_TRUE(best.OfferInternal(Measures(95, 0.985), 0.98, 200, "C", ".jpg", bytes));
  EXPECT_EQ(best.BestSsim, 0.985);
  EXPECT_EQ(best.BestRgbSimilarity, 95);
  best.Decide(true, 0.98, 0, 1000);
  EXPECT_EQ(best.BestName, "C");
  // Nothing reaches the threshold: "Original" with SSIM 1.
  best.StartRun(SimilarityCriterion::Ssim);
  EXPECT_FALSE(best.OfferInternal(Measures(99, 0.9), 0.99, 10, "D", ".jpg", bytes));
  best.Decide(true, 0.99, 0, 1000);
  EXPECT_EQ(best.BestName, "Original");
  EXPECT_EQ(best.BestSsim, 1.0);
  // A threshold above SSIM's maximum names nothing, as a similarity above 100 % does.
  best.StartRun(SimilarityCriterion::Ssim);
  best.Decide(true, 1.5, 0, 1000);
  EXPECT_EQ(best.BestName, "");
  // The RGB criterion reads the same threshold as percent: 0.98 % lets everything in.
  best.StartRun();
  EXPECT_TRUE(best.OfferInternal(Measures(50, 0.1), 0.98, 10, "E", ".jpg", bytes));
}

class CriterionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A smooth picture with detail: the JPEG qualities spread over a wide SSIM range.
    image_ = test::WriteBmp(dir_.File("photo.bmp"), test::Picture(96, 64, 24, [](int x, int y) {
                              const uint32_t r = static_cast<uint32_t>((x * 255) / 95);
                              const uint32_t g =
                                  static_cast<uint32_t>(((x / 4 + y / 4) % 2) * 120 + y);
                              const uint32_t b = static_cast<uint32_t>((x * y) % 256);
                              return (r << 16) | (g << 8) | b;
                            }));
  }
  void Run(SimilarityCriterion criterion, const std::string& threshold) {
    Settings s = test::QuietSettings();
    s.jpgCheck = true;
    s.stepIndex = 4;  // 10
    s.jpgUserQuality = 10;
    s.criterion = criterion;
    ThresholdText(s, criterion) = threshold;
    session_.UseSettings(s);
    ASSERT_TRUE(session_.LoadImage1(image_));
    ASSERT_TRUE(session_.Analyze());
  }
  // The smallest candidate whose chosen measure reaches the threshold (the earliest on ties).
  std::string Expected(bool ssim, double threshold) const {
    const CandidateRecord* pick = nullptr;
    for (const CandidateRecord& c : session_.Candidates()) {
      const std::optional<double> value = ssim ? c.ssim : c.rgb;
      if (value && *value >= threshold && (!pick || c.size < pick->size)) pick = &c;
    }
    return pick ? pick->name : "Original";
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string image_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(CriterionRun, SsimChoosesTheSmallestResultReachingItsThreshold) {
  Run(SimilarityCriterion::Ssim, "0.95");
  ASSERT_GE(session_.Candidates().size(), 9u);
  for (const CandidateRecord& c : session_.Candidates()) ASSERT_TRUE(c.ssim.has_value()) << c.name;
  const std::string expected = Expected(true, 0.95);
  EXPECT_NE(expected, "Original");
  EXPECT_NE(expected, Expected(false, 0.95 * 100));  // a different question, a different answer
  EXPECT_EQ(session_.Display().bestChoice.text, expected);
  EXPECT_EQ(session_.Display().ssim.text, ShortestDecimal(*session_.Best().BestSsim));
  // The graph's similarity axis is SSIM, and the points sit at the SSIM values.
  EXPECT_EQ(session_.Graph().YTitle(), "SSIM");
  const auto& line = session_.Graph().Series()[0].points;
  ASSERT_EQ(line.size(), session_.Candidates().size());
  for (const GraphPoint& point : line) EXPECT_LE(point.y, 1.0);
}

TEST_F(CriterionRun, TheDefaultCriterionIsTheRgbSimilarity) {
  Run(SimilarityCriterion::Rgb, "99");
  EXPECT_EQ(session_.Display().bestChoice.text, Expected(false, 99));
  EXPECT_EQ(session_.Graph().YTitle(), "Similarity, %");
  for (const GraphPoint& point : session_.Graph().Series()[0].points) EXPECT_GT(point.y, 1.0);
  // SSIM is still measured and shown.
  EXPECT_NE(session_.Display().ssim.text, "...");
}

TEST_F(CriterionRun, SsimThresholdsAboveOneNameNothing) {
  Run(SimilarityCriterion::Ssim, "99");
  EXPECT_EQ(session_.Display().bestChoice.text, "Not analyzed");
  Run(SimilarityCriterion::Ssim, "1");
  EXPECT_EQ(session_.Display().bestChoice.text, Expected(true, 1.0));
}

TEST(Criterion, SettingsKeysRoundTrip) {
  test::ProgramHome home;
  Settings s;
  s.criterion = SimilarityCriterion::Ssim;
  ConverterEditor editor = test::FakeConverter("Enc", "/bin/true");
  editor.input = ConverterInputForm::Bmp;
  editor.decode = "/bin/true <OutputFile> <DecodedFile>";
  s.converters.Add(editor, AddMode::StartUp, nullptr);
  ASSERT_TRUE(SaveSettings(SettingsFilePath(), s));
  const IniFile ini(SettingsFilePath());
  EXPECT_EQ(ini.ReadString("Analyze", "Criterion", ""), "ssim");
  EXPECT_EQ(ini.ReadString("Converters", "Input1", ""), "bmp");
  EXPECT_EQ(ini.ReadString("Converters", "Decode1", ""), editor.decode);
  const Settings back = LoadSettings(SettingsFilePath());
  EXPECT_EQ(back.criterion, SimilarityCriterion::Ssim);
  ASSERT_EQ(back.converters.Count(), 1u);
  EXPECT_EQ(back.converters[0].info.Input, ConverterInputForm::Bmp);
  EXPECT_EQ(back.converters[0].info.Decode, editor.decode);

  // Files without the keys, or with words not known, read as the defaults.
  std::ofstream(SettingsFilePath())
      << "[Analyze]\nCriterion=psnr\n[Converters]\nConvertersCount=1\n"
         "Name1=A\nFileName1=/bin/true\nParameters1=<InputFile> "
         "<OutputFile>\nInput1=tiff\n";
  const Settings other = LoadSettings(SettingsFilePath());
  EXPECT_EQ(other.criterion, SimilarityCriterion::Rgb);
  EXPECT_EQ(other.converters[0].info.Input, ConverterInputForm::Original);
  EXPECT_EQ(other.converters[0].info.Decode, "");
}

// Each criterion keeps its own threshold: "UserSimilarity" in percent, "UserSsim" (0.98 unless
// the file says otherwise). A file from before "UserSsim" with the SSIM criterion kept the SSIM
// threshold in "UserSimilarity": the run judges by that value as before.
TEST(Criterion, EachCriterionKeepsItsThreshold) {
  test::ProgramHome home;
  Settings s;
  EXPECT_EQ(s.userSsim, "0.98");
  s.userSimilarity = "97.5";
  s.userSsim = "0.95";
  ASSERT_TRUE(SaveSettings(SettingsFilePath(), s));
  const IniFile ini(SettingsFilePath());
  EXPECT_EQ(ini.ReadFloat("Analyze", "UserSsim", 0), 0.95);
  EXPECT_EQ(ini.ReadFloat("Analyze", "UserSimilarity", 0), 97.5);
  Settings back = LoadSettings(SettingsFilePath());
  EXPECT_EQ(back.userSimilarity, "97.5");
  EXPECT_EQ(back.userSsim, "0.95");
  EXPECT_EQ(ThresholdText(back, SimilarityCriterion::Rgb), "97.5");
  EXPECT_EQ(ThresholdText(back, SimilarityCriterion::Ssim), "0.95");

  struct Case {
    const char* file;
    SimilarityCriterion criterion;
    const char* rgb;
    const char* ssim;
  };
  for (const Case& c :
       {Case{"Criterion=ssim\nUserSimilarity=0.9\n", SimilarityCriterion::Ssim, "99", "0.9"},
        Case{"Criterion=ssim\n", SimilarityCriterion::Ssim, "99", "0.98"},
        Case{"Criterion=ssim\nUserSimilarity=0.9\nUserSsim=0.99\n", SimilarityCriterion::Ssim,
             "0.9", "0.99"},
        Case{"Criterion=rgb\nUserSimilarity=0.98\n", SimilarityCriterion::Rgb, "0.98", "0.98"},
        Case{"UserSimilarity=98.5\n", SimilarityCriterion::Rgb, "98.5", "0.98"}}) {
    SCOPED_TRACE(c.file);
    std::ofstream(SettingsFilePath()) << "[Analyze]\n" << c.file;
    const Settings read = LoadSettings(SettingsFilePath());
    EXPECT_EQ(read.criterion, c.criterion);
    EXPECT_EQ(read.userSimilarity, c.rgb);
    EXPECT_EQ(read.userSsim, c.ssim);
  }
}

TEST(Criterion, CommandLine) {
  test::ProgramHome home;
  test::TempDir dir;
  const std::string image =
      test::WriteBmp(dir.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  const std::string cli = test::ShellQuote(PELMORA_CLI_PATH);
  const std::string svg = dir.File("graph.svg");
  std::string out;
  ASSERT_EQ(test::RunCommand(cli + " analyze " + test::ShellQuote(image) +
                                 " --json --no-converters --no-webp --no-avif --no-jxl --step 33 "
                                 "--formats jpeg,gif --criterion ssim "
                                 "--similarity 0.98 --plot " +
                                 test::ShellQuote(svg),
                             &out),
            0);
  // Every measured candidate and the best carry their SSIM. The GIF keeps these colours
  // exactly; the smallest JPEG already reaches SSIM 0.98, though its RGB similarity stays
  // below 99 %.
  EXPECT_NE(out.find("\"gray\": 100, \"ssim\": 1, \"error\": null"), std::string::npos) << out;
  EXPECT_NE(out.find("{\"name\": \"Int JPG_40\", \"quality\": 40"), std::string::npos) << out;
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int JPG_40\""), std::string::npos) << out;
  const size_t best = out.find("\"best\": {");
  ASSERT_NE(best, std::string::npos);
  const size_t ssim = out.find("\"ssim\": 0.9", best);
  ASSERT_NE(ssim, std::string::npos) << out;
  EXPECT_GE(std::stod(out.substr(ssim + 8, 9)), 0.98);
  EXPECT_NE(ReadWholeFile(svg).value_or("").find(">SSIM</text>"), std::string::npos);

  // The same run under the default criterion: no JPEG reaches 99 %, the GIF wins.
  ASSERT_EQ(test::RunCommand(cli + " analyze " + test::ShellQuote(image) +
                                 " --no-converters --no-webp --no-avif --no-jxl --step 33 --gif",
                             &out),
            0);
  EXPECT_NE(out.find("Best choice:      Int GIF"), std::string::npos) << out;
  EXPECT_NE(out.find("SSIM:             1"), std::string::npos) << out;
  EXPECT_EQ(test::RunCommand(cli + " analyze " + test::ShellQuote(image) +
                             " --criterion psnr 2>/dev/null"),
            2);
}

}  // namespace
}  // namespace pelmora
