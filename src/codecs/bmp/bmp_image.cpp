/*
 * Reads and writes Windows and OS/2 bitmaps. ReadHeader checks the 14-byte file header and the
 * info header size. LoadFromStream then runs ReadInfoHeader, ReadBitFields, ReadColorTable and
 * ReadPixels in that order, each using state set by the earlier steps (headerSize_,
 * fileCompression_, rle24_, customMasks_, isOs2_). Pixels reach ResultDib in one of four ways: a
 * direct copy, bit-field unpacking into 24 bits, 2-bit widening into 4 bits, or one of the
 * run-length decoders. SaveToStream writes a 40-byte header and a 4-byte-per-entry colour table,
 * then raw pixels or RLE4/RLE8 output, whose sizes it patches into the header afterwards.
 */
#include "codecs/bmp/bmp_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "codecs/bmp/rle24_decoder.h"
#include "codecs/bmp/rle_coder.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitFields = 3, kBiAlphaBitFields = 6;
// In OS/2 2.x headers compression 3 is Huffman 1D and 4 is RLE24.
constexpr uint32_t kOs2Huffman = 3, kOs2Rle24 = 4;

bool KnownHeaderSize(uint32_t size) {
  // 124 (version 5) is read like 108 (version 4): the fields this reader uses are the same.
  // 52 and 56 are the 40-byte header with its three or four masks inside it; other sizes from
  // 16 to 64 are OS/2 2.x headers, whose first fields are those of the 40-byte header.
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

// Sizes 40, 52 and 56 are the Windows header with or without masks, so only the other sizes from
// 16 to 64 count as OS/2 2.x. For example, 64 gives true and 40 gives false. The 12-byte header is
// handled apart, through isOs2_.
bool IsOs2Version2(uint32_t size) {
  return size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
}

// One channel of a bit-field pixel, widened to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Only the set bits are counted, from the lowest one upwards. For the mask 0x03E0, shift is 5
  // and bits is 5.
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
    if (bits > 32 - shift) bits = 32 - shift;
  }
  uint8_t Extract(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t value = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits; a 10-bit value of 1023 becomes 1023 >> 2 = 255.
    if (bits >= 8) return static_cast<uint8_t>(value >> (bits - 8));
    // Repeat the bit pattern downwards (5 bits abcde -> abcdeabc), so 0 and the maximum map to
    // 0 and 255.
    uint32_t widened = 0;
    // Worked example with 5 bits and value 31: two passes give widened = 1023 and total = 10, and
    // 1023 >> 2 = 255. With 3 bits and value 7: three passes give 511, total = 9, and 511 >> 1 =
    // 255.
    for (int filled = 0; filled < 8; filled += bits) widened = (widened << bits) | value;
    const int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<uint8_t>(widened >> (total - 8));
  }
};

}  // namespace

// Reads the 14-byte file header and the 4-byte size of the info header. A short read, a wrong
// signature or an unknown size all give ecUnknownFormat.
ErrorCode TpelBmpImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t head[18];
  if (!Buffer.ReadExact(head, sizeof head)) return Error = ecUnknownFormat;
  if (Le16(head) != kBmpSignature) return Error = ecUnknownFormat;
  fileSize_ = Le32(head + 2);
  pixelOffset_ = Le32(head + 10);
  headerSize_ = Le32(head + 14);
  if (!KnownHeaderSize(headerSize_)) return Error = ecUnknownFormat;
  return Error = ecNone;
}

