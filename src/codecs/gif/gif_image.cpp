/*
 * Reads and writes GIF files through one TpelImageLZW coder per image. A read goes from ReadHeader
 * (signature and version) to LoadFromStream, which calls ReadScreen for the screen descriptor and
 * global table, skips extensions up to the first image separator, and has ReadImage decode that
 * image into the DIB. CountLaterImages then walks the rest without decoding. ReadScreen must run
 * before ReadImage and MakeDib, because it sets screenBits_, globalTable_, BackgroundIndex and
 * ColorTable, which they use. A write stores the header, a global table taken from ColorTable and
 * one image, whose LZW output WriteImageData cuts into length-prefixed sub-blocks.
 */
#include "codecs/gif/gif_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/lzw/lzw_coder.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr int kExtensionIntroducer = 0x21;  // '!'
constexpr int kImageSeparator = 0x2C;       // ','
constexpr int kTrailer = 0x3B;              // ';'

// DIB depth that holds pixel values of `bits` bits: 1, 4 or 8.
int DibBits(int bits) { return bits <= 1 ? 1 : bits <= 4 ? 4 : 8; }

}  // namespace

// Example: stride 1000 and total 100000 gives 25000. Total 70000 with stride 3000 gives 15000,
// since 17500 rounds down to 15000 rows' worth, is below 16384, and 16384 also rounds to 15000.
// With stride 300000 and total 1200000 the 262144 cap rounds to 0, and the final max returns one
// row.
int64_t TpelGIFImage::ChunkBytes(int64_t total, int64_t stride) {
  if (total <= 65536) return total;
  // A stride of zero would divide by zero in wholeRows.
  stride = std::max<int64_t>(stride, 1);
  auto wholeRows = [stride](int64_t bytes) { return bytes / stride * stride; };
  int64_t chunk = wholeRows(total / 4);
  if (chunk < 16384)
    chunk = wholeRows(16384);
  else if (chunk > 262144)
    chunk = wholeRows(262144);
  return std::max(chunk, stride);
}

ErrorCode TpelGIFImage::ReadHeader(Stream* stream) {
  // Only a stream that is not open stops here; the base's other results are overwritten below.
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  // A buffer already reading this stream is left as it is.
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t signature[6];
  // Too short to be a GIF: let the next reader try.
  if (!Buffer.ReadExact(signature, sizeof signature)) return Error = ecUnknownFormat;
  if (std::memcmp(signature, "GIF", 3) != 0) return Error = ecUnknownFormat;
  // The version also sets Compression, which SaveToStream reads to pick the signature it writes.
  if (std::memcmp(signature + 3, "87a", 3) == 0) {
    Version = 87;
    Compression = cmGif87a;
  } else if (std::memcmp(signature + 3, "89a", 3) == 0) {
    Version = 89;
    Compression = cmGif89a;
  } else {
    return Error = ecUnknownFormat;
  }
  return Error = ecNone;
}

bool TpelGIFImage::ReadScreen() {
  uint8_t screen[7];
  // The comma expression records the error and then returns false.
  if (!Buffer.ReadExact(screen, sizeof screen)) return (Error = ecReadError), false;
  ScreenWidth = Le16(screen);
  ScreenHeight = Le16(screen + 2);
  ScreenFlags = screen[4];
  BackgroundIndex = screen[5];
  AspectRatio = screen[6];
  // Bits 4 to 6 hold the colour resolution minus one, and bits 0 to 2 the table size exponent
  // minus one. Example: flags 0x91 give resolution 2 and table bits 2, so DibBits(2) makes a 4-bit
  // DIB.
  const int resolution = ((ScreenFlags >> 4) & 7) + 1;
  const int tableBits = (ScreenFlags & 7) + 1;
  screenBits_ = DibBits(std::max(resolution, tableBits));
  // Cleared first, so indexes beyond a short table, or any index when there is no table, read as
  // zeroed entries.
  ColorTable.fill(RgbQuad{});
  globalTable_ = (ScreenFlags & 0x80) != 0;
  if (globalTable_) {
    // tableBits is at most 8, so at most 256 entries, which fits rgb.
    const int entries = 1 << tableBits;
    uint8_t rgb[256 * 3];
    if (!Buffer.ReadExact(rgb, entries * 3)) return (Error = ecReadError), false;
    // RgbQuad takes blue first, so each red-green-blue triple of the file is reversed.
    // SaveToStream writes red, green, blue, which undoes this.
    for (int i = 0; i < entries; ++i)
      ColorTable[i] = RgbQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
  }
  return true;
}

