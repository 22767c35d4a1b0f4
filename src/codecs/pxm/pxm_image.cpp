/*
 * Reads and writes the portable bitmap, graymap and pixmap variants P1 to P6. ReadHeader stores
 * the magic digit in variant_, and LoadFromStream uses it to choose the compression code, the DIB
 * depth and one of three readers. HeaderNumber leaves the character that ended each header number
 * in last_ for the binary-variant check. Samples are scaled to 8 bits and stored in DIB order,
 * blue first, as indices into a black-first gray table. SaveToStream picks a variant from the DIB
 * depth, its colour table and format_, then writes a text header and ASCII or binary rows.
 */
#include "codecs/pxm/pxm_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pelmora {

namespace {

constexpr size_t kLongestComment = 4096;  // longer comments are cut when kept
// Header numbers above this are refused, so width and height always fit int32_t.
constexpr uint32_t kLargestSize = 0x7FFFFFFF;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Maps 0..maxValue onto 0..255 with rounding and clamps larger values: with maxValue 15, 1 gives
// (255 + 7) / 15 = 17. The product stays below 2^32 because maxValue is at most 65535.
uint8_t Scale(uint32_t value, uint32_t maxValue) {
  if (maxValue == 255) return static_cast<uint8_t>(std::min<uint32_t>(value, 255));
  value = std::min(value, maxValue);
  return static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

bool IsBitmap(int variant) { return variant == 1 || variant == 4; }

}  // namespace

uint8_t TpelPxMImage::CompressionOfVariant(int variant) {
  static constexpr uint8_t kCodes[7] = {0, 6, 10, 8, 7, 11, 9};
  return variant >= 1 && variant <= 6 ? kCodes[variant] : 0;
}

// No entry for variants 1..6 is 0, so a compression of 0 also yields 0.
int TpelPxMImage::VariantOfCompression(uint8_t compression) {
  for (int v = 1; v <= 6; ++v)
    if (CompressionOfVariant(v) == compression) return v;
  return 0;
}

ErrorCode TpelPxMImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t magic[2];
  if (!Buffer.ReadExact(magic, 2)) return Error = ecUnknownFormat;
  // Any other two bytes leave Error as it stands and do not set variant_.
  if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return Error;
  variant_ = magic[1] - '0';
  return Error = ecNone;
}

// Reads up to and including the CR or LF and keeps at most kLongestComment characters. Each
// comment replaces Info->Description, so the last one read wins.
void TpelPxMImage::ReadComment() {
  std::string text;
  int c;
  while ((c = Buffer.ReadByte()) >= 0 && c != '\n' && c != '\r') {
    if (text.size() < kLongestComment) text.push_back(static_cast<char>(c));
  }
  // "# text": the blank after the mark is not part of the text.
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  if (Info) Info->Description = text;
}

// The non-digit that ends the number is consumed and kept in last_. Values above kLargestSize fail
// rather than wrap. A comment right after the digits is read at once and leaves last_ as '#',
// which binary variants then refuse.
bool TpelPxMImage::HeaderNumber(uint32_t& value) {
  int c;
  for (;;) {
    c = Buffer.ReadByte();
    if (c < 0) return false;
    if (IsSpace(c)) continue;
    if (c == '#') {
      ReadComment();
      continue;
    }
    break;
  }
  if (!IsDigit(c)) return false;
  uint64_t v = 0;
  while (IsDigit(c)) {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > kLargestSize) return false;
    c = Buffer.ReadByte();
  }
  value = static_cast<uint32_t>(v);
  last_ = c;
  if (c == '#') ReadComment();
  return true;
}

// Skips any non-digit byte, not only white space. Oversized values saturate at 0xFFFFFFFF, and
// Scale then clamps them.
bool TpelPxMImage::DataNumber(uint32_t& value) {
  int c;
  for (;;) {
    c = Buffer.ReadByte();
    if (c < 0) return false;
    if (IsDigit(c)) break;
    if (c == '#') {
      while ((c = Buffer.ReadByte()) >= 0 && c != '\n' && c != '\r') {}
    }
  }
  uint64_t v = 0;
  while (IsDigit(c)) {
    if (v <= 0xFFFFFFFF) v = v * 10 + static_cast<uint64_t>(c - '0');
    c = Buffer.ReadByte();
  }
  value = static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFF));
  return true;
}

uint64_t TpelPxMImage::LeastDataBytes(uint64_t width, uint64_t height, uint32_t maxValue) const {
  const uint64_t channels = variant_ == 3 || variant_ == 6 ? 3 : 1;
  const uint64_t samples = width * height * channels;
  // Example: a 3 x 2 P2 image has 6 samples and needs at least 11 bytes, "0 0 0 0 0 0". A P5 image
  // with maxValue 1000 needs 2 bytes per sample.
  switch (variant_) {
    case 1: return samples;  // plain PBM needs no blank between its 0 and 1 characters
    case 2:
    case 3: return 2 * samples - 1;  // a digit and a blank before the next sample
    case 4: return (width + 7) / 8 * height;
    default: return samples * (maxValue > 255 ? 2 : 1);
  }
}