// The info header starts right after the 14-byte file header. The 12-byte OS/2 1.x form holds a
// 16-bit width and height and puts bitCount at offset 10.
bool TpelBmpImage::ReadInfoHeader() {
  uint8_t raw[40] = {};
  SeekFromStart(14);
  if (headerSize_ == 12) {
    // Makes ReadColorTable read 3-byte colour entries.
    isOs2_ = true;
    if (!Buffer.ReadExact(raw, 12)) return (Error = ecReadError), false;
    // Clears the fields the 12-byte header lacks, so compression reads as 0 (uncompressed).
    Header = BitmapInfoHeader{};
    Header.width = Le16(raw + 4);
    Header.height = Le16(raw + 6);
    Header.bitCount = Le16(raw + 10);
  } else {
    // A short OS/2 2.x header leaves the fields it does not hold zero.
    if (!Buffer.ReadExact(raw, std::min<uint32_t>(headerSize_, 40)))
      return (Error = ecReadError), false;
    Header.size = Le32(raw);
    Header.width = static_cast<int32_t>(Le32(raw + 4));
    Header.height = static_cast<int32_t>(Le32(raw + 8));
    Header.bitCount = Le16(raw + 14);
    Header.compression = Le32(raw + 16);
    Header.sizeImage = Le32(raw + 20);
    Header.xPelsPerMeter = static_cast<int32_t>(Le32(raw + 24));
    Header.yPelsPerMeter = static_cast<int32_t>(Le32(raw + 28));
    Header.clrUsed = Le32(raw + 32);
    Header.clrImportant = Le32(raw + 36);
  }
  // The plane count from the file is not used; one plane is assumed.
  Header.planes = 1;
  const int bits = Header.bitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 &&
      bits != 32)
    return (Error = ecBitDepthNotSupported), false;
  fileCompression_ = Header.compression;
  rle24_ = false;
  // OS/2 RLE24 is decoded by DecodeRle24 into a DIB marked uncompressed; rle24_ selects that path
  // in ReadPixels.
  if (IsOs2Version2(headerSize_) && fileCompression_ == kOs2Rle24) {
    if (bits != 24) return (Error = ecDecompressionNotSupported), false;
    // Read into an uncompressed 24-bit DIB; a BMP written from it is uncompressed.
    rle24_ = true;
    Compression = 0;
  } else if (IsOs2Version2(headerSize_) && fileCompression_ == kOs2Huffman) {
    return (Error = ecCompressionNotSupported), false;
  } else
    switch (fileCompression_) {
      // Internal codes are 0 for none, 1 for RLE4 and 2 for RLE8, so the file codes 1 and 2 are
      // swapped here.
      case kBiRgb: Compression = 0; break;
      case kBiRle8: Compression = 2; break;
      case kBiRle4: Compression = 1; break;
      case kBiBitFields:
      case kBiAlphaBitFields: Compression = 0; break;
      default:
        // JPEG or PNG payloads and OS/2 RLE24 are not read as raw pixels.
        return (Error = ecCompressionNotSupported), false;
    }
  // A run-length coding is accepted only with its own pixel depth: 8 bits for RLE8, 4 for RLE4.
  if ((fileCompression_ == kBiRle8 && bits != 8) || (fileCompression_ == kBiRle4 && bits != 4))
    return (Error = ecDecompressionNotSupported), false;
  // 2-bit pixels have no run-length form.
  if (bits == 2 && fileCompression_ != kBiRgb) return (Error = ecDecompressionNotSupported), false;
  if (Info) {
    Info->ResolutionUnit = 6;
    Info->XResolutionPerMetre = Header.xPelsPerMeter;
    Info->YResolutionPerMetre = Header.yPelsPerMeter;
    Info->XPositionPerMetre = 0;
    Info->YPositionPerMetre = 0;
  }
  return true;
}

// Masks are read from offset 54, right after a 40-byte header, which is also where the 52, 56, 108
// and 124-byte headers hold them. Masks equal to 5-5-5 (16-bit) or 8-8-8 (32-bit) keep
// customMasks_ false, so the pixels are copied unchanged. Others, such as 16-bit 5-6-5, are
// unpacked into 24 bits.
bool TpelBmpImage::ReadBitFields() {
  customMasks_ = false;
  const int bits = Header.bitCount;
  if (!rle24_ && (fileCompression_ == kBiBitFields || fileCompression_ == kBiAlphaBitFields)) {
    if (bits != 16 && bits != 32) return (Error = ecCompressionNotSupported), false;
    uint8_t raw[12];
    SeekFromStart(14 + 40);
    if (!Buffer.ReadExact(raw, sizeof raw)) return (Error = ecReadError), false;
    masks_[0] = Le32(raw);
    masks_[1] = Le32(raw + 4);
    masks_[2] = Le32(raw + 8);
    const bool standard16 = masks_[0] == 0x7C00 && masks_[1] == 0x03E0 && masks_[2] == 0x001F;
    const bool standard32 = masks_[0] == 0xFF0000 && masks_[1] == 0xFF00 && masks_[2] == 0xFF;
    customMasks_ = bits == 16 ? !standard16 : !standard32;
  }
  return true;
}

