// Reading side of TpelPNGImage: signature, IHDR, the chunk loop, and the rows (plain or the
// seven Adam7 passes) pulled from the inflater, unfiltered and stored into the DIB.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/png/inflate.h"
#include "codecs/png/png_filters.h"
#include "codecs/png/png_image.h"
#include "codecs/png/png_metadata_chunks.h"
#include "codecs/png/png_text.h"
#include "codecs/sample_depth.h"
#include "codecs/tiff/tiff_exif_block.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

// One Adam7 pass takes every rowStep-th row starting at firstRow and every colStep-th column
// starting at firstCol. Pass 0, for example, takes rows and columns 0, 8, 16 and so on.
struct Adam7Pass {
  uint32_t rowStep, colStep, firstRow, firstCol;
};
constexpr Adam7Pass kPasses[7] = {{8, 8, 0, 0}, {8, 8, 0, 4}, {8, 4, 4, 0}, {4, 4, 0, 2},
                                  {4, 2, 2, 0}, {2, 2, 0, 1}, {2, 1, 1, 0}};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, so each 400-year era starts on 1
  // March. Tracing 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306 and doe 135080, and then 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool ValidDate(int year, int month, int day) {
  // February is allowed 29 days here, and the leap test below then removes 29 February from
  // non-leap years: 1900-02-29 fails because 1900 is divisible by 100 but not by 400, while
  // 2000-02-29 passes.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

// Hands the inflater the data of one IDAT chunk after another.
class TpelPNGImage::ChunkFeed : public png::InflateSource {
 public:
  explicit ChunkFeed(TpelPNGImage& owner) : owner_(owner) {}
  // Any chunk other than IDAT read here ends the feed with ecUnknownFormat, so the image data has
  // to sit in consecutive IDAT chunks.
  ErrorCode NextChunk(const uint8_t*& data, size_t& size) override {
    // A CRC mismatch is recorded (Error 23) but the chunk's data is still decoded.
    const ErrorCode code = owner_.NextChunk();
    if (code && code != ecCrcMismatch) return code;
    if (!owner_.chunk_.Is("IDAT")) return ecUnknownFormat;
    data = owner_.chunk_.Data();
    size = owner_.chunk_.Length;
    return ecNone;
  }

 private:
  TpelPNGImage& owner_;
};

// PNG stores every multi-byte number big-endian. LoadFromStream sets this flag again after it
// attaches a stream.
TpelPNGImage::TpelPNGImage() { Buffer.BigEndian = true; }

ErrorCode TpelPNGImage::ReadHeader(Stream* stream) {
  // When the base class reports that no stream is open, its Error is returned as it stands. The
  // buffer is attached only if it is not already reading this stream, so a call from
  // ReadImageHeader after LoadFromStream's Attach does not attach a second time.
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t signature[8];
  if (!Buffer.ReadExact(signature, 8)) return Error = ecUnknownFormat;
  Error = std::equal(signature, signature + 8, png::kSignature.begin()) ? ecNone : ecUnknownFormat;
  return Error;
}

ErrorCode TpelPNGImage::NextChunk() {
  // Every nonzero code is kept in Error, ecCrcMismatch included, so a caller that tolerates a CRC
  // mismatch still finds it in Error afterwards.
  const ErrorCode code = png::ReadChunk(Buffer, chunk_);
  if (code) Error = code;
  return code;
}

