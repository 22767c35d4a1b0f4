// Exif data in the APP1 segment: read into the information record, written back from it.
#include <gtest/gtest.h>

#include "codecs/format_manager.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

std::string ExifTags(const std::string& path) {
  // Exif and GPS groups only; the file-level facts (size, dates, JFIF) differ by design.
  std::string out;
  test::RunCommand("exiftool -s -s -G1 -EXIF:All -GPS:All " + test::ShellQuote(path) +
                       " | grep -v -E '^\\[IFD0\\]|ThumbnailOffset|ThumbnailLength|ExifImage'",
                   &out);
  return out;
}

TEST(JpegExif, SurvivesReadAndWrite) {
  const std::string source = test::DataPath("jpeg/hubble_deep_field.jpg");
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(source);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(manager.ImageInfo().Exif, nullptr);
  EXPECT_FALSE(manager.ImageInfo().Exif->tags.empty());

  // The record of the last read reaches the next write.
  test::TempDir dir;
  const std::string copy = dir.File("copy.jpg");
  manager.SetQuality(90);
  manager.Compression = 0;
  manager.SaveToFile(copy, ffByExtension, dib.get());
  ASSERT_EQ(manager.LastError(), ecNone);
  auto back = manager.LoadFromFile(copy);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(manager.ImageInfo().Exif, nullptr);

  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  const std::string before = ExifTags(source);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(ExifTags(copy), before);
  std::string warnings;
  test::RunCommand("exiftool -validate -warning -a " + test::ShellQuote(copy) + " 2>&1", &warnings);
  EXPECT_EQ(warnings.find("Error"), std::string::npos) << warnings;
}

}  // namespace
}  // namespace pelmora
