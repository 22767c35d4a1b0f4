/*
 * Makes a JPEG with known metadata: the picture is written as PPM, encoded by cjpeg, then tagged
 * by exiftool. Functions that read metadata back also go through exiftool. ExiftoolTags turns
 * exiftool's JSON output into a map. ExpectCarriesTags compares the maps of a source and a written
 * file over CarriedTags, plus the orientation and, optionally, the ICC profile. Each tool runs
 * through RunCommand, and a failing tool yields an empty result or false.
 */
#include "support/tagged_picture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/side_helpers.h"

namespace pelmora::test {

namespace {

// The -b option gives raw binary. A nonzero exit gives an empty vector. The tag name goes in
// unquoted, so only fixed tag names belong here.
std::vector<uint8_t> ExiftoolBinary(const std::string& tag, const std::string& path) {
  std::string out;
  if (RunCommand("exiftool -b -" + tag + " " + ShellQuote(path) + " 2>/dev/null", &out) != 0)
    return {};
  return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace

std::string AdobeRgbProfilePath() { return "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"; }

bool HaveMetadataTools() {
  // All three are required; an unreadable profile file reads as empty.
  return HaveTool("exiftool") && HaveTool("cjpeg") && !ReadFileBytes(AdobeRgbProfilePath()).empty();
}

bool MakeTaggedJpeg(const TempDir& dir, TaggedJpeg& out) {
  const auto picture = MakePicture(24, Kind::Rgb, 64, 48);
  const std::string ppm = dir.File("tagged.ppm");
  out.path = dir.File("tagged.jpg");
  // Stops before running any tool if the picture or the PPM could not be made.
  if (!picture || !WritePpm(ppm, ToRgb(*picture))) return false;
  if (RunCommand("cjpeg -quality 90 " + ShellQuote(ppm) + " > " + ShellQuote(out.path)) != 0)
    return false;
  // The -overwrite_original option rewrites the JPEG in place. The '#=' suffix gives Orientation
  // as a number rather than as exiftool's printed text.
  const std::string tags =
      "exiftool -q -overwrite_original '-icc_profile<=" + AdobeRgbProfilePath() +
      "' '-EXIF:Orientation#=6' -EXIF:Make=Pelmora -EXIF:Model=TestCam"
      " '-EXIF:DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=48.8584 -GPSLatitudeRef=N"
      " -GPSLongitude=2.2945 -GPSLongitudeRef=E '-XMP-dc:Title=Tower at dusk'"
      " -XMP-dc:Creator=Tester ";
  if (RunCommand(tags + ShellQuote(out.path)) != 0) return false;
  const std::vector<uint8_t> exif = ExiftoolBinary("EXIF", out.path);
  // The span looks into exif's bytes, so it is copied on the next line while exif is still alive.
  const std::span<const uint8_t> tiff = ExifTiffStructure(exif);
  out.metadata.exif.assign(tiff.begin(), tiff.end());
  out.metadata.xmp = ExiftoolBinary("XMP", out.path);
  // The ICC bytes come from the profile file itself, not from the JPEG.
  out.metadata.icc = ReadFileBytes(AdobeRgbProfilePath());
  // Only Exif and XMP are checked for being present; an empty ICC profile still counts as success.
  return !out.metadata.exif.empty() && !out.metadata.xmp.empty();
}

std::map<std::string, std::string> ExiftoolTags(const std::string& path) {
  std::string out;
  std::map<std::string, std::string> tags;
  // The -G option prefixes each tag with its group, and -n prints numbers instead of text.
  if (RunCommand("exiftool -j -G -n " + ShellQuote(path) + " 2>/dev/null", &out) != 0) return tags;
  // One tag a line: `  "Group:Tag": value,`.
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find('"');
    // The key runs from the first quote to the three-character separator. Lines without one, such
    // as the opening bracket, are skipped.
    const size_t close = open == std::string::npos ? open : line.find("\": ", open + 1);
    if (close == std::string::npos) continue;
    std::string value = line.substr(close + 3);
    if (!value.empty() && value.back() == ',') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // For the line `  "EXIF:Make": "Pelmora",` the key is EXIF:Make and the value is Pelmora. A
    // number such as 1 stays as the text "1". If a key repeats, emplace keeps the first value.
    tags.emplace(line.substr(open + 1, close - open - 1), value);
  }
  return tags;
}

std::vector<uint8_t> ExiftoolIcc(const std::string& path) {
  return ExiftoolBinary("icc_profile", path);
}

const std::vector<std::string>& CarriedTags() {
  // Built once, on the first call.
  static const std::vector<std::string> tags = {
      "EXIF:Make",           "EXIF:Model",        "EXIF:DateTimeOriginal", "EXIF:GPSLatitude",
      "EXIF:GPSLatitudeRef", "EXIF:GPSLongitude", "EXIF:GPSLongitudeRef",  "XMP:Title",
      "XMP:Creator"};
  return tags;
}

void ExpectCarriesTags(const std::string& written, const std::string& source,
                       const std::vector<uint8_t>& icc, bool withIcc) {
  const auto want = ExiftoolTags(source);
  const auto got = ExiftoolTags(written);
  for (const std::string& tag : CarriedTags()) {
    SCOPED_TRACE(tag);
    // A failed ASSERT returns from the function, so one missing tag ends every check after it.
    ASSERT_TRUE(want.count(tag));
    ASSERT_TRUE(got.count(tag));
    EXPECT_EQ(got.at(tag), want.at(tag));
  }
  ASSERT_TRUE(got.count("EXIF:Orientation"));
  // The written file must report orientation 1, whatever the source carried.
  EXPECT_EQ(got.at("EXIF:Orientation"), "1");
  if (withIcc) EXPECT_EQ(ExiftoolIcc(written), icc);
}

}  // namespace pelmora::test
