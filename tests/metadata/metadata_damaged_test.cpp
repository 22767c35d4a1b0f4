// Metadata that cannot be put back together is dropped and the picture still read: a JPEG whose
// ICC chunks do not number up, a PNG whose iCCP chunk lies about its zlib data. Also what other
// writers make that the program does not write itself: a compressed XMP iTXt chunk, zlib's own
// deflate in iCCP, PNG and TIFF files from exiftool.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/format_manager.h"
#include "platform/crc32.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

const char kLargeProfile[] = "/usr/share/color/icc/ITULab.icc";
const char kSmallProfile[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";

// Every test here skips unless exiftool is found and both profile files read back with at least
// one byte.
bool HaveInputs() {
  return test::HaveTool("exiftool") && !test::ReadFileBytes(kSmallProfile).empty() &&
         !test::ReadFileBytes(kLargeProfile).empty();
}

// What one read leaves behind: the picture, the manager's last error, and a copy of the metadata
// record taken before the manager goes out of scope.
struct ReadResult {
  std::unique_ptr<Dib> dib;
  ErrorCode error = ecNone;
  PictureMetadata metadata;
};

// A fresh manager for each read, so no error or record from an earlier case carries into the next.
ReadResult ReadBytes(const std::vector<uint8_t>& bytes, ImageFileFormat format) {
  TpelImageFileMgr manager;
  MemoryStream stream(bytes);
  ReadResult result;
  result.dib = manager.LoadFromStream(&stream, format);
  result.error = manager.LastError();
  result.metadata = manager.ImageInfo().Metadata;
  return result;
}

// Only the paths are shell-quoted. Option text with spaces or `<` must carry its own quotes, as
// the exiftool tag arguments do.
std::string Command(const std::string& words, std::initializer_list<std::string> paths) {
  std::string line = words;
  for (const std::string& path : paths) line += " " + test::ShellQuote(path);
  return line;
}

// Offsets of the APP2 ICC segments' number bytes (the count follows), in file order.
std::vector<size_t> IccNumberOffsets(const std::vector<uint8_t>& jpeg) {
  std::vector<size_t> offsets;
  // Starts after the two SOI bytes. The loop ends at SOS (0xDA), at a byte that is not 0xFF, or
  // when fewer than 18 bytes are left: marker 2, length 2, identifier 11, NUL 1, number 1, count
  // 1.
  size_t at = 2;
  while (at + 18 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    // The big-endian length counts itself but not the marker, which is why the step is 2 + length.
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    // Only the 11 letters of the identifier are compared. The NUL sits at at + 15, the number at
    // at + 16 and the count at at + 17.
    if (jpeg[at + 1] == 0xE2 && std::equal(jpeg.begin() + at + 4, jpeg.begin() + at + 15,
                                           std::string("ICC_PROFILE").begin()))
      offsets.push_back(at + 16);
    at += 2 + length;
  }
  return offsets;
}

TEST(MetadataDamaged, JpegIccChunksThatDoNotNumberUpAreDropped) {
  if (!HaveInputs()) GTEST_SKIP() << "exiftool or icc-profiles-free missing";
  test::TempDir dir;
  const std::string plain = dir.File("plain.jpg"), source = dir.File("source.jpg");
  ASSERT_EQ(
      test::RunCommand(Command("/usr/bin/convert -size 40x30 gradient:red-blue -strip", {plain})),
      0);
  ASSERT_EQ(
      test::RunCommand(Command("exiftool -q -q -Orientation#=6 -XMP-dc:Title=T '-ICC_Profile<=" +
                                   std::string(kLargeProfile) + "' -o",
                               {source, plain})),
      0);
  const std::vector<uint8_t> good = test::ReadFileBytes(source);
  const std::vector<size_t> numbers = IccNumberOffsets(good);
  // Seven segments are needed so that numbers[6] exists for the cases below.
  ASSERT_EQ(numbers.size(), 7u);
  const ReadResult reference = ReadBytes(good, ffJPEG);
  ASSERT_NE(reference.dib, nullptr);
  // The untouched file gives the whole profile back. So an empty profile in a case comes from the
  // damage alone.
  ASSERT_EQ(reference.metadata.icc, test::ReadFileBytes(kLargeProfile));

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // Each case changes one byte. numbers[i] is a sequence number and numbers[i] + 1 its count.
  // numbers[4] - 2 is the last letter of that segment's identifier, so segment 5 is no longer seen
  // as ICC and the profile has a gap.
  const Case cases[] = {
      {"a number seen twice", numbers[2], 2},
      {"number 0", numbers[0], 0},
      {"a number above the count", numbers[6], 8},
      {"a count that changes", numbers[3] + 1, 6},
      {"a count of 0", numbers[0] + 1, 0},
      {"a missing chunk (its identifier spoilt)", numbers[4] - 2, 'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult damaged = ReadBytes(test::Patched(good, c.at, c.value), ffJPEG);
    ASSERT_NE(damaged.dib, nullptr);
    // Only the profile is lost. The read reports no error, XMP and Exif match the reference, and
    // no pixel differs.
    EXPECT_EQ(damaged.error, ecNone);
    EXPECT_TRUE(damaged.metadata.icc.empty());
    EXPECT_EQ(damaged.metadata.xmp, reference.metadata.xmp);
    EXPECT_EQ(damaged.metadata.exif, reference.metadata.exif);
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*damaged.dib), test::ToRgb(*reference.dib)), 0);
  }
  // A file cut inside the chunks: no crash, and no half profile.
  for (size_t cut : {numbers[3] + 100, numbers[6] + 10}) {
    const ReadResult damaged = ReadBytes(test::Cut(good, cut), ffJPEG);
    EXPECT_TRUE(damaged.metadata.icc.empty()) << cut;
  }
}

