// Write-then-read target: builds a small image from the input bytes, writes it with one writer
// through the format manager and reads it back with the same format's reader. Whatever a writer
// accepts must read back without error, and pixel for pixel where the format is lossless.
//
// Input: format selector, bit-depth selector, compression, flags (bit 0 interlaced, bits 1-7
// quality), width, height, then the colour table (4 bytes an entry, up to 8 bits) and the
// pixel rows; missing bytes are zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/format_manager.h"
#include "platform/bitmap_convert.h"
#include "platform/dib.h"
#include "platform/stream.h"

namespace {

using namespace pelmora;

constexpr ImageFileFormat kFormats[] = {ffGIF, ffJPEG, ffPBM,   ffPGM, ffPNG, ffPPM,
                                        ffSGI, ffTIFF, ffTarga, ffBMP, ffPCX, ffCRI};
constexpr int kBitCounts[] = {1, 4, 8, 15, 16, 24, 32};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

[[noreturn]] void Fail(const char* what, uint8_t format, int bits, int code) {
  std::fprintf(stderr, "round trip: %s (format %d, %d bits, code %d)\n", what, format, bits, code);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const ImageFileFormat format = kFormats[in.Next() % std::size(kFormats)];
  const int bits = kBitCounts[in.Next() % std::size(kBitCounts)];
  const uint8_t compression = in.Next();
  const uint8_t flags = in.Next();
  const int width = 1 + in.Next() % 48;
  const int height = 1 + in.Next() % 48;
  std::vector<RgbQuad> colors;
  if (bits <= 8) {
    colors.resize(size_t{1} << bits);
    for (RgbQuad& c : colors) c = RgbQuad{in.Next(), in.Next(), in.Next(), in.Next()};
  }
  std::unique_ptr<Dib> image = Dib::Create(width, height, bits, colors);
  if (!image) return 0;
  for (uint8_t& b : image->bits) b = in.Next();

  TpelImageFileMgr manager;
  manager.Compression = compression;
  manager.Interlaced = flags & 1;
  manager.SetQuality(flags >> 1);
  MemoryStream file;
  manager.SaveToStream(&file, format, image.get());
  if (manager.LastError() != ecNone) return 0;  // the writer refused this image or setting
  file.Seek(0);
  std::unique_ptr<Dib> back = manager.LoadFromStream(&file, format);
  if (!back || manager.LastError() != ecNone)
    Fail("written file does not read", format, bits, manager.LastError());
  if (back->Width() != width || back->Height() != height) Fail("size changed", format, bits, 0);
  if (format == ffJPEG) return 0;  // lossy
  // A bitmap file has only black and white: other two-level gray tables come back as those.
  const RgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0};
  const auto plain = [](RgbQuad c) { return RgbQuad{c.blue, c.green, c.red, 0}; };
  if (format == ffPBM && !((plain(colors[0]) == black && plain(colors[1]) == white) ||
                           (plain(colors[0]) == white && plain(colors[1]) == black)))
    return 0;
  // Writers without a 15/16-bit layout store the 24-bit widening of the image.
  std::unique_ptr<Dib> widened;
  const Dib* expected = image.get();
  if ((bits == 15 || bits == 16) && back->BitCount() > 16) {
    widened = ConvertTo24Bits(*image);
    expected = widened.get();
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (back->PixelColor(x, y) != expected->PixelColor(x, y)) {
        std::fprintf(stderr, "at %d,%d of %dx%d: %06x read back as %06x (%d bits)\n", x, y, width,
                     height, expected->PixelColor(x, y), back->PixelColor(x, y), back->BitCount());
        Fail("pixel changed", format, bits, 0);
      }
  return 0;
}
