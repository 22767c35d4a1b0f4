// The IFD reader and writer, and files whose structure is damaged or unusual: each gives its
// code (with the rows read so far where there are some), never a crash.
#include <gtest/gtest.h>

#include <functional>

#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "codecs/tiff/tiff_tag_mgr.h"
#include "tiff/tiff_test_helpers.h"

namespace pelmora::test {
namespace {

// A TIFF of one 8 x 4 gray strip at offset 8, with tags edited by the caller.
std::vector<uint8_t> BuildTiff(bool bigEndian, const std::function<void(TpelTAGMgr&)>& edit) {
  std::vector<uint8_t> pixels(32);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 8);
  TpelTAGMgr ifd;
  ifd.AddLong(tiff_tag::ImageWidth, 8);
  ifd.AddLong(tiff_tag::ImageLength, 4);
  ifd.AddShort(tiff_tag::BitsPerSample, 8);
  ifd.AddShort(tiff_tag::Compression, 1);
  ifd.AddShort(tiff_tag::Photometric, 1);
  ifd.AddLong(tiff_tag::StripOffsets, 8);
  ifd.AddLong(tiff_tag::StripByteCounts, 32);
  ifd.AddLong(tiff_tag::RowsPerStrip, 4);
  edit(ifd);
  std::vector<uint8_t> file = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 40}
                                        : std::vector<uint8_t>{'I', 'I', 42, 0, 40, 0, 0, 0};
  file.insert(file.end(), pixels.begin(), pixels.end());
  const std::vector<uint8_t> bytes = ifd.Serialize(40, 0, bigEndian);
  file.insert(file.end(), bytes.begin(), bytes.end());
  return file;
}

TEST(TiffTags, IfdRoundTripsInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    TpelTAGMgr out;
    out.AddShort(300, 0xABCD);
    const uint16_t three[3] = {1, 2, 0xFFFE};
    out.AddShorts(301, three);
    const uint32_t longs[2] = {7, 0x01020304};
    out.AddLongs(302, longs);
    out.AddRational(303, 72, 1);
    out.AddText(304, "abc");
    out.AddText(305, "longer text");
    out.Add(306, ttUndefined, 5, {1, 2, 3, 4, 5});
    const std::vector<uint8_t> bytes = out.Serialize(8, 1234, big);
    EXPECT_EQ(bytes.size(), out.ByteSize());
    std::vector<uint8_t> file = big ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                                    : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
    file.insert(file.end(), bytes.begin(), bytes.end());
    // A single SHORT sits in the first two bytes of the value field, in the file's order.
    EXPECT_EQ(file[8 + 2 + 8], big ? 0xAB : 0xCD);
    EXPECT_EQ(file[8 + 2 + 9], big ? 0xCD : 0xAB);
    MemoryStream stream(file);
    TpelBufferStream buffer;
    buffer.Attach(&stream);
    buffer.BigEndian = big;
    TpelTAGMgr in;
    ASSERT_TRUE(in.ReadIfd(buffer, 0, 8));
    EXPECT_EQ(in.NextIfd, 1234u);
    ASSERT_EQ(in.Tags.size(), out.Tags.size());
    for (const TpelTIFFTAG& t : out.Tags) {
      const TpelTIFFTAG* r = in.Find(t.Tag);
      ASSERT_TRUE(r) << t.Tag;
      EXPECT_TRUE(r->Loaded);
      EXPECT_EQ(r->Type, t.Type);
      EXPECT_EQ(r->Count, t.Count);
      EXPECT_EQ(r->Data, t.Data) << t.Tag;
    }
    EXPECT_EQ(in.Integer(301, 0, 2), 0xFFFEu);
    EXPECT_EQ(in.Integer(302, 0, 1), 0x01020304u);
    double dpi = 0;
    EXPECT_TRUE(in.Number(303, dpi));
    EXPECT_EQ(dpi, 72);
    EXPECT_EQ(in.Text(305), "longer text");
  }
}

TEST(TiffTags, ValuesOutsideTheStreamStayUnloadedAndEntriesAreCapped) {
  TpelTAGMgr out;
  for (uint16_t i = 0; i < 300; ++i) out.AddShort(static_cast<uint16_t>(1000 + i), i);
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::vector<uint8_t> bytes = out.Serialize(8, 77, false);
  file.insert(file.end(), bytes.begin(), bytes.end());
  // Entry 0 becomes a LONG array of 100 elements at an offset past the end.
  file[8 + 2 + 2] = ttLong;
  file[8 + 2 + 4] = 100;
  file[8 + 2 + 8] = 0xF0;
  file[8 + 2 + 11] = 0x7F;
  MemoryStream stream(file);
  TpelBufferStream buffer;
  buffer.Attach(&stream);
  TpelTAGMgr in;
  ASSERT_TRUE(in.ReadIfd(buffer, 0, 8));
  EXPECT_EQ(in.EntryCount, 300);
  EXPECT_EQ(in.Tags.size(), TpelTAGMgr::kMaxTags);
  EXPECT_EQ(in.NextIfd, 77u);
  ASSERT_TRUE(in.Find(1000));
  EXPECT_FALSE(in.Find(1000)->Loaded);
  EXPECT_EQ(in.Integer(1000, 99), 99u);
  EXPECT_FALSE(in.ReadIfd(buffer, 0, static_cast<uint32_t>(file.size())));
}