// A PNG as (type, data) chunks, and back to bytes with fresh CRCs.
using Chunks = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
// Skips the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type, the data
// and a 4-byte CRC, hence the step of 12 + length. The CRC is not kept.
Chunks SplitPng(const std::vector<uint8_t>& png) {
  Chunks chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length =
        size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
    chunks.emplace_back(std::string(png.begin() + at + 4, png.begin() + at + 8),
                        std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length));
    at += 12 + length;
  }
  return chunks;
}
// The CRC is computed anew over type and data. An edited chunk therefore passes any CRC check, and
// each case's damage lies only in the chunk's contents.
std::vector<uint8_t> JoinPng(const Chunks& chunks) {
  std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
  auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
  };
  for (const auto& [type, data] : chunks) {
    put32(static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(Crc32(typed));
  }
  return png;
}
// `chunk` in place of the chunks of its type, before IDAT.
std::vector<uint8_t> WithChunk(const std::vector<uint8_t>& png, const std::string& type,
                               const std::vector<uint8_t>& data) {
  // Every chunk of `type` is dropped, and the new one goes in once, just before the first IDAT of
  // a run.
  Chunks chunks;
  for (auto& chunk : SplitPng(png)) {
    if (chunk.first == type) continue;
    // Without the back() check the chunk would be inserted before every IDAT of a multi-IDAT
    // image. A PNG without IDAT gets no new chunk at all.
    if (chunk.first == "IDAT" && (chunks.empty() || chunks.back().first != "IDAT"))
      chunks.emplace_back(type, data);
    chunks.push_back(std::move(chunk));
  }
  return JoinPng(chunks);
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& bytes) {
  // compressBound gives room for the worst case. compress2 writes the real length back into
  // `size`, and the resize trims to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  return out;
}

