// External converters inside an analysis: scripted fakes for every way a result can fail (each
// gives its error label text, an "Errors.log" line, no point, and the run goes on), hostile
// file names, quality sequences on their own lines, and the real converters of the default set.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "analysis/information_row.h"
#include "codecs/format_manager.h"
#include "platform/file_crc32.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class ConverterStage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Image 1: a 32-bit BMP; converters that pass on a 24-bit copy of it give a smaller file
    // with the same pixels.
    image_ = test::WriteBmp(dir_.File("image.bmp"), test::Picture(40, 30, 32, test::Noise));
    same_ = test::WriteBmp(dir_.File("same.bmp"), test::Picture(40, 30, 24, test::Noise));
    other_ = test::WriteBmp(dir_.File("other.bmp"), test::Picture(41, 30, 24, test::Noise));
    garbage_ = dir_.File("garbage.bmp");
    std::ofstream(garbage_) << "BM this is not a bitmap at all";
  }
  std::string Exe(const std::string& name, const std::string& body) {
    return test::Script(dir_, name, body);
  }
  void Run(Settings s) {
    session_.UseSettings(std::move(s));
    ASSERT_TRUE(session_.LoadImage1(image_));
    ASSERT_TRUE(session_.Analyze());
  }
  const CandidateRecord* Find(const std::string& name) const {
    for (const CandidateRecord& c : session_.Candidates())
      if (c.name == name) return &c;
    return nullptr;
  }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    std::istringstream in(ReadWholeFile(ErrorsLogPath()).value_or(""));
    for (std::string line; std::getline(in, line);) {
      EXPECT_EQ(line.substr(19, 18), ";.bmp;40*30;32 bit") << line;
      texts.push_back(line.substr(line.find(" bit; ") + 6));
    }
    return texts;
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string image_, same_, other_, garbage_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(ConverterStage, EveryFailureIsReportedLoggedNotPlottedAndTheRunGoesOn) {
  Settings s = test::QuietSettings();
  s.converterTimeout = 1;
  test::AddChecked(s, test::FakeConverter("Never", Exe("never.sh", "sleep 30")));
  test::AddChecked(s, test::FakeConverter("Other", Exe("other.sh", "cp " + other_ + " \"$2\"")));
  test::AddChecked(s,
                   test::FakeConverter("Garbage", Exe("garbage.sh", "cp " + garbage_ + " \"$2\"")));
  test::AddChecked(s, test::FakeConverter("Fails", Exe("fails.sh", "exit 3")));
  test::AddChecked(s, test::FakeConverter("Missing", dir_.File("no-such-converter")));
  test::AddChecked(s, test::FakeConverter("Good", Exe("good.sh", "cp " + same_ + " \"$2\"")));
  Run(s);

  const std::vector<std::string> expected = {"Timeout: Never bmp", "R/W error: Other bmp",
                                             "Open error: Garbage bmp", "R/W error: Fails bmp",
                                             "Start error: Missing bmp"};
  EXPECT_EQ(LogTexts(), expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    const CandidateRecord& c = session_.Candidates().at(i);
    EXPECT_EQ(c.error, expected[i]);
    EXPECT_FALSE(c.plotted);
    EXPECT_FALSE(c.accepted);
  }
  // The last converter ran and won; the error label keeps the last failure.
  EXPECT_EQ(session_.Display().bestChoice.text, "Good BMP");
  EXPECT_EQ(session_.Display().lastError.text, "Start error: Missing bmp");
  EXPECT_EQ(session_.Display().lastError.hint, "Start error: Missing bmp\nClick to see all errors");
  const int points = session_.Graph().OtherPointsIndex();
  ASSERT_GE(points, 0);
  const auto& plotted = session_.Graph().Series()[static_cast<size_t>(points)].points;
  ASSERT_EQ(plotted.size(), 1u);
  EXPECT_EQ(plotted[0].label, "Good BMP");
  // Every temporary output is gone; the winner waits as the best file; Image 2 holds it.
  EXPECT_FALSE(FileExists(session_.WorkFolderPath() + "Tmp40.bmp"));
  EXPECT_TRUE(FileExists(session_.WorkFolderPath() + "Best.bmp"));
  ASSERT_FALSE(session_.Image2().IsEmpty());
  EXPECT_EQ(session_.Row2().back(),
            FormatCrc32(*FileCrc32(session_.WorkFolderPath() + "Best.bmp")));

  // Save moves the best file; a second Save cannot find it.
  EXPECT_EQ(session_.SaveBest(dir_.File("out.jpg")), SaveOutcome::Saved);
  EXPECT_EQ(ReadWholeFile(dir_.File("out.bmp")), ReadWholeFile(same_));
  EXPECT_EQ(session_.SaveBest(dir_.File("again")), SaveOutcome::Failed);
  EXPECT_EQ(host_.messages.back(), "Can't rename file \"" + session_.WorkFolderPath() +
                                       "Best.bmp\" to \"" + dir_.File("again.bmp") + "\"");
}

