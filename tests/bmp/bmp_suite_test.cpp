// BMP Suite: the good files read to the pixels ImageMagick decodes; questionable and bad files
// either read or give an error code, never a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/format_manager.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(test::DataPath(folder)))
    if (entry.path().extension() == ".bmp") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(BmpSuite, GoodFilesMatchImageMagick) {
  const auto files = FilesIn("bmpsuite/g");
  ASSERT_EQ(files.size(), 27u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(path);
    ASSERT_NE(dib, nullptr) << "error " << int(manager.LastError());
    EXPECT_EQ(manager.LastError(), ecNone);
    EXPECT_EQ(manager.ImageInfo().FileFormat, ffBMP);
    test::RgbImage ours = test::ToRgb(*dib);
    test::RgbImage theirs;
    ASSERT_TRUE(test::DecodeWithImageMagick(path, theirs));
    if (dib->BitCount() == 16) {
      // 5-bit channels: compare at the precision the file holds.
      for (auto& v : theirs.rgb) v &= 0xF8;
    }
    EXPECT_EQ(test::MaxDifference(ours, theirs), 0);
  }
}

TEST(BmpSuite, QuestionableAndBadFilesNeverCrash) {
  for (const std::string folder : {"bmpsuite/q", "bmpsuite/b"}) {
    for (const std::string& path : FilesIn(folder)) {
      SCOPED_TRACE(path);
      TpelImageFileMgr manager;
      auto dib = manager.LoadFromFile(path);
      if (!dib) {
        EXPECT_NE(manager.LastError(), ecNone);
      }
    }
  }
}

}  // namespace
}  // namespace pelmora
