// A batch with several files at once gives what the serial batch gives: the rows in list order,
// the counters and saved bytes, the bytes of every written file, "BestStat.log" and
// "Errors.log", also when the output folder is the input folder; Stop lets the files in
// progress finish and starts no other; the option messages come once. The batch's session ends
// showing the last file as after the serial run, and the host counts the finished files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_journal_file.h"
#include "batch/batch_run.h"
#include "platform/program_folder.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Every file of a folder (not its sub-folders) with its bytes.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().filename()] = ReadWholeFile(entry.path()).value_or("<unreadable>");
  return files;
}

std::string WithoutTimes(const std::string& log) {
  std::istringstream in(log);
  std::string lines;
  for (std::string line; std::getline(in, line);) lines += line.substr(19) + "\n";
  return lines;
}

// A folder of pictures: real photos, pictures a GIF keeps exactly, noise nothing beats, an
// unreadable file, and a name that only a converter handles badly.
void FillInput(const std::string& folder) {
  fs::create_directories(folder);
  for (const char* photo : {"photos/camera.png", "photos/chelsea.png", "jpeg/testorig.jpg",
                            "jpeg/progressive_test.jpg"})
    fs::copy_file(test::DataPath(photo), folder + "/" + fs::path(photo).filename().string());
  test::WriteBmp(folder + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(folder + "/blocks2.bmp", test::Picture(48, 64, 24, test::Blocks));
  test::WriteBmp(folder + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
  test::WriteBmp(folder + "/slow.bmp", test::Picture(30, 20, 24, test::Noise));
  std::ofstream(folder + "/broken.bmp") << "BM broken";
}

struct BatchOutputs {
  int status = -1;
  std::string json, bestStat, errorLog;
  std::map<std::string, std::string> output;
};

// `batch` in a program folder of its own. The converter fails on every file but slow.bmp,
// which it handles after a pause, so files finish out of order and log errors.
BatchOutputs BatchWithJobs(const test::TempDir& dir, const std::string& in, const std::string& out,
                           int jobs) {
  test::TempDir home;
  const std::string converter = test::Script(
      dir, "conv.sh",
      "case \"$1\" in *slow.bmp) sleep 0.3; cp \"$1\" \"$2\";; *blocks.bmp) sleep 0.2;; esac");
  std::ofstream(home.File("Pelmora.ini"))
      << "[Converters]\nConvertersCount=1\nName1=Conv\nExtension1=bmp\nFileName1=" << converter
      << "\nParameters1=<InputFile> <OutputFile>\nChecked1=1\n";
  BatchOutputs r;
  r.status = test::RunCommand("PELMORA_HOME=" + test::ShellQuote(home.path().string()) + " " +
                                  test::ShellQuote(PELMORA_CLI_PATH) + " batch " +
                                  test::ShellQuote(in) + " " + test::ShellQuote(out) +
                                  " --json --gif --no-webp --no-avif --no-jxl --step 10 --jobs " +
                                  std::to_string(jobs) + " 2>/dev/null",
                              &r.json);
  for (size_t at; (at = r.json.find(out)) != std::string::npos;)
    r.json.replace(at, out.size(), "<out>");
  r.bestStat = ReadWholeFile(home.File("BestStat.log")).value_or("");
  r.errorLog = WithoutTimes(ReadWholeFile(home.File("Errors.log")).value_or(""));
  r.output = FolderBytes(out);
  return r;
}

void ExpectSame(const BatchOutputs& serial, const BatchOutputs& parallel) {
  EXPECT_EQ(parallel.status, serial.status);
  EXPECT_EQ(parallel.json, serial.json);
  EXPECT_EQ(parallel.bestStat, serial.bestStat);
  EXPECT_EQ(parallel.errorLog, serial.errorLog);
  EXPECT_EQ(parallel.output, serial.output);
}

TEST(ParallelBatch, OutputsRowsCountersAndLogsAreTheSerialOnes) {
  test::TempDir dir;
  FillInput(dir.File("in"));
  const BatchOutputs serial = BatchWithJobs(dir, dir.File("in"), dir.File("out1"), 1);
  const BatchOutputs parallel = BatchWithJobs(dir, dir.File("in"), dir.File("out3"), 3);
  ExpectSame(serial, parallel);
  // The run did something worth comparing.
  EXPECT_EQ(serial.status, 1);  // broken.bmp
  EXPECT_NE(serial.json.find("\"converter\": \"Int GIF\""), std::string::npos) << serial.json;
  EXPECT_NE(serial.json.find("\"converter\": \"Int JPG_"), std::string::npos);
  EXPECT_NE(serial.errorLog.find("R/W error: Conv bmp"), std::string::npos) << serial.errorLog;
  EXPECT_GE(std::count(serial.bestStat.begin(), serial.bestStat.end(), '='), 5) << serial.bestStat;
  EXPECT_EQ(serial.output.size(), 8u);
}

TEST(ParallelBatch, EqualFoldersGiveTheSerialFolder) {
  test::TempDir dir;
  FillInput(dir.File("one"));
  FillInput(dir.File("three"));
  // An output name that is already taken by another input is never replaced: the result takes
  // a name of its own.
  for (const char* folder : {"one", "three"})
    std::ofstream(dir.File(folder) + "/blocks.gif") << "GIF89a taken";
  const BatchOutputs serial = BatchWithJobs(dir, dir.File("one"), dir.File("one"), 1);
  const BatchOutputs parallel = BatchWithJobs(dir, dir.File("three"), dir.File("three"), 3);
  ExpectSame(serial, parallel);
  // Replaced inputs are gone, their results in their place; nothing temporary is left.
  EXPECT_EQ(serial.output.count("blocks2.bmp"), 0u);
  EXPECT_EQ(serial.output.count("blocks2.gif"), 1u);
  EXPECT_EQ(serial.output.count("blocks.bmp"), 0u) << serial.json;
  EXPECT_EQ(serial.output.count("blocks-bmp.gif"), 1u) << serial.json;
  EXPECT_EQ(serial.output.at("blocks.gif"), "GIF89a taken");
  for (const auto& entry : fs::directory_iterator(dir.File("three")))
    if (entry.path().filename() != kBatchJournalFolder)  // the batch's record, not a leftover
      EXPECT_EQ(entry.path().filename().string().find(".pelmora"), std::string::npos)
          << entry.path();
}

class ParallelBatchSession : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_.File("in");
    out_ = dir_.File("out");
    fs::create_directories(in_);
    fs::create_directories(out_);
    for (int i = 0; i < 8; ++i)
      test::WriteBmp(in_ + "/p" + std::to_string(i) + ".bmp",
                     test::Picture(64 + i, 48, 24, i % 2 ? test::Blocks : test::Noise));
  }
  Settings BatchSettings(int jobs) {
    Settings s = test::QuietSettings();
    s.jpgCheck = true;
    s.gifCheck = true;
    s.inputFolder = in_;
    s.outputFolder = out_;
    s.jobs = jobs;
    return s;
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string in_, out_;
};

TEST_F(ParallelBatchSession, StopFinishesTheFilesInProgressAndStartsNoOther) {
  test::SessionHost host;
  AnalysisSession session(host);
  BatchRunner runner(session, host);
  session.UseSettings(BatchSettings(3));
  host.onEvents = [&] {
    if (runner.Running() && runner.ProcessCaption() == "Stop") runner.Process();  // Stop
  };
  runner.Process();
  EXPECT_FALSE(runner.Running());
  EXPECT_EQ(runner.ProcessCaption(), "Process");
  const std::vector<BatchRow>& rows = runner.Rows();
  ASSERT_EQ(rows.size(), 8u);
  // The finished rows are the first ones, at most one round of workers; the rest untouched.
  size_t done = 0;
  while (done < rows.size() && rows[done].done) ++done;
  EXPECT_GE(done, 1u);
  EXPECT_LE(done, 3u);
  for (size_t i = done; i < rows.size(); ++i) EXPECT_EQ(rows[i].converter, "") << i;
  EXPECT_EQ(runner.Counters().processed, static_cast<int>(done));
  // Each finished row has its file, and nothing else was written.
  EXPECT_EQ(FolderBytes(out_).size(), done);
  for (size_t i = 0; i < done; ++i) EXPECT_TRUE(FileExists(rows[i].written)) << i;
  // No work folder of the files' sessions is left behind.
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(home_.File("TmpImg")))
    left += entry.is_directory();
  EXPECT_LE(left, 1u);  // the window's own session may have one
}

