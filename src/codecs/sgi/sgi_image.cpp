/*
 * Reads and writes SGI image files. ReadHeader checks only the two-byte magic. LoadFromStream
 * parses the 512-byte header, picks an 8-, 24- or 32-bit DIB from the channel count, checks the
 * pixel limit and that the stream holds enough bytes, then fills the DIB through ReadVerbatim or
 * ReadRunLength; each leaves the stream after the image's data. SaveToStream writes a 512-byte
 * header followed by planar verbatim channels, or by the offset and length tables and coded data
 * from TpelImageSGIRLE. Channel c of a pixel always sits at DIB byte ChannelByte(c).
 */
#include "codecs/sgi/sgi_image.h"
#include "base/compression_codes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs/sgi/sgi_rle.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr uint16_t kMagic = 474;
constexpr int kHeaderSize = 512;
constexpr int kRunLength = cmSgiRle;  // Compression value of run-length coded files

}  // namespace

ErrorCode TpelSGIImage::ReadHeader(Stream* stream) {
  // Only ecNotOpen from the base ReadHeader stops the check here, and the Error it left is
  // returned.
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  // The buffer is attached to the stream only when it does not already read from it.
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t magic[2];
  // A stream shorter than the magic is reported as an unknown format rather than as a read error.
  if (!Buffer.ReadExact(magic, 2)) return Error = ecUnknownFormat;
  // A wrong magic returns the Error left by the base ReadHeader unchanged.
  if (Be16(magic) != kMagic) return Error;
  return Error = ecNone;
}

// Verbatim files store each channel as a plane of ysize rows of xsize bytes, and file row y goes
// to stored row y. Channel c starts at 512 + c x ysize x xsize; for example, channel 1 of a 100 x
// 50 image starts at 512 + 5000 = 5512.
void TpelSGIImage::ReadVerbatim(int xsize, int ysize, int zsize, int used) {
  const int pixelBytes = ResultDib->BitCount() / 8;
  std::vector<uint8_t> line(static_cast<size_t>(xsize));
  for (int c = 0; c < used; ++c) {
    const int at = TpelImageSGIRLE::ChannelByte(c, pixelBytes);
    SeekFromStart(kHeaderSize + static_cast<int64_t>(c) * ysize * xsize);
    for (int y = 0; y < ysize; ++y) {
      uint8_t* out = ResultDib->StoredRow(y);
      if (pixelBytes == 1) {
        // An 8-bit DIB row takes the channel's bytes directly, since its only sample is at byte 0.
        if (!Buffer.ReadExact(out, xsize)) return void(Error = ecUnexpectedEof);
        continue;
      }
      if (!Buffer.ReadExact(line.data(), xsize)) return void(Error = ecUnexpectedEof);
      // Wider pixels get the sample placed into byte `at` of each pixel.
      for (int x = 0; x < xsize; ++x) out[static_cast<size_t>(x) * pixelBytes + at] = line[x];
    }
  }
  // Channels past `used` (the alpha of gray with alpha, or a fifth channel and later) are skipped
  // by seeking past all zsize planes.
  SeekFromStart(kHeaderSize + static_cast<int64_t>(zsize) * ysize * xsize);
}

