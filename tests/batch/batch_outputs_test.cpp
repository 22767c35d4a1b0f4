// What a batch writes into its output folder: one output per input (inputs with the same name
// before the extension, a target the run has already written), never through a link planted
// there, nothing for a file read only in part, and no scratch folder of a killed run left over.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "batch/batch_names.h"
#include "batch/batch_run.h"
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

std::string Bytes(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

TEST(BatchNames, ALaterInputWithTheSameStemIsRenamed) {
  EXPECT_EQ(EarlierSameStem({"a.bmp", "a.gif", "a.jpg", "a-gif.bmp", "A.png", "b", "b.png"}),
            (std::vector<std::string>{"", "a.bmp", "a.bmp", "", "", "", "b"}));
  struct Case {
    const char* input;
    const char* extension;
    bool renamed;
    const char* output;
  };
  for (const Case& c : {Case{"chelsea.jpg", ".avif", false, "chelsea.avif"},
                        Case{"chelsea.jpg", ".avif", true, "chelsea-jpg.avif"},
                        Case{"chelsea.JPG", ".jpg", true, "chelsea-JPG.jpg"},
                        Case{"archive.tar.gz", ".png", true, "archive.tar-gz.png"},
                        Case{"b", ".png", true, "b-.png"}})
    EXPECT_EQ(BatchOutputName(c.input, c.extension, c.renamed), c.output) << c.input;
}

class BatchOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = dir_.File("in");
    out_ = dir_.File("out");
    fs::create_directory(in_);
    fs::create_directory(out_);
  }
  // A runner over in_ -> out_ with `jobs` files at once.
  void Run(int jobs, bool jpeg = false) {
    Settings s = test::QuietSettings();
    s.gifCheck = true;
    s.jpgCheck = jpeg;
    s.inputFolder = in_;
    s.outputFolder = out_;
    s.jobs = jobs;
    session_.UseSettings(s);
    runner_.Process();
  }
  const BatchRow& Row(const std::string& name) {
    for (const BatchRow& row : runner_.Rows())
      if (row.fileName == name) return row;
    ADD_FAILURE() << "no row " << name;
    return runner_.Rows().front();
  }

  test::ProgramHome home_;
  test::TempDir dir_;
  std::string in_, out_;
  test::SessionHost host_;
  AnalysisSession session_{host_};
  BatchRunner runner_{session_, host_};
};

