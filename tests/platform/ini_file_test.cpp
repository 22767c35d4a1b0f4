// The INI reader/writer: lookups without letter case, number forms, and writes that change one
// value in place and keep everything else of the file byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

// Gives "<missing>" when the file cannot be read, so a comparison fails with a visible value
// instead of matching empty text.
std::string Slurp(const std::string& path) { return ReadWholeFile(path).value_or("<missing>"); }

// Binary mode writes the text as given, including its \r\n line ends.
void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(IniFile, ReadsWithoutLetterCaseAndTakesTheFirstMatch) {
  test::TempDir dir;
  // The key before the first section belongs to no section. The padded Left line and the later
  // left=99 test trimming and the first match. The second [main] holds a Top that must not be
  // found.
  Put(dir.File("a.ini"),
      "Orphan=before any section\n"
      "[Main]\n"
      "  Left = 0x20  \n"
      "left=99\n"
      "; Top=1\n"
      "Quoted=\"  padded  \"\n"
      "Single='x'\n"
      "Half=\"open\n"
      "[main]\n"
      "Top=7\n");
  const IniFile ini(dir.File("a.ini"));
  EXPECT_TRUE(ini.SectionExists("MAIN"));
  EXPECT_FALSE(ini.SectionExists("Orphan"));
  EXPECT_EQ(ini.ReadInteger("main", "LEFT", 0), 32);
  EXPECT_EQ(ini.ReadInteger("Main", "Top", 188), 188);  // the comment is no key; 2nd [main] unread
  EXPECT_FALSE(ini.ValueExists("Main", "Orphan"));
  EXPECT_EQ(ini.ReadString("Main", "Quoted", ""), "  padded  ");
  EXPECT_EQ(ini.ReadString("Main", "Single", ""), "x");
  // A quote without its partner is kept as part of the value.
  EXPECT_EQ(ini.ReadString("Main", "Half", ""), "\"open");
  EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
}

TEST(IniFile, NumberForms) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Hex up to 32 bits wraps to a signed value: 0xFF00000F is 4278190095, and minus 2^32 that gives
  // -16777201, the same as the decimal case. Decimal past INT32_MAX and hex past 32 bits are
  // refused.
  const Case cases[] = {
      {"0x20", true, 32},
      {"0X1f", true, 31},
      {"-5", true, -5},
      {"+7", true, 7},
      {" 12 ", true, 12},
      {"0xFFFFFFFF", true, -1},
      {"0xFF00000F", true, -16777201},
      {"-16777201", true, -16777201},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"0x100000000", false, 0},
      {"12abc", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(IniFile::ParseInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double d = 0;
  EXPECT_TRUE(IniFile::ParseFloat("99.5", d));
  EXPECT_EQ(d, 99.5);
  EXPECT_TRUE(IniFile::ParseFloat("1e2", d));
  EXPECT_EQ(d, 100);
  // Decimal commas, NaN, infinity and inner spaces are all refused.
  for (const char* bad : {"abc", "99,5", "", "nan", "inf", "9 9"})
    EXPECT_FALSE(IniFile::ParseFloat(bad, d)) << bad;
}

TEST(IniFile, WritesInPlaceAndKeepsEveryOtherLine) {
  test::TempDir dir;
  const std::string path = dir.File("b.ini");
  // A CRLF file with a comment, an unknown key and a blank line between sections, all of which
  // must survive the writes.
  Put(path,
      "; written by hand\r\n"
      "[Main]\r\n"
      "left = 1\r\n"
      "Unknown=keep me\r\n"
      "\r\n"
      "[Batch]\r\n"
      "InputFolder=/in\r\n");
  IniFile ini(path);
  ini.WriteInteger("MAIN", "Left", 32);     // in place, the file's spelling of the key
  ini.WriteInteger("Main", "Top", 188);     // new key: end of its section, before the blank
  ini.WriteString("Options", "Gain", "5");  // new section at the end
  ini.WriteString("Batch", "OutputFolder", "/out");
  ASSERT_TRUE(ini.UpdateFile());
  // The rewritten line loses the spaces around =, added lines use the file's CRLF, and the new
  // section follows a blank line.
  EXPECT_EQ(Slurp(path),
            "; written by hand\r\n"
            "[Main]\r\n"
            "left=32\r\n"
            "Unknown=keep me\r\n"
            "Top=188\r\n"
            "\r\n"
            "[Batch]\r\n"
            "InputFolder=/in\r\n"
            "OutputFolder=/out\r\n"
            "\r\n"
            "[Options]\r\n"
            "Gain=5\r\n");
}

TEST(IniFile, CreatesAMissingFileAndRoundTripsAwkwardValues) {
  test::TempDir dir;
  const std::string path = dir.File("new.ini");
  // Values with outer spaces, quotes, = and ; and the empty string must come back unchanged.
  const std::string values[] = {
      "  leading and trailing  ",           "\"quoted\"", "'single'", "a=b;c", "",
      "\"<InputFile>\" -o \"<OutputFile>\""};
  {
    // No file exists yet at this path; UpdateFile has to create it.
    IniFile ini(path);
    for (size_t i = 0; i < std::size(values); ++i)
      ini.WriteString("S", "K" + std::to_string(i), values[i]);
    ini.WriteString("S", "Broken", "line1\nline2\r[Evil]");
    ini.WriteFloat("S", "F", 99.5);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const IniFile back(path);
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.ReadString("S", "K" + std::to_string(i), "?"), values[i]) << i;
  // A line break cannot be stored; it must not create a section of its own.
  EXPECT_EQ(back.ReadString("S", "Broken", ""), "line1 line2 [Evil]");
  EXPECT_FALSE(back.SectionExists("Evil"));
  EXPECT_EQ(back.ReadFloat("S", "F", 0), 99.5);
  EXPECT_EQ(Slurp(path).find('\r'), std::string::npos);  // a new file has LF line ends
}

TEST(IniFile, FailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  const std::string folder = dir.File("ro");
  ASSERT_TRUE(CreateFolder(folder));
  const std::string path = folder + "/c.ini";
  Put(path, "[A]\nK=old\n");
  // Only the folder becomes read-only; the file itself keeps its permissions.
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  IniFile ini(path);
  ini.WriteString("A", "K", "new");
  const bool written = ini.UpdateFile();
  ::chmod(folder.c_str(), 0755);
  if (::geteuid() != 0) {  // root writes anyway
    EXPECT_FALSE(written);
  }
  // Whenever the write failed, the file must still hold its old text byte for byte.
  if (!written) {
    EXPECT_EQ(Slurp(path), "[A]\nK=old\n");
  }
}

}  // namespace
}  // namespace pelmora
