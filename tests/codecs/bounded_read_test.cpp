// Readers refuse a foreign file on its header and read no more of a file than its header
// justifies: a huge sparse file (no disk space, but gigabytes to read) is refused after a
// small, counted number of bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "codecs/format_manager.h"
#include "codecs/tiff/tiff_tag_mgr.h"
#include "support/test_support.h"

namespace pelmora::test {
namespace {

// A stream that counts the bytes its readers take from the file or memory under it.
class CountingStream final : public Stream {
 public:
  explicit CountingStream(const std::string& path) : under_(&file_) {
    file_.Open(path, FileStream::Mode::Read);
  }
  explicit CountingStream(std::vector<uint8_t> bytes)
      : memory_(std::move(bytes)), under_(&memory_) {}
  int64_t Read(void* destination, int64_t count) override {
    const int64_t got = under_->Read(destination, count);
    if (got > 0) bytesRead += got;
    return got;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  bool Seek(int64_t position) override { return under_->Seek(position); }
  int64_t Position() const override { return under_->Position(); }
  int64_t Size() const override { return under_->Size(); }

  int64_t bytesRead = 0;

 private:
  FileStream file_;
  MemoryStream memory_;
  Stream* under_;
};

// `head` followed by zeros up to `size` bytes, without using the space.
std::string SparseFile(const TempDir& dir, const std::string& name,
                       const std::vector<uint8_t>& head, uint64_t size) {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::filesystem::resize_file(path, size);
  return path;
}

// The first bytes of a small image as a writer makes it: a real header with the start of its
// data; a negative count keeps all but that many bytes.
std::vector<uint8_t> WrittenHead(ImageFileFormat format, int bitCount, int64_t bytes,
                                 uint8_t compression = 0) {
  std::vector<RgbQuad> colors(256);
  for (int i = 0; i < 256; ++i)
    colors[i] =
        RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
  auto dib = Dib::Create(64, 64, bitCount, colors);
  for (size_t i = 0; i < dib->bits.size(); ++i) dib->bits[i] = static_cast<uint8_t>(i * 7);
  TpelImageFileMgr manager;
  manager.Compression = compression;
  MemoryStream stream;
  manager.SaveToStream(&stream, format, dib.get());
  EXPECT_EQ(manager.LastError(), ecNone) << "format " << int(format);
  std::vector<uint8_t> head(stream.Data().begin(), stream.Data().end());
  const int64_t keep = bytes >= 0 ? bytes : static_cast<int64_t>(head.size()) + bytes;
  head.resize(std::min(head.size(), static_cast<size_t>(std::max<int64_t>(keep, 0))));
  return head;
}

// A PackBits TIFF of 8 x 4 gray pixels whose strip has no byte count: it runs "to the end of
// the stream", and its four rows are the header's whole justification.
std::vector<uint8_t> TiffWithoutByteCount() {
  TpelTAGMgr ifd;
  ifd.AddLong(tiff_tag::ImageWidth, 8);
  ifd.AddLong(tiff_tag::ImageLength, 4);
  ifd.AddShort(tiff_tag::BitsPerSample, 8);
  ifd.AddShort(tiff_tag::Compression, 32773);
  ifd.AddShort(tiff_tag::Photometric, 1);
  ifd.AddLong(tiff_tag::StripOffsets, 200);
  ifd.AddLong(tiff_tag::RowsPerStrip, 4);
  std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::vector<uint8_t> entries = ifd.Serialize(8, 0, false);
  file.insert(file.end(), entries.begin(), entries.end());
  return file;
}

constexpr uint64_t kHuge = 2500ull * 1000 * 1000;  // 2.5 GB
constexpr int64_t kMostRead = 8 << 20;             // what any reader may take of such a file

TEST(BoundedReads, HugeFileThatIsNoImageIsRefusedByEveryReader) {
  TempDir dir;
  const std::string text(64, 'x');
  for (const std::vector<uint8_t>& head :
       {std::vector<uint8_t>{}, std::vector<uint8_t>(text.begin(), text.end())}) {
    const std::string path = SparseFile(dir, "huge.bin", head, kHuge);
    // Each reader on its own, then the manager's search through all of them.
    for (uint8_t code = 0; code <= ffByExtension; ++code) {
      const auto format = static_cast<ImageFileFormat>(code);
      if (format < ffUnknown && !MakeCodec(format, CodecOptions{})) continue;
      if (format == ffUnknown) continue;
      SCOPED_TRACE("format " + std::to_string(format) + ", head of " + std::to_string(head.size()));
      CountingStream stream(path);
      TpelImageFileMgr manager;
      EXPECT_EQ(manager.LoadFromStream(&stream, format), nullptr);
      EXPECT_EQ(manager.LastError(), ecUnknownFormat);
      EXPECT_LT(stream.bytesRead, kMostRead);
    }
  }
}

// A small image's header followed by gigabytes of zeros (a converter gone wrong): each reader
// reads what the header justifies, then stops with a code or with the small image.
TEST(BoundedReads, SmallHeaderFollowedByGigabytesIsReadOnlyAsFarAsItJustifies) {
  struct Case {
    const char* what;
    ImageFileFormat format;
    std::vector<uint8_t> head;
  };
  std::vector<uint8_t> ico(64);
  std::ifstream(DataPath("side/ico/smile.ico"), std::ios::binary)
      .read(reinterpret_cast<char*>(ico.data()), 64);
  const Case cases[] = {
      {"JPEG header", ffJPEG, WrittenHead(ffJPEG, 24, 200)},
      {"JPEG cut in the scan", ffJPEG, WrittenHead(ffJPEG, 24, -100)},
      {"PNG", ffPNG, WrittenHead(ffPNG, 24, 64)},
      {"GIF", ffGIF, WrittenHead(ffGIF, 8, 1000)},
      {"BMP", ffBMP, WrittenHead(ffBMP, 24, 64)},
      {"BMP RLE8", ffBMP, WrittenHead(ffBMP, 8, 1100, 2)},
      {"TIFF", ffTIFF, WrittenHead(ffTIFF, 24, 64)},
      {"TIFF strip without byte count", ffTIFF, TiffWithoutByteCount()},
      {"Targa", ffTarga, WrittenHead(ffTarga, 24, 64)},
      {"PCX", ffPCX, WrittenHead(ffPCX, 8, 200)},
      {"SGI", ffSGI, WrittenHead(ffSGI, 24, 600)},
      {"PPM", ffPPM, WrittenHead(ffPPM, 24, 20)},
      {"ICO", ffICO, ico},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = SparseFile(dir, "out.img", c.head, kHuge);
    CountingStream stream(path);
    TpelImageFileMgr manager;
    manager.LoadFromStream(&stream, c.format);
    EXPECT_LT(stream.bytesRead, kMostRead) << "error " << int(manager.LastError());
  }
}

// Runs of nothing (count 0) are legal PCX bytes but no encoder writes a file of them: behind a
// one-pixel header they are not read on and on.
TEST(BoundedReads, PcxRunsOfNothingAreNotReadOnAndOn) {
  std::vector<uint8_t> file = WrittenHead(ffPCX, 8, 128);
  ASSERT_EQ(file.size(), 128u);
  file[8] = file[9] = file[10] = file[11] = 0;  // one pixel: x and y from 0 to 0
  file[66] = 1;                                 // one byte a line
  file[67] = 0;
  file.resize(32 << 20, 0xC0);
  CountingStream stream(std::move(file));
  TpelImageFileMgr manager;
  manager.LoadFromStream(&stream, ffPCX);
  EXPECT_EQ(manager.LastError(), ecUnexpectedEof);
  EXPECT_LT(stream.bytesRead, 1 << 20);
}

}  // namespace
}  // namespace pelmora::test
