// Image 1 stored turned, as phones write it (Exif Orientation 6): the analysis measures the
// upright picture, converters that read "the original" get it upright, Compare sees it upright,
// and the best file saved carries no turn.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/analysis_fixtures.h"
#include "codecs/format_manager.h"

namespace pelmora {
namespace {

class OrientedImage1 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    // Stored 32 x 48; upright 48 x 32.
    const std::unique_ptr<Dib> stored = test::Picture(32, 48, 24, test::Blocks);
    TpelImageFileMgr().SaveToFile(image_, ffJPEG, stored.get());
    ASSERT_EQ(test::RunCommand("exiftool -q -q -overwrite_original -Orientation#=6 " +
                               test::ShellQuote(image_)),
              0);
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  const std::string image_ = dir_.File("phone.jpg");
  test::SessionHost host_;
  AnalysisSession session_{host_};
};

TEST_F(OrientedImage1, ReferenceConvertersAndSavedBestAreUpright) {
  // The converter passes its input on and keeps a copy of what it was given.
  const std::string seen = dir_.File("seen.bmp");
  const std::string copy =
      test::Script(dir_, "copy.sh", "cp \"$1\" \"$2\" && cp \"$1\" " + test::ShellQuote(seen));
  Settings s = test::QuietSettings();
  s.jpgCheck = true;
  s.fileSizeGain = "0";
  // A JPEG well below Image 1's quality wins: it carries Image 1's Exif block as well.
  s.userSimilarity = "90";
  test::AddChecked(s, test::FakeConverter("Copy", copy));
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(image_));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_EQ(session_.Reference().width, 48);
  EXPECT_EQ(session_.Reference().height, 32);
  EXPECT_FALSE(session_.Reference().resized);
  for (const CandidateRecord& c : session_.Candidates()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(c.rgb.has_value());
  }
  // The converter read an upright lossless copy: its result is the reference itself.
  TpelImageFileMgr manager;
  const std::unique_ptr<Dib> input = manager.LoadFromFile(seen);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Width(), 48);
  EXPECT_EQ(input->Height(), 32);
  const auto converter =
      std::find_if(session_.Candidates().begin(), session_.Candidates().end(),
                   [](const CandidateRecord& c) { return c.name == "Copy BMP"; });
  ASSERT_NE(converter, session_.Candidates().end());
  EXPECT_EQ(converter->rgb, 100);

  // The best file is upright and says so (no Orientation, or 1).
  std::string savedAs;
  ASSERT_EQ(session_.SaveBest(dir_.File("best.jpg"), &savedAs), SaveOutcome::Saved);
  std::string tag;
  test::RunCommand("exiftool -s3 -n -Orientation " + test::ShellQuote(savedAs), &tag);
  EXPECT_TRUE(tag.empty() || tag == "1\n") << tag;
  TpelImage best;
  ASSERT_EQ(best.LoadFromFile(savedAs), ecNone);
  EXPECT_EQ(best.Width(), 48);
  EXPECT_EQ(best.Height(), 32);
}

TEST_F(OrientedImage1, CompareSeesTheUprightPicture) {
  session_.UseSettings(test::QuietSettings());
  ASSERT_TRUE(session_.LoadImage1(image_));
  // Image 2: the upright picture as a lossless file; Compare finds them the same.
  TpelImage loaded;
  ASSERT_EQ(loaded.LoadFromFile(image_), ecNone);
  const std::string upright = dir_.File("upright.bmp");
  loaded.Compression = 0;  // a plain BMP, not the JPEG kind it was read with
  ASSERT_EQ(loaded.SaveToFile(upright), ecNone);
  ASSERT_TRUE(session_.LoadImage2(upright));
  const CompareOutcome outcome = session_.Compare();
  EXPECT_TRUE(outcome.measured);
  EXPECT_FALSE(outcome.adapted);
  EXPECT_EQ(outcome.rgb, 100);
}

}  // namespace
}  // namespace pelmora
