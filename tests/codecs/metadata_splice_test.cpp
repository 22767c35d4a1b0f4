// Metadata put into JPEG and PNG files another program wrote: the file's own Exif, XMP and
// profile give way to ours in the places the program's writers use, the coded picture stays
// byte for byte, and a file whose structure cannot be followed is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/format_manager.h"
#include "codecs/metadata_splice.h"
#include "support/side_helpers.h"
#include "support/tagged_picture.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

// A TIFF structure with one empty directory: the least an Exif block is.
const std::vector<uint8_t> kSmallExif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};

// Builds our metadata: the small Exif, an XMP packet marked "ours", and a profile of iccBytes
// bytes. The profile's size can be raised to force a split over several segments.
PictureMetadata Ours(size_t iccBytes = 600) {
  PictureMetadata metadata;
  metadata.exif = kSmallExif;
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>ours</x:xmpmeta>";
  metadata.xmp.assign(xmp.begin(), xmp.end());
  metadata.icc.resize(iccBytes);
  // The cast keeps the low byte. The i / 251 term shifts the pattern every 251 bytes, so a long
  // profile is not a short period repeated.
  for (size_t i = 0; i < iccBytes; ++i) metadata.icc[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return metadata;
}

// Metadata the file carries before the splice, different in every part from ours.
PictureMetadata Theirs() {
  // Its Exif byte order, its XMP text and its profile of 300 bytes of 0x5A each differ from
  // Ours(). Any part of theirs left behind after a splice would make a comparison fail.
  PictureMetadata metadata;
  metadata.exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>theirs</x:xmpmeta>";
  metadata.xmp.assign(xmp.begin(), xmp.end());
  metadata.icc.assign(300, 0x5A);
  return metadata;
}

// One 40x30 RGB picture is built on first use and shared by every case and test.
const std::unique_ptr<Dib>& Pixels() {
  static const std::unique_ptr<Dib> pixels = test::MakePicture(24, test::Kind::Rgb, 40, 30);
  return pixels;
}

// Writes the shared picture with the program's own writer, as baseline JPEG or deflated PNG,
// carrying the given metadata. The default writes none.
std::vector<uint8_t> Written(ImageFileFormat format, const PictureMetadata& metadata = {}) {
  TpelImageInfo info;
  info.Metadata = metadata;
  return test::SaveBytes(*Pixels(), format, format == ffJPEG ? cmJpegBaseline : cmPngDeflate,
                         nullptr, &info);
}

// The JPEG without its leading APP0 segment.
std::vector<uint8_t> WithoutApp0(std::vector<uint8_t> jpeg) {
  // Requires SOI at bytes 0 and 1 with APP0 right after it.
  EXPECT_EQ(jpeg[3], 0xE0);
  // The big-endian length counts its own two bytes. The segment therefore runs from offset 2 to 4
  // + length: a length of 16 removes bytes 2 through 19.
  const size_t length = size_t{jpeg[4]} << 8 | jpeg[5];
  jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + static_cast<std::ptrdiff_t>(length));
  return jpeg;
}

// The second byte of each marker before the first scan.
std::vector<int> JpegMarkers(const std::vector<uint8_t>& jpeg) {
  std::vector<int> markers;
  // The walk starts after SOI and stops at a byte that is not 0xFF or when fewer than 4 bytes
  // remain.
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    markers.push_back(jpeg[at + 1]);
    // SOS (0xDA) is the last marker recorded, because coded data follows it, not segments.
    if (jpeg[at + 1] == 0xDA) break;
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return markers;
}

// The offset of SOF, the first segment after the metadata.
size_t FrameHeaderAt(const std::vector<uint8_t>& jpeg) {
  size_t at = 2;
  // Walks segment by segment to the first 0xC0 marker. If none is met, it returns the offset where
  // the walk stopped.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xC0)
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  return at;
}

std::vector<std::string> PngChunks(const std::vector<uint8_t>& png) {
  std::vector<std::string> types;
  // Chunks start after the 8-byte signature. Each takes 12 + length bytes: 4 for the length, 4 for
  // the type and 4 for the CRC.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length =
        size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
    types.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
    at += 12 + length;
  }
  return types;
}

