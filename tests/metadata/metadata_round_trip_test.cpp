// The Exif block, XMP packet and ICC profile of a picture through the JPEG, PNG and TIFF codecs:
// a source made by exiftool is read through the format manager and written in each format, and
// exiftool must find the same tags, packet and profile in what was written, upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "codecs/tiff/tiff_image.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

const char kSmallProfile[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
// A Lab profile of 431 KiB: seven APP2 segments in a JPEG.
const char kLargeProfile[] = "/usr/share/color/icc/ITULab.icc";

bool HaveInputs() {
  return test::HaveTool("exiftool") && !test::ReadFileBytes(kSmallProfile).empty() &&
         !test::ReadFileBytes(kLargeProfile).empty();
}

std::string Quoted(const std::string& path) { return test::ShellQuote(path); }

// A 64x48 JPEG made by ImageMagick, then given by exiftool Exif with GPS, date and Orientation 6,
// an XMP packet and the profile.
std::string MakeSource(const test::TempDir& dir, const std::string& profile) {
  const std::string plain = dir.File("plain.jpg"), source = dir.File("source.jpg");
  if (test::RunCommand("/usr/bin/convert -size 64x48 gradient:red-blue -strip " + Quoted(plain)))
    return {};
  const std::string tags =
      " -Orientation#=6 -Make=Pelmora -Model=TestCam"
      " '-DateTimeOriginal=2024:05:06 07:08:09' -ExposureTime=1/125 -FNumber=2.8 -ISO=200"
      " -GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=E"
      " -GPSAltitude=35 -GPSAltitudeRef=0 '-XMP-dc:Title=Metadata test' -XMP-dc:Creator=Pelmora"
      " '-ICC_Profile<=" +
      profile + "'";
  if (test::RunCommand("exiftool -q -q -o " + Quoted(source) + tags + " " + Quoted(plain)))
    return {};
  return source;
}

// exiftool -j -G1 -n: one "Group:Tag": value line per tag; the keys with their value texts.
std::map<std::string, std::string> ExiftoolTags(const std::string& path) {
  std::string json;
  test::RunCommand("exiftool -j -G1 -n " + Quoted(path), &json);
  std::map<std::string, std::string> tags;
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find("\": ", open + 1);
    if (close == std::string::npos) continue;
    std::string value = line.substr(close + 3);
    if (!value.empty() && value.back() == ',') value.pop_back();
    tags[line.substr(open + 1, close - open - 1)] = value;
  }
  return tags;
}

std::string ExiftoolBlock(const std::string& path, const std::string& tag) {
  std::string out;
  test::RunCommand("exiftool -b -" + tag + " " + Quoted(path), &out);
  return out;
}

bool InGroup(const std::string& key, std::initializer_list<const char*> groups) {
  for (const char* group : groups)
    if (key.rfind(std::string(group) + ":", 0) == 0) return true;
  return false;
}

struct Output {
  const char* name;
  uint8_t compression;
  // The groups whose every tag must come back. The TIFF writer makes its own IFD 0 and carries
  // the Exif and GPS directories through the information record, so only those two are asked.
  std::initializer_list<const char*> groups;
};

const Output kOutputs[] = {
    {"out.jpg", cmJpegBaseline, {"IFD0", "ExifIFD", "GPS", "XMP-dc"}},
    {"out.png", cmPngDeflate, {"IFD0", "ExifIFD", "GPS", "XMP-dc"}},
    {"out.tif", TpelTIFFImage::kLzw, {"ExifIFD", "GPS", "XMP-dc"}},
};

// Reads `source` through the manager and writes it as `output` from the record the read left.
bool ReadAndWrite(const std::string& source, const std::string& output, uint8_t compression,
                  PictureMetadata* read = nullptr) {
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(source);
  if (!dib || manager.LastError() != ecNone) return false;
  if (read) *read = manager.ImageInfo().Metadata;
  manager.Compression = compression;
  manager.SetQuality(90);
  manager.SaveToFile(output, ffByExtension, dib.get());
  return manager.LastError() == ecNone;
}

