// An animated GIF through pelmora-cli: every result holds its first frame only, so analyze
// --save writes nothing and a batch keeps the animation as it is, at any number of jobs.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

class AnimatedCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.File("in"));
    // Noisy frames: the internal candidates beat the GIF, so a still picture would be replaced.
    anim_ = dir_.File("in/anim.gif");
    still_ = dir_.File("in/still.gif");
    ASSERT_EQ(test::RunCommand("/usr/bin/convert -delay 10 -size 48x32 -seed 3 plasma:fractal "
                               "plasma:fractal plasma:fractal -loop 0 " +
                               test::ShellQuote(anim_)),
              0);
    // Its first frame alone, padded with a comment so that its best choice is a result too.
    ASSERT_EQ(test::RunCommand("/usr/bin/convert " + test::ShellQuote(anim_) + "[0] -set comment " +
                               std::string(4000, 'x') + " " + test::ShellQuote(still_)),
              0);
  }
  int Run(const std::string& arguments, std::string* out = nullptr) {
    return test::RunCommand(Cli() + " " + arguments + " 2>" + test::ShellQuote(dir_.File("err")),
                            out);
  }
  std::string Errors() { return ReadWholeFile(dir_.File("err")).value_or(""); }

  test::ProgramHome home_;
  test::TempDir dir_;
  std::string anim_, still_;
};

constexpr const char* kOptions =
    " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --png --gif";

TEST_F(AnimatedCommand, AnalyzeShowsTheFramesAndSavesNothing) {
  std::string json;
  const std::string saved = dir_.File("saved");
  EXPECT_EQ(Run("analyze " + test::ShellQuote(anim_) + kOptions + " --json --save " +
                    test::ShellQuote(saved),
                &json),
            1);
  EXPECT_NE(json.find("\"height\": 32, \"frames\": 3},"), std::string::npos) << json;
  EXPECT_NE(json.find("\"lastError\": \"Animated: 3 frames; results have one frame and are not "
                      "saved\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"saved\": null"), std::string::npos) << json;
  EXPECT_NE(Errors().find("Not saved: Image 1 is an animation of 3 frames"), std::string::npos)
      << Errors();
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().rfind("saved", 0), std::string::npos)
        << entry.path();

  // The still first frame: no frame count, no mark, and its best choice is saved.
  EXPECT_EQ(Run("analyze " + test::ShellQuote(still_) + kOptions + " --json --save " +
                    test::ShellQuote(saved),
                &json),
            0)
      << Errors();
  EXPECT_EQ(json.find("\"frames\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"lastError\": \"No errors\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"saved\": null"), std::string::npos) << json;
}

TEST_F(AnimatedCommand, BatchKeepsTheAnimationAtAnyJobs) {
  const std::vector<uint8_t> animBytes = test::ReadFileBytes(anim_);
  std::string firstJson;
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string out = dir_.File(std::string("out") + jobs);
    fs::create_directories(out);
    std::string json;
    ASSERT_EQ(Run("batch " + test::ShellQuote(dir_.File("in")) + " " + test::ShellQuote(out) +
                      kOptions + " --json --jobs " + jobs,
                  &json),
              0)
        << Errors();
    // Copied byte for byte under its own name, counted as processed and not optimised.
    EXPECT_EQ(test::ReadFileBytes(out + "/anim.gif"), animBytes);
    const size_t animRow = json.find("{\"file\": \"anim.gif\"");
    ASSERT_NE(animRow, std::string::npos) << json;
    const std::string row = json.substr(animRow, json.find('\n', animRow) - animRow);
    EXPECT_NE(row.find("\"note\": \"animated: kept\""), std::string::npos) << row;
    EXPECT_NE(row.find("\"written\": \"" + out + "/anim.gif\""), std::string::npos) << row;
    // The still picture is replaced by its best choice, without a note.
    const size_t stillRow = json.find("{\"file\": \"still.gif\"");
    ASSERT_NE(stillRow, std::string::npos) << json;
    const std::string still = json.substr(stillRow, json.find('\n', stillRow) - stillRow);
    EXPECT_EQ(still.find("\"note\""), std::string::npos) << still;
    EXPECT_NE(still.find("\"written\": \"" + out + "/still.png\""), std::string::npos) << still;
    EXPECT_NE(json.find("\"processed\": 2, \"optimized\": 1,"), std::string::npos) << json;
    std::string table;
    ASSERT_EQ(Run("batch " + test::ShellQuote(dir_.File("in")) + " " +
                      test::ShellQuote(out + "-table") + kOptions + " --jobs " + jobs,
                  &table),
              0)
        << Errors();
    EXPECT_NE(table.find("animated: kept"), std::string::npos) << table;
    // The same rows with either number of jobs, once the folder names are set aside.
    std::string rows = json.substr(0, json.find("\n \"skipped\""));
    for (size_t at; (at = rows.find(out)) != std::string::npos;)
      rows.replace(at, out.size(), "OUT");
    if (firstJson.empty())
      firstJson = rows;
    else
      EXPECT_EQ(rows, firstJson);
  }

  // Equal folders: the animation stays untouched.
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("equal folders, --jobs ") + jobs);
    const std::string same = dir_.File(std::string("same") + jobs);
    fs::create_directories(same);
    fs::copy_file(anim_, same + "/anim.gif");
    fs::copy_file(still_, same + "/still.gif");
    const auto written = fs::last_write_time(same + "/anim.gif");
    std::string json;
    ASSERT_EQ(Run("batch " + test::ShellQuote(same) + " " + test::ShellQuote(same) + kOptions +
                      " --json --jobs " + jobs,
                  &json),
              0)
        << Errors();
    EXPECT_EQ(test::ReadFileBytes(same + "/anim.gif"), animBytes);
    EXPECT_EQ(fs::last_write_time(same + "/anim.gif"), written);
    EXPECT_NE(json.find("\"note\": \"animated: kept\""), std::string::npos) << json;
    EXPECT_FALSE(fs::exists(same + "/still.gif"));  // replaced by its best choice
  }
}

}  // namespace
}  // namespace pelmora
