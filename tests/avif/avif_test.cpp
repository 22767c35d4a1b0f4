// The AVIF adapter against avifenc/avifdec 0.11 (the same libavif): reads equal avifdec's own
// decode, irot/imir become the Exif orientation, writes match avifenc's files, and damaged files
// give codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/avif/avif_image.h"
#include "codecs/encoder_effort.h"
#include "codecs/format_manager.h"
#include "converters/converter_info.h"
#include "imaging/dib_orientation.h"
#include "support/side_helpers.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFileBytes(DataPath("avif/" + name));
}

// A PNG fixture through the project's PNG reader, which blends alpha over black as the AVIF
// reader does.
RgbImage PngFixture(const std::string& name) {
  const Loaded png = LoadBytes(Fixture(name), ffPNG);
  EXPECT_EQ(png.error, ecNone) << name;
  return png.dib ? ToRgb(*png.dib) : RgbImage{};
}

size_t Find(const std::vector<uint8_t>& bytes, const char* text) {
  const auto at = std::search(bytes.begin(), bytes.end(), text, text + std::strlen(text));
  EXPECT_NE(at, bytes.end()) << text;
  return static_cast<size_t>(at - bytes.begin());
}

std::vector<uint8_t> PatchedBe32(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return bytes;
}

TEST(AvifRead, PixelsEqualAvifdecs) {
  // avifdec converts YUV to RGB with the same libavif function (libyuv where it applies), so the
  // pixels are exact: 4:4:4, 4:2:0 of odd size, 4:2:2 of 12 bits, monochrome, alpha, 10 bits, a
  // grid of four tiles, the first frame of a sequence.
  struct Case {
    const char* file;
    int frames;
  };
  for (const Case c : {Case{"photo.avif", 1}, Case{"odd420.avif", 1}, Case{"odd12-422.avif", 1},
                       Case{"gray.avif", 1}, Case{"alpha.avif", 1}, Case{"depth10.avif", 1},
                       Case{"grid.avif", 1}, Case{"sequence.avif", 2}}) {
    SCOPED_TRACE(c.file);
    TpelImageInfo info;
    const Loaded read = LoadBytes(Fixture(c.file), ffAVIF, &info);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_TRUE(read.dib);
    EXPECT_EQ(read.dib->BitCount(), 24);
    EXPECT_EQ(Difference(ToRgb(*read.dib), PngFixture(std::string(c.file) + ".png")), 0);
    EXPECT_EQ(info.FrameCount, c.frames);
    EXPECT_EQ(info.Orientation, 1);
  }
}

TEST(AvifRead, FoundByItsBrandWhateverTheFormatAsked) {
  TpelImageInfo info;
  const Loaded read = LoadBytes(Fixture("photo.avif"), ffByExtension, &info);
  ASSERT_TRUE(read.dib);
  EXPECT_EQ(info.FileFormat, ffAVIF);
  // Not an AVIF file: the manager goes on to the next reader.
  EXPECT_EQ(LoadBytes(Fixture("photo.png"), ffAVIF).error, ecUnknownFormat);
  EXPECT_EQ(LoadBytes(ReadFileBytes(DataPath("heif/photo.heic")), ffAVIF).error, ecUnknownFormat);
  // heif-enc's AV1 file carries the avif brand.
  EXPECT_EQ(LoadBytes(ReadFileBytes(DataPath("heif/heifenc.avif")), ffAVIF).error, ecNone);
}

