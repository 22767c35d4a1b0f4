// JPEG XL metadata: the record's ICC profile written as the file's colour profile (the pixels
// kept in its space) and its Exif and XMP as container boxes, found by exiftool and djxl and read
// back as written; cjxl's files read with theirs; damaged boxes giving codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/format_manager.h"
#include "support/side_helpers.h"
#include "support/tagged_picture.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

bool HaveTools() { return HaveMetadataTools() && HaveTool("cjxl") && HaveTool("djxl"); }

std::vector<uint8_t> SaveJxl(const Dib& dib, int quality, const PictureMetadata& metadata) {
  TpelImageFileMgr manager;
  manager.SetQuality(quality);
  manager.Effort.jxlEffort = 3;
  manager.ImageInfo().Metadata = metadata;
  MemoryStream stream;
  manager.SaveToStream(&stream, ffJXL, &dib);
  EXPECT_EQ(manager.LastError(), ecNone);
  return std::vector<uint8_t>(stream.Data().begin(), stream.Data().end());
}

// A photo: lossy coding keeps it close on average, unlike a picture of noise.
std::unique_ptr<Dib> LoadPhoto() {
  const Loaded read = LoadBytes(ReadFileBytes(DataPath("photos/chelsea.png")), ffPNG);
  return read.dib ? read.dib->Clone() : nullptr;
}

// A tool's command line on fixed words and test paths; its exit status must be 0.
void RunTool(const std::string& command) {
  EXPECT_EQ(RunCommand(command + " >/dev/null 2>&1"), 0) << command;
}

// Mean absolute difference of the samples: lossy coding of a noisy picture moves single samples
// far, but a wrong colour space moves them all.
double MeanDifference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
    return 1000;
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

// Where a box of a kind starts in a container (its header), or 0.
size_t BoxAt(const std::vector<uint8_t>& file, const char* type) {
  for (size_t at = 0; at + 8 <= file.size();) {
    if (std::memcmp(file.data() + at + 4, type, 4) == 0) return at;
    const uint32_t size = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                          (uint32_t{file[at + 2]} << 8) | file[at + 3];
    if (size < 8) return 0;
    at += size;
  }
  return 0;
}

TEST(JXLMetadata, WrittenProfileAndBoxesCarryEveryTagAndReadBackAsWritten) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, cjpeg, the ICC profile or libjxl-tools missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const auto picture = LoadPhoto();
  ASSERT_NE(picture, nullptr);
  const PictureMetadata& all = tagged.metadata;
  const std::vector<uint8_t> srgb = ReadFileBytes("/usr/share/color/icc/sRGB.icc");
  ASSERT_FALSE(srgb.empty());
  const struct {
    const char* what;
    PictureMetadata metadata;
    int quality;
    // Coded in XYB as a picture without metadata is, rather than in the profile's own space.
    bool xyb;
    // The encoder knows an sRGB profile for its own enumerated sRGB: no profile is stored.
    bool iccStored = true;
  } cases[] = {{"all", all, 90, false},
               {"all, lossless", all, 100, false},
               {"exif", {all.exif, {}, {}}, 90, true},
               {"xmp", {{}, all.xmp, {}}, 90, true},
               {"icc", {{}, {}, all.icc}, 90, false},
               {"sRGB icc", {{}, {}, srgb}, 90, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = SaveJxl(*picture, c.quality, c.metadata);
    const auto plain = SaveJxl(*picture, c.quality, {});
    ASSERT_NE(bytes, plain);
    // Boxes need the container; a profile alone keeps the bare codestream.
    const bool container = !c.metadata.exif.empty() || !c.metadata.xmp.empty();
    EXPECT_EQ(bytes.size() > 8 && bytes[4] == 'J' && bytes[5] == 'X', container);
    if (c.xyb)
      EXPECT_LT(bytes.size(), plain.size() + c.metadata.exif.size() + c.metadata.xmp.size() +
                                  c.metadata.icc.size() + 100);
    TpelImageInfo back;
    const Loaded read = LoadBytes(bytes, ffJXL, &back);
    ASSERT_EQ(read.error, ecNone);
    ASSERT_NE(read.dib, nullptr);
    PictureMetadata expected = c.metadata;
    expected.exif = ExifWithOrientationOne(expected.exif);
    if (!c.iccStored) expected.icc.clear();
    EXPECT_EQ(back.Metadata, expected);
    EXPECT_EQ(back.StoredOrientation, 1);
    // The pixels stay in the profile's space: what was given comes back, exactly when lossless.
    if (c.quality == 100) EXPECT_EQ(Difference(ToRgb(*read.dib), ToRgb(*picture)), 0);
    EXPECT_LE(MeanDifference(ToRgb(*read.dib), ToRgb(*picture)), 3.0);

    const std::string file = dir.File("ours.jxl"), png = dir.File("djxl.png");
    ASSERT_TRUE(WriteFileBytes(file, bytes));
    RunTool("djxl " + ShellQuote(file) + " " + ShellQuote(png) + " --num_threads=0");
    const Loaded peer = LoadBytes(ReadFileBytes(png), ffPNG);
    ASSERT_NE(peer.dib, nullptr);
    EXPECT_LE(Difference(ToRgb(*read.dib), ToRgb(*peer.dib)), 1);
    if (!expected.icc.empty()) EXPECT_EQ(ExiftoolIcc(png), expected.icc);
    if (c.metadata == all) ExpectCarriesTags(file, tagged.path, all.icc, false);
  }
}