// A chunk with its CRC, written by the test itself (zlib's CRC through pngcheck checks both).
std::vector<uint8_t> InsertAfterIhdr(std::vector<uint8_t> png, const std::string& type,
                                     const std::vector<uint8_t>& data, uint32_t crc) {
  // Only the low length byte is filled in, so the data must be under 256 bytes. Both callers pass
  // 4 bytes or 1.
  std::vector<uint8_t> chunk = {0, 0, 0, static_cast<uint8_t>(data.size())};
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  // Offset 33 is the 8-byte signature plus IHDR's 12 framing bytes and 13 data bytes, that is, the
  // position just after IHDR's CRC.
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  return png;
}

// sRGB (intent 0) and gAMA (45455), with their well-known CRCs.
std::vector<uint8_t> WithSrgbAndGamma(std::vector<uint8_t> png) {
  // Both chunks go in at offset 33, so sRGB, inserted second, ends up before gAMA.
  png = InsertAfterIhdr(png, "gAMA", {0, 0, 0xB1, 0x8F}, 0x0BFC6105);
  return InsertAfterIhdr(png, "sRGB", {0}, 0xAECE1CE9);
}

// `spliced` is what goes into the file. `readBack` is what the reader must then return; the two
// differ only where the file keeps its own profile.
struct Case {
  const char* what;
  ImageFileFormat format;
  std::vector<uint8_t> file;
  PictureMetadata spliced;
  PictureMetadata readBack;
  // The marker list is checked for JPEG cases only and the chunk list for PNG cases only. The
  // other stays empty.
  std::vector<int> jpegHead;  // markers the file starts with, to its frame header
  std::vector<std::string> pngHead;
};