TEST(AvifRead, TransformsBecomeTheOrientation) {
  // The pixels stay as stored (as avifdec 0.11 writes them); the record says how to turn them.
  const RgbImage stored = PngFixture("photo.avif.png");
  struct Case {
    const char* file;
    int orientation;
  };
  for (const Case c : {Case{"rotated.avif", 8}, Case{"turned-mirrored.avif", 5}}) {
    SCOPED_TRACE(c.file);
    TpelImageInfo info;
    const Loaded read = LoadBytes(Fixture(c.file), ffAVIF, &info);
    ASSERT_TRUE(read.dib);
    EXPECT_EQ(info.Orientation, c.orientation);
    EXPECT_EQ(info.StoredOrientation, c.orientation);
    EXPECT_EQ(Difference(ToRgb(*read.dib), stored), 0);
  }
  // irot 1 turns the picture a quarter anti-clockwise: the stored top-right corner is shown at
  // the top left.
  TpelImageInfo info;
  const Loaded read = LoadBytes(Fixture("rotated.avif"), ffAVIF, &info);
  ASSERT_TRUE(read.dib);
  const auto upright = UprightCopy(*read.dib, info.Orientation);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->Width(), 48);
  EXPECT_EQ(upright->Height(), 64);
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 48; x += 5)
      ASSERT_EQ(upright->PixelColor(x, y), read.dib->PixelColor(63 - y, x)) << x << "," << y;
}

TEST(AvifRead, CleanApertureCropsBeforeTheTurn) {
  // avifdec 0.11 ignores clap: its decode of the file is photo.avif's, whose crop is expected.
  TpelImageInfo info;
  const Loaded read = LoadBytes(Fixture("cropped-rotated.avif"), ffAVIF, &info);
  ASSERT_TRUE(read.dib);
  EXPECT_EQ(info.Orientation, 8);
  const RgbImage whole = PngFixture("photo.avif.png");
  RgbImage crop{40, 30, {}};
  for (int y = 6; y < 36; ++y) {
    const auto row = whole.rgb.begin() + (y * whole.width + 8) * 3;
    crop.rgb.insert(crop.rgb.end(), row, row + 40 * 3);
  }
  EXPECT_EQ(Difference(ToRgb(*read.dib), crop), 0);
}

TEST(AvifRead, EveryTransformPairHasItsExifOrientation) {
  // Exif values of turning anti-clockwise by angle x 90 degrees, then mirroring.
  const int none[4] = {1, 8, 3, 6}, topBottom[4] = {4, 5, 2, 7}, leftRight[4] = {2, 7, 4, 5};
  for (int angle = 0; angle < 4; ++angle) {
    EXPECT_EQ(OrientationOfTransforms(angle, -1), none[angle]);
    EXPECT_EQ(OrientationOfTransforms(angle, 0), topBottom[angle]);
    EXPECT_EQ(OrientationOfTransforms(angle, 1), leftRight[angle]);
  }
}

TEST(AvifRead, DamagedFilesGiveCodes) {
  const std::vector<uint8_t> good = Fixture("photo.avif");
  const size_t meta = Find(good, "meta") - 4;
  const size_t ispe = Find(good, "ispe") + 8;  // after the box type, version and flags
  const size_t mdat = Find(good, "mdat") + 4;
  ASSERT_LT(mdat, good.size() - 500);
  std::vector<uint8_t> payloadZeroed = good;
  std::fill(payloadZeroed.begin() + static_cast<ptrdiff_t>(mdat), payloadZeroed.end(), 0);
  ExpectReadCodes(
      {
          {"ftyp only", Cut(good, 32), ecUnexpectedEof, false},
          {"meta box larger than the file", PatchedBe32(good, meta, 0x7FFFFFF0), ecUnexpectedEof,
           false},
          {"meta box too small for its header", PatchedBe32(good, meta, 12), ecFormatNotSupported,
           false},
          {"picture data zeroed", payloadZeroed, ecDecompressionError, false},
          {"huge declared size",
           PatchedBe32(PatchedBe32(good, ispe, 0x00FFFFFF), ispe + 4, 0x00FFFFFF),
           ecPictureTooLarge, false},
          // libavif takes the AV1 picture's own size over the property's.
          {"ispe larger than the AV1 picture", PatchedBe32(good, ispe, 65), ecNone, true},
      },
      ffAVIF);
  // Cut anywhere: in the boxes, before the picture data (mdat at byte ~280) and inside it.
  for (size_t size = 16; size < good.size(); size += 23) {
    SCOPED_TRACE(size);
    ExpectRead(LoadBytes(Cut(good, size), ffAVIF), ecUnexpectedEof, false);
  }
}

