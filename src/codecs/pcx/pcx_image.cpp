/*
 * Reads and writes PCX files. ReadHeader checks the 128-byte header kept in head_. LoadFromStream
 * takes the DIB header and colour table from those bytes, then feeds the stream in chunks to the
 * run-length coder until every row is filled. Version 5 eight-bit single-plane files keep their
 * 256-colour palette after the pixel data, so decoding must leave the stream at the first byte the
 * coder did not use. SaveToStream always writes version 5 with the window starting at 0,0, codes
 * the whole DIB in one call, and appends the 256-colour palette to each 8-bit file.
 */
#include "codecs/pcx/pcx_image.h"
#include "base/compression_codes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/pcx/pcx_rle.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr int kHeaderSize = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kPaletteMarker = 12;
constexpr int kPalette256Size = 768;
constexpr int kRunLength = cmPcxRle;  // Compression value of PCX files

// Header offsets.
constexpr int kVersion = 1, kEncoding = 2, kBitsPerPlane = 3, kXMin = 4, kYMin = 6, kXMax = 8,
              kYMax = 10, kHDpi = 12, kVDpi = 14, kPalette16 = 16, kPlanes = 65, kBytesPerLine = 66,
              kPaletteType = 68;

}  // namespace

ErrorCode TpelPCXImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  // A stream shorter than the header counts as an unknown format; the checks below return whatever
  // Error already holds rather than setting a code of their own.
  if (!Buffer.ReadExact(head_.data(), kHeaderSize)) return Error = ecUnknownFormat;
  const uint8_t* h = head_.data();
  const int version = h[kVersion];
  const int bits = h[kBitsPerPlane];
  // Version 1 is refused; only 0 and 2 to 5 pass.
  if (h[0] != kManufacturer || !(version == 0 || (version >= 2 && version <= 5))) return Error;
  if (h[kEncoding] != 1 || !(bits == 1 || bits == 4 || bits == 8)) return Error;
  // LoadFromStream takes width and height as max - min + 1, so an inverted window would give zero
  // or less.
  if (Le16(h + kXMax) < Le16(h + kXMin) || Le16(h + kYMax) < Le16(h + kYMin)) return Error;
  if (Le16(h + kBytesPerLine) == 0) return Error;
  return Error = ecNone;
}

void TpelPCXImage::ReadPalette256() {
  // The palette follows the pixel data; a writer that padded the data leaves it at the end.
  const int64_t after = Buffer.GetPosition();
  // If the marker is not right after the pixel data, the palette is looked for in the last 769
  // bytes of the file, but only when that spot lies past the current position.
  int marker = Buffer.ReadByte();
  if (marker != kPaletteMarker) {
    const int64_t atEnd = Buffer.GetSize() - (kPalette256Size + 1);
    if (atEnd > after) {
      Buffer.Seek(atEnd);
      marker = Buffer.ReadByte();
    }
  }
  Buffer.ClearFailures();
  if (marker != kPaletteMarker) {
    Error = ecFormatNotSupported;
    // The stream goes back to the end of the pixel data; the decoded pixels are kept with this
    // error.
    Buffer.Seek(after);
    return;
  }
  uint8_t raw[kPalette256Size];
  if (!Buffer.ReadExact(raw, sizeof raw)) {
    Error = ecReadError;
    return;
  }
  // The file holds red, green, blue triples, as SaveToStream writes them, so each quad is filled
  // from the third byte first.
  for (int i = 0; i < 256; ++i)
    ColorTable[i] = RgbQuad{raw[3 * i + 2], raw[3 * i + 1], raw[3 * i], 0};
  SetColorTable();
}

void TpelPCXImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Buffer.BigEndian = false;
  const uint8_t* h = head_.data();
  const int version = h[kVersion];
  const int bitsPerPlane = h[kBitsPerPlane];
  const int planes = h[kPlanes];
  const int bytesPerLine = Le16(h + kBytesPerLine);
  if (!TpelImagePCXRLE::LayoutSupported(bitsPerPlane, planes)) {
    Error = ecBitDepthNotSupported;
    return;
  }
  Compression = kRunLength;
  Header = BitmapInfoHeader{};
  // The window is inclusive: XMin 0 and XMax 639 give a width of 640.
  Header.width = Le16(h + kXMax) - Le16(h + kXMin) + 1;
  Header.height = Le16(h + kYMax) - Le16(h + kYMin) + 1;
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(TpelImagePCXRLE::DibBits(bitsPerPlane, planes));
  // Dots per inch become dots per metre: 300 dpi gives 30000 / 2.54 = 11811.02, rounded to 11811.
  const double xPerMetre = std::nearbyint(Le16(h + kHDpi) * 100 / 2.54);
  const double yPerMetre = std::nearbyint(Le16(h + kVDpi) * 100 / 2.54);
  Header.xPelsPerMeter = static_cast<int32_t>(xPerMetre);
  Header.yPelsPerMeter = static_cast<int32_t>(yPerMetre);
  if (Info) {
    Info->ResolutionUnit = 0;  // inch
    Info->XResolutionPerMetre = xPerMetre;
    Info->YResolutionPerMetre = yPerMetre;
  }
  // Only 8-bit single-plane files of version 5 carry the 256-colour palette after the pixels;
  // every other file with colour indices uses the header's 16 colours.
  const bool palette256 = version == 5 && planes == 1 && bitsPerPlane == 8;
  ColorTable.fill(RgbQuad{});
  if (Header.bitCount <= 8) {
    const int paletteType = Le16(h + kPaletteType);
    // Palette type 0 or above 2 takes a grey ramp. A version 5 single-plane 8-bit file keeps a
    // zeroed table until ReadPalette256. Every other indexed file takes the 16 header colours,
    // even with 256 possible indices.
    if (paletteType == 0 || paletteType > 2) {
      FillGrayPalette(pkGrayBlackFirst);
    } else if (!palette256) {
      for (int i = 0; i < 16; ++i) {
        const uint8_t* e = h + kPalette16 + 3 * i;
        ColorTable[i] = RgbQuad{e[2], e[1], e[0], 0};
      }
    }
  }
  {
    // A run (a count byte and a value) gives at most 63 bytes of lines.
    const int64_t lines = int64_t{bytesPerLine} * planes * std::max(Header.height, 0);
    // The minimum is the least data the lines could be coded in: 630 line bytes need at least 630
    // x 2 / 63 = 20 bytes past the header. This is checked before the DIB is made.
    if (!WithinPixelLimit(Header.width, Header.height) ||
        !StreamHolds(StreamStart + kHeaderSize, static_cast<uint64_t>(lines * 2 / 63), Header.width,
                     Header.height))
      return;
  }
  if (!CreateDib()) return;

  TpelImagePCXRLE coder;
  coder.SetLayout(bitsPerPlane, planes, bytesPerLine);
  coder.SetImage(ResultDib.get());
  std::vector<uint8_t> chunk(32768);
  // Any encoder codes a byte in at most two; only runs of nothing (count 0) could take more,
  // and those are no reason to read a huge file through.
  int64_t left = int64_t{bytesPerLine} * planes * Header.height * 2 + 65536;
  // With 1000 line bytes the budget is 1000 x 2 + 65536 = 67536 bytes of reads.
  while (!coder.Finished() && left > 0) {
    const int64_t at = Buffer.GetPosition();
    const int64_t n =
        Buffer.Read(chunk.data(), std::min<int64_t>(static_cast<int64_t>(chunk.size()), left));
    left -= std::max<int64_t>(n, 0);
    if (n <= 0) break;
    coder.Decompress(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
    // When the last row fills inside a chunk, the stream moves back to the first byte the coder
    // left, which is where ReadPalette256 expects the marker.
    if (coder.Finished()) Buffer.Seek(at + coder.Consumed());
  }
  Buffer.ClearFailures();
  // Running out of data or budget before the last row keeps the rows decoded so far and reports an
  // unexpected end.
  if (!coder.Finished()) {
    Error = ecUnexpectedEof;
  } else if (palette256) {
    ReadPalette256();
  }
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelPCXImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Buffer.BigEndian = false;
  if (!ReadDib()) return;
  const int kind = BitCount <= 8 ? PhotometricKind() : 2;
  const bool grayTable = kind == pkGrayWhiteFirst || kind == pkGrayBlackFirst;
  int bitsPerPlane = 0, planes = 0, paletteType = 0;
  switch (BitCount) {
    case 1: bitsPerPlane = 1, planes = 1, paletteType = 1; break;
    // Four-bit images go out as four one-bit planes, which the loader maps back to a 4-bit DIB.
    case 4: bitsPerPlane = 1, planes = 4, paletteType = grayTable ? 2 : 1; break;
    case 8: bitsPerPlane = 8, planes = 1, paletteType = grayTable ? 2 : 1; break;
    case 24: bitsPerPlane = 8, planes = 3, paletteType = 0; break;
    default: Error = ecColorFormatNotSupported; return;
  }
  const int width = Header.width;
  const int height = std::abs(Header.height);
  // A side of 65536 still fits, because the header stores width - 1 and height - 1.
  if (width > 0x10000 || height > 0x10000) {
    Error = ecFormatNotSupported;  // the window is held in 16-bit fields
    return;
  }
  int bytesPerLine = static_cast<int>((static_cast<int64_t>(width) * bitsPerPlane + 7) / 8);
  // Grey 8-bit lines are padded to an even byte count: width 101 gives 102.
  if (BitCount == 8 && grayTable) bytesPerLine += bytesPerLine & 1;
  if (bytesPerLine > 0xFFFF) {
    Error = ecFormatNotSupported;
    return;
  }
  // Per metre back to per inch, clamped to the 16-bit field: 11811 gives 299.9994, rounded to 300.
  auto dpi = [](int32_t perMetre) {
    return static_cast<uint16_t>(std::nearbyint(std::clamp(perMetre * 2.54 / 100, 0.0, 65535.0)));
  };
  // The zeroed header leaves XMin and YMin at 0.
  uint8_t head[kHeaderSize] = {};
  head[0] = kManufacturer;
  head[kVersion] = 5;
  head[kEncoding] = 1;
  head[kBitsPerPlane] = static_cast<uint8_t>(bitsPerPlane);
  PutLe16(head + kXMax, static_cast<uint16_t>(width - 1));
  PutLe16(head + kYMax, static_cast<uint16_t>(height - 1));
  PutLe16(head + kHDpi, dpi(Header.xPelsPerMeter));
  PutLe16(head + kVDpi, dpi(Header.yPelsPerMeter));
  // The header palette holds only the first 16 entries, as red, green, blue.
  if (paletteType == 1 || paletteType == 2) {
    for (int i = 0; i < 16; ++i) {
      uint8_t* e = head + kPalette16 + 3 * i;
      e[0] = ColorTable[i].red;
      e[1] = ColorTable[i].green;
      e[2] = ColorTable[i].blue;
    }
  }
  head[kPlanes] = static_cast<uint8_t>(planes);
  PutLe16(head + kBytesPerLine, static_cast<uint16_t>(bytesPerLine));
  PutLe16(head + kPaletteType, static_cast<uint16_t>(paletteType));
  Buffer.Write(head, sizeof head);

  TpelImagePCXRLE coder;
  coder.SetLayout(bitsPerPlane, planes, bytesPerLine);
  coder.SetImage(SourceDib);
  // One call codes every row, so Output() holds the whole pixel data.
  if (coder.Compress() != 0) {
    Error = ecCompressionError;
    return;
  }
  Buffer.Write(coder.Output().data(), static_cast<int64_t>(coder.Output().size()));
  // Each 8-bit file ends with marker 12 and 768 palette bytes, which is what the loader looks for
  // in a version 5, one-plane, 8-bit file.
  if (BitCount == 8) {
    uint8_t palette[1 + kPalette256Size];
    palette[0] = kPaletteMarker;
    for (int i = 0; i < 256; ++i) {
      palette[1 + 3 * i] = ColorTable[i].red;
      palette[2 + 3 * i] = ColorTable[i].green;
      palette[3 + 3 * i] = ColorTable[i].blue;
    }
    Buffer.Write(palette, sizeof palette);
  }
  Buffer.Flush();
  // An earlier error is kept; a failed write is reported only when nothing else was.
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
