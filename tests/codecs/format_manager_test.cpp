// The format manager: extension table, reader fallback, settings, stream positions, errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/compression_codes.h"
#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "support/test_support.h"

namespace pelmora {
namespace {

// Encodes a 4x3, 24-bit picture with the manager's own BMP writer and returns the file's bytes.
// The output is the same on every call, so callers may call it more than once in one expression
// and mix the results.
std::vector<uint8_t> SmallBmp() {
  auto dib = Dib::Create(4, 3, 24);
  // The cast keeps the low byte of i * 7, so i = 40 gives 280, stored as 24. This fills the
  // picture with varied values instead of one flat colour.
  for (size_t i = 0; i < dib->bits.size(); ++i) dib->bits[i] = static_cast<uint8_t>(i * 7);
  TpelImageFileMgr manager;
  MemoryStream out;
  manager.SaveToStream(&out, ffBMP, dib.get());
  // Copies the bytes out because `out` is destroyed when the function returns.
  return std::vector<uint8_t>(out.Data().begin(), out.Data().end());
}

// Letter case is ignored (GIF, JPG, HEIC), only the text after the last dot counts, a dot in a
// folder name is not an extension ("dir.v2/noext"), and a longer extension that merely starts with
// a known one ("avifs") is not matched.
TEST(FormatManager, ExtensionTable) {
  struct Case {
    const char* name;
    uint8_t code;
  };
  for (const Case& c :
       {Case{"a.GIF", ffGIF},           Case{"a.cri", ffCRI},       Case{"x/y.jpeg", ffJPEG},
        Case{"a.JPG", ffJPEG},          Case{"a.pbm", ffPBM},       Case{"a.pgm", ffPGM},
        Case{"a.png", ffPNG},           Case{"a.ppm", ffPPM},       Case{"a.bw", ffSGI},
        Case{"a.rgba", ffSGI},          Case{"a.sgi", ffSGI},       Case{"a.tif", ffTIFF},
        Case{"a.tiff", ffTIFF},         Case{"a.tga", ffTarga},     Case{"a.ico", ffICO},
        Case{"a.bmp", ffBMP},           Case{"a.rle", ffBMP},       Case{"a.dib", ffDIB},
        Case{"a.pcx", ffPCX},           Case{"a.webp", ffWebP},     Case{"a.avif", ffAVIF},
        Case{"a.jxl", ffJXL},           Case{"a.HEIC", ffHEIF},     Case{"a.heif", ffHEIF},
        Case{"a.hif", ffHEIF},          Case{"a.avifs", ffUnknown}, Case{"noext", ffUnknown},
        Case{"dir.v2/noext", ffUnknown}}) {
    // Streaming the name into the check labels each failing row with its file name.
    EXPECT_EQ(TpelImageFileMgr::FormatFromExtension(c.name), c.code) << c.name;
  }
}

// Quality is held within 1..100: 0 comes back as 1, 250 as 100, and a value inside the range is
// kept unchanged.
TEST(FormatManager, QualityIsClamped) {
  TpelImageFileMgr manager;
  manager.SetQuality(0);
  EXPECT_EQ(manager.Quality(), 1);
  manager.SetQuality(250);
  EXPECT_EQ(manager.Quality(), 100);
  manager.SetQuality(42);
  EXPECT_EQ(manager.Quality(), 42);
}

TEST(FormatManager, MissingFileGivesFourWithoutFallback) {
  TpelImageFileMgr manager;
  // The open fails before any reader runs, so LastError holds ecCannotOpen rather than the code
  // for an unrecognised format.
  EXPECT_EQ(manager.LoadFromFile("/nonexistent/folder/x.bmp"), nullptr);
  EXPECT_EQ(manager.LastError(), ecCannotOpen);
  EXPECT_EQ(ErrorText(ecCannotOpen), "Cannot open image file.");
}

// The name ends in ".xyz", which maps to no format, and the earlier dotted parts are not used. The
// manager therefore has to find the BMP by trying its readers.
TEST(FormatManager, FallsBackToEveryReader) {
  test::TempDir dir;
  // A BMP under a name that promises another format is found by trying every reader.
  const std::string misnamed = dir.File("picture.tga.pcx.xyz");
  // The ofstream is a temporary, so it is closed and its bytes flushed at the end of this
  // statement, before LoadFromFile opens the file.
  std::ofstream(misnamed, std::ios::binary)
      .write(reinterpret_cast<const char*>(SmallBmp().data()), SmallBmp().size());
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(misnamed);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffBMP);
  EXPECT_EQ(manager.ImageInfo().FileName, misnamed);
  // FileSize is the number of bytes in the encoded BMP, as returned by SmallBmp.
  EXPECT_EQ(manager.ImageInfo().FileSize, SmallBmp().size());

