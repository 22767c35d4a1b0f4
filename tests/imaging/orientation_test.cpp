// Pictures come upright: the eight Exif orientations against ImageMagick's -auto-orient on every
// bit depth, the orientation read from JPEG, TIFF and PNG files (tagged by exiftool or by hand),
// files written afterwards carrying no turn, odd values ignored, and real phone-style photos.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codecs/format_manager.h"
#include "imaging/dib_orientation.h"
#include "imaging/image.h"
#include "platform/crc32.h"
#include "support/side_helpers.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kImageMagickNames[9] = {"",           "TopLeft", "TopRight", "BottomRight",
                                              "BottomLeft", "LeftTop", "RightTop", "RightBottom",
                                              "LeftBottom"};

// ImageMagick's reading of a picture stored with the orientation: it is told the orientation
// and applies it.
test::RgbImage ImageMagickUpright(const test::RgbImage& stored, int orientation,
                                  const test::TempDir& dir) {
  const std::string in = dir.File("stored.ppm"), out = dir.File("upright.ppm");
  test::RgbImage upright;
  if (!test::WritePpm(in, stored)) return upright;
  test::RunCommand("/usr/bin/convert " + test::ShellQuote(in) + " -orient " +
                   kImageMagickNames[orientation] + " -auto-orient " + test::ShellQuote(out));
  test::ReadPnm(out, upright);
  return upright;
}

bool HaveExiftool() { return test::HaveTool("exiftool"); }

