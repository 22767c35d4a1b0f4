// "Errors.log" and "BestStat.log": the exact line shapes, appending, and one entry per file
// content.
#include <gtest/gtest.h>

#include "analysis/best_stat_log.h"
#include "analysis/error_log.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"
#include "support/recording_host.h"

namespace pelmora {
namespace {

TEST(ErrorLog, LineShapeAndAppending) {
  // tm_year counts from 1900 and tm_mon from zero, so these fields give the date 2006-11-03 that
  // leads the expected line.
  std::tm t{};
  t.tm_year = 2006 - 1900;
  t.tm_mon = 10;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 3;
  t.tm_sec = 11;
  // The line is the time, the file's extension with its dot and case, width*height, the bit depth,
  // then a space and the message, with semicolons between.
  EXPECT_EQ(ErrorLogLine(t, {"/pics/Photo.bmp", 1600, 1200, 24}, "Timeout: Conv jpg 44"),
            "2006-11-03 14:03:11;.bmp;1600*1200;24 bit; Timeout: Conv jpg 44");
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  // Only the file name's last dot counts: the dot in the folder "a.b" does not make the extension.
  EXPECT_EQ(ErrorLogLine(t, {"a.b/SCAN.TIF", 8, 9, 1}, "R/W error: X png"),
            "2006-11-03 00:00:00;.TIF;8*9;1 bit; R/W error: X png");
  // A name without a dot leaves the extension field empty.
  EXPECT_EQ(ErrorLogLine(t, {"noext", 1, 1, 8}, "Open error: X gif"),
            "2006-11-03 00:00:00;;1*1;8 bit; Open error: X gif");
  EXPECT_EQ(LastErrorHint("Timeout: Conv jpg"), "Timeout: Conv jpg\nClick to see all errors");

  test::ProgramHome home;
  ASSERT_TRUE(AppendErrorLog({"x.png", 3, 2, 32}, "Start error: A jpg"));
  ASSERT_TRUE(AppendErrorLog({"x.png", 3, 2, 32}, "Open error: B\ngif"));
  const std::string text = ReadWholeFile(ErrorsLogPath()).value_or("");
  const size_t first = text.find('\n');
  ASSERT_NE(first, std::string::npos);
  // The leading time is 19 characters wide and changes with the clock, so both checks skip it; the
  // second line's text starts at first + 1 + 19.
  EXPECT_EQ(text.substr(19, first - 19), ";.png;3*2;32 bit; Start error: A jpg");
  EXPECT_EQ(text.substr(first + 20), ";.png;3*2;32 bit; Open error: B gif\n");  // one line each
}

TEST(BestStatLog, OneEntryPerFileContent) {
  test::ProgramHome home;
  EXPECT_TRUE(WriteBestStat("1A2B3C4D", "Int JPG_72"));
  EXPECT_TRUE(WriteBestStat("0000ABCD", "IM GIF"));
  EXPECT_EQ(ReadWholeFile(BestStatLogPath()),
            "[Statistics]\n1A2B3C4D=Int JPG_72\n0000ABCD=IM GIF\n");
  EXPECT_TRUE(WriteBestStat("1a2b3c4d", "Int PNG"));  // keys match without case
  // The entry keeps its place and the key's first spelling; only its value changes.
  EXPECT_EQ(ReadWholeFile(BestStatLogPath()), "[Statistics]\n1A2B3C4D=Int PNG\n0000ABCD=IM GIF\n");
  EXPECT_EQ(ReadBestStat("0000abcd"), "IM GIF");
  EXPECT_FALSE(WriteBestStat("", "Int GIF"));  // a file whose CRC could not be read
}

}  // namespace
}  // namespace pelmora