bool TpelPNGImage::ReadImageHeader(Stream* stream) {
  if (ReadHeader(stream) != ecNone) return false;
  Compression = cmPngDeflate;
  // A chunk that cannot be read ends the header read here, with Error already set by NextChunk.
  // IHDR must be the first chunk after the signature.
  if (NextChunk()) return false;
  // IHDR has 13 bytes; a shorter one cannot be read.
  if (!chunk_.Is("IHDR") || chunk_.Length < 13) return (Error = ecUnknownFormat), false;
  const uint8_t* d = chunk_.Data();
  png_.Width = Be32(d);
  png_.Height = Be32(d + 4);
  png_.BitDepth = d[8];
  png_.ColorType = d[9];
  png_.CompressionMethod = d[10];
  png_.FilterMethod = d[11];
  png_.InterlaceMethod = d[12];
  // Inflate reads any nonzero interlace method as Adam7.
  Interlaced = png_.InterlaceMethod != 0 ? 1 : 0;
  // Sizes of 0 or above 2^31 - 1 are invalid and would not survive the DIB's signed fields.
  if (png_.Width == 0 || png_.Height == 0 || png_.Width > 0x7FFFFFFFu || png_.Height > 0x7FFFFFFFu)
    return (Error = ecUnknownFormat), false;
  const uint8_t depth = png_.BitDepth;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
    return (Error = ecBitDepthNotSupported), false;
  // The DIB header starts from defaults and the colour table from all zeros, so the entries of a
  // palette image that PLTE does not fill stay black.
  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(png_.Width);
  Header.height = static_cast<int32_t>(png_.Height);
  Header.planes = 1;
  ColorTable.fill(RgbQuad{});
  const uint64_t width = png_.Width;
  switch (png_.ColorType) {
    case 0:
    case 3: {
      // Palettes have at most 8 bits per index.
      if (png_.ColorType == 3 && depth == 16) return (Error = ecBitDepthNotSupported), false;
      // A 2-bit image becomes a 4-bit DIB whose pixels are the 2-bit values; a 16-bit one an
      // 8-bit DIB of its samples narrowed.
      const int dibDepth = depth == 2 ? 4 : depth == 16 ? 8 : depth;
      Header.bitCount = static_cast<uint16_t>(dibDepth);
      pixelBytes_ = depth == 16 ? 2 : 1;
      // Packed rows round up to whole bytes: width 10 at 2 bits gives (20 + 7) / 8 = 3 bytes, and
      // at 16 bits a row is 2 * width bytes before narrowing. Below 8 bits pixelBytes_ stays 1,
      // which is the byte distance the filters use.
      rowBytes_ = static_cast<size_t>((width * depth + 7) / 8);
      if (png_.ColorType == 0) {
        // A gray table spreads its levels evenly over 0..255. Two bits give 4 levels (0, 85, 170,
        // 255), and 16 bits use 256 levels, one for each narrowed value. Palette images get their
        // table from PLTE instead.
        const int levels = 1 << std::min<int>(depth, 8);
        for (int i = 0; i < levels; ++i) {
          const uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
          ColorTable[i] = RgbQuad{v, v, v, 0};
        }
      }
      return true;
    }
    case 2:
    case 4:
    case 6: {
      // These colour types exist only with 8 or 16 bits per sample; 16-bit samples are narrowed
      // to the same DIBs as 8-bit ones.
      if (depth != 8 && depth != 16) return (Error = ecBitDepthNotSupported), false;
      const int samples = png_.ColorType == 2 ? 3 : png_.ColorType == 4 ? 2 : 4;
      Header.bitCount = static_cast<uint16_t>(png_.ColorType == 2   ? 24
                                              : png_.ColorType == 4 ? 8
                                                                    : 32);
      // For RGBA at 16 bits, 4 samples * 16 / 8 = 8 bytes per pixel, which is the filter distance,
      // and rowBytes_ = 8 * width. Gray with alpha becomes an 8-bit DIB with a gray ramp table
      // once its alpha is blended away.
      pixelBytes_ = samples * depth / 8;
      rowBytes_ = static_cast<size_t>(width * static_cast<uint64_t>(pixelBytes_));
      if (png_.ColorType == 4)
        for (int i = 0; i < 256; ++i)
          ColorTable[i] =
              RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
      return true;
    }
    default: Error = ecFormatNotSupported; return false;
  }
}

void TpelPNGImage::ReadPalette() {
  // More than 256 entries is invalid PNG; the extra ones are ignored.
  const size_t entries = std::min<size_t>(chunk_.Length / 3, 256);
  const uint8_t* d = chunk_.Data();
  for (size_t i = 0; i < entries; ++i)
    ColorTable[i] = RgbQuad{d[3 * i + 2], d[3 * i + 1], d[3 * i], 0};
}

