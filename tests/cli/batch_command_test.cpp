// pelmora-cli batch, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/analysis_fixtures.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

TEST(BatchCommand, RowsAndCounters) {
  test::ProgramHome home;
  test::TempDir dir;
  const std::string in = dir.File("in"), out = dir.File("out/new");
  fs::create_directories(in);
  fs::create_directories(dir.File("out"));
  test::WriteBmp(in + "/blocks.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(in + "/noise.bmp", test::Picture(40, 30, 24, test::Noise));
  std::ofstream(in + "/broken.bmp") << "BM";
  const std::string cli = test::ShellQuote(PELMORA_CLI_PATH) + " batch " + test::ShellQuote(in) +
                          " " + test::ShellQuote(out) +
                          " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --filter bmp";
  // broken.bmp cannot be read: every other file is handled, and the status says one failed.
  std::string json;
  ASSERT_EQ(test::RunCommand(cli + " --json 2>" + test::ShellQuote(dir.File("err")), &json), 1)
      << json;
  const std::string summary = "pelmora-cli: 1 of 3 files failed: 1 could not be read\n";
  const std::string err = ReadWholeFile(dir.File("err")).value_or("");
  EXPECT_TRUE(err.size() >= summary.size() && err.substr(err.size() - summary.size()) == summary)
      << err;
  const std::string gifSize = std::to_string(fs::file_size(out + "/blocks.gif"));
  EXPECT_NE(
      json.find("{\"file\": \"blocks.bmp\", \"resize\": \"100%\", \"converter\": \"Int GIF\", "
                "\"sim\": \"100 %\""),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"file\": \"broken.bmp\", \"resize\": \"\", \"converter\": \"Can't open\""),
            std::string::npos);
  EXPECT_NE(json.find("\"error\": \"cannot read \\\"" + in + "/broken.bmp\\\": "),
            std::string::npos)
      << json;
  const size_t saved = fs::file_size(in + "/blocks.bmp") - fs::file_size(out + "/blocks.gif");
  EXPECT_NE(
      json.find("\"processed\": 2, \"optimized\": 1, \"savedBytes\": " + std::to_string(saved)),
      std::string::npos)
      << json;
  EXPECT_TRUE(fs::exists(out + "/noise.bmp"));

  // The table, from a batch into a folder of its own (a rerun into `out` passes over what its
  // journal says is done).
  std::string table;
  ASSERT_EQ(
      test::RunCommand(
          test::ShellQuote(PELMORA_CLI_PATH) + " batch " + test::ShellQuote(in) + " " +
              test::ShellQuote(dir.File("out/table")) +
              " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --filter bmp 2>/dev/null",
          &table),
      1);
  EXPECT_NE(table.find("Processed: 2\nOptimized: 1\nSaved: 0.01 MB\n"), std::string::npos) << table;
  EXPECT_NE(table.find("Can't open"), std::string::npos);
  // Without the unreadable file every file is handled: 0, and nothing on standard error.
  fs::remove(in + "/broken.bmp");
  EXPECT_EQ(test::RunCommand(cli + " 2>" + test::ShellQuote(dir.File("err"))), 0);
  EXPECT_EQ(ReadWholeFile(dir.File("err")), "");
  EXPECT_EQ(test::RunCommand(test::ShellQuote(PELMORA_CLI_PATH) + " batch " +
                             test::ShellQuote(dir.File("none")) + " " + test::ShellQuote(out) +
                             " 2>/dev/null"),
            1);
}