TEST(TiffStructure, BuiltFileReadsInBothByteOrders) {
  for (bool big : {false, true}) {
    const OurRead read = ReadTiffBytes(BuildTiff(big, [](TpelTAGMgr&) {}));
    ASSERT_TRUE(read.dib);
    EXPECT_EQ(read.error, ecNone);
    EXPECT_EQ(read.dib->RowFromTop(1)[3], 11 * 8);
  }
}

TEST(TiffStructure, DamagedOrUnusualTagsGiveTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(TpelTAGMgr&)> edit;
    ErrorCode error;
    bool partialImage;
  } cases[] = {
      {"5-6-5 bits",
       [](TpelTAGMgr& t) {
         const uint16_t b[3] = {5, 6, 5};
         t.AddShorts(tiff_tag::BitsPerSample, b);
         t.AddShort(tiff_tag::SamplesPerPixel, 3);
         t.AddShort(tiff_tag::Photometric, 2);
       },
       ecFormatNotSupported, false},
      {"2 bits", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::BitsPerSample, 2); },
       ecBitDepthNotSupported, false},
      {"4-bit gray and alpha",
       [](TpelTAGMgr& t) {
         t.AddShort(tiff_tag::SamplesPerPixel, 2);
         t.AddShort(tiff_tag::BitsPerSample, 4);
       },
       ecBitDepthNotSupported, false},
      {"YCbCr", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Photometric, 6); },
       ecColorDepthNotSupported, false},
      {"RGB of one sample", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Photometric, 2); },
       ecColorDepthNotSupported, false},
      {"deflate", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Compression, 8); },
       ecCompressionNotSupported, false},
      {"fax of gray", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::Compression, 4); },
       ecColorFormatNotSupported, false},
      {"fill order 2", [](TpelTAGMgr& t) { t.AddShort(tiff_tag::FillOrder, 2); },
       ecBitOrderNotSupported, false},
      {"predictor on 1 bit",
       [](TpelTAGMgr& t) {
         t.AddShort(tiff_tag::BitsPerSample, 1);
         t.AddShort(tiff_tag::Compression, 5);
         t.AddShort(tiff_tag::Predictor, 2);
       },
       ecPredictorBitDepth, false},
      {"no strips", [](TpelTAGMgr& t) { t.Remove(tiff_tag::StripOffsets); }, ecFormatNotSupported,
       false},
      {"no width", [](TpelTAGMgr& t) { t.Remove(tiff_tag::ImageWidth); }, ecUnknownFormat, false},
      {"huge",
       [](TpelTAGMgr& t) {
         t.AddLong(tiff_tag::ImageWidth, 0x7FFFFFFF);
         t.AddLong(tiff_tag::ImageLength, 0x7FFFFFFF);
       },
       ecPictureTooLarge, false},
      // Uncompressed rows that the file cannot hold are refused before the picture is made.
      {"strip past the end", [](TpelTAGMgr& t) { t.AddLong(tiff_tag::StripOffsets, 1000000); },
       ecFileTooShortForPicture, false},
      {"short strip",
       [](TpelTAGMgr& t) {
         t.AddLong(tiff_tag::ImageLength, 100);
         t.AddLong(tiff_tag::RowsPerStrip, 100);
       },
       ecFileTooShortForPicture, false},
      {"missing strip", [](TpelTAGMgr& t) { t.AddLong(tiff_tag::RowsPerStrip, 2); },
       ecUnexpectedEndOfData, true},
      {"PackBits cut",
       [](TpelTAGMgr& t) {
         t.AddShort(tiff_tag::Compression, 32773);
         t.AddLong(tiff_tag::StripByteCounts, 3);
       },
       ecUnexpectedEndOfData, true},
      {"G4 ending early",
       [](TpelTAGMgr& t) {
         t.AddShort(tiff_tag::BitsPerSample, 1);
         t.AddShort(tiff_tag::Compression, 4);
       },
       ecUnexpectedEndOfData, true},
      {"G4 of junk",
       [](TpelTAGMgr& t) {
         t.AddShort(tiff_tag::BitsPerSample, 1);
         t.AddShort(tiff_tag::Compression, 4);
         t.AddLong(tiff_tag::StripOffsets, 9);
       },
       ecDecompressionError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRead(ReadTiffBytes(BuildTiff(false, c.edit)), c.error, c.partialImage);
  }
}

