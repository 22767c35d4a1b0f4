// JPEG XL through libjxl: files made by cjxl read as djxl decodes them, writes equal to cjxl's
// bytes at the same quality and effort, orientation and animations reported, and damaged files
// giving codes. cjxl and djxl come from libjxl-tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codecs/format_manager.h"
#include "codecs/jxl/jxl_image.h"
#include "imaging/image.h"
#include "support/side_helpers.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

bool HaveJxlTools() { return HaveTool("cjxl") && HaveTool("djxl"); }

// cjxl on one thread (its output does not depend on the thread count, but the tests share the
// machine); args are fixed words from the test.
std::vector<uint8_t> Cjxl(const std::string& in, const std::string& args, const TempDir& dir) {
  const std::string out = dir.File("cjxl.jxl");
  const int status = RunCommand("cjxl " + ShellQuote(in) + " " + ShellQuote(out) + " " + args +
                                " --num_threads=0 >/dev/null 2>&1");
  EXPECT_EQ(status, 0) << "cjxl " << args;
  return ReadFileBytes(out);
}

// djxl's decoding of a file into `name` (its extension picks PPM, PGM or PNG).
std::string Djxl(const std::vector<uint8_t>& jxl, const std::string& name, const TempDir& dir,
                 const std::string& args = "") {
  const std::string in = dir.File("djxl-in.jxl"), out = dir.File(name);
  EXPECT_TRUE(WriteFileBytes(in, jxl));
  EXPECT_EQ(RunCommand("djxl " + ShellQuote(in) + " " + ShellQuote(out) + " " + args +
                       " --num_threads=0 >/dev/null 2>&1"),
            0);
  return out;
}

std::unique_ptr<Dib> LoadFile(const std::string& path) {
  const Loaded read = LoadBytes(ReadFileBytes(path), ffPNG);
  EXPECT_EQ(read.error, ecNone) << path;
  return read.dib == nullptr ? nullptr : read.dib->Clone();
}

std::vector<uint8_t> SaveJxl(const Dib& dib, int quality, int effort, ErrorCode* error) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Effort.jxlEffort = effort;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJXL, &dib);
  *error = manager.LastError();
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

// djxl writes 16-bit files as 16-bit PPMs (its --bits_per_sample=8 of 0.7 keeps the 16-bit
// samples under a maxval of 255); the 8-bit reading is each sample rounded, v / 257.
bool ReadPpm16AsRgb8(const std::string& path, RgbImage& image) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  int width = 0, height = 0, maxval = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 ||
      maxval != 65535)
    return false;
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t samples = static_cast<size_t>(width) * height * 3;
  if (bytes.size() < start + 2 * samples) return false;
  image.width = width;
  image.height = height;
  image.rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) {
    const int v = bytes[start + 2 * i] << 8 | bytes[start + 2 * i + 1];
    image.rgb[i] = static_cast<uint8_t>((v + 128) / 257);
  }
  return true;
}

TEST(JXL, ReadsCjxlFilesAsDjxlDecodesThem) {
  if (!HaveJxlTools()) GTEST_SKIP() << "libjxl-tools missing";
  struct Case {
    const char* source;
    const char* cjxlArgs;
    const char* reference;  // djxl's output file: its extension picks the format
    const char* djxlArgs;
  };
  // The reader and djxl run the same decoder to 8 bits, so the pixels match exactly. djxl keeps
  // alpha in its PNG, which the PNG reader blends over black as the JPEG XL reader does.
  const Case cases[] = {
      {"photos/chelsea.png", "-q 75 -e 7", "ref.ppm", ""},
      {"photos/chelsea.png", "-q 100", "ref.ppm", ""},
      {"photos/camera.png", "-q 80", "ref.pgm", ""},
      {"pngsuite/basn6a08.png", "-q 90", "ref.png", ""},
      {"pngsuite/basn4a08.png", "-q 90", "ref.png", ""},
      {"pngsuite/basn2c16.png", "-q 100", "ref16.ppm", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.cjxlArgs);
    const std::vector<uint8_t> jxl = Cjxl(DataPath(c.source), c.cjxlArgs, dir);
    TpelImageInfo info;
    const Loaded read = LoadBytes(jxl, ffJXL, &info);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_NE(read.dib, nullptr);
    EXPECT_EQ(read.dib->BitCount(), 24);
    EXPECT_EQ(info.FrameCount, 1);
    const std::string refPath = Djxl(jxl, c.reference, dir, c.djxlArgs);
    RgbImage reference;
    if (std::string(c.reference).ends_with(".png")) {
      const Loaded png = LoadBytes(ReadFileBytes(refPath), ffPNG);
      ASSERT_NE(png.dib, nullptr);
      reference = ToRgb(*png.dib);
    } else if (std::string(c.reference) == "ref16.ppm") {
      ASSERT_TRUE(ReadPpm16AsRgb8(refPath, reference));
    } else {
      ASSERT_TRUE(ReadPnm(refPath, reference));
    }
    EXPECT_EQ(Difference(ToRgb(*read.dib), reference), 0);
  }
}