TEST(MetadataSplice, TheFileCarriesOurMetadataInTheWritersPlacesAndThePictureIsUntouched) {
  // Files without metadata, as the program's writer makes them.
  const std::vector<uint8_t> jpeg = Written(ffJPEG), png = Written(ffPNG);
  PictureMetadata exifOnly;
  exifOnly.exif = kSmallExif;
  // The expected read-back when only Exif is spliced into a PNG that keeps its own profile.
  PictureMetadata theirProfileOurExif = exifOnly;
  theirProfileOurExif.icc = Theirs().icc;
  PictureMetadata theirExifAndXmp = Theirs();
  // Without a profile, no iCCP is written, so sRGB and gAMA are the PNG's only colour chunks.
  theirExifAndXmp.icc.clear();
  // 150000 bytes: three APP2 segments.
  const PictureMetadata large = Ours(150000);
  // In a JPEG the file's own XMP and profile vanish even when only Exif is spliced: that case
  // expects one APP1 and no APP2. A PNG keeps its profile in that situation.
  const std::vector<Case> cases = {
      {"JPEG with APP0", ffJPEG, jpeg, Ours(), Ours(), {0xE0, 0xE1, 0xE1, 0xE2, 0xC0}, {}},
      {"JPEG without APP0",
       ffJPEG,
       WithoutApp0(jpeg),
       Ours(),
       Ours(),
       {0xE1, 0xE1, 0xE2, 0xC0},
       {}},
      {"JPEG with its own Exif, XMP and profile",
       ffJPEG,
       Written(ffJPEG, Theirs()),
       Ours(),
       Ours(),
       {0xE0, 0xE1, 0xE1, 0xE2, 0xC0},
       {}},
      {"JPEG with its own metadata, only Exif spliced",
       ffJPEG,
       Written(ffJPEG, Theirs()),
       exifOnly,
       exifOnly,
       {0xE0, 0xE1, 0xC0},
       {}},
      {"JPEG with a profile over several segments",
       ffJPEG,
       Written(ffJPEG, Theirs()),
       large,
       large,
       {0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xC0},
       {}},
      {"PNG", ffPNG, png, Ours(), Ours(), {}, {"IHDR", "iCCP", "eXIf", "iTXt"}},
      {"PNG with its own iCCP, sRGB, gAMA, Exif and XMP",
       ffPNG,
       WithSrgbAndGamma(Written(ffPNG, Theirs())),
       Ours(),
       Ours(),
       {},
       {"IHDR", "iCCP", "eXIf", "iTXt"}},
      {"PNG keeps its sRGB and gAMA when no profile comes",
       ffPNG,
       WithSrgbAndGamma(Written(ffPNG, theirExifAndXmp)),
       exifOnly,
       exifOnly,
       {},
       {"IHDR", "eXIf", "sRGB", "gAMA", "pHYs"}},
      {"PNG keeps its own profile when none comes",
       ffPNG,
       Written(ffPNG, Theirs()),
       exifOnly,
       theirProfileOurExif,
       {},
       {"IHDR", "eXIf", "iCCP", "pHYs"}},
  };
  // Each case decodes the file before and after the splice and compares the metadata, the pixels
  // and the file's structure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::Loaded before = test::LoadBytes(c.file, c.format);
    ASSERT_NE(before.dib, nullptr);
    std::vector<uint8_t> bytes = c.file;
    // The splice edits `bytes` in place and must report Spliced.
    ASSERT_EQ(SpliceMetadata(bytes, c.spliced), SpliceStatus::Spliced);
    TpelImageInfo info;
    const test::Loaded after = test::LoadBytes(bytes, c.format, &info);
    ASSERT_NE(after.dib, nullptr);
    EXPECT_EQ(after.error, ecNone);
    EXPECT_EQ(info.Metadata, c.readBack);
    // Pixels are compared after conversion to RGB, so the decoded picture must be identical.
    EXPECT_EQ(test::ToRgb(*after.dib).rgb, test::ToRgb(*before.dib).rgb);
    if (c.format == ffJPEG) {
      const std::vector<int> markers = JpegMarkers(bytes);
      ASSERT_GE(markers.size(), c.jpegHead.size());
      // Only the leading markers are compared, up to and including the frame header.
      EXPECT_EQ(std::vector<int>(markers.begin(), markers.begin() + c.jpegHead.size()), c.jpegHead);
      // Everything from the frame header on is the file's own, byte for byte.
      const auto frame = c.file.begin() + static_cast<std::ptrdiff_t>(FrameHeaderAt(c.file));
      const size_t tail = static_cast<size_t>(c.file.end() - frame);
      ASSERT_GE(bytes.size(), tail);
      EXPECT_TRUE(std::equal(frame, c.file.end(), bytes.end() - static_cast<std::ptrdiff_t>(tail)));
    } else {
      const std::vector<std::string> chunks = PngChunks(bytes);
      ASSERT_GE(chunks.size(), c.pngHead.size());
      EXPECT_EQ(std::vector<std::string>(chunks.begin(), chunks.begin() + c.pngHead.size()),
                c.pngHead);
      // pngcheck runs only when it is installed. It recomputes the chunk CRCs, so its exit code
      // must be 0.
      if (test::HaveTool("pngcheck")) {
        test::TempDir dir;
        ASSERT_TRUE(test::WriteFileBytes(dir.File("spliced.png"), bytes));
        std::string out;
        EXPECT_EQ(test::RunCommand("pngcheck " + test::ShellQuote(dir.File("spliced.png")), &out),
                  0)
            << out;
      }
    }
  }
}