// chelsea.jpg and a different chelsea.png both give JPEGs: each has its own output, with its
// own picture, under the same names for one file at a time and for two.
TEST_F(BatchOutputs, InputsWithTheSameStemWriteOutputsOfTheirOwn) {
  fs::copy_file(test::DataPath("photos/chelsea.png"), in_ + "/chelsea.png");
  fs::copy_file(test::DataPath("jpeg/testorig.jpg"), in_ + "/chelsea.jpg");
  std::map<std::string, std::string> first;
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(out_);
    fs::create_directory(out_);
    Run(jobs, /*jpeg=*/true);
    ASSERT_EQ(Names(out_), (std::vector<std::string>{"chelsea-png.jpg", "chelsea.jpg"}));
    EXPECT_EQ(Row("chelsea.jpg").written, out_ + "/chelsea.jpg");
    EXPECT_EQ(Row("chelsea.jpg").renamed, "");
    EXPECT_EQ(Row("chelsea.png").written, out_ + "/chelsea-png.jpg");
    EXPECT_EQ(Row("chelsea.png").renamed,
              "chelsea.jpg comes first with the same name before the extension");
    for (const auto& [input, output] :
         {std::pair{"chelsea.jpg", "chelsea.jpg"}, std::pair{"chelsea.png", "chelsea-png.jpg"}}) {
      TpelImage source, written;
      ASSERT_EQ(source.LoadFromFile(in_ + "/" + input), ecNone);
      ASSERT_EQ(written.LoadFromFile(out_ + "/" + output), ecNone);
      EXPECT_EQ(written.Width(), source.Width()) << output;
      EXPECT_EQ(written.Height(), source.Height()) << output;
    }
    // The double click shows each row's own output.
    runner_.OpenRow(1);
    EXPECT_EQ(session_.Row2()[0], "chelsea-png.jpg");
    std::map<std::string, std::string> bytes;
    for (const std::string& name : Names(out_)) bytes[name] = Bytes(out_ + "/" + name);
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

// Nothing better for p.bmp and p.rle: their copies keep apart too.
TEST_F(BatchOutputs, CopiesOfInputsWithTheSameStemKeepApart) {
  test::WriteBmp(in_ + "/p.bmp", test::Picture(40, 30, 24, test::Noise));
  test::WriteBmp(in_ + "/p.rle", test::Picture(30, 40, 24, test::Noise));
  Run(1);
  EXPECT_EQ(Row("p.rle").converter, "Original");
  EXPECT_EQ(Names(out_), (std::vector<std::string>{"p-rle.rle", "p.bmp"}));
  EXPECT_EQ(Bytes(out_ + "/p-rle.rle"), Bytes(in_ + "/p.rle"));
}

TEST(BatchPlacement, AFileTheRunWroteIsNeverReplaced) {
  test::TempDir dir;
  BatchWrittenFiles written;
  BatchOutputRequest request;
  request.target = dir.File("a.gif");
  request.inputPath = dir.File("in/a.bmp");
  request.bytes = "first";
  request.written = &written;
  const BatchFileWriter writer = DefaultBatchFileWriter();
  ASSERT_TRUE(PlaceBatchOutput(request, writer).written);
  request.inputPath = dir.File("in/a.pcx");
  request.bytes = "second";
  const BatchOutputResult second = PlaceBatchOutput(request, writer);
  EXPECT_FALSE(second.written);
  EXPECT_EQ(second.detail, "not written: \"" + dir.File("a.gif") +
                               "\" holds the result of another file of this batch");
  EXPECT_EQ(Bytes(dir.File("a.gif")), "first");
  // A later run starts afresh and replaces it.
  written.Clear();
  EXPECT_TRUE(PlaceBatchOutput(request, writer).written);
  EXPECT_EQ(Bytes(dir.File("a.gif")), "second");
}

// Links planted in the output folder, one where a result goes and one where a copy goes, lead
// to files elsewhere: those stay as they were, and the links are replaced by the outputs.
TEST_F(BatchOutputs, LinksInTheOutputFolderAreReplacedNotWrittenThrough) {
  test::WriteBmp(in_ + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(in_ + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
  fs::create_directory(dir_.File("victim"));
  std::ofstream(dir_.File("victim/notes.txt")) << "notes";
  std::ofstream(dir_.File("victim/photo.bmp")) << "photo";
  fs::create_symlink("../victim/notes.txt", out_ + "/blocks.gif");
  fs::create_symlink(dir_.File("victim/photo.bmp"), out_ + "/noise.bmp");
  Run(1);
  EXPECT_EQ(Bytes(dir_.File("victim/notes.txt")), "notes");
  EXPECT_EQ(Bytes(dir_.File("victim/photo.bmp")), "photo");
  EXPECT_FALSE(fs::is_symlink(out_ + "/blocks.gif"));
  EXPECT_FALSE(fs::is_symlink(out_ + "/noise.bmp"));
  EXPECT_EQ(Bytes(out_ + "/noise.bmp"), Bytes(in_ + "/noise.bmp"));
  TpelImage gif;
  ASSERT_EQ(gif.LoadFromFile(out_ + "/blocks.gif"), ecNone);
  EXPECT_EQ(gif.Width(), 64);
}

// A truncated PNG (cut in its image data) and a truncated JPEG: the rows say why, nothing is
// written or copied for them, the inputs stay, and they count as failed, not processed.
TEST_F(BatchOutputs, FilesReadOnlyInPartAreLeftAsTheyWere) {
  const std::vector<uint8_t> png = test::ReadFileBytes(test::DataPath("photos/camera.png"));
  const std::string pngText(png.begin(), png.end());
  const size_t idat = pngText.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  ASSERT_TRUE(test::WriteFileBytes(in_ + "/cut.png", test::Cut(png, idat + 20000)));
  const std::vector<uint8_t> jpeg = test::ReadFileBytes(test::DataPath("jpeg/testorig.jpg"));
  ASSERT_TRUE(test::WriteFileBytes(in_ + "/cut.jpg", test::Cut(jpeg, jpeg.size() / 2)));
  test::WriteBmp(in_ + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
  const std::string cutPng = Bytes(in_ + "/cut.png"), cutJpeg = Bytes(in_ + "/cut.jpg");
  for (const bool sameFolder : {false, true}) {
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(std::to_string(jobs) + (sameFolder ? " equal folders" : ""));
      fs::remove_all(out_);
      fs::create_directory(out_);
      if (sameFolder) out_ = in_;
      Run(jobs);
      for (const char* name : {"cut.jpg", "cut.png"}) {
        const BatchRow& row = Row(name);
        EXPECT_TRUE(row.readInPart) << name;
        EXPECT_EQ(row.converter, "Can't open");
        EXPECT_EQ(row.errorDetail.rfind("Read only in part: ", 0), 0u) << row.errorDetail;
        EXPECT_EQ(row.written, "");
      }
      EXPECT_EQ(runner_.Counters().processed, 1);
      EXPECT_EQ(Names(out_), sameFolder
                                 ? (std::vector<std::string>{"cut.jpg", "cut.png", "noise.bmp"})
                                 : std::vector<std::string>{"noise.bmp"});
      EXPECT_EQ(Bytes(in_ + "/cut.png"), cutPng);
      EXPECT_EQ(Bytes(in_ + "/cut.jpg"), cutJpeg);
      out_ = dir_.File("out");
    }
  }
}

// A process that is gone, and this one.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(BatchOutputs, ScratchFoldersOfKilledRunsAreRemovedAtTheStart) {
  test::WriteBmp(in_ + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  const std::string dead = ".pelmora-" + std::to_string(DeadProcess()) + "-a1B2c3";
  const std::string alive = ".pelmora-" + std::to_string(::getpid()) + "-a1B2c3";
  for (const std::string& folder : {dead, alive, std::string(".pelmora-batch")}) {
    fs::create_directory(out_ + "/" + folder);
    std::ofstream(out_ + "/" + folder + "/photo.jpg") << "a copy";
  }
  Run(1);
  EXPECT_EQ(Names(out_), (std::vector<std::string>{alive, ".pelmora-batch", "blocks.gif"}));
}

}  // namespace
}  // namespace pelmora