  // Bytes no reader accepts: no image and 9.
  const std::string junk = dir.File("junk.bmp");
  // 300 bytes that no reader accepts. Even the BMP reader, which the ".bmp" name points to first,
  // rejects them.
  std::ofstream(junk, std::ios::binary) << std::string(300, '\x11');
  EXPECT_EQ(manager.LoadFromFile(junk), nullptr);
  EXPECT_EQ(manager.LastError(), ecUnknownFormat);
}

// The BMP sits between 100 lead bytes and 10 trailing bytes. The checks show that a stream read
// starts at the current position and stops at the end of the image, not at the end of the stream.
TEST(FormatManager, StreamReadsStartAtTheStreamPosition) {
  const std::vector<uint8_t> bmp = SmallBmp();
  // The 0xAB fill makes offset 0 a place where no BMP starts. This matters for the second read
  // below.
  std::vector<uint8_t> data(100, 0xAB);
  data.insert(data.end(), bmp.begin(), bmp.end());
  data.insert(data.end(), 10, 0xCD);
  MemoryStream stream(data);
  // Seek(100) puts the stream exactly on the BMP's first byte.
  stream.Seek(100);
  TpelImageFileMgr manager;
  // A stream has no name, yet ffByExtension still finds the BMP here.
  auto dib = manager.LoadFromStream(&stream, ffByExtension);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(manager.ImageInfo().FileSize, bmp.size());
  // The reader consumed exactly the BMP and left the trailing 10 bytes unread, so Position is 100
  // + bmp.size() and not data.size().
  EXPECT_EQ(stream.Position(), 100 + static_cast<int64_t>(bmp.size()));
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffBMP);
  // A stream load records no file name.
  EXPECT_TRUE(manager.ImageInfo().FileName.empty());

  // A given code tries only that reader.
  stream.Seek(0);
  // From offset 0 the stream begins with 0xAB bytes. The BMP reader rejects them, and because a
  // format code was given, no other reader is tried.
  EXPECT_EQ(manager.LoadFromStream(&stream, ffBMP), nullptr);
  EXPECT_EQ(manager.LastError(), ecUnknownFormat);
  // A null stream is reported as its own error, not as an unknown format.
  EXPECT_EQ(manager.LoadFromStream(nullptr, ffBMP), nullptr);
  EXPECT_EQ(manager.LastError(), ecNoStream);
}