TEST(TiffStructure, HeadersThatAreNotTiff) {
  const std::vector<std::vector<uint8_t>> heads = {{},
                                                   {'I', 'I'},
                                                   {'I', 'I', 43, 0, 8, 0, 0, 0},
                                                   {'X', 'X', 42, 0, 8, 0, 0, 0},
                                                   {'M', 'M', 42, 0, 0, 0, 0, 8}};
  for (const auto& head : heads) EXPECT_EQ(ReadTiffBytes(head).error, ecUnknownFormat);
  // A header whose IFD lies outside the file has no image 0.
  EXPECT_EQ(ReadTiffBytes({'I', 'I', 42, 0, 0xFF, 0, 0, 0}).error, ecNoMoreImages);
  TpelTIFFImage codec;
  codec.LoadFromStream(nullptr);
  EXPECT_EQ(codec.Error, ecNotOpen);
}

// Every prefix of real files, and files with bytes flipped, through the manager's reader
// search: a code and no crash (the sanitizer build checks the memory side).
TEST(TiffStructure, CutAndFlippedFilesDoNotCrash) {
  std::vector<std::vector<uint8_t>> files = {
      ReadFileBytes(DataPath("tiff/fax4.tiff")), ReadFileBytes(DataPath("tiff/l1.tiff")),
      ReadFileBytes(DataPath("tiff/hpredict.tiff")), ReadFileBytes(DataPath("tiff/camera_mh.tif"))};
  TempDir dir;
  auto runs = RunLengthPattern();
  for (uint8_t kind : {TpelTIFFImage::kT4TwoDimensional, TpelTIFFImage::kPackBits}) {
    ASSERT_EQ(WriteTiff(dir.File("w.tif"), *runs, kind), 0);
    files.push_back(ReadFileBytes(dir.File("w.tif")));
  }
  TpelImageFileMgr manager;
  for (const auto& file : files) {
    ASSERT_FALSE(file.empty());
    const size_t step = std::max<size_t>(1, file.size() / 400);
    for (size_t cut = 0; cut < file.size(); cut += step) {
      MemoryStream stream(
          std::vector<uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
      manager.LoadFromStream(&stream, ffTIFF);
    }
    for (size_t at = 0; at < file.size(); at += step) {
      std::vector<uint8_t> flipped = file;
      flipped[at] ^= 0xFF;
      MemoryStream stream(flipped);
      manager.LoadFromStream(&stream, ffByExtension);
    }
  }
  SUCCEED();
}

}  // namespace
}  // namespace pelmora::test

namespace pelmora::test {
namespace {

// A TIFF inside a larger stream: offsets count from its own header, and the reader leaves the
// stream after the image's last byte.
TEST(TiffStructure, StreamsThatDoNotStartAtZero) {
  auto dib = RunLengthPattern();
  MemoryStream stream(std::vector<uint8_t>(100, 0xEE));
  stream.Seek(100);
  TpelImageFileMgr manager;
  manager.Compression = TpelTIFFImage::kT6;
  manager.SaveToStream(&stream, ffTIFF, dib.get());
  ASSERT_EQ(manager.LastError(), ecNone);
  const int64_t end = stream.Size();
  stream.Seek(100);
  auto back = manager.LoadFromStream(&stream, ffByExtension);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->bits, dib->bits);
  EXPECT_EQ(manager.Compression, TpelTIFFImage::kT6);
  EXPECT_EQ(stream.Position(), end);
  EXPECT_EQ(manager.ImageInfo().FileSize, end - 100);
}

}  // namespace
}  // namespace pelmora::test

namespace pelmora::test {
namespace {

// Found by fuzzing: 30 x 67108863 pixels of G3 data in a few hundred bytes. The strip buffer is
// sized by what the bytes can decode, so this reads the few rows there are and stops.
TEST(TiffStructure, TallPictureOfFewBytes) {
  const OurRead read = ReadTiff(DataPath("tiff/bad/tall_g3.tif"));
  EXPECT_NE(read.error, ecNone);
  if (read.dib) {
    EXPECT_EQ(read.dib->Width(), 30);
  }
}

}  // namespace
}  // namespace pelmora::test

namespace pelmora::test {
namespace {

// The writer puts the colour map last, so a file cut by one byte loses part of it: that is a
// failed read, not a picture in gray levels.
TEST(TiffStructure, PaletteWhoseColourMapIsCutOff) {
  std::vector<RgbQuad> colors(16);
  for (int i = 0; i < 16; ++i)
    colors[i] = RgbQuad{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                        static_cast<uint8_t>(i * 5), 0};
  auto dib = Dib::Create(6, 3, 4, colors);
  for (size_t i = 0; i < dib->bits.size(); ++i) dib->bits[i] = static_cast<uint8_t>(i * 37);
  TempDir dir;
  ASSERT_EQ(WriteTiff(dir.File("pal.tif"), *dib, TpelTIFFImage::kNone), 0);
  std::vector<uint8_t> file = ReadFileBytes(dir.File("pal.tif"));
  const OurRead whole = ReadTiffBytes(file);
  ASSERT_EQ(whole.error, ecNone);
  ASSERT_TRUE(whole.dib);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(whole.dib->PixelColor(x, y), dib->PixelColor(x, y));
  file.pop_back();
  const OurRead cut = ReadTiffBytes(file);
  EXPECT_EQ(cut.error, ecException);
  EXPECT_FALSE(cut.dib);
}

}  // namespace
}  // namespace pelmora::test
