// The converter editor's Test command, with the dialogs' answers given by the caller.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "converters/test_command.h"
#include "platform/file_util.h"
#include "support/recording_host.h"

namespace pelmora {
namespace {

// Before each test, SetUp copies the rgb24 sample into the temp folder as in.bmp. Script and
// Request then build the converter and its test request on top of it.
class TestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("in.bmp");
    std::filesystem::copy_file(test::DataPath("bmpsuite/g/rgb24.bmp"), image_);
  }
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The editor fields give a converter named "Copy" with the given extension, the default
  // two-placeholder parameters, no color, the original input form and no decoder.
  ConverterTestRequest Request(const std::string& exe, const std::string& extension = "bmp") {
    ConverterTestRequest r;
    r.editor = {
        "Copy", extension, exe, "<InputFile> <OutputFile>", kNoColor, ConverterInputForm::Original,
        ""};
    r.imagePath = image_;
    // The extension of the save name is replaced by the editor's extension, so "result.xyz" leads
    // to "result.bmp" here.
    r.saveName = dir_.File("result.xyz");
    r.timeout = std::chrono::milliseconds(20000);
    return r;
  }
  test::TempDir dir_;
  std::string image_;
  test::RecordingHost host_;
};

TEST_F(TestCommand, ConvertsAndReadsTheResult) {
  const ConverterTestResult r =
      RunConverterTest(Request(Script("copy", "cp \"$1\" \"$2\"")), host_);
  ASSERT_EQ(r.status, ConverterTestStatus::Done);
  EXPECT_EQ(r.outputPath, dir_.File("result.bmp"));
  // image1 is the source as read and image2 is the converter's result; a plain copy keeps the
  // width.
  ASSERT_TRUE(r.image1 && r.image2);
  EXPECT_EQ(r.image2->Width(), r.image1->Width());
  EXPECT_TRUE(host_.messages.empty());
}

// A converter that needs another input form reads a copy in that form; one with a decoder is
// shown through it, under the output's own name and size.
TEST_F(TestCommand, InputFormAndDecoder) {
  test::ProgramHome home;
  const std::string seen = dir_.File("seen.txt");
  // The script stores the first two bytes of the file it is given, which shows the form it
  // received. With the Ppm input form these must be "P6", the binary PPM signature.
  ConverterTestRequest request =
      Request(Script("enc", "head -c 2 \"$1\" > " + seen + "\ncp \"$1\" \"$2\""), "enc");
  request.editor.input = ConverterInputForm::Ppm;
  // The decoder copies the output into the decoded file, which is then shown. The trailing "ppm"
  // is a further word on its command line.
  request.editor.decode = Script("dec", "cp \"$1\" \"$2\"") + " <OutputFile> <DecodedFile> ppm";
  ConverterTestResult r = RunConverterTest(request, host_);
  ASSERT_EQ(r.status, ConverterTestStatus::Done);
  EXPECT_EQ(ReadWholeFile(seen), "P6");
  ASSERT_TRUE(r.image1 && r.image2);
  EXPECT_EQ(r.image2->Width(), r.image1->Width());
  // image2 carries the name and size of the converter's output, not those of the decoded copy.
  EXPECT_EQ(r.image2->ImageInfo().FileName, dir_.File("result.enc"));
  EXPECT_EQ(r.image2->ImageInfo().FileSize,
            static_cast<uint64_t>(FileSizeOf(dir_.File("result.enc")).value_or(0)));

  request.editor.decode = Script("fails", "exit 4") + " <OutputFile> <DecodedFile>";
  // result.enc remains from the first run, so the command asks before overwriting it, and the
  // queued yes lets the run go ahead.
  host_.answers = {true};  // replace the first result
  r = RunConverterTest(request, host_);
  EXPECT_EQ(r.status, ConverterTestStatus::OutputUnreadable);
  EXPECT_EQ(host_.messages.back(), "Error opening converterted image");
}

TEST_F(TestCommand, TheTypedExtensionNamesTheOutput) {
  const ConverterTestResult r =
      RunConverterTest(Request(Script("copy", "cp \"$1\" \"$2\""), "PNG"), host_);
  EXPECT_EQ(r.outputPath, dir_.File("result.PNG"));
  EXPECT_TRUE(FileExists(r.outputPath));
}

