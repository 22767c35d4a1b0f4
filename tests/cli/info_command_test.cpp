// pelmora-cli info and convert, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "analysis/information_row.h"
#include "platform/crc32.h"
#include "platform/file_crc32.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::string Cli() { return test::ShellQuote(PELMORA_CLI_PATH); }

// FormatSizeKB divides by 1024 and rounds to two decimals. For example, 1000/1024 = 0.9766 gives
// "0.98", and 1541/1024 = 1.5049 gives "1.50". FormatCrc32 pads to eight uppercase hex digits.
TEST(InformationRow, SizeAndCrcCells) {
  EXPECT_EQ(FormatSizeKB(1536), "1.50");
  EXPECT_EQ(FormatSizeKB(1000), "0.98");
  EXPECT_EQ(FormatSizeKB(0), "0.00");
  EXPECT_EQ(FormatSizeKB(1029), "1.00");  // 100.488... rounds down
  EXPECT_EQ(FormatSizeKB(3 * 512 + 5), "1.50");
  EXPECT_EQ(FormatCrc32(0x0000ABCD), "0000ABCD");
  const std::string text = "123456789";
  // 0xCBF43926 is the well-known CRC-32 check value for the ASCII digits 1 to 9.
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
            0xCBF43926u);
}

// An empty file has a CRC of 0. A missing path and a folder both give no value rather than a
// number.
TEST(FileCrc32, EmptyMissingAndFolder) {
  test::TempDir dir;
  std::ofstream(dir.File("empty")).close();
  EXPECT_EQ(FileCrc32(dir.File("empty")), 0u);
  EXPECT_FALSE(FileCrc32(dir.File("missing")).has_value());
  EXPECT_FALSE(FileCrc32(dir.path().string()).has_value());
}

TEST(InfoCommand, AgreesWithZlibAndStatOnBmpSuite) {
  // One JSON row per file; Python's zlib and os.stat give the reference values.
  const std::string folder = test::DataPath("bmpsuite/g");
  std::string ours, reference;
  // The shell expands the glob, so every BMP in the folder reaches one info call.
  ASSERT_EQ(test::RunCommand(Cli() + " info --json " + test::ShellQuote(folder) + "/*.bmp", &ours),
            0);
  // The script recomputes each row's CRC with zlib and its size as round(bytes*100/1024)/100. It
  // checks the format, prints each mismatch, and ends with the row count and the number of
  // mismatches.
  const std::string script =
      "import json,sys,zlib,os\n"
      "rows=json.load(sys.stdin)\n"
      "bad=0\n"
      "for r in rows:\n"
      "  data=open(r['file'],'rb').read()\n"
      "  size=os.stat(r['file']).st_size\n"
      "  if r['crc32']!='%08X'%zlib.crc32(data): print('crc',r['file']); bad+=1\n"
      "  if abs(r['sizeKB']-round(size*100/1024)/100)>1e-9: print('size',r['file']); bad+=1\n"
      "  if r['format']!='BMP': print('format',r['file']); bad+=1\n"
      "print(len(rows), bad)\n";
  test::TempDir dir;
  std::ofstream(dir.File("check.py")) << script;
  std::ofstream(dir.File("rows.json")) << ours;
  ASSERT_EQ(test::RunCommand("python3 " + test::ShellQuote(dir.File("check.py")) + " < " +
                                 test::ShellQuote(dir.File("rows.json")),
                             &reference),
            0);
  // 27 rows and no mismatches.
  EXPECT_EQ(reference, "27 0\n");
}

TEST(InfoCommand, TableAndErrors) {
  std::string out;
  const std::string file = test::DataPath("bmpsuite/g/pal8.bmp");
  ASSERT_EQ(test::RunCommand(Cli() + " info " + test::ShellQuote(file), &out), 0);
  EXPECT_NE(out.find("FileName"), std::string::npos);
  EXPECT_NE(out.find("pal8.bmp"), std::string::npos);
  // The CRC column of pal8.bmp, matching the value zlib gives in the test above.
  EXPECT_NE(out.find("979CE789"), std::string::npos);

  test::TempDir dir;
  std::ofstream(dir.File("bad.bmp")) << "not a picture";
  std::string err;
  // 2>&1 folds the error message into err. An unreadable picture gives status 1, while a missing
  // file argument or an unknown command gives 2.
  EXPECT_EQ(
      test::RunCommand(Cli() + " info " + test::ShellQuote(dir.File("bad.bmp")) + " 2>&1", &err),
      1);
  EXPECT_NE(err.find("bad.bmp"), std::string::npos);
  EXPECT_NE(err.find("Un-supported or incorrect file format."), std::string::npos);
  EXPECT_EQ(test::RunCommand(Cli() + " info 2>/dev/null"), 2);
  EXPECT_EQ(test::RunCommand(Cli() + " frobnicate 2>/dev/null"), 2);
}