// Indexed depths get 2^bits entries. Deeper ones read clrUsed entries, at most 256, and bit-field
// files read none. The table starts right after the info header.
bool TpelBmpImage::ReadColorTable() {
  ColorTable.fill(RgbQuad{});
  int entries = 0;
  if (rle24_ || (fileCompression_ != kBiBitFields && fileCompression_ != kBiAlphaBitFields)) {
    entries = Header.bitCount <= 8 ? 1 << Header.bitCount
                                   : static_cast<int>(std::min<uint32_t>(Header.clrUsed, 256));
  }
  if (entries == 0) return true;
  SeekFromStart(14 + headerSize_);
  const int entrySize = isOs2_ ? 3 : 4;
  std::vector<uint8_t> raw(static_cast<size_t>(entries * entrySize));
  const int64_t got = Buffer.Read(raw.data(), static_cast<int64_t>(raw.size()));
  // The table may be shorter than 2^bits entries when the header names fewer used colours.
  const int64_t needed = static_cast<int64_t>(
      (Header.clrUsed > 0 && Header.clrUsed < static_cast<uint32_t>(entries) ? Header.clrUsed
                                                                             : entries) *
      entrySize);
  // The read only fails when fewer than the used entries arrived. For example, 8 bits with clrUsed
  // 16 needs 64 bytes, not 1024.
  if (got < needed) return (Error = ecReadError), false;
  const int complete = static_cast<int>(got / entrySize);
  for (int i = 0; i < complete && i < entries; ++i) {
    const uint8_t* e = raw.data() + i * entrySize;
    // The fourth byte of each entry is stored as 0.
    ColorTable[i] = RgbQuad{e[0], e[1], e[2], 0};
  }
  return true;
}

// Each row is read at the file's stride and written as blue, green, red into a 24-bit DIB. Rows
// beyond the available bytes are left untouched.
void TpelBmpImage::DecodeBitFields(const uint8_t* packed, int64_t available) {
  const Channel red(masks_[0]), green(masks_[1]), blue(masks_[2]);
  const int width = Header.width;
  const int height = ResultDib->Height();
  const int bytesPerPixel = Header.bitCount / 8;
  const int64_t fileStride = DibRowStride(width, Header.bitCount);
  for (int r = 0; r < height; ++r) {
    const int64_t at = r * fileStride;
    if (at + fileStride > available) break;
    const uint8_t* in = packed + at;
    // Top-down files are flipped so row 0 of the DIB is the bottom of the picture.
    uint8_t* out = ResultDib->StoredRow(topDown_ ? height - 1 - r : r);
    for (int x = 0; x < width; ++x, in += bytesPerPixel, out += 3) {
      const uint32_t pixel = bytesPerPixel == 2 ? Le16(in) : Le32(in);
      out[0] = blue.Extract(pixel);
      out[1] = green.Extract(pixel);
      out[2] = red.Extract(pixel);
    }
  }
}