// What a window shows of the session: the rows, the pictures' sizes, the graph, the display and
// the best choice.
std::string ShownState(AnalysisSession& session) {
  std::ostringstream out;
  for (const ListRow* row : {&session.Row1(), &session.Row2()}) {
    for (const std::string& cell : *row) out << cell << "|";
    out << "\n";
  }
  out << session.Image1().Width() << "x" << session.Image1().Height() << " "
      << session.Image2().Width() << "x" << session.Image2().Height() << "\n";
  for (const GraphSeries& series : session.Graph().Series()) {
    for (const GraphPoint& p : series.points) out << p.x << "," << p.y << "," << p.label << " ";
    out << "\n";
  }
  for (const TitleLine& line : session.Graph().TitleLines()) out << line.text << "\n";
  const AnalysisDisplay& d = session.Display();
  out << d.bestChoice.text << "|" << d.rgb.text << "|" << d.gray.text << "|" << d.ssim.text << "|"
      << d.size << "|" << d.saveEnabled << "|" << d.lastError.text << "|" << d.analyzeCaption
      << "\n";
  out << session.Best().BestName << " " << session.Best().BestSize << " "
      << session.Best().BestExtension << " " << session.Best().CanSave() << " "
      << session.Candidates().size() << " " << session.ResizeFactor() << " "
      << session.Image1FileSize() << "\n";
  return out.str();
}