// What a run says beyond its rows: the files the filter skipped, the pictures it reduces
// (before it starts, on standard error), renamed outputs, a name that is not UTF-8 in
// "written" too, and a file read only in part, which fails the run.
TEST(BatchCommand, SkippedReducedRenamedAndReadInPart) {
  test::ProgramHome home;
  test::TempDir dir;
  const std::string in = dir.File("in"), out = dir.File("out");
  fs::create_directories(in);
  fs::create_directories(out);
  test::WriteBmp(in + "/big.bmp", test::Picture(64, 48, 24, test::Blocks));
  test::WriteBmp(in + "/big.rle", test::Picture(48, 64, 24, test::Blocks));
  test::WriteBmp(in + "/caf\xE9.bmp", test::Picture(20, 10, 24, test::Blocks));
  std::ofstream(in + "/notes.txt") << "notes";
  std::ofstream(in + "/readme") << "readme";
  const std::vector<uint8_t> png = test::ReadFileBytes(test::DataPath("photos/camera.png"));
  ASSERT_TRUE(test::WriteFileBytes(in + "/cut.png", test::Cut(png, png.size() / 2)));
  const std::string cli =
      test::ShellQuote(PELMORA_CLI_PATH) + " batch " + test::ShellQuote(in) + " " +
      test::ShellQuote(out) +
      " --no-converters --no-webp --no-avif --no-jxl --no-jpeg --gif --max-size 40x30 --jobs 2";
  std::string json;
  ASSERT_EQ(test::RunCommand(cli + " --json 2>" + test::ShellQuote(dir.File("err")), &json), 1)
      << json;
  const std::string err = ReadWholeFile(dir.File("err")).value_or("");
  // cut.png's header is whole: it is counted, though its row will fail.
  EXPECT_EQ(err.find("Reducing 3 of 4 pictures (more than 1200 pixels) before they are analysed "
                     "and written: big.bmp 64x48 to 32x24, big.rle 48x64 to 24x32, cut.png "),
            0u)
      << err;
  EXPECT_NE(err.find(" (--no-resize keeps every picture's size)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("pelmora-cli: 1 of 4 files failed: 1 was read only in part\n"),
            std::string::npos)
      << err;
  EXPECT_NE(json.find("\"written\": \"" + out +
                      "/big-rle.gif\", \"renamed\": \"big.bmp comes first with the same name "
                      "before the extension\", \"resized\": {\"from\": [48, 64], \"to\": [24, "
                      "32]}}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"written\": \"" + out + "/caf\xEF\xBF\xBD.bmp\", \"writtenBytes\": \"" +
                      out + "/caf%E9.bmp\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"file\": \"cut.png\", \"resize\": \"\", \"converter\": \"Can't open\", "),
            std::string::npos);
  EXPECT_NE(json.find("\"error\": \"Read only in part: "), std::string::npos);
  EXPECT_NE(json.find("\"skipped\": [{\"file\": \"notes.txt\"}, {\"file\": \"readme\"}]"),
            std::string::npos)
      << json;
  EXPECT_FALSE(fs::exists(out + "/cut.png"));

  // A rerun passes over what was finished, but the damaged file fails again: it is never
  // recorded as done.
  ASSERT_EQ(test::RunCommand(cli + " --json 2>/dev/null", &json), 1) << json;
  EXPECT_NE(json.find("{\"file\": \"cut.png\", \"resize\": \"\", \"converter\": \"Can't open\", "),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("\"file\": \"big.bmp\""), std::string::npos) << json;

  // Afresh, for the table.
  fs::remove_all(out + "/.pelmora-batch");
  std::string table;
  ASSERT_EQ(test::RunCommand(cli + " 2>/dev/null", &table), 1);
  EXPECT_NE(table.find("renamed big-rle.gif: big.bmp comes first with the same name before the "
                       "extension; reduced from 48x64 to 24x32\n"),
            std::string::npos)
      << table;
  const std::string skipped =
      "Skipped: 2 files that are not images of the filter (--filter all tries every file)\n";
  EXPECT_EQ(table.substr(table.size() - skipped.size()), skipped) << table;
  // --filter all tries every file: nothing is skipped, and no line says so.
  fs::remove_all(out + "/.pelmora-batch");
  ASSERT_EQ(test::RunCommand(cli + " --filter all 2>/dev/null", &table), 1);
  EXPECT_EQ(table.find("Skipped:"), std::string::npos) << table;
}

}  // namespace
}  // namespace pelmora