// cjpeg's plain, progressive and restart-marked JPEGs and the program's PNG: exiftool finds the
// tags, and djpeg (for the JPEGs) decodes the same pixels as before.
TEST(MetadataSplice, ExiftoolReadsTheSplicedTags) {
  // Uses external tools: skipped unless exiftool, cjpeg, djpeg and the profile used for tagging
  // are all present.
  if (!test::HaveMetadataTools() || !test::HaveTool("djpeg"))
    GTEST_SKIP() << "exiftool, cjpeg, djpeg or the ICC profile missing";
  test::TempDir dir;
  test::TaggedJpeg tagged;
  ASSERT_TRUE(test::MakeTaggedJpeg(dir, tagged));
  PictureMetadata upright = tagged.metadata;
  // The Exif put into the files is the tagged picture's Exif with its orientation set to 1.
  upright.exif = ExifWithOrientationOne(upright.exif);
  const std::string ppm = dir.File("plain.ppm");
  ASSERT_TRUE(test::WritePpm(ppm, test::ToRgb(*Pixels())));
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"spliced.png", Written(ffPNG)}};
  // cjpeg is run three times with different options. The option text becomes part of the output
  // name.
  for (const char* options : {"", "-progressive", "-restart 1"}) {
    const std::string plain = dir.File("plain.jpg");
    ASSERT_EQ(test::RunCommand("cjpeg -quality 80 " + std::string(options) + " " +
                               test::ShellQuote(ppm) + " > " + test::ShellQuote(plain)),
              0);
    // plain.jpg is overwritten on each run, so its bytes are read into memory right away.
    files.emplace_back(std::string("spliced") + options + ".jpg", test::ReadFileBytes(plain));
  }
  for (const auto& [name, plain] : files) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = plain;
    ASSERT_EQ(SpliceMetadata(bytes, upright), SpliceStatus::Spliced);
    const std::string spliced = dir.File(name);
    ASSERT_TRUE(test::WriteFileBytes(spliced, bytes));
    test::ExpectCarriesTags(spliced, tagged.path, tagged.metadata.icc, true);
    // djpeg's decode of the spliced JPEG must equal its decode of the original, byte for byte.
    if (name.ends_with(".jpg")) {
      // The original bytes are written out again because plain.jpg now holds only the last cjpeg
      // output.
      ASSERT_TRUE(test::WriteFileBytes(dir.File("before.jpg"), plain));
      std::string before, after;
      EXPECT_EQ(test::RunCommand("djpeg " + test::ShellQuote(dir.File("before.jpg")), &before), 0);
      EXPECT_EQ(test::RunCommand("djpeg " + test::ShellQuote(spliced), &after), 0);
      EXPECT_FALSE(before.empty());
      EXPECT_EQ(after, before);
    }
  }
}

// ImageMagick copies a photo's Exif, XMP and profile into what it writes, in a PNG also as
// "Raw profile" texts and one text per Exif tag: all of it gives way to ours.
TEST(MetadataSplice, WhatImageMagickCopiedGivesWay) {
  // Uses ImageMagick's convert to copy the tagged photo's metadata into a JPEG and a PNG. Each is
  // then spliced with the kept choice and with the stripped choice.
  if (!test::HaveMetadataTools() || !test::HaveTool("/usr/bin/convert"))
    GTEST_SKIP() << "exiftool, cjpeg, ImageMagick or the ICC profile missing";
  test::TempDir dir;
  test::TaggedJpeg tagged;
  ASSERT_TRUE(test::MakeTaggedJpeg(dir, tagged));
  for (const char* name : {"copied.jpg", "copied.png"}) {
    const std::string copied = dir.File(name);
    ASSERT_EQ(test::RunCommand("/usr/bin/convert " + test::ShellQuote(tagged.path) + " " +
                               test::ShellQuote(copied)),
              0);
    for (const MetadataChoice choice : {MetadataChoice::Keep, MetadataChoice::Strip}) {
      SCOPED_TRACE(std::string(name) + " " + std::string(MetadataChoiceWord(choice)));
      PictureMetadata chosen = ChosenMetadata(tagged.metadata, choice);
      chosen.exif = ExifWithOrientationOne(chosen.exif);
      std::vector<uint8_t> bytes = test::ReadFileBytes(copied);
      // ClearsFile makes an empty part remove the file's own copy instead of leaving it in place.
      ASSERT_EQ(SpliceMetadata(bytes, chosen, EmptyMetadata::ClearsFile), SpliceStatus::Spliced);
      const std::string spliced = dir.File(std::string("spliced-") + name);
      ASSERT_TRUE(test::WriteFileBytes(spliced, bytes));
      // With Keep, the spliced file must carry the photo's tags.
      if (choice == MetadataChoice::Keep) {
        test::ExpectCarriesTags(spliced, tagged.path, tagged.metadata.icc, true);
        continue;
      }
      // With Strip, no GPS, Exif or XMP tag may remain, including ImageMagick's per-tag PNG texts.
      for (const auto& [tag, value] : test::ExiftoolTags(spliced)) {
        EXPECT_EQ(tag.find("GPS"), std::string::npos) << tag;
        EXPECT_NE(tag.rfind("EXIF:", 0), 0u) << tag;
        EXPECT_NE(tag.rfind("PNG:Exif", 0), 0u) << tag;  // ImageMagick's "exif:Make" texts
        EXPECT_NE(tag.rfind("XMP", 0), 0u) << tag;
      }
      // Strip still leaves the photo's profile in the file.
      EXPECT_EQ(test::ExiftoolIcc(spliced), tagged.metadata.icc);
    }
  }
}