TEST(JXL, OrientationIsReportedAndTurnedByTheImage) {
  if (!HaveJxlTools()) GTEST_SKIP() << "libjxl-tools missing";
  TempDir dir;
  // cjxl recompresses the JPEG losslessly: a container with the JPEG reconstruction box and the
  // Exif orientation (6) in the codestream. The reader decodes the pixels and ignores the box.
  const std::vector<uint8_t> jxl = Cjxl(DataPath("exif-orientation/Landscape_6.jpg"), "", dir);
  ASSERT_EQ(jxl.size() > 12 && jxl[0] == 0 && jxl[4] == 'J', true);
  TpelImageInfo info;
  const Loaded stored = LoadBytes(jxl, ffJXL, &info);
  ASSERT_EQ(stored.error, ecNone);
  ASSERT_NE(stored.dib, nullptr);
  EXPECT_EQ(info.Orientation, 6);
  EXPECT_EQ(info.StoredOrientation, 6);
  EXPECT_EQ(stored.dib->Width(), 1200);
  EXPECT_EQ(stored.dib->Height(), 1800);

  const std::string path = dir.File("landscape.jxl");
  ASSERT_TRUE(WriteFileBytes(path, jxl));
  TpelImage image;
  ASSERT_EQ(image.LoadFromFile(path), ecNone);
  EXPECT_EQ(image.ImageInfo().Orientation, 1);
  EXPECT_EQ(image.ImageInfo().StoredOrientation, 6);
  RgbImage upright;  // djxl turns the picture itself
  ASSERT_TRUE(ReadPnm(Djxl(jxl, "upright.ppm", dir), upright));
  EXPECT_EQ(upright.width, 1800);
  EXPECT_EQ(Difference(ToRgb(*image.DibHandle()), upright), 0);
}

TEST(JXL, AnimationGivesItsFirstFrameAndFrameCount) {
  if (!HaveJxlTools() || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  const std::string gif = dir.File("anim.gif");
  ASSERT_EQ(RunCommand("/usr/bin/convert -size 40x30 xc:'#C81E0A' xc:'#0AC81E' xc:'#1E0AC8' "
                       "xc:'#808080' -set delay 10 -loop 0 " +
                       ShellQuote(gif)),
            0);
  const std::vector<uint8_t> jxl = Cjxl(gif, "", dir);  // lossless from GIF
  TpelImageInfo info;
  const Loaded read = LoadBytes(jxl, ffJXL, &info);
  ASSERT_EQ(read.error, ecNone);
  ASSERT_NE(read.dib, nullptr);
  EXPECT_EQ(info.FrameCount, 4);
  EXPECT_EQ(read.dib->Width(), 40);
  EXPECT_EQ(read.dib->Height(), 30);
  EXPECT_EQ(read.dib->PixelColor(0, 0), 0x000A1EC8u);
  EXPECT_EQ(read.dib->PixelColor(39, 29), 0x000A1EC8u);
}

TEST(JXL, WritesTheBytesCjxlWrites) {
  if (!HaveJxlTools()) GTEST_SKIP() << "libjxl-tools missing";
  auto photo = LoadFile(DataPath("photos/chelsea.png"));
  auto gray = LoadFile(DataPath("photos/camera.png"));
  ASSERT_NE(photo, nullptr);
  ASSERT_NE(gray, nullptr);
  ASSERT_EQ(gray->BitCount(), 8);
  auto palette = MakePicture(4, Kind::Palette, 37, 23);
  auto wide = MakePicture(32, Kind::Rgb, 41, 19);
  struct Case {
    const char* what;
    const Dib* dib;
    int quality;
    int effort;
  };
  // Below 30 cjxl's distance grows exponentially, from 30 linearly; 100 is lossless.
  const Case cases[] = {
      {"photo", photo.get(), 10, 7},     {"photo", photo.get(), 29, 7},
      {"photo", photo.get(), 30, 3},     {"photo", photo.get(), 75, 7},
      {"photo", photo.get(), 90, 5},     {"photo", photo.get(), 100, 7},
      {"gray 8-bit", gray.get(), 75, 7}, {"4-bit palette", palette.get(), 60, 7},
      {"32-bit", wide.get(), 85, 4},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " q" << c.quality << " e" << c.effort);
    const std::string ppm = dir.File("source.ppm");
    ASSERT_TRUE(WritePpm(ppm, ToRgb(*c.dib)));
    const std::vector<uint8_t> expected =
        Cjxl(ppm, "-q " + std::to_string(c.quality) + " -e " + std::to_string(c.effort), dir);
    ErrorCode error = ecSystem;
    const std::vector<uint8_t> ours = SaveJxl(*c.dib, c.quality, c.effort, &error);
    ASSERT_EQ(error, ecNone);
    EXPECT_EQ(ours.size(), expected.size());
    EXPECT_EQ(ours == expected, true);
  }
}