// exiftool's numeric Orientation of a file: "" when the file has none.
std::string ExiftoolOrientation(const std::string& path) {
  std::string out;
  test::RunCommand("exiftool -s3 -n -Orientation " + test::ShellQuote(path), &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TagWithExiftool(const std::string& path, int orientation) {
  ASSERT_EQ(test::RunCommand("exiftool -q -q -overwrite_original -Orientation#=" +
                             std::to_string(orientation) + " " + test::ShellQuote(path)),
            0);
  ASSERT_EQ(ExiftoolOrientation(path), std::to_string(orientation));
}

// A big-endian Exif TIFF structure whose IFD 0 holds only Orientation = value.
std::vector<uint8_t> ExifWithOrientation(uint16_t value) {
  return {
      'M',  'M',  0, 42, 0, 0, 0, 8,  // header, IFD 0 at 8
      0,    1,                        // one entry
      0x01, 0x12, 0, 3,  0, 0, 0, 1, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
      0,    0,            // Orientation, SHORT, 1, value
      0,    0,    0, 0};  // no next IFD
}

// A JPEG file with an APP1 Exif segment right after SOI.
std::vector<uint8_t> JpegWithExif(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& tiff) {
  std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  const size_t length = segment.size() - 2;
  segment[2] = static_cast<uint8_t>(length >> 8);
  segment[3] = static_cast<uint8_t>(length);
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

// A PNG file with an eXIf chunk right after IHDR.
std::vector<uint8_t> PngWithExif(std::vector<uint8_t> png, const std::vector<uint8_t>& exif) {
  std::vector<uint8_t> chunk = {0, 0, 0, static_cast<uint8_t>(exif.size()), 'e', 'X', 'I', 'f'};
  chunk.insert(chunk.end(), exif.begin(), exif.end());
  const uint32_t crc = Crc32(std::span<const uint8_t>(chunk).subspan(4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());
  return png;
}

// Mean absolute difference per channel; 1000 when the sizes differ.
double MeanDifference(const test::RgbImage& a, const test::RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1000;
  uint64_t total = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i)
    total += static_cast<uint64_t>(std::abs(int{a.rgb[i]} - int{b.rgb[i]}));
  return static_cast<double>(total) / static_cast<double>(a.rgb.size());
}

struct Loaded {
  std::unique_ptr<Dib> dib;
  TpelImageInfo info;
  ErrorCode error = ecNone;
};

Loaded LoadThroughImage(const std::string& path) {
  TpelImage image;
  Loaded loaded;
  loaded.error = image.LoadFromFile(path);
  if (image.IsEmpty()) return loaded;
  loaded.dib = image.DibHandle()->Clone();
  loaded.info = image.ImageInfo();
  return loaded;
}

TEST(UprightCopy, EveryOrientationAndBitDepthAgreesWithImageMagick) {
  if (!fs::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  test::TempDir dir;
  // Odd sizes, so row padding and partly used bytes of 1- and 4-bit rows are met.
  constexpr int kWidth = 13, kHeight = 6;
  constexpr uint16_t kInverse[9] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  for (const int bits : {1, 4, 8, 15, 16, 24, 32}) {
    std::unique_ptr<Dib> stored = test::MakePicture(bits, test::Kind::Palette, kWidth, kHeight);
    ASSERT_NE(stored, nullptr);
    stored->header.xPelsPerMeter = 2835;
    stored->header.yPelsPerMeter = 5670;
    // The fourth byte of 32-bit pixels moves with its pixel too.
    if (bits == 32)
      for (size_t i = 3; i < stored->bits.size(); i += 4) stored->bits[i] = static_cast<uint8_t>(i);
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(bits) + "-bit, orientation " + std::to_string(orientation));
      const std::unique_ptr<Dib> upright = UprightCopy(*stored, orientation);
      ASSERT_NE(upright, nullptr);
      const bool swaps = orientation >= 5;
      EXPECT_EQ(upright->Width(), swaps ? kHeight : kWidth);
      EXPECT_EQ(upright->Height(), swaps ? kWidth : kHeight);
      EXPECT_EQ(upright->BitCount(), bits);
      EXPECT_EQ(upright->header.xPelsPerMeter, swaps ? 5670 : 2835);
      EXPECT_EQ(upright->header.yPelsPerMeter, swaps ? 2835 : 5670);
      EXPECT_EQ(upright->colors, stored->colors);
      EXPECT_EQ(test::Difference(test::ToRgb(*upright),
                                 ImageMagickUpright(test::ToRgb(*stored), orientation, dir)),
                0);
      // Turning back gives the stored bytes, padding and fourth bytes included.
      const std::unique_ptr<Dib> back = UprightCopy(*upright, kInverse[orientation]);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(back->bits == stored->bits);
    }
  }
  const std::unique_ptr<Dib> any = test::MakePicture(24, test::Kind::Rgb, 3, 2);
  for (const uint16_t odd : {0, 9, 65535}) EXPECT_EQ(UprightCopy(*any, odd), nullptr);
}

// One stored picture, written in each format, tagged with each orientation: loading gives the
// picture the program's own turn of the untagged file gives (the turn itself is checked against
// ImageMagick above), and the record keeps the file's orientation.
TEST(OrientationOnLoad, JpegTiffAndPngTaggedByExiftool) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool missing";
  test::TempDir dir;
  const std::unique_ptr<Dib> picture = test::MakePicture(24, test::Kind::Rgb, 37, 23);
  for (const char* extension : {"jpg", "tif", "png"}) {
    const std::string plain = dir.File(std::string("plain.") + extension);
    TpelImageFileMgr manager;
    manager.SaveToFile(plain, ffByExtension, picture.get());
    ASSERT_EQ(manager.LastError(), ecNone) << extension;
    // The stored pixels as the reader gives them (for JPEG the decoder's own output).
    const std::unique_ptr<Dib> stored = manager.LoadFromFile(plain);
    ASSERT_NE(stored, nullptr);
    // One exiftool process tags the eight copies (it starts slowly).
    std::string command = "exiftool -q -q -overwrite_original";
    std::string files;
    for (int orientation = 1; orientation <= 8; ++orientation) {
      const std::string tagged =
          dir.File(std::to_string(orientation) + "." + std::string(extension));
      fs::copy_file(plain, tagged);
      command += (orientation > 1 ? " -execute" : "") + std::string(" -Orientation#=") +
                 std::to_string(orientation) + " " + test::ShellQuote(tagged);
      files += " " + test::ShellQuote(tagged);
    }
    ASSERT_EQ(test::RunCommand(command), 0);
    std::string tags;
    test::RunCommand("exiftool -T -n -Orientation" + files, &tags);
    ASSERT_EQ(tags, "1\n2\n3\n4\n5\n6\n7\n8\n");
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(extension) + ", orientation " + std::to_string(orientation));
      const std::string tagged =
          dir.File(std::to_string(orientation) + "." + std::string(extension));
      const Loaded loaded = LoadThroughImage(tagged);
      ASSERT_NE(loaded.dib, nullptr);
      EXPECT_EQ(loaded.info.StoredOrientation, orientation);
      EXPECT_EQ(loaded.info.Orientation, 1);
      const std::unique_ptr<Dib> expected =
          UprightCopy(*stored, static_cast<uint16_t>(orientation));
      EXPECT_EQ(test::Difference(test::ToRgb(*loaded.dib), test::ToRgb(*expected)), 0);
    }
  }
}