TEST(MetadataRoundTrip, ExifXmpAndProfileSurviveEveryFormat) {
  if (!HaveInputs()) GTEST_SKIP() << "exiftool or icc-profiles-free missing";
  test::TempDir dir;
  const std::string source = MakeSource(dir, kSmallProfile);
  ASSERT_FALSE(source.empty());
  const std::map<std::string, std::string> before = ExiftoolTags(source);
  ASSERT_EQ(before.at("IFD0:Orientation"), "6");
  ASSERT_EQ(before.at("ExifIFD:DateTimeOriginal"), "\"2024:05:06 07:08:09\"");
  ASSERT_TRUE(before.count("GPS:GPSLatitude"));
  const std::string profile = ExiftoolBlock(source, "ICC_Profile");
  const std::vector<uint8_t> profileFile = test::ReadFileBytes(kSmallProfile);
  ASSERT_EQ(profile, std::string(profileFile.begin(), profileFile.end()));
  const std::string xmp = ExiftoolBlock(source, "XMP");
  ASSERT_NE(xmp.find("Metadata test"), std::string::npos);

  PictureMetadata read;
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.name);
    const std::string path = dir.File(out.name);
    ASSERT_TRUE(ReadAndWrite(source, path, out.compression, &read));
    EXPECT_EQ(std::string(read.icc.begin(), read.icc.end()), profile);
    EXPECT_EQ(std::string(read.xmp.begin(), read.xmp.end()), xmp);
    ASSERT_FALSE(read.exif.empty());

    const std::map<std::string, std::string> after = ExiftoolTags(path);
    for (const auto& [key, value] : before) {
      if (!InGroup(key, out.groups) || key == "IFD0:Orientation") continue;
      const auto found = after.find(key);
      if (found == after.end())
        ADD_FAILURE() << key << " missing";
      else
        EXPECT_EQ(found->second, value) << key;
    }
    // The pixels written are upright; TIFF may say so by leaving the tag out.
    const auto orientation = after.find("IFD0:Orientation");
    if (orientation != after.end() || std::string(out.name) != "out.tif")
      EXPECT_EQ(orientation == after.end() ? "" : orientation->second, "1");
    EXPECT_EQ(ExiftoolBlock(path, "ICC_Profile"), profile);
    EXPECT_EQ(ExiftoolBlock(path, "XMP"), xmp);
    const auto warning = after.find("ExifTool:Warning");
    EXPECT_EQ(warning, after.end()) << warning->second;

    // And back through the program's own reader.
    TpelImageFileMgr again;
    ASSERT_NE(again.LoadFromFile(path), nullptr);
    EXPECT_EQ(again.ImageInfo().Metadata.icc, read.icc);
    EXPECT_EQ(again.ImageInfo().Metadata.xmp, read.xmp);
  }
}

// The APP2 segments of a JPEG as (number, count, profile bytes), in file order.
struct IccSegment {
  int number, count;
  size_t bytes;
};
std::vector<IccSegment> IccSegments(const std::vector<uint8_t>& jpeg) {
  std::vector<IccSegment> segments;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == 0xE2 && length >= 16 &&
        std::string(jpeg.begin() + at + 4, jpeg.begin() + at + 16) ==
            std::string("ICC_PROFILE\0", 12))
      segments.push_back({jpeg[at + 16], jpeg[at + 17], length - 16});
    at += 2 + length;
  }
  return segments;
}

TEST(MetadataRoundTrip, LargeProfileSplitsIntoNumberedSegments) {
  if (!HaveInputs()) GTEST_SKIP() << "exiftool or icc-profiles-free missing";
  test::TempDir dir;
  const std::string source = MakeSource(dir, kLargeProfile);
  ASSERT_FALSE(source.empty());
  const std::vector<uint8_t> profile = test::ReadFileBytes(kLargeProfile);
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.name);
    const std::string path = dir.File(out.name);
    PictureMetadata read;
    ASSERT_TRUE(ReadAndWrite(source, path, out.compression, &read));
    EXPECT_EQ(read.icc, profile);  // exiftool's segments put back together
    const std::string written = ExiftoolBlock(path, "ICC_Profile");
    EXPECT_EQ(written, std::string(profile.begin(), profile.end()));
  }
  // 431756 bytes: six full segments of 65519 bytes and one of the rest.
  const std::vector<IccSegment> segments = IccSegments(test::ReadFileBytes(dir.File("out.jpg")));
  ASSERT_EQ(segments.size(), 7u);
  size_t total = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(segments[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(segments[i].count, 7);
    if (i + 1 < segments.size()) EXPECT_EQ(segments[i].bytes, 65519u);
    total += segments[i].bytes;
  }
  EXPECT_EQ(total, profile.size());
}