void TpelPxMImage::ReadBitmapAscii() {
  const int width = ResultDib->Width();
  const int height = ResultDib->Height();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ResultDib->RowFromTop(y);
    for (int x = 0; x < width;) {
      const int c = Buffer.ReadByte();
      // On a short file the rows read so far stay in the DIB.
      if (c < 0) return void(Error = ecUnexpectedEof);
      if (c == '#') {
        int d;
        while ((d = Buffer.ReadByte()) >= 0 && d != '\n' && d != '\r') {}
        continue;
      }
      // Bytes other than 0, 1 and '#' are skipped, so digits may run together. A '1' sets no bit.
      if (c != '0' && c != '1') continue;
      // 0 is white, which is entry 1 of the black-first table.
      if (c == '0') row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      ++x;
    }
  }
}

void TpelPxMImage::ReadBinary(uint32_t maxValue) {
  const int width = ResultDib->Width();
  const int height = ResultDib->Height();
  if (variant_ == 4) {
    const int rowBytes = (width + 7) / 8;
    // Keeps only real pixel bits in the last byte: width 10 gives (8 - 2) % 8 = 6 and mask 0xC0,
    // and a multiple of 8 gives 0xFF.
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8));
    for (int y = 0; y < height; ++y) {
      uint8_t* row = ResultDib->RowFromTop(y);
      if (!Buffer.ReadExact(row, rowBytes)) return void(Error = ecUnexpectedEof);
      // PBM 1 is black, but black is index 0 in the black-first table.
      for (int i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      row[rowBytes - 1] &= lastMask;
    }
    return;
  }
  const int channels = variant_ == 6 ? 3 : 1;
  const int sampleBytes = maxValue > 255 ? 2 : 1;
  const size_t samples = static_cast<size_t>(width) * channels;
  std::vector<uint8_t> line(samples * sampleBytes);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ResultDib->RowFromTop(y);
    // Only 8-bit samples with maxValue 255 need no scaling, so they are read straight into the
    // row.
    const bool direct = sampleBytes == 1 && maxValue == 255;
    uint8_t* in = direct ? row : line.data();
    if (!Buffer.ReadExact(in, static_cast<int64_t>(samples * sampleBytes)))
      return void(Error = ecUnexpectedEof);
    if (!direct) {
      for (size_t i = 0; i < samples; ++i) {
        // Two-byte samples are big-endian: 0x03 0xE8 gives 1000.
        const uint32_t v = sampleBytes == 2 ? (uint32_t{in[2 * i]} << 8) | in[2 * i + 1] : in[i];
        row[i] = Scale(v, maxValue);
      }
    }
    if (channels == 3)
      for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  }
}

void TpelPxMImage::ReadAscii(uint32_t maxValue) {
  const int width = ResultDib->Width();
  const int height = ResultDib->Height();
  // Each sample is the next number in the stream, so the file's line layout does not matter.
  const int channels = variant_ == 3 ? 3 : 1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ResultDib->RowFromTop(y);
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        uint32_t v;
        if (!DataNumber(v)) return void(Error = ecUnexpectedEof);
        // R, G, B in the file; B, G, R in the DIB.
        row[x * channels + (channels == 3 ? 2 - c : 0)] = Scale(v, maxValue);
      }
    }
  }
}

void TpelPxMImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  Compression = CompressionOfVariant(variant_);
  // maxValue stays 1 for bitmaps, which carry no maximum in the header.
  uint32_t width = 0, height = 0, maxValue = 1;
  if (!HeaderNumber(width) || !HeaderNumber(height) ||
      (!IsBitmap(variant_) && !HeaderNumber(maxValue))) {
    Error = ecReadError;
    return;
  }
  // Binary samples start after the one white-space character that ends the header.
  if (width == 0 || height == 0 || maxValue == 0 || maxValue > 65535 ||
      (variant_ >= 4 && !IsSpace(last_))) {
    // Zero sizes and maxValue outside 1..65535 are refused.
    Error = ecReadError;
    return;
  }
  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(width);
  Header.height = static_cast<int32_t>(height);
  Header.planes = 1;
  Header.bitCount = IsBitmap(variant_) ? 1 : (variant_ == 3 || variant_ == 6) ? 24 : 8;
  ColorTable.fill(RgbQuad{});
  // Bitmaps and graymaps both index the black-first gray table.
  if (Header.bitCount <= 8) FillGrayPalette(pkGrayBlackFirst);
  // These checks run before CreateDib, using the smallest data size this variant allows.
  if (!WithinPixelLimit(width, height) ||
      !RestHolds(LeastDataBytes(width, height, maxValue), width, height))
    return;
  if (!CreateDib()) return;
  if (variant_ == 1)
    ReadBitmapAscii();
  else if (variant_ >= 4)
    ReadBinary(maxValue);
  else
    ReadAscii(maxValue);
  // These calls also run when a reader stopped early with Error set.
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelPxMImage::WriteBinaryRows(int variant) {
  const int width = Header.width;
  const int height = std::abs(Header.height);
  std::vector<uint8_t> line;
  if (variant == 4) {
    // PBM bit 1 is black, whatever order the colour table has.
    const bool black0 = ColorTable[0].red < 128, black1 = ColorTable[1].red < 128;
    const int rowBytes = (width + 7) / 8;
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8));
    line.resize(static_cast<size_t>(rowBytes));
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = SourceDib->RowFromTop(y);
      for (int i = 0; i < rowBytes; ++i)
        line[i] = static_cast<uint8_t>((black1 ? in[i] : 0) | (black0 ? ~in[i] : 0));
      line[rowBytes - 1] &= lastMask;
      Buffer.Write(line.data(), rowBytes);
    }
    return;
  }
  const int channels = variant == 6 ? 3 : 1;
  line.resize(static_cast<size_t>(width) * channels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = SourceDib->RowFromTop(y);
    if (channels == 1) {
      // The gray level comes from the table entry's red, so a white-first table is written
      // correctly too.
      for (int x = 0; x < width; ++x) line[x] = ColorTable[in[x]].red;
    } else {
      for (int x = 0; x < width; ++x) {
        line[3 * x] = in[3 * x + 2];
        line[3 * x + 1] = in[3 * x + 1];
        line[3 * x + 2] = in[3 * x];
      }
    }
    Buffer.Write(line.data(), static_cast<int64_t>(line.size()));
  }
}

