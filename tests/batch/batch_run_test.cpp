// The batch run: different and equal folders, files that cannot be read, counters, Stop
// between files, and outputs that cannot be written (read-only folder, full disk, a failing
// writer) which must never cost an input file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_run.h"
#include "platform/number_format.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_.File("in");
    out_ = dir_.File("out");
    fs::create_directory(in_);
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    s.inputFolder = in_;
    s.outputFolder = out_;
    session_.UseSettings(s);
  }
  // blocks.bmp gets a better GIF; noise.bmp has nothing better; broken.bmp cannot be read.
  void Fill(const std::string& folder) {
    test::WriteBmp(folder + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
    test::WriteBmp(folder + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
    std::ofstream(folder + "/broken.bmp") << "BM broken";
    std::ofstream(folder + "/notes.txt") << "not an image";
  }
  std::string Bytes(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

  test::ProgramHome home_;
  test::TempDir dir_;
  std::string in_, out_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
  BatchRunner runner_{session_, host_};
};

TEST_F(BatchRun, DifferentFoldersEveryImageEndsUpOptimisedOrCopied) {
  Fill(in_);
  const std::string blocks = Bytes(in_ + "/blocks.bmp"), noise = Bytes(in_ + "/noise.bmp");
  fs::create_directory(out_);
  std::ofstream(out_ + "/noise.bmp") << "old";  // overwritten without a question
  runner_.Process();
  EXPECT_TRUE(host_.questions.empty());
  const std::vector<BatchRow>& rows = runner_.Rows();
  ASSERT_EQ(rows.size(), 3u);  // sorted, notes.txt not listed
  EXPECT_EQ(rows[0].fileName, "blocks.bmp");
  EXPECT_EQ(rows[0].resize, "100%");
  EXPECT_EQ(rows[0].converter, "Int GIF");
  EXPECT_EQ(rows[0].sim, "100 %");
  const double gifSize = static_cast<double>(fs::file_size(out_ + "/blocks.gif"));
  EXPECT_EQ(rows[0].newSize, ShortestDecimal(std::nearbyint(gifSize * 100 / blocks.size())) + " %");
  EXPECT_EQ(rows[0].error, "");
  EXPECT_EQ(rows[1].fileName, "broken.bmp");
  EXPECT_EQ(rows[1].converter, "Can't open");
  EXPECT_EQ(rows[1].resize + rows[1].sim + rows[1].newSize, "");
  EXPECT_EQ(rows[2].converter, "Original");
  EXPECT_EQ(rows[2].newSize, "100 %");

  EXPECT_EQ(Names(out_), (std::vector<std::string>{"blocks.gif", "noise.bmp"}));
  EXPECT_EQ(Bytes(out_ + "/noise.bmp"), noise);
  EXPECT_EQ(Bytes(in_ + "/blocks.bmp"), blocks);  // inputs untouched
  TpelImage gif;
  gif.LoadFromFile(out_ + "/blocks.gif");
  EXPECT_EQ(gif.Width(), 64);

  const BatchCounters& c = runner_.Counters();
  EXPECT_EQ(c.processed, 2);
  EXPECT_EQ(c.optimized, 1);
  EXPECT_EQ(c.savedBytes,
            static_cast<int64_t>(blocks.size() - fs::file_size(out_ + "/blocks.gif")));
  EXPECT_EQ(c.ProcessedText(), "Processed: 2");
  EXPECT_EQ(c.OptimizedText(), "Optimized: 1");
  EXPECT_EQ(c.SavedText(), "Saved: 0.01 MB");
  EXPECT_FALSE(session_.BatchMode());
  EXPECT_EQ(runner_.ProcessCaption(), "Process");

  // A double click shows the input and the written result ("Int GIF" guesses ".GIF").
  runner_.OpenRow(0);
  EXPECT_EQ(session_.Row1()[0], "blocks.bmp");
  EXPECT_EQ(session_.Row2()[0], "blocks.gif");
}

TEST_F(BatchRun, EqualFoldersReplaceInputsOnlyByTheirResults) {
  Fill(in_);
  // a.gif is another file of the folder: a.bmp's GIF goes to a name of its own.
  test::WriteBmp(in_ + "/a.bmp", test::Picture(64, 48, 24, test::Blocks));
  std::ofstream(in_ + "/a.gif") << "someone else's picture";
  // b-bmp.gif is taken too: b.bmp's result has nowhere to go and b.bmp stays.
  test::WriteBmp(in_ + "/b.bmp", test::Picture(64, 48, 24, test::Blocks));
  std::ofstream(in_ + "/b.gif") << "someone else's picture";
  std::ofstream(in_ + "/b-bmp.gif") << "someone else's picture";
  const std::string noise = Bytes(in_ + "/noise.bmp"), a = Bytes(in_ + "/a.bmp");
  const std::string b = Bytes(in_ + "/b.bmp");
  session_.settings().outputFolder = in_ + "/";
  runner_.Process();
  EXPECT_EQ(host_.messages.at(0),
            "Attention! Input and output folders is equal!\nIn this case original files will be "
            "replaced by optimized files.");
  EXPECT_EQ(Names(in_),
            (std::vector<std::string>{"a-bmp.gif", "a.gif", "b-bmp.gif", "b.bmp", "b.gif",
                                      "blocks.gif", "broken.bmp", "noise.bmp", "notes.txt"}));
  EXPECT_EQ(Bytes(in_ + "/noise.bmp"), noise);  // nothing better: untouched
  EXPECT_EQ(Bytes(in_ + "/a.gif"), "someone else's picture");
  EXPECT_EQ(Bytes(in_ + "/b.bmp"), b);
  EXPECT_EQ(Bytes(in_ + "/b.gif"), "someone else's picture");
  EXPECT_EQ(Bytes(in_ + "/b-bmp.gif"), "someone else's picture");
  TpelImage gif;
  ASSERT_EQ(gif.LoadFromFile(in_ + "/a-bmp.gif"), ecNone);
  EXPECT_EQ(gif.Width(), 64);
  const BatchRow& rowA = runner_.Rows().at(0);
  EXPECT_EQ(rowA.fileName, "a.bmp");
  EXPECT_EQ(rowA.error, "");
  EXPECT_EQ(rowA.written, in_ + "/a-bmp.gif");
  EXPECT_EQ(rowA.renamed, "a.gif is another file of the folder");
  EXPECT_EQ(runner_.Rows().at(1).converter, "Can't open");  // a.gif
  const BatchRow& rowB = runner_.Rows().at(3);              // after b-bmp.gif
  EXPECT_EQ(rowB.fileName, "b.bmp");
  EXPECT_EQ(rowB.error, "Error");
  EXPECT_NE(rowB.errorDetail.find("b-bmp.gif"), std::string::npos) << rowB.errorDetail;
  EXPECT_EQ(runner_.Counters().optimized, 2);  // blocks and a
}

TEST_F(BatchRun, NoSimilarityAxisCopiesEverything) {
  Fill(in_);
  session_.settings().xAxisIndex = 0;
  session_.settings().yAxisIndex = 3;
  host_.answers = {true};
  runner_.Process();
  EXPECT_EQ(host_.questions.at(0), "Output folder \"" + out_ + "\" is not exists. Create it?");
  EXPECT_EQ(runner_.Rows()[0].converter, "Not analyzed");
  EXPECT_EQ(runner_.Rows()[0].sim, "...");
  EXPECT_EQ(runner_.Rows()[0].newSize, "");
  EXPECT_EQ(runner_.Counters().optimized, 0);
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"blocks.bmp", "noise.bmp"}));
}