TEST(InfoCommand, StoredSizeAndOrientation) {
  // A phone-style photo stored 1200 x 1800 with Orientation 6, and a BMP without any.
  const std::string phone = test::DataPath("exif-orientation/Landscape_6.jpg");
  const std::string bmp = test::DataPath("bmpsuite/g/pal8.bmp");
  const std::string files = " " + test::ShellQuote(phone) + " " + test::ShellQuote(bmp);
  std::string text;
  ASSERT_EQ(test::RunCommand(Cli() + " info" + files, &text), 0);
  // Splits a line on whitespace, so column widths do not matter; this assumes file names without
  // spaces.
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
  };
  std::istringstream lines(text);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(words(line));
  // One header line plus one row per file.
  ASSERT_EQ(rows.size(), 3u) << text;
  // The new column comes last, so the others keep their places.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"FileName", "Size,KB", "X", "Y", "Bit", "Used",
                                               "CRC32", "Orientation"}));
  ASSERT_EQ(rows[1].size(), 8u);
  // X and Y stay the stored 1200 x 1800 and are not swapped for Orientation 6. The BMP, which has
  // no tag, reports 1.
  EXPECT_EQ(rows[1][2], "1200");
  EXPECT_EQ(rows[1][3], "1800");
  EXPECT_EQ(rows[1][7], "6");
  ASSERT_EQ(rows[2].size(), 8u);
  EXPECT_EQ(rows[2][7], "1");

  std::string json, checked;
  ASSERT_EQ(test::RunCommand(Cli() + " info --json" + files, &json), 0);
  test::TempDir dir;
  std::ofstream(dir.File("rows.json")) << json;
  ASSERT_EQ(
      test::RunCommand("/usr/bin/python3 -c 'import json,sys; rows=json.load(open(sys.argv[1])); "
                       "print([(r[\"width\"], r[\"height\"], r[\"orientation\"], r[\"format\"]) "
                       "for r in rows])' " +
                           test::ShellQuote(dir.File("rows.json")),
                       &checked),
      0);
  // The JSON carries the same stored size and orientation, plus the format name; pal8.bmp is 127 x
  // 64.
  EXPECT_EQ(checked, "[(1200, 1800, 6, 'JPEG'), (127, 64, 1, 'BMP')]\n");
}

TEST(ConvertCommand, RoundTripKeepsPixels) {
  test::TempDir dir;
  const std::string in = test::DataPath("bmpsuite/g/pal4rle.bmp");
  ASSERT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(in) + " " +
                             test::ShellQuote(dir.File("out.bmp"))),
            0);
  test::RgbImage a, b;
  ASSERT_TRUE(test::DecodeWithImageMagick(in, a));
  ASSERT_TRUE(test::DecodeWithImageMagick(dir.File("out.bmp"), b));
  // pal4rle.bmp is read and written again as BMP. A maximum difference of 0 means every pixel was
  // kept.
  EXPECT_EQ(test::MaxDifference(a, b), 0);
  // An unknown output extension is a failed conversion, status 1. A missing output argument, or a
  // quality that is not a number, is a usage error, status 2, whatever the named files are.
  EXPECT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(in) + " " +
                             test::ShellQuote(dir.File("out.unknownext")) + " 2>/dev/null"),
            1);
  EXPECT_EQ(test::RunCommand(Cli() + " convert " + test::ShellQuote(in) + " 2>/dev/null"), 2);
  EXPECT_EQ(test::RunCommand(Cli() + " convert a.bmp b.bmp --quality x 2>/dev/null"), 2);
}

}  // namespace
}  // namespace pelmora