void TpelPNGImage::ReadBackground() {
  const uint8_t* d = chunk_.Data();
  // A palette image's bKGD, a single index byte, fits neither branch and leaves the background
  // black. A chunk too short for its colour type is ignored as well.
  if ((png_.ColorType == 0 || png_.ColorType == 4) && chunk_.Length >= 2) {
    background_[3] = Be16(d);
  } else if ((png_.ColorType == 2 || png_.ColorType == 6) && chunk_.Length >= 6) {
    background_[0] = Be16(d);
    background_[1] = Be16(d + 2);
    background_[2] = Be16(d + 4);
  }
  // The background is blended with narrowed samples, so it is narrowed the same way.
  if (png_.BitDepth == 16)
    for (uint16_t& level : background_) level = NarrowSample16(level);
}

void TpelPNGImage::ReadPhysicalSize() {
  if (!Info || chunk_.Length < 9) return;
  const uint8_t* d = chunk_.Data();
  const uint32_t x = Be32(d);
  const uint32_t y = Be32(d + 4);
  // Unit 0 gives only the pixel aspect ratio. Unit 1 gives pixels per metre, which are copied into
  // the header and also into the DIB when one already exists. Other units are ignored.
  if (d[8] == 0) {
    Info->AspectX = static_cast<uint16_t>(x);
    Info->AspectY = static_cast<uint16_t>(y);
  } else if (d[8] == 1) {
    Info->ResolutionUnit = 6;
    Header.xPelsPerMeter = static_cast<int32_t>(x);
    Header.yPelsPerMeter = static_cast<int32_t>(y);
    if (ResultDib) {
      ResultDib->header.xPelsPerMeter = Header.xPelsPerMeter;
      ResultDib->header.yPelsPerMeter = Header.yPelsPerMeter;
    }
    Info->XResolutionPerMetre = x;
    Info->YResolutionPerMetre = y;
  }
}

void TpelPNGImage::ReadExifChunk() {
  if (!Info) return;
  std::span<const uint8_t> body(chunk_.Data(), chunk_.Length);
  // Some writers keep the "Exif" and two zero bytes of a JPEG segment before the TIFF header.
  if (body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) body = body.subspan(6);
  // The records take only the orientation; the block itself travels in the metadata.
  Info->SetFileOrientation(ReadExifOrientation(body));
  // Only the first eXIf chunk fills the metadata block, while every eXIf chunk sets the
  // orientation, so the last one read sets it.
  if (Info->Metadata.exif.empty()) {
    const std::span<const uint8_t> tiff = ExifTiffStructure(body);
    Info->Metadata.exif.assign(tiff.begin(), tiff.end());
  }
}

void TpelPNGImage::ReadColorProfile() {
  // Only one iCCP is allowed; a later one, or one that does not decode, is ignored.
  if (!Info || !Info->Metadata.icc.empty()) return;
  Info->Metadata.icc = png::IccProfileOfChunk({chunk_.Data(), chunk_.Length});
}

void TpelPNGImage::ReadInternationalText() {
  // An iTXt chunk with another keyword yields an empty result and leaves xmp empty, so the first
  // chunk that does hold an XMP packet is the one kept.
  if (!Info || !Info->Metadata.xmp.empty()) return;
  Info->Metadata.xmp = png::XmpOfTextChunk({chunk_.Data(), chunk_.Length});
}

void TpelPNGImage::ReadText() {
  if (!Info) return;
  const char* d = reinterpret_cast<const char*>(chunk_.Data());
  const std::string_view all(d, chunk_.Length);
  const size_t nul = all.find('\0');
  if (nul == std::string_view::npos || nul + 1 >= all.size()) return;
  const std::string_view keyword = all.substr(0, nul);
  const std::string text = png::Latin1ToUtf8(all.substr(nul + 1));
  std::string& description = Info->Description;
  if (keyword == "Author")
    Info->Author = text;
  else if (keyword == "Comment")
    description += "\rCOMMENT\r" + text;
  else if (keyword == "Copyright")
    Info->Copyright = text;
  else if (keyword == "Description")
    description += text;
  else if (keyword == "Disclaimer")
    description += "\rDISCLAIMER\r" + text;
  else if (keyword == "Software")
    Info->Software = text;
  else if (keyword == "Source")
    Info->Source = text;
  else if (keyword == "Title")
    Info->Title = text;
  else if (keyword == "Warning")
    description += "\rWARNING\r" + text;
}

