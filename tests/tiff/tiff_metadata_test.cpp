// Tags that travel through the information record (texts, resolution, Exif and GPS IFDs), the
// IFD chain, and the ".cri" name.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "codecs/tiff/tiff_exif_block.h"
#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

// Builds a 13 x 7 picture of 8 bits per pixel whose palette maps each index i to the gray level
// (i, i, i). The pixel bytes form a ramp, so both palette and pixel values are checked on every
// round trip.
std::unique_ptr<Dib> SmallGray() {
  auto dib = Dib::Create(13, 7, 8);
  for (int i = 0; i < 256; ++i)
    dib->colors[i] =
        RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  // The product i * 7 is cut to 8 bits, so the ramp wraps around. For example, byte 37 holds 259
  // mod 256 = 3.
  for (size_t i = 0; i < dib->bits.size(); ++i) dib->bits[i] = static_cast<uint8_t>(i * 7);
  return dib;
}

// Only these tags are printed. The two reports can then be compared as whole strings without the
// file name, size or dates, which differ between the two files.
const char* const kExifFields =
    " -ExposureTime -FNumber -ISO -DateTimeOriginal -UserComment -ExifVersion -GPSLatitude"
    " -GPSLongitude -GPSAltitude -GPSLatitudeRef -InteropIndex -Make -Model -Artist";

std::string ExifToolReport(const std::string& file) {
  std::string out;
  // With -s -s each line reads "TagName: value". Stderr is merged in, so any warning from exiftool
  // also becomes part of the compared text.
  RunCommand(std::string("exiftool -s -s") + kExifFields + " " + ShellQuote(file) + " 2>&1", &out);
  return out;
}

TEST(TiffMetadata, ExifAndGpsWrittenByExiftoolSurviveOurRoundTrip) {
  if (!HaveTool("exiftool") || !HaveTool("tiffinfo")) GTEST_SKIP() << "exiftool missing";
  TempDir dir;
  const std::string first = dir.File("tagged.tif");
  // The file is written without an information record. Every tag below comes from exiftool editing
  // the file in place.
  ASSERT_EQ(WriteTiff(first, *SmallGray(), 0), 0);
  ASSERT_EQ(RunCommand("exiftool -q -overwrite_original -ExposureTime=1/250 -FNumber=5.6 -ISO=400 "
                       "'-DateTimeOriginal=2021:03:04 05:06:07' '-UserComment=hello exif' "
                       "-GPSLatitude=48.8583 -GPSLatitudeRef=N -GPSLongitude=2.2945 "
                       "-GPSLongitudeRef=E -GPSAltitude=35 -InteropIndex=R98 -Make=Acme "
                       "'-Model=Cam 1' -Artist=Someone " +
                       ShellQuote(first)),
            0);
  TpelImageInfo info;
  // Index 0 reads the first image and fills the record from its tags and from the Exif, Interop
  // and GPS IFDs.
  const OurRead read = ReadTiff(first, 0, &info);
  ASSERT_TRUE(read.dib);
  EXPECT_EQ(info.Make, "Acme");
  EXPECT_EQ(info.Model, "Cam 1");
  EXPECT_EQ(info.Author, "Someone");
  ASSERT_TRUE(info.Exif);
  ASSERT_TRUE(info.GPS);
  // Matches on the tag number alone. Type, count and bytes are left to the record comparisons
  // further down.
  auto has = [](const std::vector<TpelExifTag>& tags, uint16_t tag) {
    return std::any_of(tags.begin(), tags.end(),
                       [tag](const TpelExifTag& t) { return t.tag == tag; });
  };
  EXPECT_TRUE(has(info.Exif->tags, 33434));   // ExposureTime
  EXPECT_TRUE(has(info.Exif->tags, 34855));   // ISO
  EXPECT_TRUE(has(info.Exif->tags, 37510));   // UserComment
  EXPECT_FALSE(has(info.Exif->tags, 40965));  // the pointer itself is not kept
  // Interop entries sit in their own list, apart from the Exif tags that point to them.
  EXPECT_TRUE(has(info.Exif->interop, 1));    // InteropIndex
  EXPECT_TRUE(has(info.GPS->tags, 2));        // GPSLatitude

  const std::string second = dir.File("ours.tif");
  // Passing the record writes the Exif and GPS data back out next to the pixels that were just
  // read.
  ASSERT_EQ(WriteTiff(second, *read.dib, 0, &info), 0);
  std::string report;
  EXPECT_EQ(RunCommand("tiffinfo " + ShellQuote(second) + " 2>&1", &report), 0);
  // tiffinfo must parse the rewritten file without reporting a structural error.
  EXPECT_EQ(report.find("Error"), std::string::npos) << report;
  const std::string expected = ExifToolReport(first);
  // These checks make sure the reference report really holds values. Without them, two identical
  // error outputs would also compare equal.
  EXPECT_NE(expected.find("ExposureTime: 1/250"), std::string::npos) << expected;
  EXPECT_NE(expected.find("InteropIndex: R98"), std::string::npos) << expected;
  // Every listed tag must survive our write with the same value and formatting that exiftool gave
  // it.
  EXPECT_EQ(ExifToolReport(second), expected);

  // Read again: the records are equal.
  TpelImageInfo again;
  ASSERT_TRUE(ReadTiff(second, 0, &again).dib);
  ASSERT_TRUE(again.Exif && again.GPS);
  // A second write and read of the same record gives it back unchanged, including its interop
  // entries.
  EXPECT_EQ(*again.Exif, *info.Exif);
  EXPECT_EQ(*again.GPS, *info.GPS);
}

