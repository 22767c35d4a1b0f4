/*
 * Runs the pelmora-cli program through the shell. Each side format is converted by its file
 * extension from a BMP and back to BMP, and the pixels must match the original. A second test
 * checks that an icon can be read into a BMP, while converting to .ico exits with status 1 and
 * leaves no file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/format_manager.h"
#include "sideformats/side_helpers.h"

namespace pelmora::test {
namespace {

int Cli(const std::string& arguments) {
  // Stderr is discarded; the shell's exit status is the CLI's result.
  return RunCommand(ShellQuote(PELMORA_CLI_PATH) + " " + arguments + " 2>/dev/null");
}

// pelmora-cli convert writes and reads every side format by its extension.
TEST(CliConvert, SideFormatsByExtension) {
  struct Case {
    const char* extension;
    int bits;
    Kind kind;
    const char* options;
  };
  // Options are appended verbatim, so an empty string adds only a trailing space.
  const Case cases[] = {
      {"tga", 24, Kind::Rgb, ""},          {"tga", 8, Kind::Palette, "--compression 3"},
      {"pcx", 24, Kind::Rgb, ""},          {"pcx", 4, Kind::Palette, ""},
      {"sgi", 24, Kind::Rgb, ""},          {"rgb", 32, Kind::Rgb, "--compression 5"},
      {"bw", 8, Kind::GrayBlackFirst, ""}, {"rgba", 32, Kind::Rgb, ""},
      {"pbm", 1, Kind::GrayBlackFirst, ""}, {"pgm", 8, Kind::GrayBlackFirst, "--compression 10"},
      {"ppm", 24, Kind::Rgb, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension << " " << c.bits << " bits " << c.options);
    auto picture = MakePicture(c.bits, c.kind, 57, 31);
    const std::string source = dir.File("source.bmp");
    const std::string converted = dir.File(std::string("converted.") + c.extension);
    const std::string back = dir.File("back.bmp");
    TpelImageFileMgr manager;
    // The source is saved as BMP by its extension, so only the CLI touches the side format in both
    // directions.
    manager.SaveToFile(source, ffByExtension, picture.get());
    ASSERT_EQ(manager.LastError(), 0);
    ASSERT_EQ(Cli("convert " + ShellQuote(source) + " " + ShellQuote(converted) + " " + c.options), 0);
    ASSERT_EQ(Cli("convert " + ShellQuote(converted) + " " + ShellQuote(back)), 0);
    auto dib = manager.LoadFromFile(back);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(Difference(ToRgb(*dib), ToRgb(*picture)), 0);
  }
}

TEST(CliConvert, IconsAreReadButNotWritten) {
  TempDir dir;
  const std::string bmp = dir.File("smile.bmp"), ico = dir.File("again.ico");
  EXPECT_EQ(Cli("convert " + ShellQuote(DataPath("side/ico/smile.ico")) + " " + ShellQuote(bmp)), 0);
  EXPECT_TRUE(std::filesystem::exists(bmp));
  // Writing an icon must fail with exit status 1 and must not leave a partial file behind.
  EXPECT_EQ(Cli("convert " + ShellQuote(bmp) + " " + ShellQuote(ico)), 1);
  EXPECT_FALSE(std::filesystem::exists(ico));
}

}  // namespace
}  // namespace pelmora::test