bool TpelGIFImage::MakeDib(int bits, int width, int height) {
  Header = BitmapInfoHeader{};
  Header.width = width;
  Header.height = height;
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(bits);
  if (!CreateDib()) return false;
  if (globalTable_ && BackgroundIndex != 0) {
    // Every pixel, not every byte, takes the background index.
    const unsigned index = BackgroundIndex & ((1u << bits) - 1);
    const uint8_t fill = bits == 8   ? static_cast<uint8_t>(index)
                         : bits == 4 ? static_cast<uint8_t>(index * 0x11)
                                     : static_cast<uint8_t>(index ? 0xFF : 0x00);
    std::fill(ResultDib->bits.begin(), ResultDib->bits.end(), fill);
  }
  return true;
}

// True only at the zero-length terminator. False when the stream ends inside the chain.
bool TpelGIFImage::SkipSubBlocks() {
  uint8_t block[255];
  for (;;) {
    const int length = Buffer.ReadByte();
    if (length < 0) return false;
    if (length == 0) return true;
    if (!Buffer.ReadExact(block, length)) return false;
  }
}

int TpelGIFImage::CountLaterImages() {
  int images = 0;
  for (;;) {
    const int introducer = Buffer.ReadByte();
    if (introducer == kExtensionIntroducer) {
      // An extension is a label byte followed by sub-blocks; the label is read and dropped.
      if (Buffer.ReadByte() < 0 || !SkipSubBlocks()) return images;
    } else if (introducer == kImageSeparator) {
      uint8_t descriptor[9];
      if (!Buffer.ReadExact(descriptor, sizeof descriptor)) return images;
      if (descriptor[8] & 0x80) {
        uint8_t rgb[256 * 3];
        // A local table holds 2 to the power of (low three flag bits + 1) entries of three bytes
        // each.
        if (!Buffer.ReadExact(rgb, (1 << ((descriptor[8] & 7) + 1)) * 3)) return images;
      }
      // The image counts once its data is whole: the code size, then the sub-blocks.
      if (Buffer.ReadByte() < 0 || !SkipSubBlocks()) return images;
      ++images;
    } else {
      return images;  // the trailer, the end, or bytes that are no block
    }
  }
}