// Process starts with a refresh, which names a missing folder itself: each message and
// question comes once, and nothing is written.
TEST_F(BatchRun, MissingFoldersAreNamedOnce) {
  Fill(in_);
  host_.answers = {false};
  runner_.Process();
  EXPECT_EQ(host_.questions,
            (std::vector<std::string>{"Output folder \"" + out_ + "\" is not exists. Create it?"}));
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_FALSE(runner_.Counters().shown);

  session_.settings().inputFolder = dir_.File("missing");
  runner_.Process();
  EXPECT_EQ(host_.messages, (std::vector<std::string>{"Input folder \"" + dir_.File("missing") +
                                                      "\" is not exists."}));
  EXPECT_EQ(host_.questions.size(), 1u);
}

TEST_F(BatchRun, StopLetsTheCurrentFileFinish) {
  session_.settings().jobs = 1;  // one file at a time
  for (const char* name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp"})
    test::WriteBmp(in_ + "/" + name, test::Picture(64, 48, 24, test::Blocks));
  fs::create_directory(out_);
  host_.onEvents = [&] {
    if (runner_.CurrentRow() == 2 && runner_.ProcessCaption() == "Stop") {
      runner_.Process();
      EXPECT_EQ(runner_.ProcessCaption(), "Process");
      EXPECT_FALSE(runner_.ProcessEnabled());
    }
  };
  runner_.Process();
  EXPECT_EQ(runner_.Counters().processed, 3);
  EXPECT_TRUE(runner_.Rows()[2].done);
  EXPECT_FALSE(runner_.Rows()[3].done);
  EXPECT_TRUE(runner_.ProcessEnabled());
  EXPECT_EQ(runner_.ProcessCaption(), "Process");
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"1.gif", "2.gif", "3.gif"}));
}