void TpelPxMImage::WriteAsciiRows(int variant) {
  const int width = Header.width;
  const int height = std::abs(Header.height);
  // Lines are broken once they grow past this many characters.
  const size_t limit = variant == 1 ? 67 : 65;
  std::string text;
  size_t lineStart = 0;
  auto token = [&](unsigned value, bool number) {
    if (number) {
      text += std::to_string(value);
    } else {
      text += value ? '1' : '0';
    }
    text += ' ';
    if (text.size() - lineStart > limit) {
      text += '\n';
      lineStart = text.size();
    }
  };
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = SourceDib->RowFromTop(y);
    for (int x = 0; x < width; ++x) {
      if (variant == 1) {
        // Pixels are read most significant bit first.
        const int index = (in[x >> 3] >> (7 - (x & 7))) & 1;
        token(ColorTable[index].red < 128 ? 1 : 0, false);
      } else if (variant == 2) {
        token(ColorTable[in[x]].red, true);
      } else {
        token(in[3 * x + 2], true);
        token(in[3 * x + 1], true);
        token(in[3 * x], true);
      }
    }
    // Only complete lines are flushed; the unfinished line stays in text.
    if (text.size() >= 32768) {
      Buffer.Write(text.data(), static_cast<int64_t>(lineStart));
      text.erase(0, lineStart);
      lineStart = 0;
    }
  }
  if (text.size() > lineStart) text += '\n';
  Buffer.Write(text.data(), static_cast<int64_t>(text.size()));
}

void TpelPxMImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  // Only indexed depths query the table kind, and 4-bit and 32-bit images match no variant.
  const int kind = BitCount <= 8 ? PhotometricKind() : -1;
  const bool gray = kind == pkGrayWhiteFirst || kind == pkGrayBlackFirst;
  int fits = 0;  // the variant pair this image can be written as: 1 (PBM), 2 (PGM), 3 (PPM)
  if (BitCount == 1 && gray) fits = 1;
  if (BitCount == 8 && gray) fits = 2;
  if (BitCount == 24) fits = 3;
  const int own = format_ == ffPBM ? 1 : format_ == ffPGM ? 2 : 3;
  // With no compression code, the binary variant is chosen, for example 1 + 3 = P4.
  int variant = fits ? fits + 3 : 0;
  if (Compression != 0) {
    variant = VariantOfCompression(Compression);
    // (variant - 1) % 3 + 1 folds P4..P6 onto 1..3: P5 gives 4 % 3 + 1 = 2, the graymap, which
    // must be this codec's own format.
    if (variant == 0 || (variant - 1) % 3 + 1 != own) {
      Error = ecCompressionNotSupported;
      return;
    }
  }
  // For example, a PGM codec refuses a 24-bit DIB.
  if (fits == 0 || fits != own || (variant - 1) % 3 + 1 != fits) {
    Error = ecColorFormatNotSupported;
    return;
  }
  std::string head = "P";
  head.push_back(static_cast<char>('0' + variant));
  head.push_back('\n');
  // When Info exists a comment line is always written, even "# " for an empty description.
  if (Info) {
    std::string comment = Info->Description;
    // A line break would end the comment and corrupt the header.
    std::replace(comment.begin(), comment.end(), '\n', ' ');
    std::replace(comment.begin(), comment.end(), '\r', ' ');
    head.append("# ").append(comment).push_back('\n');
  }
  head.append(std::to_string(Header.width)).push_back(' ');
  head.append(std::to_string(std::abs(Header.height))).push_back('\n');
  // Samples are always written as 8-bit values.
  if (!IsBitmap(variant)) head.append("255\n");
  Buffer.Write(head.data(), static_cast<int64_t>(head.size()));
  if (variant <= 3)
    WriteAsciiRows(variant);
  else
    WriteBinaryRows(variant);
  Buffer.Flush();
  // A failed write is reported only when no earlier error was set.
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