// The APP segments before the first scan: marker and the payload's first bytes.
std::vector<std::pair<int, std::string>> AppSegments(std::span<const uint8_t> jpeg) {
  std::vector<std::pair<int, std::string>> segments;
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA;) {
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF)
      segments.emplace_back(jpeg[at + 1] - 0xE0,
                            std::string(jpeg.begin() + at + 4,
                                        jpeg.begin() + at + 4 + std::min<size_t>(length - 2, 4)));
    at += 2 + length;
  }
  return segments;
}

TEST(MetadataRoundTrip, PartsTooLargeForJpegSegmentsAreLeftOut) {
  // A file with Exif records: its own block too large for a segment gives way to the records'.
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(test::DataPath("jpeg/hubble_deep_field.jpg"));
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(manager.ImageInfo().Exif, nullptr);
  const std::vector<uint8_t> exifBlock = manager.ImageInfo().Metadata.exif;
  ASSERT_FALSE(exifBlock.empty());
  struct Case {
    const char* what;
    size_t exifBytes, xmpBytes, iccBytes;
    std::vector<std::pair<int, std::string>> segments;
  };
  const std::vector<std::pair<int, std::string>> jfifAndRecords = {{0, "JFIF"}, {1, "Exif"}};
  const Case cases[] = {
      {"all at their largest",
       65527,
       65504,
       255 * 65519,
       {{0, "JFIF"}, {1, "Exif"}, {1, "http"}}},  // and 255 APP2, counted below
      {"an Exif block a byte over", 65528, 0, 0, jfifAndRecords},
      {"an XMP packet a byte over", 0, 65505, 0, jfifAndRecords},
      {"a profile over 255 segments", 0, 0, 255 * 65519 + 1, jfifAndRecords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TpelImageInfo& info = manager.ImageInfo();
    info.Metadata.exif = exifBlock;
    info.Metadata.exif.resize(c.exifBytes ? c.exifBytes : exifBlock.size());
    info.Metadata.xmp.assign(c.xmpBytes, 'x');
    info.Metadata.icc.assign(c.iccBytes, 7);
    const TpelImageInfo kept = [&] {
      TpelImageInfo copy;
      copy.Assign(info);
      return copy;
    }();
    MemoryStream out;
    manager.SaveToStream(&out, ffJPEG, dib.get());
    ASSERT_EQ(manager.LastError(), ecNone);
    std::vector<std::pair<int, std::string>> segments = AppSegments(out.Data());
    const size_t icc = static_cast<size_t>(std::count_if(
        segments.begin(), segments.end(), [](const auto& s) { return s.first == 2; }));
    EXPECT_EQ(icc, c.iccBytes <= 255 * 65519 ? (c.iccBytes + 65518) / 65519 : 0u);
    segments.resize(segments.size() - icc);
    EXPECT_EQ(segments, c.segments);
    // Each write leaves the record empty: the next case starts from the kept copy.
    manager.ImageInfo().Assign(kept);
  }
}

TEST(MetadataRoundTrip, WithoutMetadataNothingIsAdded) {
  if (!test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  test::TempDir dir;
  const std::string plain = dir.File("plain.jpg");
  ASSERT_EQ(test::RunCommand("/usr/bin/convert -size 32x32 gradient: -strip " + Quoted(plain)), 0);
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.name);
    const std::string path = dir.File(out.name);
    PictureMetadata read;
    ASSERT_TRUE(ReadAndWrite(plain, path, out.compression, &read));
    EXPECT_TRUE(read.Empty());
    const std::map<std::string, std::string> after = ExiftoolTags(path);
    for (const auto& [key, value] : after)
      EXPECT_FALSE(
          InGroup(key, {"ICC-header", "ICC_Profile", "XMP", "XMP-x", "XMP-dc", "ExifIFD", "GPS"}))
          << key;
  }
}

}  // namespace
}  // namespace pelmora