TEST_F(ParallelBatchSession, TheSessionEndsAsAfterTheSerialRunAndTheFilesAreCounted) {
  for (const bool brokenLast : {false, true}) {
    SCOPED_TRACE(brokenLast);
    if (brokenLast) std::ofstream(in_ + "/z.bmp") << "BM broken";
    std::string shown[2];
    for (int run = 0; run < 2; ++run) {
      test::SessionHost host;
      AnalysisSession session(host);
      BatchRunner runner(session, host);
      Settings s = BatchSettings(run == 0 ? 1 : 3);
      s.bestTo2 = true;
      s.outputFolder = dir_.File("out" + std::to_string(brokenLast) + std::to_string(run));
      fs::create_directories(s.outputFolder);
      session.UseSettings(s);
      runner.Process();
      shown[run] = ShownState(session);
      const int files = brokenLast ? 9 : 8;
      ASSERT_FALSE(host.progress.empty());
      EXPECT_EQ(host.progress.front(), std::make_pair(0, files));
      EXPECT_EQ(host.progress.back(), std::make_pair(files, files));
      for (size_t i = 1; i < host.progress.size(); ++i) {
        EXPECT_GT(host.progress[i].first, host.progress[i - 1].first) << i;
        EXPECT_EQ(host.progress[i].second, files) << i;  // no candidate counts of the files
      }
      // The best file the session names is its own, not one the batch placed.
      if (!session.Best().BestName.empty() && session.Best().BestData.empty() &&
          session.Display().saveEnabled)
        EXPECT_EQ(session.Best().BestFilePath().rfind(session.WorkFolderPath(), 0), 0u);
    }
    EXPECT_EQ(shown[1], shown[0]);
    EXPECT_NE(shown[0].find(brokenLast ? "Not loaded..." : "p7.bmp"), std::string::npos)
        << shown[0];
  }
}

TEST_F(ParallelBatchSession, TheHostStoppingCommitsOnlyTheFilesBeforeTheFirstCutShort) {
  test::SessionHost host;
  AnalysisSession session(host);
  BatchRunner runner(session, host);
  session.UseSettings(BatchSettings(3));
  host.stopAfterEvents = 1;  // the window closes at the first pump of the run
  runner.Process();
  const std::vector<BatchRow>& rows = runner.Rows();
  size_t done = 0;
  while (done < rows.size() && rows[done].done) ++done;
  EXPECT_LT(done, rows.size());
  for (size_t i = done; i < rows.size(); ++i) EXPECT_FALSE(rows[i].done) << i;
  EXPECT_EQ(runner.Counters().processed, static_cast<int>(done));
  EXPECT_EQ(FolderBytes(out_).size(), done);
  EXPECT_FALSE(runner.Running());
}

TEST_F(ParallelBatchSession, OptionMessagesComeOnceAsInTheSerialRun) {
  std::vector<std::string> messages[2];
  BatchCounters counters[2];
  for (int run = 0; run < 2; ++run) {
    test::SessionHost host;
    AnalysisSession session(host);
    BatchRunner runner(session, host);
    Settings s = BatchSettings(run == 0 ? 1 : 4);
    s.userSimilarity = "high";
    s.fileSizeGain = "some";
    s.outputFolder = dir_.File("out" + std::to_string(run));
    fs::create_directories(s.outputFolder);
    session.UseSettings(s);
    runner.Process();
    messages[run] = host.messages;
    counters[run] = runner.Counters();
    EXPECT_EQ(session.settings().userSimilarity, "99");
    EXPECT_EQ(session.settings().fileSizeGain, "0");
  }
  EXPECT_EQ(messages[1], messages[0]);
  EXPECT_EQ(counters[1].processed, counters[0].processed);
  EXPECT_EQ(counters[1].optimized, counters[0].optimized);
  EXPECT_EQ(counters[1].savedBytes, counters[0].savedBytes);
  EXPECT_EQ(FolderBytes(dir_.File("out1")), FolderBytes(dir_.File("out0")));
}

}  // namespace
}  // namespace pelmora