TEST(OrientationOnLoad, JpegAgreesWithImageMagickAutoOrient) {
  if (!HaveExiftool() || !fs::exists("/usr/bin/convert")) GTEST_SKIP() << "peer tools missing";
  test::TempDir dir;
  const std::string file = dir.File("six.jpg");
  TpelImageFileMgr manager;
  // Smooth colours: where two JPEG decoders differ least.
  std::unique_ptr<Dib> picture = Dib::Create(40, 24, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      uint8_t* p = picture->RowFromTop(y) + 3 * x;
      p[0] = static_cast<uint8_t>(6 * x), p[1] = static_cast<uint8_t>(10 * y);
      p[2] = static_cast<uint8_t>(3 * (x + y));
    }
  manager.SaveToFile(file, ffByExtension, picture.get());
  TagWithExiftool(file, 6);
  const Loaded loaded = LoadThroughImage(file);
  ASSERT_NE(loaded.dib, nullptr);
  test::RgbImage peer;
  const std::string peerFile = dir.File("peer.ppm");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert " + test::ShellQuote(file) + " -auto-orient " +
                             test::ShellQuote(peerFile)),
            0);
  ASSERT_TRUE(test::ReadPnm(peerFile, peer));
  EXPECT_EQ(peer.width, 24);
  EXPECT_EQ(peer.height, 40);
  // Two JPEG decoders differ in their chroma upsampling; a wrong turn would differ far more.
  EXPECT_LT(MeanDifference(test::ToRgb(*loaded.dib), peer), 4.0);
  EXPECT_GT(MeanDifference(test::ToRgb(*UprightCopy(*loaded.dib, 3)), peer), 20.0);
}

// The Exif bytes written by hand: both byte orders' readers, PNG's eXIf with and without the
// "Exif" prefix some writers keep, and values that mean nothing, which leave the picture as
// stored.
TEST(OrientationOnLoad, HandWrittenExifAndOddValues) {
  const std::unique_ptr<Dib> picture = test::MakePicture(24, test::Kind::Rgb, 9, 5);
  const std::vector<uint8_t> jpeg = test::SaveBytes(*picture, ffJPEG, 0);
  const std::vector<uint8_t> png = test::SaveBytes(*picture, ffPNG, 0);
  const std::unique_ptr<Dib> storedJpeg = test::LoadBytes(jpeg, ffJPEG).dib;
  ASSERT_NE(storedJpeg, nullptr);
  test::TempDir dir;
  struct Case {
    uint16_t value;
    uint16_t applied;
  };
  for (const Case c : {Case{8, 8}, Case{3, 3}, Case{0, 1}, Case{9, 1}, Case{65535, 1}}) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    const std::vector<uint8_t> exif = ExifWithOrientation(c.value);
    std::vector<uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), exif.begin(), exif.end());
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a.jpg", JpegWithExif(jpeg, exif)},
        {"b.png", PngWithExif(png, exif)},
        {"c.png", PngWithExif(png, prefixed)}};
    for (const auto& [name, bytes] : files) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(test::WriteFileBytes(dir.File(name), bytes));
      const Loaded loaded = LoadThroughImage(dir.File(name));
      ASSERT_NE(loaded.dib, nullptr);
      EXPECT_EQ(loaded.error, ecNone);
      EXPECT_EQ(loaded.info.StoredOrientation, c.applied);
      EXPECT_EQ(loaded.info.Orientation, 1);
      const Dib& stored = name == "a.jpg" ? *storedJpeg : *picture;
      EXPECT_EQ(
          test::Difference(test::ToRgb(*loaded.dib), test::ToRgb(*UprightCopy(stored, c.applied))),
          0);
    }
  }
  // A broken Exif structure is no orientation either.
  const std::vector<uint8_t> broken = {'M', 'M', 0, 42, 0, 0, 0xFF, 0xFF};
  ASSERT_TRUE(test::WriteFileBytes(dir.File("broken.png"), PngWithExif(png, broken)));
  const Loaded loaded = LoadThroughImage(dir.File("broken.png"));
  ASSERT_NE(loaded.dib, nullptr);
  EXPECT_EQ(loaded.info.StoredOrientation, 1);
  EXPECT_EQ(loaded.dib->Width(), 9);
}