// A gray profile cannot describe RGB pixels: the file is written as one without metadata.
TEST(JXLMetadata, ProfileOfAnotherColourSpaceIsLeftOut) {
  const std::vector<uint8_t> gray = ReadFileBytes("/usr/share/color/icc/Gray.icc");
  if (gray.empty()) GTEST_SKIP() << "icc-profiles-free missing";
  const auto picture = MakePicture(24, Kind::Rgb, 40, 30);
  EXPECT_EQ(SaveJxl(*picture, 80, {{}, {}, gray}), SaveJxl(*picture, 80, {}));
}

// cjxl recompresses the tagged JPEG losslessly: its profile in the codestream, its Exif and XMP
// in Brotli-compressed boxes, orientation 6 in the codestream and the Exif block.
TEST(JXLMetadata, CjxlRecompressedJpegIsReadWithItsMetadata) {
  if (!HaveTools()) GTEST_SKIP() << "exiftool, cjpeg, the ICC profile or libjxl-tools missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const std::string file = dir.File("cjxl.jxl");
  RunTool("cjxl " + ShellQuote(tagged.path) + " " + ShellQuote(file) + " --num_threads=0");
  const auto bytes = ReadFileBytes(file);
  ASSERT_NE(BoxAt(bytes, "brob"), 0u);
  TpelImageInfo info;
  const Loaded read = LoadBytes(bytes, ffJXL, &info);
  ASSERT_EQ(read.error, ecNone);
  ASSERT_NE(read.dib, nullptr);
  EXPECT_EQ(info.Metadata, tagged.metadata);
  EXPECT_EQ(info.StoredOrientation, 6);
}