TEST(TiffMetadata, ExifBlockOfAJpegSegmentRoundTrips) {
  TpelImageInfo info;
  info.Exif = std::make_unique<TpelImageExifInfo>();
  // ExposureTime 1/60 (RATIONAL), ISO 200 (SHORT), DateTimeOriginal (ASCII).
  info.Exif->tags.push_back({33434, 5, 1, {1, 0, 0, 0, 60, 0, 0, 0}});
  // Type 3 is SHORT, stored low byte first: 200, 0.
  info.Exif->tags.push_back({34855, 3, 1, {200, 0}});
  const std::string date = "2020:01:02 03:04:05";
  std::vector<uint8_t> text(date.begin(), date.end());
  text.push_back(0);
  // Type 2 is ASCII, and the count includes the terminating zero: 19 characters + 1 = 20.
  info.Exif->tags.push_back({36867, 2, static_cast<uint32_t>(text.size()), text});
  info.Exif->interop.push_back({1, 2, 4, {'R', '9', '8', 0}});
  info.GPS = std::make_unique<TpelImageGPSInfo>();
  info.GPS->tags.push_back({0, 1, 4, {2, 2, 0, 0}});  // GPSVersionID
  std::vector<uint8_t> body;
  // The report below shows 2835 as "XResolution: 72.009" in inches, because 2835 x 0.0254 =
  // 72.009.
  ASSERT_EQ(WriteExifBlock(info, 2835, 3780, body), ecNone);
  // "II", 42, IFD at 8.
  ASSERT_GE(body.size(), 8u);
  // The block is a complete little-endian TIFF header: "II", then 42, then the first IFD at offset
  // 8, right after the header.
  EXPECT_EQ(std::vector<uint8_t>(body.begin(), body.begin() + 8),
            (std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0}));
  TpelImageInfo back;
  ASSERT_EQ(ReadExifBlock(body, back), 0);
  ASSERT_TRUE(back.Exif && back.GPS);
  EXPECT_EQ(*back.Exif, *info.Exif);
  EXPECT_EQ(*back.GPS, *info.GPS);
  // 43 is not the TIFF number 42, so the block is refused as an unknown format.
  EXPECT_EQ(ReadExifBlock(std::vector<uint8_t>{'I', 'I', 43, 0}, back), ecUnknownFormat);

  // The part that needs exiftool is left out without skipping, so the in-memory round trip above
  // still counts.
  if (!HaveTool("exiftool")) return;
  TempDir dir;
  const std::string file = dir.File("exif-body.tif");
  // Because the block starts with a TIFF header, it can be saved as a file of its own and read by
  // exiftool.
  ASSERT_TRUE(WriteFileBytes(file, body));
  // Resolution tags are not in kExifFields, so a second query is appended to the report.
  const std::string report = ExifToolReport(file) + [&] {
    std::string out;
    RunCommand("exiftool -s -s -XResolution -ResolutionUnit " + ShellQuote(file), &out);
    return out;
  }();
  EXPECT_NE(report.find("ExposureTime: 1/60"), std::string::npos) << report;
  EXPECT_NE(report.find("ISO: 200"), std::string::npos) << report;
  EXPECT_NE(report.find("DateTimeOriginal: 2020:01:02 03:04:05"), std::string::npos) << report;
  EXPECT_NE(report.find("InteropIndex: R98"), std::string::npos) << report;
  EXPECT_NE(report.find("XResolution: 72.009"), std::string::npos) << report;
  EXPECT_NE(report.find("ResolutionUnit: inches"), std::string::npos) << report;
}

