// The frame of an analysis run through the engine: the quality sequences, the refused axis
// pairs, and the invalid option texts that are reported, replaced, and let the run go on.
#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"
#include "analysis/option_checks.h"
#include "analysis/quality_sequence.h"
#include "codecs/format_manager.h"

namespace pelmora {
namespace {

// QualitySequence clamps the start into 1..100 and adds the step while the value stays below 100,
// and it ends the list with 100; with fixed set, only the start is returned. For example, 40 with
// step 33 gives 40 and 73, and the next value, 106, is cut to 100. A start of 0 becomes 1 and a
// start of 250 becomes 100.
TEST(QualitySequence, StepsAlwaysEndAtOneHundred) {
  struct Case {
    int start, step;
    bool fixed;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {40, 33, false, {40, 73, 100}},
      {100, 4, false, {100}},
      {100, 33, false, {100}},
      {40, 4, true, {40}},
      {99, 25, false, {99, 100}},
      {0, 50, false, {1, 51, 100}},  // the track bar's range is 1..100
      {250, 4, false, {100}},
      {97, 1, false, {97, 98, 99, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QualitySequence(c.start, c.step, c.fixed), c.expected)
        << c.start << " step " << c.step;
  // From 40 in steps of 4, the values 40 to 96 are fifteen entries (indices 0..14), and the
  // closing 100 makes sixteen.
  const std::vector<int> range = QualitySequence(40, 4, false);
  ASSERT_EQ(range.size(), 16u);
  EXPECT_EQ(range.front(), 40);
  EXPECT_EQ(range[14], 96);
  EXPECT_EQ(range.back(), 100);
  // Index 8 gives step 33 and index 2 gives step 4. No selection (-1) and the out-of-range index 9
  // also fall back to 4.
  EXPECT_EQ(QualityStepFromIndex(8), 33);
  EXPECT_EQ(QualityStepFromIndex(2), 4);
  EXPECT_EQ(QualityStepFromIndex(-1), 4);  // no selection
  EXPECT_EQ(QualityStepFromIndex(9), 4);
}

// Writes one 24 x 16, 24-bit block picture per test. Run reloads it as Image 1 before each
// analysis, so every settings case starts from a fresh load.
class RunFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_ = test::WriteBmp(dir_.File("p.bmp"), test::Picture(24, 16, 24, test::Blocks));
  }
  // Analyses the picture with the settings and returns whether a run took place.
  bool Run(const Settings& settings) {
    session_.UseSettings(settings);
    EXPECT_TRUE(session_.LoadImage1(picture_));
    return session_.Analyze();
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  std::string picture_;
  test::SessionHost host_;
  // The session is declared after host_ because members are built in declaration order, and the
  // host must exist before the session takes it.
  AnalysisSession session_{host_};
};

// Quality on X against size on Y: the JPEG results are written and plotted, never decoded, so
// the sequence shows in the candidates whatever the coder makes of them.
TEST_F(RunFrame, JpegRunsOverTheQualitySequenceOfTheOptions) {
  // Each case gives the JPEG start quality, the step index and whether the quality varies. The
  // expected list is the qualities the candidates must carry, in order. With var off, only the
  // start quality is run.
  struct Case {
    int quality, stepIndex;
    bool var;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {40, 2, true, QualitySequence(40, 4, false)},
      {40, 8, true, {40, 73, 100}},
      {100, 0, true, {100}},
      {40, 2, false, {40}},
  };
  for (const Case& c : cases) {
    Settings s = test::QuietSettings();
    s.jpgCheck = true;
    s.jpgUserQuality = c.quality;
    s.stepIndex = c.stepIndex;
    s.jpgVar = c.var;
    // By the comment above, index 0 is quality and 2 is size. Neither is similarity, so no RGB
    // value is measured and no best choice can be made.
    s.xAxisIndex = 0;
    s.yAxisIndex = 2;
    ASSERT_TRUE(Run(s));
    std::vector<int> qualities;
    for (const CandidateRecord& r : session_.Candidates()) {
      EXPECT_EQ(r.name, "Int JPG_" + std::to_string(*r.quality));
      EXPECT_FALSE(r.rgb.has_value());  // not measured without a similarity axis
      qualities.push_back(*r.quality);
    }
    EXPECT_EQ(qualities, c.expected);
    // Without similarity, both the best-choice text and its hint read "Not analyzed", the RGB box
    // keeps "..." and saving stays off.
    EXPECT_EQ(session_.Display().bestChoice.text, "Not analyzed");
    EXPECT_EQ(session_.Display().bestChoice.hint, "Not analyzed");
    EXPECT_EQ(session_.Display().rgb.text, "...");
    EXPECT_FALSE(session_.Display().saveEnabled);
  }
}

TEST_F(RunFrame, AxisPairsThatCannotBeDrawnRefuseTheRun) {
  // Both loops reach one past each end of the valid 0..3, so out-of-range indices are tried too.
  for (int x = -1; x <= 4; ++x) {
    for (int y = -1; y <= 4; ++y) {
      Settings s = test::QuietSettings();
      s.xAxisIndex = x;
      s.yAxisIndex = y;
      host_.messages.clear();
      const bool valid = x >= 0 && x <= 3 && y >= 0 && y <= 3;
      // A pair is refused if either index is outside 0..3, if both are equal, or if they sum to 5;
      // with valid indices the last rule catches only (2,3) and (3,2).
      const bool refused = !valid || x == y || x + y == 5;
      EXPECT_EQ(AxesAllowed(x, y), !refused) << x << "," << y;
      EXPECT_EQ(Run(s), !refused) << x << "," << y;
      // A refused pair gives exactly one message, an accepted pair gives none, and in both cases
      // the caption is back to "Analyze" afterwards.
      EXPECT_EQ(host_.messages, refused ? std::vector<std::string>{"Incorrect X & Y axis"}
                                        : std::vector<std::string>{})
          << x << "," << y;
      EXPECT_EQ(session_.Display().analyzeCaption, "Analyze");
    }
  }
}

// All four internal coders, Image 2 and one copying converter are on, and clear2 is off so Image 2
// stays loaded. The candidates must come in the order JPEG, GIF, PNG, Image 2, then the
// converters.
TEST_F(RunFrame, CandidatesComeInTheirFixedOrder) {
  Settings s = test::QuietSettings();
  s.jpgCheck = s.gifCheck = s.pngCheck = s.im2Check = true;
  s.jpgVar = false;
  s.clear2 = false;
  const std::string exe = test::Script(dir_, "copy.sh", "cp \"$1\" \"$2\"");
  test::AddChecked(s, test::FakeConverter("Copy", exe));
  session_.UseSettings(s);
  ASSERT_TRUE(session_.LoadImage1(picture_));
  ASSERT_TRUE(session_.LoadImage2(picture_));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_EQ(test::CandidateNames(session_),
            (std::vector<std::string>{"Int JPG_40", "Int GIF", "Int PNG", "Image 2", "Copy BMP"}));
  // The blocks survive GIF and PNG exactly; the smallest of them wins.
  const std::vector<CandidateRecord>& c = session_.Candidates();
  EXPECT_EQ(c[1].rgb, 100);
  // The PNG checks run only when MakeCodec yields a PNG codec.
  if (MakeCodec(ffPNG, {})) {
    EXPECT_EQ(c[2].rgb, 100);
    EXPECT_EQ(c[2].gray, 100);
  }
  // The expected winner is worked out the same way: PNG only if it reaches 100 and is smaller than
  // the GIF, otherwise GIF.
  EXPECT_EQ(session_.Display().bestChoice.text,
            c[2].rgb == 100 && c[2].size < c[1].size ? "Int PNG" : "Int GIF");
}

// Analyze with no Image 1 loaded returns false and reports a single message.
TEST_F(RunFrame, FirstImageRequired) {
  EXPECT_FALSE(session_.Analyze());
  EXPECT_EQ(host_.messages, std::vector<std::string>{"First image required"});
}

// Every bad text brings one message, in the order of the fields, and is replaced in the session's
// settings. "1e3" and the empty text are not accepted as integers, and zero or a negative target
// counts as invalid. The decimal comma in "99,5" is refused.
TEST_F(RunFrame, InvalidOptionTextsAreReportedReplacedAndTheRunGoesOn) {
  Settings s = test::QuietSettings();
  s.gifCheck = true;
  s.fileSizeGain = "ten";
  s.customMaxX = "1e3";
  s.customMaxY = "";
  s.customTargetX = "0";
  s.customTargetY = "-768";
  s.userSimilarity = "99,5";
  s.autoSize = false;
  s.userMaxSizeIndex = 0;
  ASSERT_TRUE(Run(s));
  const std::vector<std::string> expected = {
      "Minimum file size gain = \"ten\" is not valid float. Switched to 0.",
      "Custom Max X = \"1e3\" is not valid integer. Switched to 1280*960.",
      "Custom Max Y = \"\" is not valid integer. Switched to 1280*960.",
      "Custom Target X = \"0\" is not valid integer or zero. Fixed to auto.",
      "Custom Target Y = \"-768\" is not valid integer or zero. Fixed to auto.",
      "User similarity = \"99,5\" is not valid float. Fixed to 99.",
  };
  EXPECT_EQ(host_.messages, expected);
  // Both custom maxima read back as "1000", yet the size index moves to 5, the 1280*960 the
  // messages name. The targets return to 1024 x 768 with autoSize back on, and the host is told
  // that the options changed.
  const Settings& after = session_.settings();
  EXPECT_EQ(after.fileSizeGain, "0");
  EXPECT_EQ(after.customMaxX, "1000");
  EXPECT_EQ(after.customMaxY, "1000");
  EXPECT_EQ(after.userMaxSizeIndex, 5);
  EXPECT_EQ(after.customTargetX, "1024");
  EXPECT_EQ(after.customTargetY, "768");
  EXPECT_TRUE(after.autoSize);
  EXPECT_EQ(after.userSimilarity, "99");
  EXPECT_TRUE(host_.Notified(HostEvent::OptionsChanged));
  // The run went on: the GIF of the blocks reaches 100 % and wins.
  EXPECT_EQ(session_.Display().bestChoice.text, "Int GIF");

  // Valid texts pass without a word.
  host_.messages.clear();
  // Surrounding spaces in a float, a decimal point and the hexadecimal integer "0x20" are all
  // accepted without a message.
  Settings fine = test::QuietSettings();
  fine.fileSizeGain = " 12.5 ";
  fine.userSimilarity = "98.25";
  fine.customMaxX = "0x20";
  ASSERT_TRUE(Run(fine));
  EXPECT_TRUE(host_.messages.empty());
}

// The host's title is recorded at every host event. This lets the per-candidate progress title be
// found after Analyze has put the original title back.
TEST_F(RunFrame, ProgressTitleIsRestoredAndPagesFollowTheOptions) {
  host_.SetTitle("Pelmora");
  Settings s = test::QuietSettings();
  s.jobs = 1;  // the serial run names each candidate as it starts
  s.gifCheck = true;
  s.switchTo1 = true;
  s.switchTo2 = true;
  session_.UseSettings(s);
  std::vector<std::string> titles;
  host_.onEvents = [&] { titles.push_back(host_.Title()); };
  ASSERT_TRUE(session_.LoadImage1(picture_));
  EXPECT_TRUE(host_.Notified(HostEvent::ShowImagesPage));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_TRUE(host_.Notified(HostEvent::ShowAnalysisPage));
  EXPECT_EQ(host_.Title(), "Pelmora");
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Pelmora: analyzing int GIF..."), titles.end());

  // In batch mode neither tab is brought forward.
  host_.notified.clear();
  // In batch mode neither page event is raised on load or analysis, although switchTo1 and
  // switchTo2 are still set.
  session_.SetBatchMode(true);
  ASSERT_TRUE(session_.LoadImage1(picture_));
  ASSERT_TRUE(session_.Analyze());
  EXPECT_FALSE(host_.Notified(HostEvent::ShowImagesPage));
  EXPECT_FALSE(host_.Notified(HostEvent::ShowAnalysisPage));
}

}  // namespace
}  // namespace pelmora