// A lossy file made from pixels with a wide-gamut profile is coded in XYB, which the decoder
// cannot give back in that profile's space: the pixels come as sRGB, the profile left out, as
// ImageMagick's conversion to sRGB gives them. A lossless one keeps the profile's space and
// gives both back; an sRGB file has no profile.
TEST(JXLMetadata, ProfileComesWithPixelsInItsSpaceOnly) {
  if (!HaveTools() || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "tools missing";
  TempDir dir;
  const auto picture = LoadPhoto();
  ASSERT_NE(picture, nullptr);
  const std::string ppm = dir.File("source.ppm"), adobe = dir.File("adobe.png");
  const std::string srgb = dir.File("srgb.ppm"), file = dir.File("xyb.jxl");
  ASSERT_TRUE(WritePpm(ppm, ToRgb(*picture)));
  RunTool("/usr/bin/convert " + ShellQuote(ppm) + " -profile " + ShellQuote(AdobeRgbProfilePath()) +
          " " + ShellQuote(adobe));
  RunTool("/usr/bin/convert " + ShellQuote(adobe) + " -profile /usr/share/color/icc/sRGB.icc " +
          ShellQuote(srgb));
  RunTool("cjxl " + ShellQuote(adobe) + " " + ShellQuote(file) + " -q 95 --num_threads=0");
  TpelImageInfo info;
  const Loaded read = LoadBytes(ReadFileBytes(file), ffJXL, &info);
  ASSERT_EQ(read.error, ecNone);
  ASSERT_NE(read.dib, nullptr);
  EXPECT_TRUE(info.Metadata.icc.empty());
  RgbImage converted;
  ASSERT_TRUE(ReadPnm(srgb, converted));
  EXPECT_LE(MeanDifference(ToRgb(*read.dib), converted), 2.0);

  // Lossless, the file keeps the profile's own space: its values and the profile come back.
  const std::string lossless = dir.File("lossless.jxl");
  RunTool("cjxl " + ShellQuote(adobe) + " " + ShellQuote(lossless) + " -q 100 --num_threads=0");
  TpelImageInfo losslessInfo;
  const Loaded exact = LoadBytes(ReadFileBytes(lossless), ffJXL, &losslessInfo);
  ASSERT_EQ(exact.error, ecNone);
  ASSERT_NE(exact.dib, nullptr);
  EXPECT_EQ(losslessInfo.Metadata.icc, ReadFileBytes(AdobeRgbProfilePath()));
  EXPECT_EQ(Difference(ToRgb(*exact.dib), ToRgb(*picture)), 0);

  TpelImageInfo plainInfo;
  const Loaded plain = LoadBytes(SaveJxl(*picture, 90, {}), ffJXL, &plainInfo);
  ASSERT_NE(plain.dib, nullptr);
  EXPECT_TRUE(plainInfo.Metadata.Empty());
}

// Boxes whose sizes lie never take bytes beyond the file: the read gives a code, or, for a box
// whose compressed contents are damaged, the picture without that box.
TEST(JXLMetadata, DamagedBoxesGiveCodes) {
  if (!HaveMetadataTools()) GTEST_SKIP() << "exiftool, cjpeg or the ICC profile missing";
  TempDir dir;
  TaggedJpeg tagged;
  ASSERT_TRUE(MakeTaggedJpeg(dir, tagged));
  const auto picture = MakePicture(24, Kind::Rgb, 64, 48);
  const auto good = SaveJxl(*picture, 90, {tagged.metadata.exif, tagged.metadata.xmp, {}});
  const size_t exif = BoxAt(good, "Exif"), xml = BoxAt(good, "xml ");
  ASSERT_NE(exif, 0u);
  ASSERT_NE(xml, 0u);
  auto withSize = [&](size_t box, uint32_t size) {
    auto bytes = good;
    for (int i = 0; i < 4; ++i) bytes[box + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return bytes;
  };
  auto withType = [&](size_t box, const char* type) {
    auto bytes = good;
    std::memcpy(bytes.data() + box + 4, type, 4);
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    ErrorCode error;
    bool image;
  } cases[] = {
      {"exif size past the file", withSize(exif, 0xFFFFFF00u), ecUnexpectedEof, false},
      {"exif size below its header", withSize(exif, 4), ecDecompressionError, false},
      {"xml size past the file", withSize(xml, 0x7FFFFFFFu), ecUnexpectedEof, false},
      {"exif as a brob box of bad Brotli", withType(exif, "brob"), ecNone, true},
      {"cut inside xml", Cut(good, xml + 40), ecUnexpectedEof, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TpelImageInfo back;
    const Loaded read = LoadBytes(c.bytes, ffJXL, &back);
    ExpectRead(read, c.error, c.image);
    EXPECT_TRUE(back.Metadata.exif.empty());
  }
}

}  // namespace
}  // namespace pelmora::test