// After the header come a table of ysize x zsize 32-bit start offsets and then one of lengths,
// both ordered channel by channel and row by row, so entry i is row i mod ysize of channel i div
// ysize.
void TpelSGIImage::ReadRunLength(int xsize, int ysize, int zsize, int used) {
  const int64_t entries = static_cast<int64_t>(ysize) * zsize;
  // Both tables must be there before they are worth allocating.
  if (Buffer.GetSize() - StreamStart < kHeaderSize + 8 * entries)
    return void(Error = ecUnexpectedEof);
  // With ysize 100 and zsize 3, entries is 300 and the two tables take 2400 bytes, starting at
  // offset 512.
  std::vector<uint8_t> tables(static_cast<size_t>(8 * entries));
  SeekFromStart(kHeaderSize);
  if (!Buffer.ReadExact(tables.data(), static_cast<int64_t>(tables.size())))
    return void(Error = ecUnexpectedEof);
  TpelImageSGIRLE coder;
  coder.SetImage(ResultDib.get());
  // A scan line of xsize bytes never needs more than this; longer lengths are not trusted.
  const int64_t longest = 2 * static_cast<int64_t>(xsize) + 16;
  std::vector<uint8_t> data;
  // end tracks the furthest byte that any scan line's data reaches, so the stream is left after
  // the image even when offsets are out of order or shared.
  int64_t end = kHeaderSize + 8 * entries;
  for (int64_t i = 0; i < entries; ++i) {
    const int c = static_cast<int>(i / ysize);
    const int y = static_cast<int>(i % ysize);
    // Table entries of channels that are not decoded are still read, but their data is never
    // fetched.
    if (c >= used) continue;
    const uint32_t start = Be32(tables.data() + 4 * i);
    const uint32_t length = Be32(tables.data() + 4 * (entries + i));
    // Reading at most `longest` bytes bounds the buffer against huge length fields; Decompress
    // stops at a zero count and flags any packet that overruns the row.
    const int64_t take = std::min<int64_t>(length, longest);
    data.resize(static_cast<size_t>(take));
    SeekFromStart(start);
    // A length that runs past the end of the stream fails the read, even if the coded line would
    // have ended sooner.
    if (!Buffer.ReadExact(data.data(), take)) return void(Error = ecUnexpectedEof);
    // end uses the declared length, not the truncated take.
    end = std::max<int64_t>(end, static_cast<int64_t>(start) + length);
    coder.SetScanline(y, c);
    // Any decode error, including a packet that runs past the row, ends the read with ecException.
    if (coder.Decompress(data) != 0) return void(Error = ecException);
  }
  SeekFromStart(end);
}

void TpelSGIImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  uint8_t h[kHeaderSize];
  // The whole 512-byte header is read from the image's first byte.
  SeekFromStart(0);
  if (!Buffer.ReadExact(h, sizeof h)) {
    Error = ecReadError;
    return;
  }
  // Byte 2 is the storage kind (0 verbatim, 1 run-length) and byte 3 the bytes per channel; the
  // sizes that follow are big-endian 16-bit fields.
  const int storage = h[2];
  const int bytesPerChannel = h[3];
  const int dimension = Be16(h + 4);
  const int xsize = Be16(h + 6);
  const int ysize = Be16(h + 8);
  int zsize = Be16(h + 10);
  // A nonzero colour map field at byte 104 marks a file this reader does not take.
  const uint32_t colorMap = Be32(h + 104);
  if (bytesPerChannel != 1) {
    Error = ecBitDepthNotSupported;
    return;
  }
  if (dimension < 2 || dimension > 3 || colorMap != 0 || storage > 1) {
    Error = ecFormatNotSupported;
    return;
  }
  if (dimension == 2) zsize = 1;  // one channel; the field is not used
  if (zsize == 0 || xsize == 0 || ysize == 0) {
    Error = ecFormatNotSupported;
    return;
  }
  // Gray and gray with alpha read as 8-bit gray; from the fourth channel on as 32 bits.
  const int bits = zsize <= 2 ? 8 : zsize == 3 ? 24 : 32;
  // used counts the channels copied into the DIB: zsize 2 gives 1 (alpha dropped), 3 gives 3, and
  // 4 or more gives 4.
  const int used = std::min(zsize, bits / 8);
  Compression = storage == 1 ? kRunLength : 0;
  Header = BitmapInfoHeader{};
  Header.width = xsize;
  Header.height = ysize;
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(bits);
  ColorTable.fill(RgbQuad{});
  // Gray images get a black-to-white palette, so each sample's value is its gray level.
  if (bits == 8) FillGrayPalette(pkGrayBlackFirst);
  // Verbatim channels take their bytes; run-length ones their two offset tables (rows may share
  // coded data, so nothing more is certain).
  const auto rows = static_cast<uint64_t>(ysize);
  // For a 100 x 50 RGB file this is 8 x 50 x 3 = 1200 bytes when run-length coded, and 100 x 50 x
  // 3 = 15000 bytes when verbatim.
  const uint64_t least = storage == 1
                             ? 8 * rows * static_cast<uint64_t>(zsize)
                             : static_cast<uint64_t>(xsize) * rows * static_cast<uint64_t>(used);
  // Both the pixel budget and the stream length are checked before CreateDib allocates anything.
  if (!WithinPixelLimit(xsize, ysize) ||
      !StreamHolds(StreamStart + kHeaderSize, least, xsize, ysize))
    return;
  if (!CreateDib()) return;
  if (storage == 1)
    ReadRunLength(xsize, ysize, zsize, used);
  else
    ReadVerbatim(xsize, ysize, zsize, used);
  // Buffer failures are cleared here, and the outcome of the read is kept only in Error.
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelSGIImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  // Only 8-bit DIBs whose palette is a gray ramp in either direction, and 24- or 32-bit DIBs, can
  // be written; kind -1 keeps other depths out of the gray test.
  const int kind = BitCount == 8 ? PhotometricKind() : -1;
  if (!((BitCount == 8 && (kind == pkGrayWhiteFirst || kind == pkGrayBlackFirst)) ||
        BitCount == 24 || BitCount == 32)) {
    Error = ecColorDepthNotSupported;
    return;
  }
  const int width = Header.width;
  const int height = std::abs(Header.height);
  if (width > 0xFFFF || height > 0xFFFF) {
    Error = ecFormatNotSupported;  // the header holds 16-bit sizes
    return;
  }
  // zsize is 1, 3 or 4 channels of one byte each.
  const int zsize = BitCount / 8;
  const bool runLength = Compression == kRunLength;
  uint8_t h[kHeaderSize] = {};
  PutBe16(h, kMagic);
  // The header marks the storage kind and one byte per channel, with dimension 3 and a pixel range
  // of 0 to 255.
  h[2] = runLength ? 1 : 0;
  h[3] = 1;
  PutBe16(h + 4, 3);
  PutBe16(h + 6, static_cast<uint16_t>(width));
  PutBe16(h + 8, static_cast<uint16_t>(height));
  PutBe16(h + 10, static_cast<uint16_t>(zsize));
  PutBe32(h + 12, 0);
  PutBe32(h + 16, 255);
  // The rest of the 512 bytes stay zero, including the colour map field that the reader requires
  // to be 0.
  Buffer.Write(h, sizeof h);

  // Gray pixels are written as the gray levels of their colour table, so a table that runs
  // from white to black gives the same picture.
  std::array<uint8_t, 256> values{};
  // For 24- and 32-bit DIBs the table is the identity, so bytes pass through unchanged.
  for (int i = 0; i < 256; ++i)
    values[i] = BitCount == 8 ? ColorTable[i].red : static_cast<uint8_t>(i);

  if (runLength) {
    TpelImageSGIRLE coder;
    // The coder applies Values only to 8-bit pixels.
    coder.Values = values;
    coder.SetImage(SourceDib);
    if (coder.Compress() != 0) {
      Error = ecCompressionError;
      return;
    }
    const auto& lines = coder.Scanlines();
    // Coded data follows the header and both tables, so each scan line's offset in Output() is
    // shifted by that amount.
    const int64_t dataStart = kHeaderSize + 8 * static_cast<int64_t>(lines.size());
    if (dataStart + static_cast<int64_t>(coder.Output().size()) > 0xFFFFFFFFll) {
      Error = ecFormatNotSupported;  // offsets are 32-bit
      return;
    }
    std::vector<uint8_t> tables(8 * lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      PutBe32(tables.data() + 4 * i, static_cast<uint32_t>(dataStart + lines[i].offset));
      // Lengths go in the second table, after all the offsets, in the coder's channel-then-row
      // order that ReadRunLength expects.
      PutBe32(tables.data() + 4 * (lines.size() + i), lines[i].length);
    }
    Buffer.Write(tables.data(), static_cast<int64_t>(tables.size()));
    Buffer.Write(coder.Output().data(), static_cast<int64_t>(coder.Output().size()));
  } else {
    std::vector<uint8_t> line(static_cast<size_t>(width));
    for (int c = 0; c < zsize; ++c) {
      // The verbatim planes mirror ReadVerbatim: channel after channel, every stored row from row
      // 0 up.
      const int at = TpelImageSGIRLE::ChannelByte(c, zsize);
      for (int y = 0; y < height; ++y) {
        const uint8_t* in = SourceDib->StoredRow(y) + at;
        for (int x = 0; x < width; ++x) line[x] = values[in[static_cast<size_t>(x) * zsize]];
        Buffer.Write(line.data(), width);
      }
    }
  }
  Buffer.Flush();
  // A write failure is reported only if no earlier error was set.
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
