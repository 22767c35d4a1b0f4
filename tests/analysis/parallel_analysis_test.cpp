// An analysis on several workers reports exactly what the serial run reports: the JSON document
// of `analyze` (every candidate, its order and every figure, the best choice), the graph, the
// saved file, "BestStat.log" and "Errors.log" are compared between --jobs 1 and --jobs 4 on
// real pictures, with and without reduction, after reads that leave encoder state behind
// (progressive JPEG, interlaced PNG), and with fake converters that finish out of order, tie on
// size, or fail in every way. Stop during a parallel run keeps a prefix of the serial results.
// Both count the finished candidates for the host's progress bar.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/analysis_fixtures.h"
#include "codecs/format_manager.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

struct RunOutputs {
  int status = -1;
  std::string json, svg, saved, bestStat, errorLines, errors;
};

// One `analyze` in a program folder of its own, so that the logs of the two runs are apart.
RunOutputs AnalyzeWithJobs(const std::string& image, const std::string& options,
                           const std::string& settingsText, int jobs) {
  test::TempDir home;
  std::ofstream(home.File("Pelmora.ini")) << settingsText;
  RunOutputs r;
  const std::string svg = home.File("graph.svg"), saved = home.File("best.out");
  r.status = test::RunCommand("PELMORA_HOME=" + test::ShellQuote(home.path().string()) + " " +
                                  test::ShellQuote(PELMORA_CLI_PATH) + " analyze " +
                                  test::ShellQuote(image) + " --json --jobs " +
                                  std::to_string(jobs) + " --plot " + test::ShellQuote(svg) +
                                  " --save " + test::ShellQuote(saved) + " " + options + " 2>" +
                                  test::ShellQuote(home.File("stderr")),
                              &r.json);
  // The document names the saved file, which lies in this run's own folder.
  for (size_t at; (at = r.json.find(home.path().string())) != std::string::npos;)
    r.json.replace(at, home.path().string().size(), "<home>");
  r.svg = ReadWholeFile(svg).value_or("");
  // Save gives the file the winner's extension.
  for (const auto& entry : fs::directory_iterator(home.path()))
    if (entry.path().stem() == "best")
      r.saved = entry.path().extension().string() + ":" + ReadWholeFile(entry.path()).value_or("");
  // A PNG carries the moment it was written (tIME: 7 bytes and the chunk's CRC).
  const size_t time = r.saved.rfind(".png:", 0) == 0 ? r.saved.find("tIME") : std::string::npos;
  if (time != std::string::npos && time + 4 + 11 <= r.saved.size())
    r.saved.replace(time + 4, 11, 11, '\0');
  r.bestStat = ReadWholeFile(home.File("BestStat.log")).value_or("");
  // "Errors.log" without the time of writing.
  std::istringstream log(ReadWholeFile(home.File("Errors.log")).value_or(""));
  for (std::string line; std::getline(log, line);) r.errorLines += line.substr(19) + "\n";
  r.errors = ReadWholeFile(home.File("stderr")).value_or("");
  return r;
}

void ExpectSameOutputs(const RunOutputs& serial, const RunOutputs& parallel) {
  // 1 when there is nothing to save ("Original", "Not analyzed").
  EXPECT_EQ(parallel.status, serial.status) << serial.errors << parallel.errors;
  EXPECT_EQ(parallel.json, serial.json);
  EXPECT_EQ(parallel.svg, serial.svg);
  EXPECT_EQ(parallel.saved, serial.saved);
  EXPECT_EQ(parallel.bestStat, serial.bestStat);
  EXPECT_EQ(parallel.errorLines, serial.errorLines);
}

std::string ConverterSection(const std::vector<std::vector<std::string>>& converters,
                             int timeoutSeconds = 10) {
  std::string text = "[Options]\nConverterTimeout=" + std::to_string(timeoutSeconds) +
                     "\n[Converters]\nConvertersCount=" + std::to_string(converters.size()) + "\n";
  for (size_t i = 0; i < converters.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const std::vector<std::string>& c = converters[i];  // name, extension, script, parameters
    text += "Name" + n + "=" + c[0] + "\nExtension" + n + "=" + c[1] + "\nFileName" + n + "=" +
            c[2] + "\nParameters" + n + "=" + c[3] + "\nChecked" + n + "=1\n";
  }
  return text;
}

