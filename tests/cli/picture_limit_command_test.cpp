// The pixel limit as the commands apply it: a file declaring more than the limit is refused by
// every command with the declared size and the limit, the settings file's "MaxPixels" sets it
// and --max-pixels overrides that.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "analysis/analysis_fixtures.h"
#include "platform/file_util.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

class PictureLimitCommand : public ::testing::Test {
 protected:
  // The exit status; *err receives standard error.
  int Run(const std::string& arguments, std::string* err) {
    std::string out;
    const int status = test::RunCommand(test::ShellQuote(PELMORA_CLI_PATH) + " " + arguments +
                                            " 2>" + test::ShellQuote(dir_.File("err")),
                                        &out);
    *err = ReadWholeFile(dir_.File("err")).value_or("");
    return status;
  }
  test::ProgramHome home_;
  test::TempDir dir_;
};

TEST_F(PictureLimitCommand, ATinyFileDeclaringAHugePictureIsRefusedByEveryCommand) {
  // 118 bytes that declare 27000 x 27000 (729 megapixels).
  const std::string crafted =
      test::ShellQuote(std::string(PELMORA_FUZZ_REGRESSIONS) + "/budget/pgm-27000-binary.pgm");
  const std::string refusal =
      "picture of 27000 x 27000 is larger than the limit of 200 megapixels (--max-pixels)";
  std::string err;
  for (const std::string& command :
       {"info " + crafted, "analyze " + crafted + " --no-converters",
        "convert " + crafted + " " + test::ShellQuote(dir_.File("out.bmp")),
        "compare " + crafted + " " + crafted}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command, &err), 1);
    EXPECT_NE(err.find(refusal), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(dir_.File("out.bmp")));

  // A batch names it in the row and fails.
  const std::string in = dir_.File("in"), out = dir_.File("out");
  fs::create_directories(in);
  fs::create_directories(out);
  fs::copy_file(std::string(PELMORA_FUZZ_REGRESSIONS) + "/budget/pgm-27000-binary.pgm",
                in + "/crafted.pgm");
  std::string json;
  EXPECT_EQ(
      test::RunCommand(test::ShellQuote(PELMORA_CLI_PATH) + " batch " + test::ShellQuote(in) + " " +
                           test::ShellQuote(out) + " --no-converters --json 2>/dev/null",
                       &json),
      1);
  EXPECT_NE(json.find(refusal), std::string::npos) << json;
}

TEST_F(PictureLimitCommand, TheSettingsFileSetsTheLimitAndTheOptionOverridesIt) {
  // 1500 x 1000: 1.5 megapixels.
  const std::string picture = test::ShellQuote(
      test::WriteBmp(dir_.File("wide.bmp"), test::Picture(1500, 1000, 24, test::Blocks)));
  std::string err;
  EXPECT_EQ(Run("info " + picture, &err), 0) << err;
  EXPECT_EQ(Run("info --max-pixels 1 " + picture, &err), 1);
  EXPECT_NE(err.find("picture of 1500 x 1000 is larger than the limit of 1 megapixels"),
            std::string::npos)
      << err;

  std::ofstream(home_.File("Pelmora.ini")) << "[Options]\nMaxPixels=1\n";
  for (const std::string& command :
       {"info " + picture, "analyze --no-converters --no-jpeg " + picture}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command, &err), 1);
    EXPECT_NE(err.find("limit of 1 megapixels"), std::string::npos) << err;
    EXPECT_EQ(Run(command + " --max-pixels 2", &err), 0) << err;
  }
  // Out of range: wrong usage.
  EXPECT_EQ(Run("info --max-pixels 0 " + picture, &err), 2);
  EXPECT_EQ(Run("analyze --max-pixels x " + picture, &err), 2);
}

}  // namespace
}  // namespace pelmora