void TpelPNGImage::ReadTime() {
  if (!Info || chunk_.Length < 7) return;
  const uint8_t* d = chunk_.Data();
  const int year = Be16(d);
  const int month = d[2], day = d[3], hour = d[4], minute = d[5], second = d[6];
  // Second 60 is allowed for a leap second. FileDate counts seconds from 1970-01-01: for
  // 1970-01-02 00:00:01 it is 1 * 86400 + 1 = 86401.
  if (!ValidDate(year, month, day) || hour > 23 || minute > 59 || second > 60) return;
  Info->FileDate = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second);
}

uint8_t TpelPNGImage::Blend(uint8_t sample, uint8_t alpha, uint16_t background) const {
  // The blend is a weighted mean rounded down: sample 200 with alpha 128 over a black background
  // gives 200 * 128 / 255 = 100.
  if (alpha != 255) sawTransparency_ = true;
  return static_cast<uint8_t>((uint32_t{sample} * alpha + (255u - alpha) * background) / 255u);
}

void TpelPNGImage::StoreRow(const uint8_t* row, uint32_t y) {
  uint8_t* out = ResultDib->RowFromTop(static_cast<int>(y));
  const uint32_t width = png_.Width;
  switch (png_.ColorType) {
    case 0:
    case 3:
      // Gray and palette rows at 1, 4 and 8 bits match the DIB row layout byte for byte, and a
      // 16-bit row has already been narrowed to one byte per pixel. A 2-bit row is widened into
      // 4-bit nibbles, with even pixels in the high nibble, so the row byte 0b11100100 (pixels 3,
      // 2, 1, 0) becomes 0x32 0x10. The OR relies on the DIB row starting at zero.
      if (png_.BitDepth == 16) {
        std::memcpy(out, row, width);
      } else if (png_.BitDepth != 2) {
        std::memcpy(out, row, rowBytes_);
      } else {
        for (uint32_t k = 0; k < width; ++k) {
          const uint8_t v = (row[k >> 2] >> (6 - 2 * (k & 3))) & 3;
          out[k >> 1] |= (k & 1) ? v : static_cast<uint8_t>(v << 4);
        }
      }
      break;
    case 2:
      // RGB samples are written in reverse order, blue first, the same order the palette entries
      // use.
      for (uint32_t x = 0; x < width; ++x, row += 3, out += 3) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
      }
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x, row += 2) out[x] = Blend(row[0], row[1], background_[3]);
      break;
    case 6:
      // The fourth DIB byte of each pixel is not written; the alpha is used only for blending.
      for (uint32_t x = 0; x < width; ++x, row += 4, out += 4) {
        const uint8_t a = row[3];
        out[0] = Blend(row[2], a, background_[2]);
        out[1] = Blend(row[1], a, background_[1]);
        out[2] = Blend(row[0], a, background_[0]);
      }
      break;
  }
}

