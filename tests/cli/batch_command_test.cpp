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
                          " " + test::ShellQuote(out) + " --no-converters --no-jpeg --filter bmp";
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
  ASSERT_EQ(test::RunCommand(test::ShellQuote(PELMORA_CLI_PATH) + " batch " + test::ShellQuote(in) +
                                 " " + test::ShellQuote(dir.File("out/table")) +
                                 " --no-converters --no-jpeg --filter bmp 2>/dev/null",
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

}  // namespace
}  // namespace pelmora