TEST(ParallelAnalysis, InternalCandidatesGiveTheSerialResultsOnRealPictures) {
  struct Case {
    const char* image;
    const char* options;
  };
  const Case cases[] = {
      // Every internal coder, full size.
      {"photos/chelsea.png", "--no-converters --gif --png --step 5"},
      // Reduced before the analysis.
      {"photos/mosaic1280.png", "--no-converters --gif --max-size 320x240 --step 10"},
      // A progressive JPEG leaves its settings in the format manager: the first JPEG write is
      // progressive and every later one takes what the read-back before it left.
      {"jpeg/progressive_test.jpg", "--no-converters --gif --png --step 15"},
      // An interlaced PNG: the GIF write takes the interlaced flag the read left behind.
      {"pngsuite/basi2c08.png", "--no-converters --no-jpeg --gif --png"},
      {"pngsuite/basi2c08.png", "--no-converters --gif --fixed --quality 70"},
      // Without a similarity axis nothing is decoded or measured.
      {"photos/camera.png", "--no-converters --gif --png --x quality --y size-kb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + c.options);
    const std::string image = test::DataPath(c.image);
    ExpectSameOutputs(AnalyzeWithJobs(image, c.options, "", 1),
                      AnalyzeWithJobs(image, c.options, "", 4));
  }
}

TEST(ParallelAnalysis, ConvertersFinishingOutOfOrderFailingAndTyingGiveTheSerialResults) {
  test::TempDir dir;
  const std::string image =
      test::WriteBmp(dir.File("image.bmp"), test::Picture(48, 32, 32, test::Noise));
  const std::string same =
      test::WriteBmp(dir.File("same.bmp"), test::Picture(48, 32, 24, test::Noise));
  const std::string other =
      test::WriteBmp(dir.File("other.bmp"), test::Picture(47, 32, 24, test::Noise));
  // Lower qualities sleep longer, so the passes of one converter end in reverse order; the
  // output grows with the quality so every pass has its own size.
  const std::string slow = test::Script(
      dir, "slow.sh",
      "sleep 0.$((9 - $3 / 12))\ncp " + same + " \"$2\"\nhead -c $3 /dev/zero >> \"$2\"");
  const std::string fast = test::Script(dir, "fast.sh", "cp " + same + " \"$2\"");
  const std::string late = test::Script(dir, "late.sh", "sleep 0.4\ncp " + same + " \"$2\"");
  const std::string nothing = test::Script(dir, "nothing.sh", "exit 3");
  const std::string garbage = test::Script(dir, "garbage.sh", "echo 'BM not a bitmap' > \"$2\"");
  const std::string wrongSize = test::Script(dir, "wrong.sh", "cp " + other + " \"$2\"");
  // There, but not executable: it cannot be started.
  const std::string unstartable = dir.File("plain.txt");
  std::ofstream(unstartable) << "not a program\n";
  const std::string hang = test::Script(dir, "hang.sh", "sleep 30");
  const std::string settings = ConverterSection(
      {
          {"Slow", "bmp", slow, "<InputFile> <OutputFile> <Quality>"},
          {"Hang", "bmp", hang, "<InputFile> <OutputFile> <Quality>"},
          // Late and Fast write the same bytes: on equal sizes the later one in the list wins,
          // although it finishes first.
          {"Late", "bmp", late, "<InputFile> <OutputFile>"},
          {"Fast", "bmp", fast, "<InputFile> <OutputFile>"},
          {"Nothing", "bmp", nothing, "<InputFile> <OutputFile> <Quality>"},
          {"Garbage", "bmp", garbage, "<InputFile> <OutputFile>"},
          {"Wrong", "bmp", wrongSize, "<InputFile> <OutputFile>"},
          {"Unstartable", "bmp", unstartable, "<InputFile> <OutputFile>"},
      },
      3);
  const std::string options = "--gif --no-webp --no-avif --no-jxl --step 25";
  const RunOutputs serial = AnalyzeWithJobs(image, options, settings, 1);
  const RunOutputs parallel = AnalyzeWithJobs(image, options, settings, 4);
  ExpectSameOutputs(serial, parallel);
  EXPECT_EQ(serial.status, 0) << serial.errors;
  EXPECT_NE(serial.bestStat.find("=Fast BMP"), std::string::npos) << serial.bestStat;
  EXPECT_NE(serial.json.find("\"best\": {\"name\": \"Fast BMP\""), std::string::npos)
      << serial.json;
  // Hang gave up at its first pass; its later passes never count.
  EXPECT_NE(serial.errorLines.find("Timeout: Hang bmp\n"), std::string::npos) << serial.errorLines;
  EXPECT_EQ(serial.json.find("Hang BMP_65"), std::string::npos);
  for (const char* text : {"R/W error: Nothing bmp 65", "Open error: Garbage bmp",
                           "R/W error: Wrong bmp", "Start error: Unstartable bmp"})
    EXPECT_NE(serial.errorLines.find(text), std::string::npos) << text << "\n" << serial.errorLines;
}

TEST(ParallelAnalysis, DecodersInputCopiesAndTheSsimCriterionGiveTheSerialResults) {
  test::TempDir dir;
  const std::string image =
      test::WriteBmp(dir.File("image.bmp"), test::Picture(48, 32, 32, test::Noise));
  test::RgbImage changed = test::ToRgb(*test::Picture(48, 32, 24, test::Noise));
  for (size_t i = 0; i < changed.rgb.size(); i += 5) changed.rgb[i] ^= 0x08;
  const std::string changedPpm = dir.File("changed.ppm");
  ASSERT_TRUE(test::WritePpm(changedPpm, changed));
  // An encoder whose output only its decoder reads, slower at lower qualities so its passes end
  // in reverse order; the output grows with the quality.
  const std::string encoder = test::Script(
      dir, "enc.sh", "sleep 0.$((9 - $3 / 12))\nhead -c $((400 + $3)) /dev/zero > \"$2\"");
  const std::string decoder = test::Script(dir, "dec.sh", "cp " + changedPpm + " \"$2\"");
  const std::string plain = test::Script(dir, "plain.sh", "head -c 300 /dev/zero > \"$2\"");
  const std::string failing = test::Script(dir, "fail.sh", "exit 2");
  // Copies its input: with the PPM input form that is the measured pixels, losslessly.
  const std::string copy = test::Script(dir, "copy.sh", "cp \"$1\" \"$2\"");
  std::string settings = ConverterSection({
      {"Coded", "fmt", encoder, "<InputFile> <OutputFile> <Quality>"},
      {"Broken", "fmt", plain, "<InputFile> <OutputFile>"},
      {"Copy", "ppm", copy, "<InputFile> <OutputFile>"},
  });
  settings += "Input1=png\nDecode1=" + decoder + " <OutputFile> <DecodedFile> ppm\n" +
              "Decode2=" + failing + " <OutputFile> <DecodedFile>\nInput3=ppm\n";
  for (const char* options : {"--gif --step 25 --criterion ssim --similarity 0.9",
                              "--gif --step 25 --criterion ssim --similarity 0.999999",
                              "--gif --step 25 --similarity 90"}) {
    SCOPED_TRACE(options);
    const RunOutputs serial = AnalyzeWithJobs(image, options, settings, 1);
    ExpectSameOutputs(serial, AnalyzeWithJobs(image, options, settings, 4));
    EXPECT_NE(serial.json.find("\"name\": \"Coded FMT_65\""), std::string::npos) << serial.json;
    EXPECT_NE(serial.json.find("\"ssim\": 1,"), std::string::npos) << serial.json;  // the copy
    EXPECT_NE(serial.errorLines.find("Decode error: Broken fmt"), std::string::npos)
        << serial.errorLines;
  }
}

class ParallelSession : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = test::WriteBmp(dir_.File("image.bmp"), test::Picture(96, 64, 24, test::Noise));
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string image_;
};

