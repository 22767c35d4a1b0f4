// pelmora-cli analyze, run as a user would: the table, the JSON document, the SVG graph, Save,
// and wrong usage.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// The binary path is shell-quoted like every argument here, so paths with spaces or quotes reach
// the command intact.
std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

// Each test gets its own program home and temporary folder, plus blocks.bmp, a 64x48 24-bit
// picture of halftone-cube colours.
class AnalyzeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = test::WriteBmp(dir_.File("blocks.bmp"), test::Picture(64, 48, 24, test::Blocks));
  }
  // Standard error goes to the file "err" in the test folder, so Errors() can add it to failure
  // messages and tests can search it; standard output lands in *out, and the returned exit status
  // is compared.
  int Run(const std::string& arguments, std::string* out) {
    return test::RunCommand(Cli() + " analyze " + arguments + " 2>" + test::ShellQuote(dir_.File("err")), out);
  }
  std::string Errors() { return ReadWholeFile(dir_.File("err")).value_or(""); }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string blocks_;
};

// With --step 33 the JPEG qualities include 40, 73 and 100. The blocks picture survives GIF
// exactly, so GIF is expected as best at 100 %. Save is given best.bmp but must write best.gif,
// the best candidate's extension.
TEST_F(AnalyzeCommand, JsonPlotAndSave) {
  std::string out;
  const std::string svg = dir_.File("graph.svg");
  ASSERT_EQ(Run(test::ShellQuote(blocks_) + " --json --no-converters --step 33 --gif --plot " +
                    test::ShellQuote(svg) + " --save " + test::ShellQuote(dir_.File("best.bmp")),
                &out),
            0)
      << Errors();
  // The JSON must report the input's byte size exactly as the file system gives it, with the
  // picture's 64x48 dimensions.
  const size_t bmpSize = fs::file_size(blocks_);
  EXPECT_NE(out.find("\"image\": {\"file\": \"" + blocks_ + "\", \"size\": " + std::to_string(bmpSize) +
                     ", \"width\": 64, \"height\": 48}"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"reference\": {\"width\": 64, \"height\": 48, \"resized\": false, \"factor\": 1, \"loss\": 0}"),
            std::string::npos)
      << out;
  // Each candidate object begins with its name and quality; the quality is null for GIF.
  for (const char* name : {"\"Int JPG_40\", \"quality\": 40", "\"Int JPG_73\", \"quality\": 73",
                           "\"Int JPG_100\", \"quality\": 100", "\"Int GIF\", \"quality\": null"})
    EXPECT_NE(out.find(std::string("{\"name\": ") + name), std::string::npos) << name;
  const std::string gif = dir_.File("best.gif");
  ASSERT_TRUE(fs::exists(gif)) << out;
  const std::string gifSize = std::to_string(fs::file_size(gif));
  // The size reported for GIF must be the size of the file Save wrote.
  EXPECT_NE(out.find("\"Int GIF\", \"quality\": null, \"size\": " + gifSize), std::string::npos);
  EXPECT_NE(out.find("\"best\": {\"name\": \"Int GIF\", \"size\": " + gifSize +
                     ", \"rgb\": 100, \"gray\": 100, \"extension\": \".gif\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"saved\": \"" + gif + "\""), std::string::npos);

  const std::string picture = ReadWholeFile(svg).value_or("");
  // The SVG must begin with "<svg" and contain the GIF's label, the axis title, the zoom hint and
  // a closing tag.
  EXPECT_EQ(picture.rfind("<svg", 0), 0u);
  EXPECT_NE(picture.find(">int GIF</text>"), std::string::npos);
  EXPECT_NE(picture.find(">Size, %</text>"), std::string::npos);
  EXPECT_NE(picture.find("Use left mouse button to zoom graph, and right to move it"), std::string::npos);
  EXPECT_NE(picture.find("</svg>"), std::string::npos);
}

TEST_F(AnalyzeCommand, TableAndImage2) {
  std::string out;
  // Image 1 in 32 bits, Image 2 the same pixels in 24: a smaller file at 100 %.
  const std::string image1 = test::WriteBmp(dir_.File("one.bmp"), test::Picture(64, 48, 32, test::Blocks));
  // With converters, JPEG and GIF all off, only the two originals compete, so the table's
  // best-choice line must name Image 2.
  ASSERT_EQ(Run(test::ShellQuote(image1) + " --no-converters --no-jpeg --no-gif --image2 " +
                    test::ShellQuote(blocks_),
                &out),
            0)
      << Errors();
  EXPECT_NE(out.find("Image 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Best choice:      Image 2"), std::string::npos) << out;
  EXPECT_NE(out.find("File size:        "), std::string::npos);
}

TEST_F(AnalyzeCommand, WrongUsageAndUnreadableFiles) {
  std::string out;
  // Exit status 2 means wrong usage here: a step outside its list, an unknown converter, or no
  // file at all.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --step 3", &out), 2);
  EXPECT_NE(Errors().find("--step must be one of"), std::string::npos);
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --x quality --y size", &out), 2);
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --converters 'No such'", &out), 2);
  EXPECT_NE(Errors().find("no converter \"No such\" in the list"), std::string::npos) << Errors();
  EXPECT_EQ(Run("", &out), 2);
  // A missing input is a failed run with status 1, and the message names the file.
  EXPECT_EQ(Run(test::ShellQuote(dir_.File("missing.bmp")), &out), 1);
  EXPECT_NE(Errors().find("missing.bmp"), std::string::npos);
  // A refused axis pair is the run's own message.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --no-converters --x size-kb --y size-pct", &out), 1);
  EXPECT_NE(Errors().find("Incorrect X & Y axis"), std::string::npos);
  // Nothing to save.
  EXPECT_EQ(Run(test::ShellQuote(blocks_) + " --no-converters --no-gif --no-jpeg --save " +
                    test::ShellQuote(dir_.File("x")),
                &out),
            1);
  // With every format off the best choice is the original itself, which Save refuses with status
  // 1.
  EXPECT_NE(Errors().find("nothing to save: the best choice is \"Original\""), std::string::npos);
}

}  // namespace
}  // namespace pelmora