TEST_F(BatchRun, TheHostStoppingEndsTheRunAndWritesNothingMore) {
  // The window closing mid-file: that file's analysis is cut short and no later file is
  // touched (they must not be "analysed" by runs that measure nothing and copied as Original).
  session_.settings().jobs = 1;
  for (const char* name : {"1.bmp", "2.bmp", "3.bmp"})
    test::WriteBmp(in_ + "/" + name, test::Picture(64, 48, 24, test::Blocks));
  fs::create_directory(out_);
  host_.onEvents = [&] {
    if (runner_.CurrentRow() == 1 && host_.stopAfterEvents < 0)
      host_.stopAfterEvents = host_.events;
  };
  runner_.Process();
  EXPECT_TRUE(runner_.Rows()[0].done);
  EXPECT_FALSE(runner_.Rows()[1].done);
  EXPECT_FALSE(runner_.Rows()[2].done);
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"1.gif"}));
  EXPECT_EQ(runner_.Counters().processed, 1);
  EXPECT_FALSE(runner_.Running());
}

TEST_F(BatchRun, AnInputThatCannotBeRemovedIsAnErrorOfItsRow) {
  test::WriteBmp(in_ + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  session_.settings().outputFolder = in_;
  // The result is written; then something takes the input's place that cannot be unlinked.
  runner_.SetWriter([&](const std::string& path, std::string_view bytes) {
    if (!ReplaceFileContents(path, bytes)) return false;
    fs::remove(in_ + "/blocks.bmp");
    fs::create_directories(in_ + "/blocks.bmp/inside");
    return true;
  });
  runner_.Process();
  const BatchRow& row = runner_.Rows().at(0);
  EXPECT_EQ(row.written, in_ + "/blocks.gif");
  EXPECT_EQ(row.error, "Error");
  EXPECT_NE(row.errorDetail.find("could not be removed"), std::string::npos) << row.errorDetail;
  EXPECT_EQ(runner_.Counters().optimized, 1);
}

TEST_F(BatchRun, AFailingWriterMarksTheRowAndKeepsTheInput) {
  Fill(in_);
  session_.settings().outputFolder = in_;
  runner_.SetWriter([](const std::string&, std::string_view) {
    errno = ENOSPC;
    return false;
  });
  const std::vector<std::string> before = Names(in_);
  runner_.Process();
  EXPECT_EQ(Names(in_), before);
  EXPECT_EQ(runner_.Rows()[0].error, "Error");
  EXPECT_NE(runner_.Rows()[0].errorDetail.find("No space left on device"), std::string::npos);
  EXPECT_EQ(runner_.Counters().optimized, 0);
  EXPECT_EQ(runner_.Counters().SavedText(), "Saved: 0 MB");
}

TEST(BatchCounters, Texts) {
  BatchCounters c;
  EXPECT_EQ(c.ProcessedText(), "Processed: ...");
  EXPECT_EQ(c.SavedText(), "Saved: ...");
  c.shown = true;
  c.processed = 2;
  c.optimized = 2;
  c.savedBytes = 600000 + 500000;
  EXPECT_EQ(c.SavedText(), "Saved: 1.05 MB");
  c.savedBytes = 1572864;
  EXPECT_EQ(c.SavedText(), "Saved: 1.5 MB");
  c.savedBytes = 0;
  EXPECT_EQ(c.SavedText(), "Saved: 0 MB");
  c.savedBytes = int64_t{5} << 30;  // past what 32 bits hold
  EXPECT_EQ(c.SavedText(), "Saved: 5120 MB");
  EXPECT_EQ(NewSizeCell("23 %, 5 KB"), "23 %");
  EXPECT_EQ(NewSizeCell("..."), "");
}

// A real file system that refuses the output: a read-only folder, and one that is full. Both
// need a small tmpfs of our own (root) or, without root, a folder without write permission.
class MountedFolder {
 public:
  MountedFolder(const std::string& path, const std::string& size) : path_(path) {
    fs::create_directories(path);
    mounted_ = ::geteuid() == 0 && test::RunCommand("mount -t tmpfs -o size=" + size + " tmpfs " +
                                                    test::ShellQuote(path) + " 2>/dev/null") == 0;
  }
  ~MountedFolder() {
    if (mounted_) test::RunCommand("umount -l " + test::ShellQuote(path_));
  }
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    if (mounted_)
      return test::RunCommand("mount -o remount,ro " + test::ShellQuote(path_) + " 2>/dev/null") ==
             0;
    if (::geteuid() == 0) return false;  // root writes through permissions
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    return true;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(BatchRun, ReadOnlyOutputFolderLosesNothing) {
  for (const bool same : {false, true}) {
    const std::string folder = dir_.File(same ? "ro-same" : "ro-out");
    MountedFolder ro(folder, "1m");
    if (same)
      Fill(folder);
    else
      Fill(in_);
    const std::string input = same ? folder : in_;
    const std::vector<std::string> before = Names(input);
    const std::string blocks = Bytes(input + "/blocks.bmp");
    if (!ro.MakeReadOnly()) GTEST_SKIP() << "no read-only folder can be made here";
    session_.settings().inputFolder = input;
    session_.settings().outputFolder = folder;
    runner_.Process();
    EXPECT_EQ(Names(input), before) << same;
    EXPECT_EQ(Bytes(input + "/blocks.bmp"), blocks);
    EXPECT_EQ(runner_.Rows().at(0).error, "Error") << same;
    if (!same) {
      EXPECT_EQ(runner_.Rows().at(2).error, "Error");  // the copy of noise.bmp
    }
    EXPECT_EQ(runner_.Counters().optimized, 0);
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, ignored);
  }
}

TEST_F(BatchRun, FullDiskLosesNothing) {
  const std::string folder = dir_.File("full");
  MountedFolder tmpfs(folder, "64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "a small tmpfs needs root";
  Fill(folder);
  // Fill the rest of the file system.
  {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  }
  {
    std::ofstream filler(folder + "/filler2", std::ios::binary);
    for (int i = 0; i < 4096 && filler.put('x'); ++i) filler.flush();
  }
  const std::vector<std::string> before = Names(folder);
  const std::string blocks = Bytes(folder + "/blocks.bmp");
  session_.settings().inputFolder = folder;
  session_.settings().outputFolder = folder;
  runner_.Process();
  EXPECT_EQ(Names(folder), before);  // no result, no temporary file left behind
  EXPECT_EQ(Bytes(folder + "/blocks.bmp"), blocks);
  EXPECT_EQ(runner_.Rows().at(0).fileName, "blocks.bmp");
  EXPECT_EQ(runner_.Rows().at(0).error, "Error");
  EXPECT_NE(runner_.Rows().at(0).errorDetail.find("No space left on device"), std::string::npos);
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

// The double click's Image 2: three characters after the first space name the extension; for a
// longer one they begin, the file the row wrote is taken.
TEST(BatchRowPaths, ExtensionsOfThreeAndMoreLetters) {
  test::TempDir in, out;
  for (const char* name : {"a.jpg", "b.webp", "c.avif", "d.bmp"})
    std::ofstream(out.File(name)) << "x";
  struct Case {
    const char* file;
    const char* converter;
    const char* written;
    const char* expected;  // empty: none
  };
  const Case cases[] = {
      {"a.bmp", "Int JPG_44", "", "a.jpg"},
      {"b.bmp", "cwebp WEBP_80", "b.webp", "b.webp"},
      {"c.bmp", "avifenc AVIF_60", "c.avif", "c.avif"},
      {"c.bmp", "avifenc AVIF_60", "", ""},    // nothing written: the guess only
      {"d.bmp", "Original", "d.bmp", ""},      // as described: ".Ori" is no file
      {"b.bmp", "cjxl JXL_40", "b.webp", ""},  // another format's file is not taken
  };
  for (const Case& c : cases) {
    BatchRow row;
    row.fileName = c.file;
    row.done = true;
    row.converter = c.converter;
    if (*c.written) row.written = out.File(c.written);
    const BatchRowFiles files = BatchRowPaths(in.path().string(), out.path().string(), row);
    EXPECT_EQ(files.image1, in.File(c.file));
    if (*c.expected)
      EXPECT_EQ(files.image2, out.File(c.expected)) << c.converter;
    else
      EXPECT_FALSE(files.image2.has_value()) << c.converter;
  }
}

}  // namespace
}  // namespace pelmora