TEST_F(ConverterStage, QualitySequencesOnTheirOwnLinesAndTheTempFileNames) {
  const std::string seen = dir_.File("seen.txt");
  Settings s = test::QuietSettings();
  s.jobs = 1;  // one after the other, each writing straight into the work folder
  s.jpgUserQuality = 40;
  s.stepIndex = 8;  // 33
  const std::string body = "echo \"$3 $2\" >> " + seen + "\ncp " + same_ + " \"$2\"";
  test::AddChecked(
      s, test::FakeConverter("A", Exe("a.sh", body), "<InputFile> <OutputFile> <Quality>"));
  test::AddChecked(
      s, test::FakeConverter("B", Exe("b.sh", body), "<InputFile> <OutputFile> <Quality>"));
  test::AddChecked(s, test::FakeConverter("C", Exe("c.sh", body), "<InputFile> <OutputFile> once"));
  Run(s);
  const std::string tmp = session_.WorkFolderPath();
  EXPECT_EQ(ReadWholeFile(seen), "40 " + tmp + "Tmp40.bmp\n73 " + tmp + "Tmp73.bmp\n100 " + tmp +
                                     "Tmp100.bmp\n"
                                     "40 " +
                                     tmp + "Tmp40.bmp\n73 " + tmp + "Tmp73.bmp\n100 " + tmp +
                                     "Tmp100.bmp\n"
                                     "once " +
                                     tmp + "Tmp40.bmp\n");
  EXPECT_EQ(test::CandidateNames(session_),
            (std::vector<std::string>{"A BMP_40", "A BMP_73", "A BMP_100", "B BMP_40", "B BMP_73",
                                      "B BMP_100", "C BMP"}));
  // All the same size: the last external result of equal size wins.
  EXPECT_EQ(session_.Display().bestChoice.text, "C BMP");
  const GraphModel& graph = session_.Graph();
  const auto& items = session_.settings().converters;
  const GraphSeries& a = graph.Series()[items[0].info.SeriesIndex];
  const GraphSeries& b = graph.Series()[items[1].info.SeriesIndex];
  EXPECT_NE(items[0].info.SeriesIndex, items[1].info.SeriesIndex);
  ASSERT_EQ(a.points.size(), 3u);
  ASSERT_EQ(b.points.size(), 3u);
  EXPECT_EQ(a.points[1].label, "73");
  EXPECT_EQ(a.points[1].color, items[0].info.Color);
  EXPECT_EQ(graph.Series()[static_cast<size_t>(graph.OtherPointsIndex())].points.at(0).label,
            "C BMP");
}

TEST_F(ConverterStage, WithoutASimilarityAxisResultsAreOnlyPlotted) {
  Settings s = test::QuietSettings();
  s.xAxisIndex = 0;  // quality
  s.yAxisIndex = 2;  // size, KB
  test::AddChecked(s, test::FakeConverter("Q", Exe("q.sh", "cp " + same_ + " \"$2\""),
                                          "<InputFile> <OutputFile> <Quality>"));
  test::AddChecked(s, test::FakeConverter("Other", Exe("o.sh", "cp " + other_ + " \"$2\"")));
  s.jpgUserQuality = 90;
  s.stepIndex = 5;  // 15
  Run(s);
  EXPECT_FALSE(FileExists(ErrorsLogPath()));
  EXPECT_EQ(session_.Display().lastError.text, "No errors");
  EXPECT_EQ(session_.Display().bestChoice.text, "Not analyzed");
  const GraphSeries& line =
      session_.Graph().Series()[session_.settings().converters[0].info.SeriesIndex];
  ASSERT_EQ(line.points.size(), 2u);  // 90 and 100
  EXPECT_DOUBLE_EQ(line.points[0].x, 90);
  EXPECT_DOUBLE_EQ(line.points[0].y, fs::file_size(same_) / 1024.0);
  for (const CandidateRecord& c : session_.Candidates()) EXPECT_FALSE(c.rgb.has_value());
  EXPECT_TRUE(session_.Image2().IsEmpty());
}