TEST_F(ParallelSession, ManagerEndsInTheSerialStateAndPredictionsHold) {
  Settings s = test::QuietSettings();
  s.jpgCheck = true;
  s.gifCheck = true;
  s.pngCheck = true;
  FormatManagerState states[2];
  std::vector<CandidateRecord> results[2];
  const std::string progressive = test::DataPath("jpeg/progressive_test.jpg");
  for (int run = 0; run < 2; ++run) {
    test::SessionHost host;
    AnalysisSession session(host);
    s.jobs = run == 0 ? 1 : 3;
    session.UseSettings(s);
    ASSERT_TRUE(session.LoadImage1(progressive));
    ASSERT_TRUE(session.Analyze());
    states[run] = ImageFileManager().State();
    results[run] = session.Candidates();
    if (run == 1) {
      EXPECT_EQ(session.LastParallelReport().jobs, static_cast<int>(results[run].size()));
      // The state each job was handed was the right one: nothing had to be done again.
      EXPECT_EQ(session.LastParallelReport().redone, 0);
    }
  }
  // The last read-back was the PNG, whose date is the moment of its write.
  states[1].info.FileDate = states[0].info.FileDate;
  EXPECT_TRUE(SameCodecInputs(states[0], states[1]));
  EXPECT_EQ(states[0].lastError, states[1].lastError);
  ASSERT_EQ(results[0].size(), results[1].size());
  for (size_t i = 0; i < results[0].size(); ++i) {
    EXPECT_EQ(results[0][i].name, results[1][i].name);
    EXPECT_EQ(results[0][i].size, results[1][i].size) << results[0][i].name;
    EXPECT_EQ(results[0][i].rgb, results[1][i].rgb) << results[0][i].name;
  }
}