TEST_F(TestCommand, Refusals) {
  const std::string copy = Script("copy", "cp \"$1\" \"$2\"");
  struct Case {
    const char* what;
    ConverterTestRequest request;
    std::vector<bool> answers;
    ConverterTestStatus status;
    std::vector<std::string> messages;
  };
  // Each request is built to stop at a different step: executable check, reading the image, save
  // dialog, overwrite question, missing output, unreadable output.
  ConverterTestRequest missingExe = Request(dir_.File("nothing"));
  ConverterTestRequest badImage = Request(copy);
  badImage.imagePath = dir_.File("nothing.bmp");
  ConverterTestRequest cancelled = Request(copy);
  // An empty save name acts as a cancelled save dialog, which ends the test without a message.
  cancelled.saveName.clear();
  std::ofstream(dir_.File("exists.bmp")) << "old";
  ConverterTestRequest exists = Request(copy);
  // The save name is "exists.jpg", but the editor's bmp extension turns it into the existing
  // exists.bmp, which triggers the overwrite question.
  exists.saveName = dir_.File("exists.jpg");
  ConverterTestRequest silent = Request(Script("silent", "exit 0"));
  ConverterTestRequest garbage = Request(Script("garbage", "echo garbage > \"$2\""));
  ConverterTestRequest gone = Request("pelmora-no-such-converter");
  const Case cases[] = {
      {"executable missing",
       missingExe,
       {},
       ConverterTestStatus::ExecutableMissing,
       {"The file \"" + dir_.File("nothing") + "\" is not exists!"}},
      {"image unreadable",
       badImage,
       {},
       ConverterTestStatus::ImageNotOpened,
       {"Error of opening image"}},
      {"save cancelled", cancelled, {}, ConverterTestStatus::Cancelled, {}},
      {"overwrite refused",
       exists,
       {false},
       ConverterTestStatus::OverwriteRefused,
       {"Testing canceled!"}},
      {"no output",
       silent,
       {},
       ConverterTestStatus::NoOutput,
       {"File, which converter should make, not found"}},
      {"garbage output",
       garbage,
       {},
       ConverterTestStatus::OutputUnreadable,
       {"Error opening converterted image"}},
  };
  for (const Case& c : cases) {
    // The host is reset for each case, so messages and queued answers never carry over.
    host_ = {};
    host_.answers.assign(c.answers.begin(), c.answers.end());
    const ConverterTestResult r = RunConverterTest(c.request, host_);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(host_.messages, c.messages) << c.what;
  }
  EXPECT_EQ(ReadWholeFile(dir_.File("exists.bmp")), "old");  // refused: untouched
}

// The first run is answered yes but writes nothing, so it yields NoOutput and keeps the stale
// content. The second run copies the image over the file.
TEST_F(TestCommand, AnsweringYesReplacesTheOldFileOnlyWithANewResult) {
  // The converter writes nothing: the stale file is neither taken for its result nor lost.
  std::ofstream(dir_.File("stale.bmp")) << "stale";
  ConverterTestRequest request = Request(Script("silent", "exit 0"));
  request.saveName = dir_.File("stale.bmp");
  host_.answers = {true};
  ConverterTestResult r = RunConverterTest(request, host_);
  EXPECT_EQ(r.status, ConverterTestStatus::NoOutput);
  EXPECT_EQ(host_.questions, (std::vector<std::string>{"The file \"" + dir_.File("stale.bmp") +
                                                       "\" already exists. Overwrite?"}));
  EXPECT_EQ(ReadWholeFile(dir_.File("stale.bmp")), "stale");
  // A converter that does write replaces it, under its own name, read from there.
  request.editor.fileName = Script("copy", "cp \"$1\" \"$2\"");
  host_.answers = {true};
  r = RunConverterTest(request, host_);
  ASSERT_EQ(r.status, ConverterTestStatus::Done);
  EXPECT_EQ(ReadWholeFile(dir_.File("stale.bmp")), ReadWholeFile(image_));
  EXPECT_EQ(r.image2->ImageInfo().FileName, dir_.File("stale.bmp"));
  // Only the scripts, the input and stale.bmp remain, so no temporary or backup file is left
  // beside the result.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"copy", "in.bmp", "silent", "stale.bmp"}));
}

}  // namespace
}  // namespace pelmora
