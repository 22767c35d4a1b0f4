// What a photo carries travels into what the program writes, as a user meets it: `analyze
// --save` and a batch keep the Exif (camera, date, GPS), the XMP and the colour profile of
// Image 1 under --metadata keep, only the profile under strip, nothing under none; and a
// candidate whose file would lose a wide-gamut profile is listed but never the best choice.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"
#include "support/tagged_picture.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

class MetadataCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveMetadataTools()) GTEST_SKIP() << "exiftool, cjpeg or the ICC profile missing";
    ASSERT_TRUE(test::MakeTaggedJpeg(dir_, photo_));
  }
  int Analyze(const std::string& arguments, std::string* out = nullptr) {
    return test::RunCommand(Cli() + " analyze " + test::ShellQuote(photo_.path) +
                                " --json --no-converters --similarity 95 " + arguments +
                                " 2>/dev/null",
                            out);
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  test::TaggedJpeg photo_;
};

TEST_F(MetadataCommand, EachFormatSavedKeepsWhatTheChoiceLetsTravel) {
  // (A lossless PNG of a photo is larger than its JPEG: the PNG writer has tests of its own.)
  // A JPEG XL with a wide-gamut profile is coded in the profile's own colours, not in its smaller
  // perceptual space: on this small photo only a low quality is smaller than the JPEG.
  for (const auto& [format, similarity] : {std::pair{"jpeg", "95"}, std::pair{"webp", "95"},
                                           std::pair{"avif", "95"}, std::pair{"jxl", "90"}}) {
    SCOPED_TRACE(format);
    const std::string kept = dir_.File(std::string("kept-") + format);
    std::string out;
    ASSERT_EQ(Analyze(std::string("--formats ") + format + " --similarity " + similarity +
                          " --save " + test::ShellQuote(kept),
                      &out),
              0)
        << out;
    std::string file;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind(std::string("kept-") + format, 0) == 0)
        file = entry.path().string();
    ASSERT_FALSE(file.empty()) << out;
    // exiftool cannot read a profile inside a JPEG XL codestream: there the program's own
    // reader checks it (the JPEG XL tests compare it with djxl's output).
    test::ExpectCarriesTags(file, photo_.path, photo_.metadata.icc, std::string(format) != "jxl");
  }
}

TEST_F(MetadataCommand, StripKeepsOnlyTheProfileAndNoneNothing) {
  for (const char* choice : {"strip", "none"}) {
    SCOPED_TRACE(choice);
    const std::string saved = dir_.File(std::string(choice) + ".jpg");
    ASSERT_EQ(Analyze(std::string("--formats jpeg --metadata ") + choice + " --save " +
                      test::ShellQuote(saved)),
              0);
    const std::map<std::string, std::string> tags = test::ExiftoolTags(saved);
    for (const auto& [tag, value] : tags) {
      EXPECT_EQ(tag.find("GPS"), std::string::npos) << tag;
      EXPECT_NE(tag, "EXIF:DateTimeOriginal");
      EXPECT_NE(tag, "EXIF:Model");
      EXPECT_EQ(tag.rfind("XMP-", 0), std::string::npos) << tag;
    }
    EXPECT_EQ(test::ExiftoolIcc(saved),
              std::string(choice) == "strip" ? photo_.metadata.icc : std::vector<uint8_t>{});
  }
}

TEST_F(MetadataCommand, AResultThatLosesAWideGamutProfileIsNeverTheBestChoice) {
  std::string out;
  ASSERT_EQ(Analyze("--formats gif --gain 0", &out), 0);
  EXPECT_NE(out.find("\"note\": \"not a choice: its file lost the colour profile"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"best\": {\"name\": \"Original\""), std::string::npos) << out;
  // Without the profile travelling, the GIF is judged as before.
  ASSERT_EQ(Analyze("--formats gif --metadata none --similarity 1", &out), 0);
  EXPECT_EQ(out.find("\"note\""), std::string::npos) << out;
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

// A logo on a transparent background: a result whose file has no transparency is listed but never
// the best choice, unless the user asks to flatten.
TEST(TransparencyCommand, ResultsThatLoseTheTransparencyAreNeverChosenUnlessFlattened) {
  if (!test::HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  test::ProgramHome home;
  test::TempDir dir;
  // A photo-like picture fading out towards its corners.
  const std::string logo = dir.File("logo.png");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 160x120 -seed 3 plasma:fractal \\( -size "
                             "160x120 radial-gradient:white-black \\) -alpha off -compose "
                             "copy_opacity -composite " +
                             test::ShellQuote(logo)),
            0);
  std::string out;
  const std::string analyze = test::ShellQuote(PELMORA_CLI_PATH) + " analyze " +
                              test::ShellQuote(logo) +
                              " --json --no-converters --similarity 90 --formats jpeg,gif,webp";
  ASSERT_EQ(test::RunCommand(analyze + " 2>/dev/null", &out), 0) << out;
  EXPECT_NE(out.find("\"note\": \"not a choice: its file lost the transparency"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\"best\": {\"name\": \"Original\""), std::string::npos) << out;
  ASSERT_EQ(test::RunCommand(analyze + " --flatten 2>/dev/null", &out), 0) << out;
  EXPECT_EQ(out.find("\"note\""), std::string::npos) << out;
  EXPECT_EQ(out.find("\"best\": {\"name\": \"Original\""), std::string::npos) << out;
}

}  // namespace
}  // namespace pelmora