// A head with embedded NULs must be built as a string_view with an explicit length, as the callers
// do with 13, 22 and 2.
std::vector<uint8_t> Concat(std::string_view head, const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> out(head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(MetadataDamaged, PngChunksThatLieAreDropped) {
  if (!HaveInputs()) GTEST_SKIP() << "exiftool or icc-profiles-free missing";
  test::TempDir dir;
  const std::string source = dir.File("source.png");
  ASSERT_EQ(
      test::RunCommand(Command("/usr/bin/convert -size 40x30 gradient:red-blue -strip", {source})),
      0);
  const std::vector<uint8_t> plain = test::ReadFileBytes(source);
  const ReadResult reference = ReadBytes(plain, ffPNG);
  ASSERT_NE(reference.dib, nullptr);
  const std::vector<uint8_t> profile = test::ReadFileBytes(kSmallProfile);
  // 11 letters of the name, its NUL terminator and compression method 0 make 13 bytes.
  const std::string_view name("ICC profile\0\0", 13);  // name, its NUL, method 0
  const std::vector<uint8_t> deflated = Zlib(profile);

  // zlib's own stream (level 9) reads: the program's inflate is not only its deflate's mirror.
  ASSERT_EQ(ReadBytes(WithChunk(plain, "iCCP", Concat(name, deflated)), ffPNG).metadata.icc,
            profile);

  std::vector<uint8_t> badAdler = deflated;
  // The last four bytes of a zlib stream are the Adler-32 value. Flipping one bit there leaves the
  // deflate data intact.
  badAdler.back() ^= 1;
  // Dropping 20 bytes removes the Adler-32 trailer and the end of the deflate data.
  std::vector<uint8_t> cut(deflated.begin(), deflated.end() - 20);
  // 17 MiB of zeros in a few KiB: over the bound.
  const std::vector<uint8_t> bomb = Zlib(std::vector<uint8_t>(size_t{17} << 20, 0));
  std::vector<uint8_t> badHeader = deflated;
  // The low four bits of the first zlib byte are the compression method. Here they become 9, which
  // is not deflate.
  badHeader[0] = 0x79;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  // In every case the picture must still read with no error.
  const Case cases[] = {
      {"a wrong Adler-32 value", Concat(name, badAdler)},
      {"the stream cut short", Concat(name, cut)},
      {"a profile over the bound", Concat(name, bomb)},
      {"not a zlib header", Concat(name, badHeader)},
      {"compression method 1", Concat(std::string_view("ICC profile\0\1", 13), deflated)},
      {"no end of the name", std::vector<uint8_t>(80, 'a')},
      {"an empty name", Concat(std::string_view("\0\0", 2), deflated)},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReadResult damaged = ReadBytes(WithChunk(plain, "iCCP", c.data), ffPNG);
    ASSERT_NE(damaged.dib, nullptr);
    EXPECT_EQ(damaged.error, ecNone);
    // The source was stripped, so the iCCP chunk is its only metadata. A dropped chunk therefore
    // leaves the whole record empty.
    EXPECT_TRUE(damaged.metadata.Empty());
    EXPECT_EQ(test::MaxDifference(test::ToRgb(*damaged.dib), test::ToRgb(*reference.dib)), 0);
  }

  // XMP in a compressed iTXt chunk, as other writers may store it, and a damaged one.
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>compressed</x:xmpmeta>";
  const std::vector<uint8_t> packed = Zlib(std::vector<uint8_t>(packet.begin(), packet.end()));
  // 17 letters, then the keyword's NUL, compression flag 1 and method 0. An empty language tag and
  // an empty translated keyword follow, each ended by a NUL: 22 bytes in all.
  const std::string_view keyword("XML:com.adobe.xmp\0\1\0\0\0", 22);
  const ReadResult compressed = ReadBytes(WithChunk(plain, "iTXt", Concat(keyword, packed)), ffPNG);
  EXPECT_EQ(std::string(compressed.metadata.xmp.begin(), compressed.metadata.xmp.end()), packet);
  std::vector<uint8_t> spoilt = packed;
  // One byte in the middle of the stream is spoilt. The packet is dropped, yet the picture still
  // reads.
  spoilt[spoilt.size() / 2] ^= 0x55;
  const ReadResult broken = ReadBytes(WithChunk(plain, "iTXt", Concat(keyword, spoilt)), ffPNG);
  ASSERT_NE(broken.dib, nullptr);
  EXPECT_TRUE(broken.metadata.xmp.empty());
}

// exiftool -b prints the tag's raw bytes, which are compared with what the program read.
std::string Block(const std::string& path, const std::string& tag) {
  std::string out;
  test::RunCommand(Command("exiftool -b -" + tag, {path}), &out);
  return out;
}
std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(MetadataDamaged, FilesOfOtherWritersRead) {
  if (!HaveInputs()) GTEST_SKIP() << "exiftool or icc-profiles-free missing";
  test::TempDir dir;
  struct Case {
    const char* extension;
    ImageFileFormat format;
    // Only the PNG case compares the Exif block byte for byte with exiftool's.
    bool exifBlock;  // TIFF holds Exif as directories, which the records carry
  };
  for (const Case& c : {Case{".png", ffPNG, true}, Case{".tif", ffTIFF, false}}) {
    SCOPED_TRACE(c.extension);
    const std::string plain = dir.File(std::string("plain") + c.extension);
    const std::string source = dir.File(std::string("source") + c.extension);
    ASSERT_EQ(
        test::RunCommand(Command("/usr/bin/convert -size 40x30 gradient:red-blue -strip", {plain})),
        0);
    // exiftool writes the tags into a copy of the stripped file.
    ASSERT_EQ(test::RunCommand(Command("exiftool -q -q -Orientation#=6 -Make=Pelmora "
                                       "'-DateTimeOriginal=2024:05:06 07:08:09' -GPSAltitude=35 "
                                       "-XMP-dc:Title=Zipped '-ICC_Profile<=" +
                                           std::string(kSmallProfile) + "' -o",
                                       {source, plain})),
              0);
    const ReadResult read = ReadBytes(test::ReadFileBytes(source), c.format);
    ASSERT_NE(read.dib, nullptr);
    EXPECT_EQ(read.metadata.icc, test::ReadFileBytes(kSmallProfile));
    EXPECT_EQ(Text(read.metadata.xmp), Block(source, "XMP"));
    if (c.exifBlock) {
      EXPECT_FALSE(read.metadata.exif.empty());
      EXPECT_EQ(Text(read.metadata.exif), Block(source, "EXIF"));
    }

    // A PNG's Exif block has no records beside it: the TIFF writer makes its directories.
    const std::string written = dir.File(std::string("written") + c.extension + ".tif");
    TpelImageFileMgr manager;
    auto dib = manager.LoadFromFile(source);
    ASSERT_NE(dib, nullptr);
    manager.Compression = 0;
    manager.SaveToFile(written, ffTIFF, dib.get());
    ASSERT_EQ(manager.LastError(), ecNone);
    std::string tags;
    // -s3 prints the values alone, one per line in argument order. -n gives the altitude as the
    // plain number 35.
    test::RunCommand(Command("exiftool -s3 -n -DateTimeOriginal -GPSAltitude", {written}), &tags);
    // The date and altitude read back from the written TIFF show that the Exif of either source
    // reached the TIFF writer's directories.
    EXPECT_EQ(tags, "2024:05:06 07:08:09\n35\n");
    EXPECT_EQ(Block(written, "ICC_Profile"), Text(read.metadata.icc));
  }
}

}  // namespace
}  // namespace pelmora