TEST(JXL, DistanceForQualityFollowsCjxl) {
  EXPECT_FLOAT_EQ(TpelJxlImage::DistanceForQuality(100), 0.0f);
  EXPECT_FLOAT_EQ(TpelJxlImage::DistanceForQuality(90), 1.0f);
  EXPECT_FLOAT_EQ(TpelJxlImage::DistanceForQuality(30), 6.4f);
  EXPECT_FLOAT_EQ(TpelJxlImage::DistanceForQuality(25), 6.8f);
  EXPECT_FLOAT_EQ(TpelJxlImage::DistanceForQuality(20), 7.4f);
}

// A bare codestream that declares width x height and default metadata, then ends.
std::vector<uint8_t> DeclaredSize(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out{0xFF, 0x0A};
  uint64_t bits = 0;
  int used = 0;
  auto put = [&](uint64_t value, int count) {
    bits |= value << used;
    used += count;
    while (used >= 8) {
      out.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      used -= 8;
    }
  };
  put(0, 1);  // not a multiple of 8
  put(3, 2);  // height - 1 in 30 bits
  put(height - 1, 30);
  put(0, 3);  // no fixed aspect ratio: the width follows
  put(3, 2);
  put(width - 1, 30);
  put(1, 1);  // all_default metadata
  put(0, 8);
  return out;
}

TEST(JXL, DamagedFilesGiveCodes) {
  if (!HaveJxlTools()) GTEST_SKIP() << "libjxl-tools missing";
  TempDir dir;
  // A PPM gives a bare codestream; the JPEG a container (reconstruction data and Exif).
  const std::string ppm = dir.File("chelsea.ppm");
  auto photo = LoadFile(DataPath("photos/chelsea.png"));
  ASSERT_NE(photo, nullptr);
  ASSERT_TRUE(WritePpm(ppm, ToRgb(*photo)));
  const std::vector<uint8_t> bare = Cjxl(ppm, "-q 75", dir);
  const std::vector<uint8_t> boxed = Cjxl(DataPath("exif-orientation/Landscape_6.jpg"), "", dir);
  ASSERT_GT(bare.size(), 1000u);
  ASSERT_EQ(bare[0] == 0xFF && bare[1] == 0x0A && boxed[0] == 0 && boxed[4] == 'J', true);
  std::vector<uint8_t> noise{0xFF, 0x0A};
  for (int i = 0; i < 200; ++i) noise.push_back(static_cast<uint8_t>(i * 37 + 11));
  const std::vector<BadFile> files = {
      {"signature only", Cut(bare, 2), ecUnexpectedEof, false},
      {"size header only", Cut(bare, 8), ecUnexpectedEof, false},
      {"cut in the first group", Cut(bare, 400), ecUnexpectedEof, false},
      // The groups decoded so far are kept, as other readers keep the rows they read.
      {"cut before the last byte", Cut(bare, bare.size() - 1), ecUnexpectedEof, true},
      {"container cut in its signature box", Cut(boxed, 10), ecUnexpectedEof, false},
      {"container without its codestream", Cut(boxed, 40), ecUnexpectedEof, false},
      {"container cut in the codestream", Cut(boxed, boxed.size() / 2), ecUnexpectedEof, true},
      {"noise after the signature", noise, ecDecompressionError, false},
      {"huge declared picture", DeclaredSize(100000, 100000), ecPictureTooLarge, false},
      {"widest declared picture", DeclaredSize(1u << 30, 1), ecPictureTooLarge, false},
  };
  ExpectReadCodes(files, ffJXL);

  // The manager's limit holds for a real file too, before any pixel is decoded.
  TpelImageFileMgr manager;
  manager.MaxPixels = 451 * 300 - 1;
  MemoryStream stream(bare);
  EXPECT_EQ(manager.LoadFromStream(&stream, ffJXL), nullptr);
  EXPECT_EQ(manager.LastError(), ecPictureTooLarge);
}

TEST(JXL, OtherFilesAreLeftToTheirReaders) {
  if (!HaveJxlTools()) GTEST_SKIP() << "libjxl-tools missing";
  const std::vector<uint8_t> png = ReadFileBytes(DataPath("photos/chelsea.png"));
  TpelJxlImage reader;
  MemoryStream pngStream(png);
  EXPECT_EQ(reader.ReadHeader(&pngStream), ecUnknownFormat);
  ExpectRead(LoadBytes(png, ffJXL), ecUnknownFormat, false);

  // Read by content, every reader before this one passes a JPEG XL file on.
  TempDir dir;
  const std::vector<uint8_t> jxl = Cjxl(DataPath("photos/chelsea.png"), "-q 75", dir);
  TpelImageInfo info;
  const Loaded found = LoadBytes(jxl, ffByExtension, &info);
  EXPECT_EQ(found.error, ecNone);
  ASSERT_NE(found.dib, nullptr);
  EXPECT_EQ(found.dib->Width(), 451);
  EXPECT_EQ(info.FileFormat, ffJXL);
}

}  // namespace
}  // namespace pelmora::test