void TpelGIFImage::ReadImage() {
  uint8_t descriptor[9];
  if (!Buffer.ReadExact(descriptor, sizeof descriptor)) {
    Error = ecUnexpectedEof;
    return;
  }
  ImageLeft = Le16(descriptor);
  ImageTop = Le16(descriptor + 2);
  ImageWidth = Le16(descriptor + 4);
  ImageHeight = Le16(descriptor + 6);
  ImageFlags = descriptor[8];
  // Flag bit 0x40 marks interlaced row order, which is passed on to the coder.
  Interlaced = (ImageFlags & 0x40) ? 1 : 0;

  int bits = screenBits_;
  if (ImageFlags & 0x80) {
    const int localBits = (ImageFlags & 7) + 1;
    const int entries = 1 << localBits;
    uint8_t rgb[256 * 3];
    if (!Buffer.ReadExact(rgb, entries * 3)) {
      Error = ecUnexpectedEof;
      return;
    }
    // A local table overwrites the global entries it covers. Entries past its end keep their
    // global values.
    for (int i = 0; i < entries; ++i)
      ColorTable[i] = RgbQuad{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    // A local table larger than the screen implies widens the DIB so that no index is lost.
    bits = std::max(bits, DibBits(localBits));
  }
  // The LZW minimum code size byte comes before the data sub-blocks.
  const int minCodeSize = Buffer.ReadByte();
  if (minCodeSize < 0) {
    Error = ecUnexpectedEof;
    return;
  }

  // A screen of zero size (written by some old programs) takes the image's extent.
  const int width = ScreenWidth ? ScreenWidth : ImageLeft + ImageWidth;
  const int height = ScreenHeight ? ScreenHeight : ImageTop + ImageHeight;
  // An LZW code of at least 2 bits gives at most a dictionary string, 4096 pixels.
  const uint64_t leastData = (uint64_t{ImageWidth} * ImageHeight + 16383) / 16384;
  // These checks run before MakeDib, so no DIB is allocated for a size they refuse.
  if (!WithinPixelLimit(width, height) || !RestHolds(leastData, ImageWidth, ImageHeight)) return;
  if (!MakeDib(bits, width, height)) return;

  TpelImageLZW coder;
  coder.SetGifMode(true);
  coder.SetBitOrder(false);
  coder.SetImage(ResultDib.get());
  // The frame is placed at its offset inside a DIB of screen size, so pixels outside it keep the
  // background fill.
  coder.SetFrame(ImageLeft, ImageTop, ImageWidth, ImageHeight);
  coder.SetInterlaced(Interlaced != 0);
  coder.SetPixelBits(bits);
  coder.SetMinCodeSize(minCodeSize);
  // The setters report through coder.Error, so it is checked once after all of them and before any
  // data.
  if (coder.Error != ecNone) {
    Error = coder.Error;
    return;
  }
  uint8_t block[255];
  // Each length byte is followed by that many data bytes; a zero length ends the image.
  int length = Buffer.ReadByte();
  while (length > 0 && Error == ecNone) {
    const int64_t got = Buffer.Read(block, length);
    // Whatever arrived of a cut-off block is still decoded.
    if (got > 0)
      Error = coder.Decompress(std::span<const uint8_t>(block, static_cast<size_t>(got)));
    // A short read means the stream ended. It is reported as end of file only if decoding itself
    // raised nothing.
    if (got < length) {
      if (Error == ecNone) Error = ecUnexpectedEof;
      break;
    }
    if (Error != ecNone) break;
    length = Buffer.ReadByte();
  }
  // A negative length means the stream ended before the zero terminator.
  if (length < 0 && Error == ecNone) Error = ecUnexpectedEof;
  // Finish is called on every path past the coder setup, error or not.
  coder.Finish();
}

void TpelGIFImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  if (!ReadScreen()) return;
  // Reset so a file whose first image is never reached reports not interlaced.
  Interlaced = 0;
  bool imageRead = false;
  while (!imageRead && Error == ecNone) {
    const int introducer = Buffer.ReadByte();
    if (introducer < 0) {
      Error = ecUnexpectedEof;
    } else if (introducer == kTrailer) {
      break;
    } else if (introducer == kExtensionIntroducer) {
      if (Buffer.ReadByte() < 0 || !SkipSubBlocks()) Error = ecUnexpectedEof;
    } else if (introducer == kImageSeparator) {
      ReadImage();
      imageRead = true;
      // Only a whole first image is followed to the next ones.
      if (Error == ecNone) ImageCountValue = 1 + CountLaterImages();
      if (Info) Info->FrameCount = ImageCountValue;
    } else {
      // Any byte that starts no known block ends the scan.
      Error = ecFormatNotSupported;
    }
  }
  // A file that ends before its image still gives the picture of its screen.
  if (!ResultDib &&
      (Error == ecNone || Error == ecUnexpectedEof || Error == ecFormatNotSupported)) {
    // The earlier error is put back after a successful MakeDib, so the caller still learns the
    // file was cut short. A failing MakeDib leaves its own error.
    const ErrorCode error = Error;
    if (ScreenWidth && ScreenHeight && MakeDib(screenBits_, ScreenWidth, ScreenHeight))
      Error = error;
  }
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

// The loop feeds the coder chunks sized by ChunkBytes. It stops at the first coder error, and it
// stops when a call takes no bytes, which would otherwise loop forever.
void TpelGIFImage::WriteImageData(TpelImageLZW& coder) {
  const int64_t total = static_cast<int64_t>(RowStride) * SourceDib->Height();
  const int64_t chunk = ChunkBytes(total, RowStride);
  int64_t remaining = total;
  while (remaining > 0 && Error == ecNone) {
    const ErrorCode error = coder.Compress(std::min(chunk, remaining));
    if (error != ecNone) {
      Error = error;
      break;
    }
    if (coder.Consumed() <= 0) {
      Error = ecCompressionError;
      break;
    }
    remaining -= coder.Consumed();
    const std::vector<uint8_t>& coded = coder.Output();
    // Example: 600 coded bytes go out as blocks of 254, 254 and 92, each after its length byte.
    for (size_t at = 0; at < coded.size(); at += kSubBlockBytes) {
      const size_t n = std::min<size_t>(kSubBlockBytes, coded.size() - at);
      Buffer.WriteByte(static_cast<uint8_t>(n));
      Buffer.Write(coded.data() + at, static_cast<int64_t>(n));
    }
  }
}

void TpelGIFImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  // BitCount is set by ReadDib from the source DIB.
  const int bits = BitCount;
  if (bits != 1 && bits != 4 && bits != 8) {
    Error = ecBitDepthNotSupported;
    return;
  }
  const int width = SourceDib->Width();
  const int height = SourceDib->Height();
  // The file holds 16-bit sizes; a larger picture cannot be stored without losing pixels.
  if (width > 0xFFFF || height > 0xFFFF) {
    Error = ecWrongDimensions;
    return;
  }
  // GIF words are little-endian.
  Buffer.BigEndian = false;
  Buffer.Write("GIF", 3);
  // Only an explicit cmGif87a keeps the 87a signature. Any other compression value is turned into
  // 89a.
  if (Compression == cmGif87a) {
    Version = 87;
    Buffer.Write("87a", 3);
  } else {
    Version = 89;
    Compression = cmGif89a;
    Buffer.Write("89a", 3);
  }
  ScreenWidth = static_cast<uint16_t>(width);
  ScreenHeight = static_cast<uint16_t>(height);
  // 0x80 marks a global table; colour resolution and table size both take bits minus one. Example:
  // 4 bits give 0x80 + 48 + 3 = 0xB3.
  ScreenFlags = static_cast<uint8_t>(0x80 + (bits - 1) * 16 + (bits - 1));
  BackgroundIndex = 0;
  AspectRatio = 0;
  Buffer.WriteWord(ScreenWidth);
  Buffer.WriteWord(ScreenHeight);
  Buffer.WriteByte(ScreenFlags);
  Buffer.WriteByte(BackgroundIndex);
  Buffer.WriteByte(AspectRatio);
  // The table always has 2 to the power of bits entries, the size the flags above declare.
  const int entries = 1 << bits;
  for (int i = 0; i < entries; ++i) {
    const RgbQuad& c = ColorTable[i];
    const uint8_t rgb[3] = {c.red, c.green, c.blue};
    Buffer.Write(rgb, 3);
  }
  // Checked before the image, so no image data follows a header that failed to write.
  if (Buffer.WriteFailed()) {
    Error = ecWriteError;
    return;
  }

  ImageLeft = ImageTop = 0;
  ImageWidth = ScreenWidth;
  ImageHeight = ScreenHeight;
  // The size bits are filled although there is no local table, as the GIF writers of old did.
  ImageFlags = static_cast<uint8_t>(((bits - 1) & 7) | (Interlaced ? 0x40 : 0));
  Buffer.WriteByte(static_cast<uint8_t>(kImageSeparator));
  Buffer.WriteWord(ImageLeft);
  Buffer.WriteWord(ImageTop);
  Buffer.WriteWord(ImageWidth);
  Buffer.WriteWord(ImageHeight);
  Buffer.WriteByte(ImageFlags);
  // GIF's LZW takes no minimum code size below 2, so 1-bit pictures code with 2.
  const int minCodeSize = bits == 1 ? 2 : bits;
  Buffer.WriteByte(static_cast<uint8_t>(minCodeSize));

  TpelImageLZW coder;
  coder.SetGifMode(true);
  coder.SetImage(SourceDib);
  coder.SetBitOrder(false);
  coder.SetPredictor(false);
  coder.SetMinCodeSize(minCodeSize);
  coder.SetInterlaced(Interlaced != 0);
  coder.SetPixelBits(bits);
  WriteImageData(coder);

  // The zero-length block ends the image data, and the trailer ends the file.
  Buffer.WriteByte(0);
  Buffer.WriteByte(static_cast<uint8_t>(kTrailer));
  Buffer.Flush();
  // This catches a failure of any earlier Write or WriteByte, and an error set earlier is kept.
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