TEST_F(ParallelSession, ProgressCountsTheCandidatesWithoutThePassesAfterOneThatGaveUp) {
  Settings s = test::QuietSettings();
  s.jpgCheck = true;
  s.pngCheck = true;
  test::AddChecked(s, test::FakeConverter("Copy", test::Script(dir_, "c.sh", "cp \"$1\" \"$2\""),
                                          "<InputFile> <OutputFile> <Quality>"));
  // Cannot start: its first pass gives up and the others are never run.
  test::AddChecked(s, test::FakeConverter("Missing", dir_.File("missing.sh"),
                                          "<InputFile> <OutputFile> <Quality>"));
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    test::SessionHost host;
    AnalysisSession session(host);
    s.jobs = jobs;
    session.UseSettings(s);
    ASSERT_TRUE(session.LoadImage1(image_));
    ASSERT_TRUE(session.Analyze());
    const int candidates = static_cast<int>(session.Candidates().size());
    ASSERT_FALSE(host.progress.empty());
    EXPECT_EQ(host.progress.back(), std::make_pair(candidates, candidates));
    // What is left only shrinks. A pass that finished before an earlier one of its converter
    // gave up leaves the count with the passes taken off, as it leaves the title.
    for (size_t i = 1; i < host.progress.size(); ++i) {
      const auto [done, total] = host.progress[i];
      const auto [doneBefore, totalBefore] = host.progress[i - 1];
      EXPECT_LE(total, totalBefore) << i;
      EXPECT_LE(total - done, totalBefore - doneBefore) << i;
      if (total == totalBefore) {
        EXPECT_GE(done, doneBefore) << i;
      }
    }
    if (jobs == 1) {
      // Counted in full before the first candidate; the missing converter's later passes are
      // taken off when its first one gives up.
      EXPECT_EQ(host.progress.front().first, 0);
      EXPECT_GT(host.progress.front().second, candidates);
      EXPECT_EQ(host.progress.size(), static_cast<size_t>(candidates) + 1);
    }
  }
}

TEST_F(ParallelSession, StopKeepsAPrefixOfTheSerialResultsAndLeavesNoPassFolders) {
  const std::string same =
      test::WriteBmp(dir_.File("same.bmp"), test::Picture(96, 64, 24, test::Noise));
  Settings s = test::QuietSettings();
  s.jpgCheck = true;
  s.gifCheck = true;
  s.stepIndex = 0;  // 1: 61 qualities
  test::AddChecked(
      s, test::FakeConverter("Quick", test::Script(dir_, "q.sh", "cp " + same + " \"$2\""),
                             "<InputFile> <OutputFile> <Quality>"));
  test::AddChecked(s, test::FakeConverter("Sleepy", test::Script(dir_, "s.sh", "sleep 20"),
                                          "<InputFile> <OutputFile>"));
  std::vector<CandidateRecord> full;
  {
    test::SessionHost host;
    AnalysisSession session(host);
    Settings serial = s;
    serial.jobs = 1;
    serial.converters = ConverterList();  // the internal candidates are all it needs to see
    session.UseSettings(serial);
    ASSERT_TRUE(session.LoadImage1(image_));
    ASSERT_TRUE(session.Analyze());
    full = session.Candidates();
  }
  test::SessionHost host;
  AnalysisSession session(host);
  s.jobs = 4;
  session.UseSettings(s);
  ASSERT_TRUE(session.LoadImage1(image_));
  const auto started = std::chrono::steady_clock::now();
  bool pressed = false;
  host.onEvents = [&] {
    if (!pressed && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(150)) {
      pressed = true;
      session.Analyze();  // Stop
    }
  };
  ASSERT_TRUE(session.Analyze());
  EXPECT_TRUE(pressed);
  // The sleeping converter was abandoned, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const std::vector<CandidateRecord>& kept = session.Candidates();
  EXPECT_LT(kept.size(), full.size() + 62u);  // 61 passes of Quick and one of Sleepy
  for (size_t i = 0; i < kept.size() && i < full.size(); ++i) {
    EXPECT_EQ(kept[i].name, full[i].name);
    EXPECT_EQ(kept[i].size, full[i].size) << kept[i].name;
    EXPECT_EQ(kept[i].rgb, full[i].rgb) << kept[i].name;
  }
  EXPECT_NE(session.Display().bestChoice.text, "...");
  EXPECT_EQ(session.Display().analyzeCaption, "Analyze");
  EXPECT_TRUE(session.Image2().IsEmpty());
  for (const auto& entry : fs::directory_iterator(session.WorkFolderPath()))
    EXPECT_FALSE(entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace pelmora
