// What a batch announces before it starts: the pictures it reduces, read from their headers
// only, and the files at once that the machine's memory allows; and the rows of a run that
// reduced a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_plan.h"
#include "batch/batch_run.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Sizes by file name, and the names asked for.
struct FakeSizes {
  std::map<std::string, ImageDimensions> sizes;
  std::vector<std::string> asked;
  DimensionsReader Reader() {
    return [this](const std::string& path) -> std::optional<ImageDimensions> {
      const std::string name = fs::path(path).filename();
      asked.push_back(name);
      const auto found = sizes.find(name);
      if (found == sizes.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(BatchPlan, NamesThePicturesItReducesAndTheirSizes) {
  FakeSizes fake{{{"a.png", {640, 480}},
                  {"retina.jpg", {1411, 1411}},
                  {"big.bmp", {4000, 3000}},
                  {"wide.png", {3000, 500}},
                  {"huge.tif", {8000, 6000}}},
                 {}};
  const std::vector<std::string> names = {"a.png",    "big.bmp",    "broken.gif",
                                          "huge.tif", "retina.jpg", "wide.png"};
  const Settings s;  // reduction on, 1280*960
  const BatchPlan plan = PlanBatch("in", names, s, 1, std::nullopt, fake.Reader());
  EXPECT_EQ(fake.asked, names);
  EXPECT_EQ(plan.pictures, 5);
  ASSERT_EQ(plan.reductions.size(), 4u);
  EXPECT_EQ(plan.reductions[0].fileName, "big.bmp");
  EXPECT_EQ(plan.reductions[0].to.width, 1000);
  EXPECT_EQ(plan.reductions[0].to.height, 750);
  EXPECT_EQ(ReductionAnnouncement(plan),
            "Reducing 4 of 5 pictures (more than 1228800 pixels) before they are analysed and "
            "written: big.bmp 4000x3000 to 1000x750, huge.tif 8000x6000 to 1280x960, retina.jpg "
            "1411x1411 to 1058x1058 and 1 more");
  EXPECT_EQ(plan.workers, 1);
  EXPECT_EQ(WorkersAnnouncement(plan), "");

  // Nothing reduced and one file at a time: no header is read at all.
  Settings off;
  off.autoResize = false;
  fake.asked.clear();
  const BatchPlan none = PlanBatch("in", names, off, 1, std::nullopt, fake.Reader());
  EXPECT_TRUE(fake.asked.empty());
  EXPECT_EQ(ReductionAnnouncement(none), "");
}

TEST(BatchPlan, WorkersFitInTheAvailableMemory) {
  struct Case {
    int asked;
    uint64_t workerBytes;
    std::optional<uint64_t> available;
    int workers;
  };
  for (const Case& c : {Case{8, 100, 1000, 8}, Case{8, 100, 250, 2}, Case{8, 100, 99, 1},
                        Case{8, 100, std::nullopt, 8}, Case{1, 100, 10, 1}, Case{4, 0, 0, 4}})
    EXPECT_EQ(WorkersWithinMemory(c.asked, c.workerBytes, c.available), c.workers)
        << c.asked << " " << c.workerBytes;

  // A 12-megapixel photo analysed at 1000 x 750.
  EXPECT_EQ(BatchWorkerBytes(12000000, 750000), 7u * 12000000 + 10u * 750000 + (8u << 20));

  FakeSizes fake{{{"small.png", {640, 480}}, {"big.bmp", {4000, 3000}}}, {}};
  const uint64_t big = BatchWorkerBytes(12000000, 750000);
  const BatchPlan plan =
      PlanBatch("in", {"big.bmp", "small.png"}, Settings{}, 8, big * 5 / 2, fake.Reader());
  EXPECT_EQ(plan.workers, 2);
  EXPECT_EQ(plan.workerBytes, big);
  EXPECT_EQ(WorkersAnnouncement(plan),
            "Analysing 2 files at once instead of 8: one analysis of big.bmp (4000x3000) needs "
            "about 0.1 GB and 0.2 GB of memory is available");
}

// A run over a picture larger than the limit: the plan names it before the first file, and its
// row gives both sizes; the results are those of the run without a plan.
TEST(BatchPlan, ARunAnnouncesAndShowsItsReductions) {
  test::ProgramHome home;
  test::TempDir dir;
  const std::string in = dir.File("in"), out = dir.File("out");
  fs::create_directories(in);
  fs::create_directories(out);
  test::WriteBmp(in + "/big.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(in + "/small.bmp", test::Picture(20, 10, 24, test::Blocks));
  std::ofstream(in + "/notes.txt") << "notes";
  test::SessionHost host;
  AnalysisSession session(host);
  Settings s = test::QuietSettings();
  s.gifCheck = true;
  s.autoResize = true;
  s.userMaxSizeIndex = 0;  // Custom: 40 x 30
  s.customMaxX = "40";
  s.customMaxY = "30";
  s.inputFolder = in;
  s.outputFolder = out;
  session.UseSettings(s);
  BatchRunner runner(session, host);
  runner.Process();
  ASSERT_EQ(runner.Plan().reductions.size(), 1u);
  EXPECT_EQ(runner.Plan().reductions[0].fileName, "big.bmp");
  const BatchRow& big = runner.Rows().at(0);
  EXPECT_EQ(big.resize, "50%");
  ASSERT_TRUE(big.reducedFrom && big.reducedTo);
  EXPECT_EQ(big.reducedFrom->width, 64);
  EXPECT_EQ(big.reducedFrom->height, 48);
  EXPECT_EQ(big.reducedTo->width, runner.Plan().reductions[0].to.width);
  EXPECT_EQ(big.reducedTo->height, runner.Plan().reductions[0].to.height);
  EXPECT_FALSE(runner.Rows().at(1).reducedFrom);
  EXPECT_EQ(runner.Skipped(), (std::vector<std::string>{"notes.txt"}));
}

// Memory for one file at a time: --jobs 4 analyses the files one after the other, with the
// names and bytes of a run with --jobs 1.
TEST(BatchPlan, AMachineShortOfMemoryGivesTheResultsOfOneFileAtATime) {
  test::ProgramHome home;
  test::TempDir dir;
  const std::string in = dir.File("in");
  fs::create_directories(in);
  for (int i = 0; i < 4; ++i)
    test::WriteBmp(in + "/p" + std::to_string(i) + ".bmp",
                   test::Picture(64 + i, 48, 24, i % 2 ? test::Blocks : test::Noise));
  std::map<std::string, std::string> first;
  for (const int jobs : {1, 4}) {
    const std::string out = dir.File("out" + std::to_string(jobs));
    fs::create_directories(out);
    test::SessionHost host;
    AnalysisSession session(host);
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    s.jpgCheck = true;
    s.inputFolder = in;
    s.outputFolder = out;
    s.jobs = jobs;
    session.UseSettings(s);
    BatchRunner runner(session, host);
    runner.SetMemoryProbe([] { return std::optional<uint64_t>(1u << 20); });
    runner.Process();
    EXPECT_EQ(runner.Plan().workers, 1);
    EXPECT_EQ(runner.Plan().CappedByMemory(), jobs > 1);
    EXPECT_EQ(session.settings().jobs, jobs);  // the setting itself is kept
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(out))
      bytes[entry.path().filename()] = ReadWholeFile(entry.path()).value_or("");
    EXPECT_EQ(bytes.size(), 4u);
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

}  // namespace
}  // namespace pelmora