TEST(AvifRead, PixelLimitRefusesBeforeDecoding) {
  TpelAvifImage codec;
  codec.MaxPixels = 64 * 48 - 1;
  MemoryStream stream(Fixture("photo.avif"));
  codec.LoadFromStream(&stream);
  EXPECT_EQ(codec.Error, ecPictureTooLarge);
  EXPECT_EQ(codec.RefusedSize, (DeclaredSize{64, 48}));
  EXPECT_FALSE(codec.TakeResult());
  codec.MaxPixels = 64 * 48;
  stream.Seek(0);
  codec.LoadFromStream(&stream);
  EXPECT_EQ(codec.Error, ecNone);
}

TEST(AvifWrite, QuantizerIsTheConvertersMapping) {
  for (int q = 0; q <= 100; ++q) EXPECT_EQ(AvifQuantizerOfQuality(q), QuantizerOfQuality(q)) << q;
  EXPECT_EQ(AvifQuantizerOfQuality(100), 0);
  EXPECT_EQ(AvifQuantizerOfQuality(1), 62);
}

std::vector<uint8_t> Written(const Dib& dib, int quality, ErrorCode* error = nullptr) {
  TpelAvifImage codec;
  codec.Quality = static_cast<uint16_t>(quality);
  codec.SourceDib = &dib;
  MemoryStream stream;
  codec.SaveToStream(&stream);
  if (error) *error = codec.Error;
  EXPECT_EQ(codec.Error, ecNone);
  return stream.Bytes();
}

TEST(AvifWrite, FileIsAvifencsAndReadsBackAsAvifdecDecodesIt) {
  const Loaded source = LoadBytes(Fixture("photo.png"), ffPNG);
  ASSERT_TRUE(source.dib);
  const std::vector<uint8_t> ours = Written(*source.dib, 70);
  EXPECT_EQ(ours, Written(*source.dib, 70));  // deterministic
  const Loaded back = LoadBytes(ours, ffAVIF);
  ASSERT_TRUE(back.dib);
  EXPECT_LE(Difference(ToRgb(*back.dib), ToRgb(*source.dib)), 40);
  if (!HaveTool("avifenc") || !HaveTool("avifdec")) GTEST_SKIP() << "avifenc/avifdec not installed";
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("ours.avif"), ours));
  ASSERT_EQ(RunCommand("avifdec -d 8 " + ShellQuote(dir.File("ours.avif")) + " " +
                       ShellQuote(dir.File("ours.png")) + " >/dev/null"),
            0);
  const Loaded decoded = LoadBytes(ReadFileBytes(dir.File("ours.png")), ffPNG);
  ASSERT_TRUE(decoded.dib);
  EXPECT_EQ(Difference(ToRgb(*decoded.dib), ToRgb(*back.dib)), 0);
  // The converter's command at the same quantizer, encoder and speed makes the same file.
  const int quantizer = QuantizerOfQuality(70);
  ASSERT_EQ(RunCommand("avifenc -j 1 -c aom -s " + std::to_string(EncoderEffort{}.avifSpeed) +
                       " --min " + std::to_string(quantizer) + " --max " +
                       std::to_string(quantizer) + " " + ShellQuote(DataPath("avif/photo.png")) +
                       " " + ShellQuote(dir.File("avifenc.avif")) + " >/dev/null"),
            0);
  EXPECT_EQ(ReadFileBytes(dir.File("avifenc.avif")), ours);
}

TEST(AvifWrite, AnyDibIsWrittenAsItsColours) {
  // A palette picture goes through its 24-bit form; quality 100 is quantizer 0, whose only loss
  // is the rounding of the YUV conversion.
  auto palette = MakePicture(8, Kind::Palette, 37, 19);
  const auto bytes = Written(*palette, 100);
  const Loaded back = LoadBytes(bytes, ffAVIF);
  ASSERT_TRUE(back.dib);
  EXPECT_LE(Difference(ToRgb(*back.dib), ToRgb(*palette)), 3);
}

}  // namespace
}  // namespace pelmora::test