// Checks three cases in which a save writes no file: an unknown extension, a null picture, and a
// folder that cannot be created into.
TEST(FormatManager, WriteToUnknownExtensionWritesNothing) {
  test::TempDir dir;
  auto dib = Dib::Create(2, 2, 24);
  TpelImageFileMgr manager;
  // The failed load leaves a known error code in LastError. The next save must leave that code
  // untouched.
  manager.LoadFromFile("/nonexistent.bmp");
  const uint8_t before = manager.LastError();
  // ".xyz" gives no format, so the save neither creates the file nor changes LastError.
  manager.SaveToFile(dir.File("out.xyz"), ffByExtension, dib.get());
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.xyz")));
  EXPECT_EQ(manager.LastError(), before);
  // A null picture writes no file even though the extension is known.
  manager.SaveToFile(dir.File("out.bmp"), ffByExtension, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.bmp")));
  // A path inside a folder that does not exist fails at creation and sets ecCannotCreate.
  manager.SaveToFile("/nonexistent/dir/out.bmp", ffByExtension, dib.get());
  EXPECT_EQ(manager.LastError(), ecCannotCreate);
}

// Shows that a load overwrites the manager's Compression and Quality with what the file carries,
// and that a save clears ImageInfo.
TEST(FormatManager, ReadOverwritesSettingsAndWriteResetsInfo) {
  test::TempDir dir;
  auto dib = Dib::Create(6, 2, 8);
  TpelImageFileMgr manager;
  // The file is saved as an 8-bit picture with Compression 2, so it is written with RLE8.
  manager.Compression = 2;  // RLE8
  manager.SaveToFile(dir.File("rle.bmp"), ffByExtension, dib.get());
  ASSERT_EQ(manager.LastError(), ecNone);
  // Compression and Quality are reset to other values first. This proves that the load itself sets
  // them.
  manager.Compression = 0;
  manager.SetQuality(30);
  // The load sets Compression from the file's header and sets Quality to 100, replacing the 30 set
  // just before.
  ASSERT_NE(manager.LoadFromFile(dir.File("rle.bmp")), nullptr);
  EXPECT_EQ(manager.Compression, cmBmpRle8);
  EXPECT_EQ(manager.Quality(), 100);
  // Description is set by hand so the next save has something to clear.
  manager.ImageInfo().Description = "kept until the next write";
  manager.SaveToFile(dir.File("again.bmp"), ffByExtension, dib.get());
  EXPECT_TRUE(manager.ImageInfo().Description.empty());
}

// A seek back into bytes that are still buffered overwrites one byte and keeps the rest. The
// stream then holds five bytes, not two.
TEST(BufferStream, WritesBackAPatchInsideTheBufferedWindow) {
  MemoryStream stream;
  TpelBufferStream buffer;
  buffer.Attach(&stream);
  buffer.WriteByte(0xFF);
  buffer.WriteByte(0x00);
  buffer.WriteByte(0xBF);
  // With BigEndian set, WriteWord puts the high byte first: 0x1234 becomes 0x12, 0x34.
  buffer.BigEndian = true;
  buffer.WriteWord(0x1234);
  // Offset 1 is the 0x00 written second. Only that byte is replaced.
  buffer.Seek(1);
  buffer.WriteByte(0x01);  // patching inside the buffered window
  // Flush moves the buffered bytes into the MemoryStream before the check reads it.
  buffer.Flush();
  const std::vector<uint8_t> expected = {0xFF, 0x01, 0xBF, 0x12, 0x34};
  EXPECT_EQ(std::vector<uint8_t>(stream.Data().begin(), stream.Data().end()), expected);
}

// Requests much larger than the buffer must arrive intact and in order, both when reading and when
// writing. A read past the end returns only what exists and sets ReadFailed.
TEST(BufferStream, LargeReadsAndWritesBypassTheBuffer) {
  std::vector<uint8_t> data(200000);
  // The added i >> 9 term shifts the byte pattern every 512 bytes, so a chunk copied to the wrong
  // offset would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  MemoryStream source(data);
  TpelBufferStream reader;
  reader.Attach(&source);
  std::vector<uint8_t> got(data.size());
  // A small first read leaves data in the buffer. The large read that follows must pick up after
  // it.
  EXPECT_EQ(reader.Read(got.data(), 10), 10);
  // 150000 bytes in one request, taken from offset 10.
  EXPECT_EQ(reader.Read(got.data() + 10, 150000), 150000);
  // 60000 bytes are asked for at offset 150010, but only 200000 - 150010 = 49990 remain.
  EXPECT_EQ(reader.Read(got.data() + 150010, 60000), 49990);
  // The short read sets ReadFailed.
  EXPECT_TRUE(reader.ReadFailed());
  EXPECT_EQ(got, data);

  // The writer gets a small write, then one larger than the buffer, then the remaining 99995
  // bytes.
  MemoryStream sink;
  TpelBufferStream writer;
  writer.Attach(&sink);
  writer.Write(data.data(), 5);
  writer.Write(data.data() + 5, 100000);
  writer.Write(data.data() + 100005, data.size() - 100005);
  // Without this Flush the last buffered bytes would not reach the sink.
  writer.Flush();
  EXPECT_EQ(std::vector<uint8_t>(sink.Data().begin(), sink.Data().end()), data);
}

}  // namespace
}  // namespace pelmora

