// WebP metadata: the record's ICC profile, Exif block and XMP packet written as the chunks of an
// extended form (exiftool finds every tag, the orientation set to 1) and read back, cwebp's
// chunks read, and damaged chunks giving codes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byte_order.h"
#include "support/tagged_picture.h"
#include "webp/webp_test_util.h"

namespace pelmora::test {
namespace {

// Where a chunk of a kind starts in a RIFF form (its header), or 0.
size_t ChunkAt(const std::vector<uint8_t>& form, const char* fourcc) {
  for (size_t at = 12; at + 8 <= form.size();) {
    if (std::memcmp(form.data() + at, fourcc, 4) == 0) return at;
    const size_t size = Le32(form.data() + at + 4);
    at += 8 + size + (size & 1);
  }
  return 0;
}

TEST(WebPMetadata, WrittenChunksCarryEveryTagAndReadBackAsWritten) {
  if (!HaveMetadataTools()) GTEST_SKIP() << "exiftool, cjpeg or the ICC profile missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const auto picture = MakePicture(24, Kind::Rgb, 64, 48);
  const auto plain = SaveWebP(*picture, 80, 4);
  const Loaded plainRead = LoadBytes(plain, ffWebP);
  ASSERT_NE(plainRead.dib, nullptr);

  const PictureMetadata& all = tagged.metadata;
  const struct {
    const char* what;
    PictureMetadata metadata;
  } cases[] = {{"none", {}},
               {"all", all},
               {"exif", {all.exif, {}, {}}},
               {"xmp", {{}, all.xmp, {}}},
               {"icc", {{}, {}, all.icc}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TpelImageInfo info;
    info.Metadata = c.metadata;
    ErrorCode error = ecSystem;
    const auto bytes = SaveWebP(*picture, 80, 4, &error, &info);
    ASSERT_EQ(error, ecNone);
    if (c.metadata.Empty()) {
      EXPECT_EQ(bytes, plain);
      continue;
    }
    EXPECT_NE(ChunkAt(bytes, "VP8X"), 0u);
    TpelImageInfo back;
    const Loaded read = LoadBytes(bytes, ffWebP, &back);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_NE(read.dib, nullptr);
    // The image chunk is the one written without metadata.
    EXPECT_EQ(Difference(ToRgb(*read.dib), ToRgb(*plainRead.dib)), 0);
    PictureMetadata expected = c.metadata;
    expected.exif = ExifWithOrientationOne(expected.exif);
    EXPECT_EQ(back.Metadata, expected);
    EXPECT_EQ(back.StoredOrientation, 1);
    if (c.metadata == all) {
      EXPECT_NE(expected.exif, all.exif);  // the source is turned (orientation 6)
      const std::string file = dir.File("ours.webp");
      ASSERT_TRUE(WriteFileBytes(file, bytes));
      ExpectCarriesTags(file, tagged.path, all.icc, true);
      if (HaveWebPTools()) {
        RgbImage peer;
        ASSERT_TRUE(DecodeWithDwebp(file, peer));
        EXPECT_EQ(Difference(ToRgb(*read.dib), peer), 0);
      }
    }
  }
}

// cwebp copies a JPEG's metadata into its chunks as the JPEG held it: orientation 6 stays in the
// Exif block and is reported.
TEST(WebPMetadata, CwebpChunksOfTaggedJpegAreRead) {
  if (!HaveMetadataTools() || !HaveWebPTools()) GTEST_SKIP() << "tools missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const std::string file = dir.File("cwebp.webp");
  ASSERT_EQ(RunCommand("cwebp -quiet -metadata all " + ShellQuote(tagged.path) + " -o " +
                       ShellQuote(file)),
            0);
  TpelImageInfo info;
  const Loaded read = LoadBytes(ReadFileBytes(file), ffWebP, &info);
  ASSERT_EQ(read.error, ecNone);
  ASSERT_NE(read.dib, nullptr);
  EXPECT_EQ(info.Metadata, tagged.metadata);
  EXPECT_EQ(info.StoredOrientation, 6);
}

// The muxer puts the EXIF and XMP chunks after the image: a size that runs past the form, or a
// form cut inside one, leaves the picture readable and the metadata out; a size one short (the
// padding byte keeps the form's layout) gives the chunk one byte shorter. No byte beyond the
// file is ever taken.
TEST(WebPMetadata, DamagedChunksGiveCodes) {
  if (!HaveMetadataTools()) GTEST_SKIP() << "exiftool, cjpeg or the ICC profile missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const auto picture = MakePicture(24, Kind::Rgb, 64, 48);
  TpelImageInfo info;
  info.Metadata = tagged.metadata;
  const auto good = SaveWebP(*picture, 80, 4, nullptr, &info);
  const size_t exif = ChunkAt(good, "EXIF"), xmp = ChunkAt(good, "XMP ");
  ASSERT_NE(exif, 0u);
  ASSERT_NE(xmp, 0u);
  ASSERT_GT(xmp, exif);
  ASSERT_EQ(Le32(good.data() + exif + 4) % 2, 0u);
  auto withSize = [&](size_t chunk, uint32_t size) {
    auto bytes = good;
    PutLe32(bytes.data() + chunk + 4, size);
    return bytes;
  };
  auto cutRewritten = [&](size_t size) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
    PutLe32(bytes.data() + 4, static_cast<uint32_t>(size - 8));
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorCode error;
    bool image;
    bool metadata;
  } cases[] = {
      {"exif size past the form", withSize(exif, 0xFFFFFFF0u), ecNone, true, false},
      {"exif size one short", withSize(exif, Le32(good.data() + exif + 4) - 1), ecNone, true, true},
      {"xmp size past the form", withSize(xmp, 0x7FFFFFFFu), ecNone, true, false},
      {"cut inside xmp", cutRewritten(xmp + 20), ecNone, true, false},
      {"cut at the file's end", Cut(good, good.size() - 3), ecUnexpectedEof, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TpelImageInfo back;
    const Loaded read = LoadBytes(c.bytes, ffWebP, &back);
    ExpectRead(read, c.error, c.image);
    EXPECT_EQ(!back.Metadata.Empty(), c.metadata);
  }
}

}  // namespace
}  // namespace pelmora::test