TEST(TiffMetadata, TextsResolutionAndDateRoundTrip) {
  TpelImageInfo info;
  info.Title = "doc name";
  info.Description = "a description";
  info.Make = "maker";
  info.Model = "model";
  info.PageName = "page one";
  info.Software = "pelmora";
  info.Author = "artist";
  info.Source = "host";
  info.Copyright = "(c) nobody";
  auto dib = SmallGray();
  // 11811 x 0.0254 = 299.9994 dpi, which tiffinfo prints as 299.99. 5906 gives about 150.01 dpi.
  dib->header.xPelsPerMeter = 11811;  // 300 dpi
  dib->header.yPelsPerMeter = 5906;   // 150 dpi
  TempDir dir;
  const std::string file = dir.File("texts.tif");
  ASSERT_EQ(WriteTiff(file, *dib, TpelTIFFImage::kPackBits, &info), 0);
  TpelImageInfo back;
  const OurRead read = ReadTiff(file, 0, &back);
  ASSERT_TRUE(read.dib);
  EXPECT_EQ(back.Title, info.Title);
  EXPECT_EQ(back.Description, info.Description);
  EXPECT_EQ(back.Make, info.Make);
  EXPECT_EQ(back.Model, info.Model);
  EXPECT_EQ(back.PageName, info.PageName);
  EXPECT_EQ(back.Software, info.Software);
  EXPECT_EQ(back.Author, info.Author);
  EXPECT_EQ(back.Source, info.Source);
  EXPECT_EQ(back.Copyright, info.Copyright);
  // The record is read back from a file holding one image, and its page number is 0.
  EXPECT_EQ(back.PageNumber, 0);
  EXPECT_EQ(read.dib->header.xPelsPerMeter, 11811);
  EXPECT_EQ(read.dib->header.yPelsPerMeter, 5906);
  // The date written is the file's own (set when the file was created), read back to the second.
  EXPECT_GT(back.FileDate, 0);
  if (!HaveTool("tiffinfo")) return;
  std::string report;
  ASSERT_EQ(RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1", &report), 0);
  EXPECT_NE(report.find("Resolution: 299.99"), std::string::npos) << report;
  EXPECT_NE(report.find("DocumentName: doc name"), std::string::npos) << report;
  EXPECT_NE(report.find("Artist: artist"), std::string::npos) << report;
  EXPECT_NE(report.find("Copyright: (c) nobody"), std::string::npos) << report;
}

TEST(TiffMetadata, ImageCountFollowsTheIfdChain) {
  if (!HaveTool("tiffcp")) GTEST_SKIP() << "tiffcp missing";
  TempDir dir;
  auto a = SmallGray();
  // This picture has 24 bits and a different size, so reading the wrong IFD would show up as a
  // pixel mismatch.
  auto b = Dib::Create(5, 3, 24);
  for (size_t i = 0; i < b->bits.size(); ++i) b->bits[i] = static_cast<uint8_t>(200 - i);
  ASSERT_EQ(WriteTiff(dir.File("a.tif"), *a, 0), 0);
  ASSERT_EQ(WriteTiff(dir.File("b.tif"), *b, TpelTIFFImage::kPackBits), 0);
  const std::string multi = dir.File("multi.tif");
  // tiffcp -B writes a big-endian file whose chain holds a, b, a, in that order.
  ASSERT_EQ(RunCommand("tiffcp -B " + ShellQuote(dir.File("a.tif")) + " " +
                       ShellQuote(dir.File("b.tif")) + " " + ShellQuote(dir.File("a.tif")) + " " +
                       ShellQuote(multi)),
            0);
  const OurRead second = ReadTiff(multi, 1);
  ASSERT_TRUE(second.dib);
  EXPECT_EQ(second.imageCount, 3);
  // Compared in RGB, since b's depth differs from the other images in the chain.
  EXPECT_EQ(MaxDifference(ToRgb(*second.dib), ToRgb(*b)), 0);
  // Images are numbered 0 to 2, so index 3 lies past the end of the chain.
  const OurRead missing = ReadTiff(multi, 3);
  EXPECT_FALSE(missing.dib);
  EXPECT_EQ(missing.error, ecNoMoreImages);
  // Index -1 walks the chain to count the images without decoding any pixels, so no picture is
  // returned.
  const OurRead countOnly = ReadTiff(multi, -1);
  EXPECT_FALSE(countOnly.dib);
  EXPECT_EQ(countOnly.error, ecNone);
  EXPECT_EQ(countOnly.imageCount, 3);

  TpelImageFileMgr manager;
  ASSERT_TRUE(manager.LoadFromFile(multi));
  EXPECT_TRUE(manager.MultiImage);

  // A chain that points back at itself ends instead of looping.
  std::vector<uint8_t> bytes = ReadFileBytes(dir.File("a.tif"));
  // Bytes 4 to 7 of the header hold the offset of the first IFD, read here in little-endian order.
  const uint32_t ifd = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24;
  const uint32_t entries = bytes[ifd] | bytes[ifd + 1] << 8;
  // The 4-byte next-IFD offset follows the 2-byte entry count and the 12-byte entries. For
  // example, 10 entries at offset 100 put it at 100 + 2 + 120 = 222.
  const size_t next = ifd + 2 + 12 * entries;
  // Copying the header's own offset makes the first IFD name itself as the next one.
  for (int i = 0; i < 4; ++i) bytes[next + i] = bytes[4 + i];
  ASSERT_TRUE(WriteFileBytes(dir.File("loop.tif"), bytes));
  const OurRead loop = ReadTiff(dir.File("loop.tif"));
  ASSERT_TRUE(loop.dib);
  EXPECT_EQ(loop.imageCount, 1);
}

TEST(TiffMetadata, CriNamesAreTiff) {
  TempDir dir;
  TpelImageFileMgr manager;
  auto dib = SmallGray();
  const std::string cri = dir.File("picture.cri");
  // ffByExtension picks the writer from the ".cri" name.
  manager.SaveToFile(cri, ffByExtension, dib.get());
  ASSERT_EQ(manager.LastError(), ecNone);
  const std::vector<uint8_t> bytes = ReadFileBytes(cri);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 'I');
  // Byte 0 'I' and byte 2 set to 42 are the start of a little-endian TIFF header.
  EXPECT_EQ(bytes[2], 42);
  auto back = manager.LoadFromFile(cri);
  ASSERT_TRUE(back);
  // The format is reported as CRI, not as plain TIFF.
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffCRI);
  EXPECT_EQ(MaxDifference(ToRgb(*back), ToRgb(*dib)), 0);
  // TIFF data under another name is found by trying every reader.
  const std::string misnamed = dir.File("picture.bmp");
  // The same bytes are saved under a ".bmp" name.
  ASSERT_TRUE(WriteFileBytes(misnamed, bytes));
  ASSERT_TRUE(manager.LoadFromFile(misnamed));
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffCRI);
}

}  // namespace
}  // namespace pelmora::test
