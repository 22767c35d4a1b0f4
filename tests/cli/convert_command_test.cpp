/*
 * Checks that pelmora-cli convert chooses each writer and reader by the target's extension.
 * Pictures are built and saved as BMP in-process with TpelImageFileMgr, then passed through the
 * CLI. The results are decoded again, either by the manager or by ImageMagick, and compared in
 * RGB. Refused writes are checked by the bytes of the target and the sorted folder listing before
 * and after. The status convention the tests rely on is 0 for success and 1 for a refused or
 * unsupported write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "codecs/format_manager.h"
#include "platform/bitmap_convert.h"
#include "platform/halftone_convert.h"
#include "support/side_helpers.h"

namespace pelmora::test {
namespace {

// Discards standard error, so only the exit status reaches the test.
int Cli(const std::string& arguments) {
  return RunCommand(ShellQuote(PELMORA_CLI_PATH) + " " + arguments + " 2>/dev/null");
}

// pelmora-cli convert writes and reads every side format by its extension.
TEST(CliConvert, SideFormatsByExtension) {
  // bits and kind are passed to MakePicture; options is appended to the first convert call as
  // written.
  struct Case {
    const char* extension;
    int bits;
    Kind kind;
    const char* options;
  };
  // Some formats appear twice, so that a palette or lower-depth variant is written as well as the
  // 24-bit one. The --compression values pick the format's variant.
  const Case cases[] = {
      {"tga", 24, Kind::Rgb, ""},           {"tga", 8, Kind::Palette, "--compression 3"},
      {"pcx", 24, Kind::Rgb, ""},           {"pcx", 4, Kind::Palette, ""},
      {"sgi", 24, Kind::Rgb, ""},           {"rgb", 32, Kind::Rgb, "--compression 5"},
      {"bw", 8, Kind::GrayBlackFirst, ""},  {"rgba", 32, Kind::Rgb, ""},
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
    // The source is written in-process, and LastError is checked so that a failed save stops this
    // case before the CLI runs.
    manager.SaveToFile(source, ffByExtension, picture.get());
    ASSERT_EQ(manager.LastError(), ecNone);
    // Two conversions, BMP to the side format and back to BMP, so that both that format's writer
    // and its reader are run through the CLI.
    ASSERT_EQ(Cli("convert " + ShellQuote(source) + " " + ShellQuote(converted) + " " + c.options),
              0);
    ASSERT_EQ(Cli("convert " + ShellQuote(converted) + " " + ShellQuote(back)), 0);
    auto dib = manager.LoadFromFile(back);
    ASSERT_NE(dib, nullptr);
    // Both sides are compared in RGB, so palette order does not matter; a difference of zero means
    // no pixel changed.
    EXPECT_EQ(Difference(ToRgb(*dib), ToRgb(*picture)), 0);
  }
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  // Sorted because directory iteration order is unspecified; the listing is used to detect a
  // leftover file after a refused write.
  std::sort(names.begin(), names.end());
  return names;
}

// A 16-bit picture goes into every writer that takes no such depth, widened to 24 bits first
// (into GIF through the fixed halftone palette); a write the encoder still refuses (colour into
// a bilevel or gray format) leaves an existing target as it was and nothing else in the folder.
TEST(CliConvert, HighColorIsWidenedAndARefusedWriteDestroysNothing) {
  TempDir dir;
  const std::string source = dir.File("rgb16.bmp");
  std::filesystem::copy_file(DataPath("bmpsuite/g/rgb16.bmp"), source);
  TpelImageFileMgr manager;
  const std::unique_ptr<Dib> picture = manager.LoadFromFile(source);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->BitCount(), 16);
  // The expected pixels come from the same widening done in-process: 24 bits for most targets, and
  // the halftone palette for GIF.
  const RgbImage wide = ToRgb(*ConvertTo24Bits(*picture));
  const RgbImage halftone = ToRgb(*ConvertTo8BitsHalftone(*picture));
  struct Case {
    const char* extension;
    const RgbImage* expected;
    int tolerance;  // -1: only the size is compared
  };
  for (const Case c : {Case{"png", &wide, 0}, Case{"pcx", &wide, 0}, Case{"sgi", &wide, 0},
                       Case{"ppm", &wide, 0}, Case{"jpg", &wide, -1}, Case{"gif", &halftone, 0}}) {
    SCOPED_TRACE(c.extension);
    const std::string out = dir.File(std::string("wide.") + c.extension);
    ASSERT_EQ(Cli("convert " + ShellQuote(source) + " " + ShellQuote(out)), 0);
    RgbImage written;
    // ImageMagick decodes each result independently of the program's own readers.
    ASSERT_TRUE(DecodeWithImageMagick(out, written));
    EXPECT_EQ(written.width, wide.width);
    EXPECT_EQ(written.height, wide.height);
    if (c.tolerance >= 0) EXPECT_LE(Difference(written, *c.expected), c.tolerance);
  }
  for (const char* extension : {"pbm", "pgm"}) {
    SCOPED_TRACE(extension);
    const std::string out = dir.File(std::string("old.") + extension);
    // The target already holds three bytes. A refused write must leave those bytes and the folder
    // listing exactly as they were.
    WriteFileBytes(out, {'o', 'l', 'd'});
    const std::vector<std::string> before = Names(dir);
    EXPECT_EQ(Cli("convert " + ShellQuote(source) + " " + ShellQuote(out)), 1);
    EXPECT_EQ(ReadFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Names(dir), before);
  }
  // With no existing target, the refusal must not create one.
  EXPECT_EQ(Cli("convert " + ShellQuote(source) + " " + ShellQuote(dir.File("new.pbm"))), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.pbm")));
}

// Reading an ICO into BMP must succeed with 0. Writing to .ico must fail with 1 and create no
// file.
TEST(CliConvert, IconsAreReadButNotWritten) {
  TempDir dir;
  const std::string bmp = dir.File("smile.bmp"), ico = dir.File("again.ico");
  EXPECT_EQ(Cli("convert " + ShellQuote(DataPath("side/ico/smile.ico")) + " " + ShellQuote(bmp)),
            0);
  EXPECT_TRUE(std::filesystem::exists(bmp));
  EXPECT_EQ(Cli("convert " + ShellQuote(bmp) + " " + ShellQuote(ico)), 1);
  EXPECT_FALSE(std::filesystem::exists(ico));
}

}  // namespace
}  // namespace pelmora::test