// By default, empty metadata changes nothing. With ClearsFile it removes the file's own metadata,
// except a PNG's profile.
TEST(MetadataSplice, EmptyMetadataLeavesTheFileOrClearsItsOwn) {
  for (const ImageFileFormat format : {ffJPEG, ffPNG}) {
    SCOPED_TRACE(format == ffJPEG ? "JPEG" : "PNG");
    const std::vector<uint8_t> theirs = Written(format, Theirs());
    std::vector<uint8_t> bytes = theirs;
    // The result is Unchanged, and the byte comparison on the next line confirms that nothing
    // moved.
    EXPECT_EQ(SpliceMetadata(bytes, {}), SpliceStatus::Unchanged);
    EXPECT_EQ(bytes, theirs);
    // Splicing empty metadata with ClearsFile on the same bytes now counts as a change.
    ASSERT_EQ(SpliceMetadata(bytes, {}, EmptyMetadata::ClearsFile), SpliceStatus::Spliced);
    TpelImageInfo info;
    ASSERT_NE(test::LoadBytes(bytes, format, &info).dib, nullptr);
    // A JPEG loses its profile with the rest; a PNG keeps how its colours are meant.
    PictureMetadata left;
    if (format == ffPNG) left.icc = Theirs().icc;
    EXPECT_EQ(info.Metadata, left);
  }
}

// For a file that cannot be walked from start to end, the splice reports NotParsed and leaves its
// bytes exactly as they were.
TEST(MetadataSplice, AFileThatCannotBeFollowedIsLeftUnchanged) {
  const std::vector<uint8_t> jpeg = Written(ffJPEG, Theirs()), png = Written(ffPNG, Theirs());
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Patching offset 4 to 0xFF makes the first segment's length run past the end. Bytes 4 and 5 set
  // to 0 and 1 give a length of 1. In the PNG, offset 33 is the high byte of the length of the
  // chunk after IHDR, offset 12 is the first letter of IHDR's type, and offset 37 is the first
  // type byte of the next chunk.
  const std::vector<Bad> files = {
      {"empty", {}},
      {"JPEG signature only", test::Cut(jpeg, 2)},
      {"JPEG cut in a segment's length", test::Cut(jpeg, 5)},
      {"JPEG cut in its Exif segment", test::Cut(jpeg, 30)},
      {"JPEG cut in its coded data", test::Cut(jpeg, jpeg.size() - 10)},
      {"JPEG without EOI", test::Cut(jpeg, jpeg.size() - 2)},
      {"JPEG segment length past the end", test::Patched(jpeg, 4, 0xFF)},
      {"JPEG segment length below 2", test::Patched(test::Patched(jpeg, 4, 0), 5, 1)},
      {"JPEG with garbage after SOI", test::Patched(jpeg, 2, 0x12)},
      {"PNG signature only", test::Cut(png, 8)},
      {"PNG cut in IHDR", test::Cut(png, 20)},
      {"PNG cut before IEND", test::Cut(png, png.size() - 12)},
      {"PNG chunk length past the end", test::Patched(png, 33, 0x7F)},
      {"PNG whose first chunk is not IHDR", test::Patched(png, 12, 'X')},
      {"PNG with garbage for a chunk type", test::Patched(png, 37, 0)},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
  };
  for (const Bad& bad : files) {
    SCOPED_TRACE(bad.what);
    std::vector<uint8_t> bytes = bad.bytes;
    EXPECT_EQ(SpliceMetadata(bytes, Ours()), SpliceStatus::NotParsed);
    EXPECT_EQ(bytes, bad.bytes);
  }
}

}  // namespace
}  // namespace pelmora
