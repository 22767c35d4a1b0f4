// A picture's size from its header, without decoding it: the same size the decoder gives, for
// the formats read from their headers and for the others.
#include <gtest/gtest.h>

#include "codecs/format_manager.h"
#include "codecs/image_dimensions.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

TEST(ImageDimensions, HeadersGiveTheDecodedSize) {
  for (const char* file : {"photos/chelsea.png", "jpeg/testorig.jpg", "jpeg/progressive_test.jpg",
                           "jpeg/hubble_deep_field.jpg", "bmpsuite/g/rgb24.bmp",
                           "bmpsuite/g/pal8os2.bmp", "bmpsuite/g/pal8topdown.bmp",
                           "bmpsuite/g/pal8w124.bmp", "gif/sample_1.gif", "tiff/planar.tiff"}) {
    const std::string path = test::DataPath(file);
    TpelImageFileMgr manager;
    const std::unique_ptr<Dib> dib = manager.LoadFromFile(path);
    if (!dib) {
      ADD_FAILURE() << "no test file " << file;
      continue;
    }
    const std::optional<ImageDimensions> size = ReadImageDimensions(path);
    ASSERT_TRUE(size) << file;
    EXPECT_EQ(size->width, dib->Width()) << file;
    EXPECT_EQ(size->height, dib->Height()) << file;
  }
}

TEST(ImageDimensions, DamagedOrOtherFilesGiveNothing) {
  EXPECT_FALSE(DimensionsFromHeaderBytes("\x89PNG\r\n\x1a\n"));  // cut before IHDR
  EXPECT_FALSE(DimensionsFromHeaderBytes(std::string("BM") + std::string(24, '\0')));
  EXPECT_FALSE(DimensionsFromHeaderBytes("GIF89a"));
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir.File("cut.jpg"), {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00}));
  EXPECT_FALSE(ReadImageDimensions(dir.File("cut.jpg")));
  EXPECT_FALSE(ReadImageDimensions(dir.File("missing.png")));
}

}  // namespace
}  // namespace pelmora