bool TpelBmpImage::ReadPixels() {
  topDown_ = Header.height < 0;
  if (topDown_ && (Compression != 0 || rle24_)) return (Error = ecDecompressionNotSupported), false;
  BitmapInfoHeader fileHeader = Header;
  if (customMasks_) Header.bitCount = 24;
  // 2-bit pixels are held as 4-bit ones (the same indices, the table's first four entries).
  if (fileHeader.bitCount == 2) Header.bitCount = 4;
  if (Compression == 0 && !rle24_) {
    // Uncompressed rows must all be in the file (the last one may lack its padding); run-length
    // data has no least size (one end-of-bitmap code ends it), so only the pixel limit bounds it.
    const int64_t rows = std::abs(int64_t{fileHeader.height});
    const int bits = fileHeader.bitCount == 15 ? 16 : fileHeader.bitCount;
    // Only the last row may lack padding. For width 10, 24 bits and 3 rows: the stride is 32, so
    // 32*2 + 30 = 94 bytes.
    const int64_t bytes = rows > 0 ? DibRowStride(fileHeader.width, bits) * (rows - 1) +
                                         (int64_t{fileHeader.width} * bits + 7) / 8
                                   : 0;
    // These checks come before CreateDib, so a header claiming huge sizes fails before any
    // allocation.
    if (fileHeader.width > 0 && !WithinPixelLimit(fileHeader.width, rows)) return false;
    if (fileHeader.width > 0 && !StreamHolds(StreamStart + pixelOffset_,
                                             static_cast<uint64_t>(bytes), fileHeader.width, rows))
      return false;
  }
  if (!CreateDib()) return false;
  Header.bitCount = fileHeader.bitCount;
  SeekFromStart(pixelOffset_);
  const int height = ResultDib->Height();
  if (Header.bitCount == 2) {
    ReadTwoBitRows();
    return true;  // a short file leaves the missing rows zero
  }
  // The file rows are read at their own stride, which differs from the 24-bit DIB stride.
  if (Compression == 0 && !rle24_ && customMasks_) {
    const int64_t fileStride = DibRowStride(Header.width, Header.bitCount);
    std::vector<uint8_t> packed(static_cast<size_t>(fileStride * height));
    const int64_t got = Buffer.Read(packed.data(), static_cast<int64_t>(packed.size()));
    DecodeBitFields(packed.data(), got);
    return true;
  }
  if (Compression == 0 && !rle24_) {
    const int64_t stride = ResultDib->RowStride();
    if (!topDown_) {
      // Bottom-up rows have the DIB's stride and order, so a single read fills the bits.
      Buffer.Read(ResultDib->bits.data(), stride * height);
    } else {
      for (int r = 0; r < height; ++r)
        if (Buffer.Read(ResultDib->StoredRow(height - 1 - r), stride) < stride) break;
    }
    return true;  // a short file leaves the missing rows zero
  }
  // The coded rows are read whole, but never more than any coding of these pixels can take
  // (a pixel costs at most a 4-byte delta), so a huge file behind a small header stays unread.
  const int64_t most = int64_t{Header.width} * height * 8 + int64_t{height} * 8 + 65536;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  while (static_cast<int64_t>(data.size()) < most) {
    const int64_t want = std::min<int64_t>(sizeof chunk, most - static_cast<int64_t>(data.size()));
    const int64_t n = Buffer.Read(chunk, want);
    if (n <= 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  // Running out of data is expected here; the decoders judge whether the data was complete.
  Buffer.ClearFailures();
  if (rle24_) {
    Error = DecodeRle24(data, *ResultDib);
  } else if (Compression == 1) {
    TpelImageRLE4 coder;
    coder.SetImage(ResultDib.get());
    Error = coder.Decompress(data);
  } else {
    TpelImageRLE8 coder;
    coder.SetImage(ResultDib.get());
    Error = coder.Decompress(data);
  }
  return Error == ecNone;
}

// Each 2-bit index goes into the nibble of the same pixel. For x = 5, bits 5..4 of file byte 1 are
// taken and go into the low nibble of byte 2.
void TpelBmpImage::ReadTwoBitRows() {
  const int height = ResultDib->Height();
  const int width = Header.width;
  const int64_t fileStride = DibRowStride(width, 2);
  std::vector<uint8_t> row(static_cast<size_t>(fileStride));
  for (int r = 0; r < height; ++r) {
    if (Buffer.Read(row.data(), fileStride) < fileStride) break;
    uint8_t* out = ResultDib->StoredRow(topDown_ ? height - 1 - r : r);
    for (int x = 0; x < width; ++x) {
      const uint8_t v = (row[static_cast<size_t>(x >> 2)] >> (6 - 2 * (x & 3))) & 3;
      out[x >> 1] |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
    }
  }
}

// The steps must run in this order, because each uses fields set by the previous ones. A failed
// step leaves Error set and stops the load.
void TpelBmpImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  if (!ReadInfoHeader() || !ReadBitFields() || !ReadColorTable()) return;
  ReadPixels();
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

// The pixel offset is 14 + 40 + 4 per colour entry; 8 bits give 54 + 1024 = 1078. An unsupported
// compression still writes the headers, but the method returns false.
bool TpelBmpImage::WriteHeaders() {
  const int entries = BitCount <= 8 ? 1 << BitCount : std::min(ColorCount, 256);
  pixelOffset_ = 54 + 4 * entries;
  uint32_t fileCompression = 0;
  switch (Compression) {
    case 0: fileCompression = kBiRgb; break;
    case 1: fileCompression = kBiRle4; break;
    case 2: fileCompression = kBiRle8; break;
    default: Error = ecCompressionNotSupported; break;
  }
  if ((Compression == 1 && BitCount != 4) || (Compression == 2 && BitCount != 8))
    Error = ecColorFormatNotSupported;
  Buffer.BigEndian = false;
  Buffer.WriteWord(kBmpSignature);
  // The file size and sizeImage come from the DIB's size. SaveToStream rewrites both after
  // run-length coding.
  Buffer.WriteLong(pixelOffset_ + Header.sizeImage);
  Buffer.WriteWord(0);
  Buffer.WriteWord(0);
  Buffer.WriteLong(pixelOffset_);
  Buffer.WriteLong(40);
  Buffer.WriteLong(static_cast<uint32_t>(Header.width));
  // Rows are always written bottom-up, so the height is positive.
  Buffer.WriteLong(static_cast<uint32_t>(std::abs(Header.height)));
  Buffer.WriteWord(1);
  // 15-bit pixels are written as 16-bit ones.
  Buffer.WriteWord(static_cast<uint16_t>(BitCount == 15 ? 16 : BitCount));
  Buffer.WriteLong(fileCompression);
  Buffer.WriteLong(Header.sizeImage);
  Buffer.WriteLong(static_cast<uint32_t>(Header.xPelsPerMeter));
  Buffer.WriteLong(static_cast<uint32_t>(Header.yPelsPerMeter));
  Buffer.WriteLong(Header.clrUsed);
  Buffer.WriteLong(Header.clrImportant);
  for (int i = 0; i < entries; ++i) {
    const RgbQuad& c = ColorTable[i];
    const uint8_t entry[4] = {c.blue, c.green, c.red, 0};
    Buffer.Write(entry, 4);
  }
  return Error == ecNone;
}

void TpelBmpImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  // Start is kept because the headers are patched relative to it: the file size at +2 and
  // sizeImage at +34 (14 + 20).
  const int64_t start = Buffer.GetPosition();
  if (WriteHeaders()) {
    if (Compression == 0) {
      Buffer.Write(SourcePixels, static_cast<int64_t>(Header.sizeImage));
    } else {
      std::unique_ptr<TpelImageRLE> coder;
      if (Compression == 1)
        coder = std::make_unique<TpelImageRLE4>();
      else
        coder = std::make_unique<TpelImageRLE8>();
      coder->SetImage(SourceDib);
      if (coder->Compress() != 0) {
        Error = ecCompressionError;
      } else {
        const std::vector<uint8_t>& out = coder->Output();
        Buffer.Write(out.data(), static_cast<int64_t>(out.size()));
        // The sizes in the headers are those of the compressed data.
        const int64_t end = Buffer.GetPosition();
        Buffer.Seek(start + 2);
        Buffer.WriteLong(static_cast<uint32_t>(end - start));
        Buffer.Seek(start + 34);
        Buffer.WriteLong(static_cast<uint32_t>(out.size()));
        Buffer.Seek(end);
      }
    }
  }
  // The write error is only checked after flushing, and does not replace an error that was already
  // set.
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