// What is written after an oriented file was read carries no turn, and reading it back does not
// turn it a second time. The JPEG keeps the Exif data of the file it came from.
TEST(OrientationOnLoad, WrittenFilesAreUpright) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool missing";
  test::TempDir dir;
  const std::string source = dir.File("source.jpg");
  const std::unique_ptr<Dib> picture = test::MakePicture(24, test::Kind::Rgb, 30, 20);
  TpelImageFileMgr().SaveToFile(source, ffJPEG, picture.get());
  ASSERT_EQ(test::RunCommand("exiftool -q -q -overwrite_original -Orientation#=6 "
                             "-ExposureTime=0.01 -ExifImageWidth=30 -ExifImageHeight=20 " +
                             test::ShellQuote(source)),
            0);
  TpelImage image;
  ASSERT_EQ(image.LoadFromFile(source), ecNone);
  ASSERT_TRUE(image.TurnedOnLoading());
  ASSERT_NE(image.ImageInfo().Exif, nullptr);
  const test::RgbImage upright = test::ToRgb(*image.DibHandle());
  ASSERT_EQ(upright.width, 20);
  for (const char* name : {"out.jpg", "out.tif", "out.png", "out.bmp"}) {
    SCOPED_TRACE(name);
    const std::string out = dir.File(name);
    image.Compression = 0;  // each format's plain kind, not the JPEG's it was read with
    ASSERT_EQ(image.SaveToFile(out), ecNone);
    const std::string tag = ExiftoolOrientation(out);
    EXPECT_TRUE(tag.empty() || tag == "1") << tag;
    const Loaded back = LoadThroughImage(out);
    ASSERT_NE(back.dib, nullptr);
    EXPECT_FALSE(back.info.StoredOrientation != 1);
    EXPECT_LE(test::Difference(test::ToRgb(*back.dib), upright),
              std::string(name) == "out.jpg" ? 40 : 0);
  }
  // The Exif data still travels with the JPEG, its pixel dimensions those of the upright picture.
  std::string exif;
  test::RunCommand("exiftool -s3 -ExposureTime -ExifImageWidth -ExifImageHeight " +
                       test::ShellQuote(dir.File("out.jpg")),
                   &exif);
  EXPECT_EQ(exif, "1/100\n20\n30\n");
}

// Real photos: one picture stored with each orientation (0 meaning none), every one of them
// read as the same upright 1800 x 1200 picture within the JPEG noise of their separate coding.
TEST(OrientationOnLoad, RealPhotosStoredEachWay) {
  const std::string folder = test::DataPath("exif-orientation");
  const Loaded reference = LoadThroughImage(folder + "/Landscape_1.jpg");
  ASSERT_NE(reference.dib, nullptr);
  ASSERT_EQ(reference.dib->Width(), 1800);
  ASSERT_EQ(reference.dib->Height(), 1200);
  const test::RgbImage upright = test::ToRgb(*reference.dib);
  std::vector<std::string> files = {folder + "/Landscape_6.jpg"};
  // The whole set, where the shared test data is at hand.
  const std::string shared = "/work/shared/testdata/exif-orientation";
  for (const int n : {0, 2, 3, 4, 5, 7, 8})
    if (fs::exists(shared + "/Landscape_" + std::to_string(n) + ".jpg"))
      files.push_back(shared + "/Landscape_" + std::to_string(n) + ".jpg");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const Loaded loaded = LoadThroughImage(file);
    ASSERT_NE(loaded.dib, nullptr);
    ASSERT_EQ(loaded.dib->Width(), 1800);
    ASSERT_EQ(loaded.dib->Height(), 1200);
    // Each file was coded on its own: a few levels apart on average.
    const test::RgbImage rgb = test::ToRgb(*loaded.dib);
    EXPECT_LT(MeanDifference(rgb, upright), 5.0);
    // What a turn the wrong way would give, for scale.
    const std::unique_ptr<Dib> mirrored = UprightCopy(*loaded.dib, 2);
    EXPECT_GT(MeanDifference(test::ToRgb(*mirrored), upright), 20.0);
  }
}

}  // namespace
}  // namespace pelmora
