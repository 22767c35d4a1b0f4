// The HEIF adapter against heif-enc/heif-convert 1.15 (the same libheif): reads equal
// heif-convert's own decode, AVIF files are left to the AVIF reader, damaged files give codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/format_manager.h"
#include "codecs/heif/heif_image.h"
#include "support/side_helpers.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

// Reads a file from the heif folder of the test data.
std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFileBytes(DataPath("heif/" + name));
}

// Returns the offset of the first match of text. When there is none, it records a test failure and
// returns bytes.size().
size_t Find(const std::vector<uint8_t>& bytes, const char* text) {
  const auto at = std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text));
  EXPECT_NE(at, bytes.end()) << text;
  return static_cast<size_t>(at - bytes.begin());
}

// Writes value big-endian into a copy at at to at + 3; for example 0x7FFFFFF0 becomes 7F FF FF F0.
// The caller's vector stays as it was.
std::vector<uint8_t> PatchedBe32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return bytes;
}

// heif-convert decodes to RGB(A) with the same library call; the PNG reader blends its alpha over
// black as the HEIF reader does, so the pixels are exact.
TEST(HeifRead, PixelsEqualHeifConverts) {
  // Each fixture has heif-convert's decode beside it, named by appending ".png".
  for (const char* file : {"photo.heic", "alpha.heic"}) {
    SCOPED_TRACE(file);
    TpelImageInfo info;
    const Loaded read = LoadBytes(Fixture(file), ffHEIF, &info);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_TRUE(read.dib);
    // Even alpha.heic comes out at 24 bits, with no alpha channel kept.
    EXPECT_EQ(read.dib->BitCount(), 24);
    EXPECT_EQ(info.Orientation, 1);
    const Loaded reference = LoadBytes(Fixture(std::string(file) + ".png"), ffPNG);
    ASSERT_TRUE(reference.dib);
    EXPECT_EQ(Difference(ToRgb(*read.dib), ToRgb(*reference.dib)), 0);
  }
}

// With ffHEIF forced, AVIF files and even a PNG give ecUnknownFormat. By extension, the .avif file
// goes to the AVIF reader and the .heic file to the HEIF reader, as FileFormat shows.
TEST(HeifRead, AvifBrandsAreLeftToTheAvifReader) {
  EXPECT_EQ(LoadBytes(Fixture("heifenc.avif"), ffHEIF).error, ecUnknownFormat);
  EXPECT_EQ(LoadBytes(ReadFileBytes(DataPath("avif/photo.avif")), ffHEIF).error, ecUnknownFormat);
  EXPECT_EQ(LoadBytes(ReadFileBytes(DataPath("avif/photo.png")), ffHEIF).error, ecUnknownFormat);
  TpelImageInfo info;
  ASSERT_TRUE(LoadBytes(Fixture("heifenc.avif"), ffByExtension, &info).dib);
  EXPECT_EQ(info.FileFormat, ffAVIF);
  ASSERT_TRUE(LoadBytes(Fixture("photo.heic"), ffByExtension, &info).dib);
  EXPECT_EQ(info.FileFormat, ffHEIF);
}