TEST_F(ConverterStage, HostileFileNamesRunNothing) {
  const std::string hostile = dir_.File("a\";touch pwned;\" $(touch pwned2) 'b.bmp");
  fs::copy_file(image_, hostile);
  const std::string args = dir_.File("args.bin");
  Settings s = test::QuietSettings();
  s.jobs = 1;
  test::AddChecked(s, test::FakeConverter("Rec", Exe("rec.sh", "printf '%s\\0' \"$@\" > " + args +
                                                                   "\ncp " + same_ + " \"$2\"")));
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(hostile));
  {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir_.path());
    ASSERT_TRUE(session_.Analyze());
    fs::current_path(cwd);
  }
  EXPECT_EQ(ReadWholeFile(args), hostile + '\0' + session_.WorkFolderPath() + "Tmp40.bmp" + '\0');
  EXPECT_FALSE(FileExists(dir_.File("pwned")));
  EXPECT_FALSE(FileExists(dir_.File("pwned2")));
  EXPECT_EQ(session_.Display().bestChoice.text, "Rec BMP");
}

TEST_F(ConverterStage, StopWhileAConverterRunsKillsItAndStillNamesABest) {
  Settings s = test::QuietSettings();
  s.gifCheck = true;
  test::AddChecked(s, test::FakeConverter("Slow", Exe("slow.sh", "sleep 30")));
  test::AddChecked(s, test::FakeConverter("Later", Exe("later.sh", "cp " + same_ + " \"$2\"")));
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image_));
  // Press Analyze again (Stop) once the slow converter has been waited for a while.
  int events = 0;
  host_.onEvents = [&] {
    if (host_.Title().find("Slow") != std::string::npos && ++events == 20) session_.Analyze();
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(session_.Analyze());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(test::CandidateNames(session_), std::vector<std::string>{"Int GIF"});
  EXPECT_EQ(session_.Display().bestChoice.text, "Original");  // GIF is far from noise
  EXPECT_EQ(session_.Display().analyzeCaption, "Analyze");
  EXPECT_FALSE(FileExists(ErrorsLogPath()));  // a stop is not a converter's failure
}

// The converters of the default set that Pelmora reads itself, on the bundled sample:
// ImageMagick for JPEG (over the qualities), GIF and PNG, and libjpeg-turbo's cjpeg on its PPM
// copy (decode_input_test.cpp runs the ones with decoders). Each result must be read back and
// measured; the JPEG results need this project's JPEG reader, the PNG one its PNG reader.
TEST(RealConverters, DefaultSetOnTheSample) {
  if (!test::HaveTool("convert") || !test::HaveTool("cjpeg"))
    GTEST_SKIP() << "ImageMagick or cjpeg missing";
  test::ProgramHome home;
  test::ScopedEnv path("PATH", "/usr/bin:/bin");  // Debian's ImageMagick, not a wrapper
  test::SessionHost host;
  AnalysisSession session(host);
  session.LoadSettingsFile(SettingsFilePath());  // no file: the default set, checked when found
  Settings s = session.settings();
  ASSERT_EQ(s.converters.Count(), 7u);
  for (size_t i = 4; i < 7; ++i) EXPECT_FALSE(s.converters[i].checked);
  s.jpgCheck = false;
  s.gifCheck = false;
  s.webpCheck = s.avifCheck = s.jxlCheck = false;
  s.stepIndex = 8;  // 40, 73, 100
  s.switchTo1 = s.switchTo2 = false;
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(test::DataPath("analysis/chelsea.bmp")));
  ASSERT_TRUE(session.Analyze());
  const bool jpeg = MakeCodec(ffJPEG, {}) != nullptr, png = MakeCodec(ffPNG, {}) != nullptr;
  std::vector<std::string> names;
  for (const CandidateRecord& c : session.Candidates()) {
    names.push_back(c.name);
    const bool readable = c.name.find("GIF") != std::string::npos ||
                          (c.name.find("PNG") != std::string::npos ? png : jpeg);
    if (!readable) continue;
    EXPECT_TRUE(c.error.empty()) << c.name << ": " << c.error;
    ASSERT_TRUE(c.rgb.has_value()) << c.name;
    EXPECT_GT(*c.rgb, 85) << c.name;
    EXPECT_GT(c.size, 1000u) << c.name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"IM JPG_40", "IM JPG_73", "IM JPG_100", "IM GIF", "IM PNG",
                                      "cjpeg JPG_40", "cjpeg JPG_73", "cjpeg JPG_100"}));
  if (png) {
    const CandidateRecord& pngResult = session.Candidates()[4];
    EXPECT_EQ(*pngResult.rgb, 100);  // lossless
  }
  if (jpeg) {
    // Higher quality, closer and larger.
    EXPECT_LT(*session.Candidates()[0].rgb, *session.Candidates()[2].rgb);
    EXPECT_LT(session.Candidates()[5].size, session.Candidates()[7].size);
    EXPECT_NE(session.Display().bestChoice.text, "Original");
  }
}

}  // namespace
}  // namespace pelmora