void TpelPNGImage::StorePassRow(const uint8_t* row, uint32_t y, int pass, uint32_t passWidth) {
  uint8_t* out = ResultDib->RowFromTop(static_cast<int>(y));
  const Adam7Pass& p = kPasses[pass];
  const uint8_t depth = png_.BitDepth;
  for (uint32_t i = 0; i < passWidth; ++i) {
    // Pass pixel i lands in image column firstCol + i * colStep, so in pass 1 i = 0 is column 4.
    // Sub-byte pixels are ORed in because the pixels of one DIB byte arrive in different passes,
    // and this relies on the DIB starting at zero.
    const uint32_t x = p.firstCol + i * p.colStep;
    switch (png_.ColorType) {
      case 0:
      case 3:
        if (depth == 8 || depth == 16) {
          out[x] = row[i];
        } else if (depth == 1) {
          if ((row[i >> 3] >> (7 - (i & 7))) & 1)
            out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
          const uint8_t v = depth == 2 ? (row[i >> 2] >> (6 - 2 * (i & 3))) & 3
                                       : (row[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
          out[x >> 1] |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
        }
        break;
      case 2:
        out[3 * x] = row[3 * i + 2];
        out[3 * x + 1] = row[3 * i + 1];
        out[3 * x + 2] = row[3 * i];
        break;
      case 4: out[x] = Blend(row[2 * i], row[2 * i + 1], background_[3]); break;
      case 6: {
        const uint8_t* s = row + 4 * i;
        out[4 * x] = Blend(s[2], s[3], background_[2]);
        out[4 * x + 1] = Blend(s[1], s[3], background_[1]);
        out[4 * x + 2] = Blend(s[0], s[3], background_[0]);
        break;
      }
    }
  }
}

// Only bytes / 2 samples are produced, so a 16-bit gray row of 2 * width bytes becomes width
// bytes. The result lives in narrowed_ and is overwritten by the next call.
const uint8_t* TpelPNGImage::Narrowed(const uint8_t* row, size_t bytes) {
  if (png_.BitDepth != 16) return row;
  // Big-endian 16-bit samples become 8-bit ones; the row is then stored as an 8-bit row.
  narrowed_.resize(bytes / 2);
  for (size_t i = 0; i < narrowed_.size(); ++i) narrowed_[i] = NarrowSample16(Be16(row + 2 * i));
  return narrowed_.data();
}

void TpelPNGImage::ReadRows(png::TpelInflate& inflate) {
  // Byte 0 of each buffer holds the row's filter type.
  std::vector<uint8_t> current(rowBytes_ + 1, 0), previous(rowBytes_ + 1, 0);
  // previous starts as zeros, which is the prior the filters see above the first row. After each
  // row the buffers swap, so the row just decoded becomes the prior of the next.
  for (uint32_t y = 0; y < png_.Height; ++y) {
    if (const ErrorCode code = inflate.Read(current.data(), rowBytes_ + 1)) {
      Error = code;
      return;
    }
    // A filter type above 4 stops the read with ecDecompressionNotSupported, and the rows already
    // stored stay in the DIB.
    if (!png::Unfilter(current[0], current.data() + 1, previous.data() + 1, rowBytes_,
                       pixelBytes_)) {
      Error = ecDecompressionNotSupported;
      return;
    }
    // Unfiltering works on the raw big-endian bytes of 16-bit samples, so narrowing has to come
    // after it.
    StoreRow(Narrowed(current.data() + 1, rowBytes_), y);
    current.swap(previous);
  }
}

void TpelPNGImage::ReadPass(png::TpelInflate& inflate, int pass) {
  const Adam7Pass& p = kPasses[pass];
  // A pass whose first row or column lies outside the image is empty and reads nothing.
  if (p.firstRow >= png_.Height || p.firstCol >= png_.Width) return;
  // passWidth counts the columns firstCol, firstCol + colStep and so on below Width. For width 10,
  // pass 0 gives (10 + 7) / 8 = 2 (columns 0 and 8) and pass 1 gives (10 + 8 - 4 - 1) / 8 = 1
  // (column 4).
  const uint32_t passWidth = (png_.Width + p.colStep - p.firstCol - 1) / p.colStep;
  const uint64_t w = passWidth;
  size_t bytes = 0;
  switch (png_.ColorType) {
    case 0:
    case 3: bytes = static_cast<size_t>((w * png_.BitDepth + 7) / 8); break;
    default: bytes = static_cast<size_t>(w * static_cast<uint64_t>(pixelBytes_)); break;
  }
  // Each pass gets fresh zeroed buffers, because the first row of every pass is filtered against a
  // zero row.
  std::vector<uint8_t> current(bytes + 1, 0), previous(bytes + 1, 0);
  for (uint32_t y = p.firstRow; y < png_.Height; y += p.rowStep) {
    if (const ErrorCode code = inflate.Read(current.data(), bytes + 1)) {
      Error = code;
      return;
    }
    if (!png::Unfilter(current[0], current.data() + 1, previous.data() + 1, bytes, pixelBytes_)) {
      Error = ecDecompressionNotSupported;
      return;
    }
    StorePassRow(Narrowed(current.data() + 1, bytes), y, pass, passWidth);
    current.swap(previous);
  }
}

bool TpelPNGImage::DataCanFillPicture() {
  if (!WithinPixelLimit(png_.Width, png_.Height)) return false;
  // The pixels' bits without the filter bytes: the least an interlaced picture inflates to too.
  const uint64_t pixelBits = png_.ColorType == 0 || png_.ColorType == 3
                                 ? uint64_t{png_.BitDepth}
                                 : static_cast<uint64_t>(pixelBytes_) * 8;
  // For 10000 x 10000 RGB at 8 bits, pixelBits is 24, so the least data is 300000000 / 1032 =
  // 290697 bytes. The part not already in this first IDAT chunk is what the rest of the stream
  // must hold.
  const uint64_t least = uint64_t{png_.Width} * png_.Height * pixelBits / 8 / 1032;
  const uint64_t inChunk = chunk_.Length;
  return RestHolds(least > inChunk ? least - inChunk : 0, png_.Width, png_.Height);
}

void TpelPNGImage::Inflate() {
  imageRead_ = true;
  ChunkFeed feed(*this);
  // The inflater starts on the data of the first IDAT chunk, already in chunk_, and gets the later
  // IDAT chunks through the feed, which reads them with this object's NextChunk.
  png::TpelInflate inflate(feed, chunk_.Data(), chunk_.Length);
  if (const ErrorCode code = inflate.Start()) {
    Error = code;
    return;
  }
  if (png_.InterlaceMethod == 0) {
    ReadRows(inflate);
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      ReadPass(inflate, pass);
      // A CRC mismatch does not stop the passes: the data of the mismatching chunk is still
      // decoded.
      if (Error != ecNone && Error != ecCrcMismatch) break;
    }
  }
  // After a CRC mismatch in a later chunk the end of the stream is not checked.
  if (Error == ecNone)
    if (const ErrorCode code = inflate.Finish()) Error = code;
}

void TpelPNGImage::LoadFromStream(Stream* stream) {
  // Every piece of per-load state is reset so the same object can load another stream, and so a
  // bKGD colour or a transparency flag from an earlier load does not carry over.
  ResultDib.reset();
  imageRead_ = false;
  sawTransparency_ = false;
  background_ = {};
  if (!stream) {
    Error = ecNotOpen;
    return;
  }
  Buffer.Attach(stream);
  Buffer.BigEndian = true;
  if (ReadImageHeader(stream)) {
    ErrorCode code = NextChunk();
    // The loop ends at IEND, at any nonzero code from NextChunk (a CRC mismatch outside the image
    // data included), or when a handler sets Error.
    while (code == ecNone && !chunk_.Is("IEND")) {
      if (chunk_.Is("PLTE")) {
        ReadPalette();
      } else if (chunk_.Is("bKGD")) {
        if (chunk_.Length) ReadBackground();
      } else if (chunk_.Is("pHYs")) {
        ReadPhysicalSize();
      } else if (chunk_.Is("tEXt")) {
        ReadText();
      } else if (chunk_.Is("tIME")) {
        ReadTime();
      } else if (chunk_.Is("eXIf")) {
        ReadExifChunk();
      } else if (chunk_.Is("iCCP")) {
        ReadColorProfile();
      } else if (chunk_.Is("iTXt")) {
        ReadInternationalText();
      } else if (chunk_.Is("IDAT")) {
        // The image is decoded at the first IDAT chunk; stray ones after its stream are skipped.
        if (!imageRead_) {
          // A refused picture ends the loop before any DIB is made or data decoded. When neither
          // call sets Error, the check after the loop reports ecUnexpectedEndOfData because
          // imageRead_ is still false.
          if (!DataCanFillPicture() || !CreateDib()) break;
          Inflate();
        }
      }
      // After Inflate, a CRC mismatch in the image data also ends the loop here, even though the
      // image was decoded.
      if (Error != ecNone) break;
      code = NextChunk();
    }
    // IEND without any image data: there is no image to return.
    if (Error == ecNone && !imageRead_) Error = ecUnexpectedEndOfData;
  }
  // HasAlpha is set even when the load stopped with an error, as long as a DIB exists and a
  // blended pixel was not opaque.
  if (Info && ResultDib && sawTransparency_) Info->HasAlpha = true;
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

}  // namespace pelmora