TEST(HeifRead, DamagedFilesGiveCodes) {
  const std::vector<uint8_t> good = Fixture("photo.heic");
  // The box size field sits 4 bytes before its type, so meta points at the meta box's size. ispe
  // points at its width, with the height 4 bytes on. mdat points just past its type, where the
  // picture data starts.
  const size_t meta = Find(good, "meta") - 4;
  const size_t ispe = Find(good, "ispe") + 8;  // after the box type, version and flags
  const size_t mdat = Find(good, "mdat") + 4;
  // More than 500 bytes must follow, so the zeroed payload is a real stretch of data.
  ASSERT_LT(mdat, good.size() - 500);
  std::vector<uint8_t> payloadZeroed = good;
  std::fill(payloadZeroed.begin() + static_cast<ptrdiff_t>(mdat), payloadZeroed.end(), 0);
  // Each case gives a name, the bytes, the expected code and a flag. Cut(good, 28) keeps the first
  // 28 bytes. The last case declares a width and height of 0x00FFFFFF each, 16777215 squared
  // pixels.
  ExpectReadCodes(
      {
          // Whole boxes, but no meta box: not a picture.
          {"ftyp only", Cut(good, 28), ecFormatNotSupported, false},
          {"meta box larger than the file", PatchedBe32(good, meta, 0x7FFFFFF0), ecUnexpectedEof,
           false},
          {"meta box too small for its header", PatchedBe32(good, meta, 12), ecFormatNotSupported,
           false},
          {"picture data zeroed", payloadZeroed, ecDecompressionError, false},
          {"huge declared size",
           PatchedBe32(PatchedBe32(good, ispe, 0x00FFFFFF), ispe + 4, 0x00FFFFFF),
           ecPictureTooLarge, false},
      },
      ffHEIF);
  // Truncations at 16, 45, 74 bytes and so on, every 29 bytes below the full size, must each give
  // ecUnexpectedEof.
  for (size_t size = 16; size < good.size(); size += 29) {
    SCOPED_TRACE(size);
    ExpectRead(LoadBytes(Cut(good, size), ffHEIF), ecUnexpectedEof, false);
  }
}

TEST(HeifRead, PixelLimitRefusesBeforeDecoding) {
  TpelHeifImage codec;
  // photo.heic is 64 x 48 = 3072 pixels, so a limit of 3071 refuses it. The declared size is still
  // reported and no image is handed over.
  codec.MaxPixels = 64 * 48 - 1;
  MemoryStream stream(Fixture("photo.heic"));
  codec.LoadFromStream(&stream);
  EXPECT_EQ(codec.Error, ecPictureTooLarge);
  EXPECT_EQ(codec.RefusedSize, (DeclaredSize{64, 48}));
  EXPECT_FALSE(codec.TakeResult());
}

TEST(HeifWrite, IsNotOffered) {
  const Loaded source = LoadBytes(ReadFileBytes(DataPath("avif/photo.png")), ffPNG);
  ASSERT_TRUE(source.dib);
  uint8_t error = ecNone;
  // Saving as HEIF yields no bytes and sets ecFormatNotSupported.
  EXPECT_TRUE(SaveBytes(*source.dib, ffHEIF, 0, &error).empty());
  EXPECT_EQ(error, ecFormatNotSupported);
}

// A larger photo encoded on the spot, when the tools are installed.
TEST(HeifRead, FreshHeifEncFileEqualsHeifConverts) {
  if (!HaveTool("heif-enc") || !HaveTool("heif-convert") || !HaveTool("/usr/bin/convert"))
    GTEST_SKIP() << "heif-enc/heif-convert (libheif-examples) or ImageMagick not installed";
  TempDir dir;
  // Crops a 301 x 199 region at offset (20, 30); +repage drops the offset from the page geometry.
  ASSERT_EQ(RunCommand("/usr/bin/convert " + ShellQuote(DataPath("photos/chelsea.png")) +
                       " -crop 301x199+20+30 +repage " + ShellQuote(dir.File("in.png"))),
            0);
  // Encodes at quality 60.
  ASSERT_EQ(RunCommand("heif-enc -q 60 " + ShellQuote(dir.File("in.png")) + " -o " +
                       ShellQuote(dir.File("x.heic")) + " >/dev/null"),
            0);
  ASSERT_EQ(RunCommand("heif-convert " + ShellQuote(dir.File("x.heic")) + " " +
                       ShellQuote(dir.File("x.png")) + " >/dev/null"),
            0);
  // The HEIF file is read by extension and must equal heif-convert's PNG exactly.
  const Loaded read = LoadBytes(ReadFileBytes(dir.File("x.heic")), ffByExtension);
  const Loaded reference = LoadBytes(ReadFileBytes(dir.File("x.png")), ffPNG);
  ASSERT_TRUE(read.dib && reference.dib);
  EXPECT_EQ(Difference(ToRgb(*read.dib), ToRgb(*reference.dib)), 0);
}

}  // namespace
}  // namespace pelmora::test
