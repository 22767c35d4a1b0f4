// WebP, AVIF and JPEG XL as candidates of `analyze`, run as a user would: every row's figures are
// those of the same file written by `convert` and measured by `compare`, and the search names the
// same best result as every quality of every format would.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "analysis/analysis_fixtures.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Quoted once, so the path can be pasted into every shell command line below even if it holds
// spaces.
std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

// The rgb and ssim figures are kept as the exact text `analyze` printed, so that `compare`'s
// output can be matched character for character rather than parsed back into numbers.
struct Row {
  std::string name;
  int quality = 0;
  uint64_t size = 0;
  std::string rgb, ssim;
};

// The candidate rows of an `analyze --json` document.
std::vector<Row> Rows(const std::string& json) {
  // Depends on the key order and the single space after each colon; the format and quality come
  // from the name, so "WebP_50" gives name "WebP" and quality 50, and the "quality" field itself
  // is skipped.
  static const std::regex row(
      R"re(\{"name": "([A-Za-z]+)_(\d+)", "quality": \d+, "size": (\d+), "sizePercent": [^,]+, )re"
      R"re("rgb": ([^,]+), "gray": [^,]+, "ssim": ([^,]+),)re");
  std::vector<Row> rows;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), row); it != std::sregex_iterator();
       ++it)
    rows.push_back({(*it)[1], std::stoi((*it)[2]), std::stoull((*it)[3]), (*it)[4], (*it)[5]});
  return rows;
}

// Name and size joined by a space, or empty when there is no best object, so two documents agree
// only when both the name and the size (or "null") match.
std::string BestName(const std::string& json) {
  static const std::regex best(R"re("best": \{"name": "([^"]+)", "size": (\d+|null))re");
  std::smatch m;
  return std::regex_search(json, m, best) ? m[1].str() + " " + m[2].str() : "";
}

class LibraryFormats : public ::testing::Test {
 protected:
  // Standard error is thrown away, so *out holds only the JSON document; the result is the exit
  // status.
  int Analyze(const std::string& arguments, std::string* out) {
    return test::RunCommand(Cli() + " analyze " + test::ShellQuote(photo_) +
                                " --json --no-converters " + arguments + " 2>/dev/null",
                            out);
  }
  test::ProgramHome home_;
  test::TempDir dir_;
  const std::string photo_ = test::DataPath("analysis/chelsea.bmp");
};

TEST_F(LibraryFormats, RowsAreTheFilesConvertWritesAndCompareMeasures) {
  std::string out;
  ASSERT_EQ(Analyze("--formats webp,avif,jxl", &out), 0);
  const std::vector<Row> rows = Rows(out);
  std::map<std::string, int> perFormat;
  for (const Row& r : rows) ++perFormat[r.name];
  // A search: far fewer than the 16 qualities of a sweep, and more than the spread alone.
  for (const char* format : {"WebP", "AVIF", "JXL"}) {
    // Five is more than the qualities a multiple of 25 would give alone, and fourteen is under the
    // sixteen of a sweep.
    EXPECT_GE(perFormat[format], 5) << format;
    EXPECT_LE(perFormat[format], 14) << format;
  }
  const std::map<std::string, std::string> extension = {
      {"WebP", ".webp"}, {"AVIF", ".avif"}, {"JXL", ".jxl"}};
  for (const Row& r : rows) {
    // Only qualities 0, 25, 50, 75 and 100 are checked: for example 50 is converted again, 37 is
    // skipped.
    if (r.quality % 25 != 0) continue;  // the spread qualities are enough
    SCOPED_TRACE(r.name + "_" + std::to_string(r.quality));
    // `convert` is given the format only through this extension; one file per format is
    // overwritten row after row.
    const std::string file = dir_.File("c" + extension.at(r.name));
    ASSERT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(photo_) + " " +
                               test::ShellQuote(file) + " --quality " + std::to_string(r.quality)),
              0);
    // The row's size must equal the written file's size to the byte.
    EXPECT_EQ(fs::file_size(file), r.size);
    std::string compared;
    ASSERT_EQ(test::RunCommand(Cli() + " compare " + test::ShellQuote(photo_) + " " +
                                   test::ShellQuote(file) + " --json",
                               &compared),
              0);
    EXPECT_NE(compared.find("\"rgb\": " + r.rgb), std::string::npos) << compared;
    EXPECT_NE(compared.find("\"ssim\": " + r.ssim), std::string::npos) << compared;
  }
}

TEST_F(LibraryFormats, TheSearchFindsWhatEveryQualityWouldAndEveryJobCountAgrees) {
  for (const char* criterion : {"--similarity 99", "--criterion ssim --similarity 0.95"}) {
    SCOPED_TRACE(criterion);
    for (const char* format : {"webp", "avif", "jxl"}) {
      SCOPED_TRACE(format);
      const std::string options = std::string("--formats ") + format + " " + criterion;
      std::string searched, dense, serial;
      ASSERT_EQ(Analyze(options + " --jobs 2", &searched), 0);
      ASSERT_EQ(Analyze(options + " --jobs 1", &serial), 0);
      ASSERT_EQ(Analyze(options + " --sweep --quality 1 --step 1 --jobs 2", &dense), 0);
      // A dense sweep from 1 with step 1 gives one row for each quality, 1 to 100.
      EXPECT_EQ(Rows(dense).size(), 100u);
      EXPECT_FALSE(BestName(searched).empty()) << searched;
      EXPECT_EQ(BestName(searched), BestName(dense));
      // The whole document, not just the best choice, must be the same whatever the job count.
      EXPECT_EQ(searched, serial);
    }
  }
}

TEST_F(LibraryFormats, SavedBestChoiceReadsBackAndOpensAgain) {
  const std::string saved = dir_.File("best");
  std::string out;
  // The program appends the format's extension to the --save name.
  ASSERT_EQ(Analyze("--formats avif --save " + test::ShellQuote(saved), &out), 0);
  ASSERT_TRUE(fs::exists(saved + ".avif")) << out;
  std::string info;
  ASSERT_EQ(
      test::RunCommand(Cli() + " info " + test::ShellQuote(saved + ".avif") + " --json", &info), 0);
  EXPECT_NE(info.find("\"width\": 451"), std::string::npos) << info;
  // The saved result is a valid Image 1 of its own.
  EXPECT_EQ(test::RunCommand(Cli() + " analyze " + test::ShellQuote(saved + ".avif") +
                             " --no-converters --formats jpeg --step 33 --json 2>/dev/null"),
            0);
}

}  // namespace
}  // namespace pelmora