namespace pelmora {
namespace {

// A real PNG under a ".bmp" name fails in the BMP reader and is found by the fallback.
TEST(FormatManager, PngUnderABmpNameIsFoundByTheFallback) {
  test::TempDir dir;
  const std::string misnamed = dir.File("really_a_png.bmp");
  std::filesystem::copy_file(test::DataPath("pngsuite/basn2c08.png"), misnamed);
  TpelImageFileMgr manager;
  auto dib = manager.LoadFromFile(misnamed);
  ASSERT_NE(dib, nullptr);
  // A successful fallback leaves LastError at ecNone, not at the failure of the BMP reader that
  // was tried first.
  EXPECT_EQ(manager.LastError(), ecNone);
  EXPECT_EQ(manager.ImageInfo().FileFormat, ffPNG);

  // A stream read with a given code tries that reader only.
  MemoryStream stream;
  // The same PNG bytes are loaded into memory so that a stream read can be tried with a given
  // format code.
  ASSERT_TRUE(stream.LoadFromFile(misnamed));
  // With ffJPEG only the JPEG reader is tried, so the PNG is not found.
  EXPECT_EQ(manager.LoadFromStream(&stream, ffJPEG), nullptr);
  EXPECT_NE(manager.LastError(), ecNone);
}

// Every member of the state travels from manager to manager, and each part bit merges its own
// member and no other: a row missing or crossed in the state's table fails here.
TEST(FormatManager, StateMembersTravelWithTheirPartBits) {
  // Every member differs from a default-constructed state. This lets each part bit's effect be
  // seen.
  FormatManagerState changed;
  changed.compression = 3;
  changed.quality = 42;
  changed.interlaced = 1;
  changed.lastError = ecReadError;
  changed.info.Author = "someone";
  changed.multiImage = true;
  changed.imageIndex = 2;
  const FormatManagerState fresh{};
  // SameCodecInputs is combined with lastError, so lastError is compared as well.
  auto same = [](const FormatManagerState& a, const FormatManagerState& b) {
    return SameCodecInputs(a, b) && a.lastError == b.lastError;
  };

  TpelImageFileMgr manager;
  manager.SetState(changed);
  // SetState copies the members without marking any part as written.
  EXPECT_EQ(manager.WrittenParts(), 0u);
  EXPECT_EQ(manager.Quality(), 42);
  EXPECT_EQ(manager.LastError(), ecReadError);
  EXPECT_TRUE(same(manager.State(), changed));
  // The copy constructor also carries every compared member.
  EXPECT_TRUE(same(FormatManagerState(changed), changed));

  uint32_t all = 0;
  // The loop doubles the bit each time, so the part bits must be single consecutive bits from
  // kCompression to kImageIndex.
  for (uint32_t bit = FormatManagerState::kCompression; bit <= FormatManagerState::kImageIndex;
       bit <<= 1) {
    SCOPED_TRACE(bit);
    all |= bit;
    // Merging one bit from `changed` into `fresh` must alter something, which proves the bit
    // carries a member.
    const FormatManagerState one = MergeWrittenParts(fresh, changed, bit);
    EXPECT_FALSE(same(one, fresh));
    // Merging the same bit back from `fresh` must restore the fresh state exactly.
    EXPECT_TRUE(same(MergeWrittenParts(one, fresh, bit), fresh));
  }
  // All bits together reproduce every member of `changed`, lastError included, so no member is
  // left without a bit.
  EXPECT_TRUE(same(MergeWrittenParts(fresh, changed, all), changed));
}

}  // namespace
}  // namespace pelmora
