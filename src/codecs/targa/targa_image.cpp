/*
 * Reads and writes Targa files. ReadHeader parses the 18-byte header into file_ and accepts only
 * colour-mapped, true-colour and gray types, raw or run-length, with known depths and nonzero
 * sizes. LoadFromStream then skips the ID field, loads the colour map, checks the pixel budget and
 * stream length, creates the DIB and fills it through ReadPixels, and reads the footer and
 * extension area into Info when the image is the whole stream. SaveToStream writes the header, an
 * ID holding the software name, an optional 24-bit colour map, raw or run-length pixels, an
 * extension area and a footer that points to it. Below 8 bits, and for gray palettes other than
 * the identity, WritablePixels first expands the pixels to an 8-bit copy.
 */
#include "codecs/targa/targa_image.h"
#include "base/compression_codes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/targa/targa_rle.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr int kHeaderSize = 18;
constexpr int kFooterSize = 26;
constexpr int kExtensionSize = 495;
constexpr char kSignature[] = "TRUEVISION-XFILE.";  // followed by a 0 byte, 18 bytes in all
constexpr int kCommentLines = 4;
constexpr int kCommentLine = 81;        // 80 characters and a 0 byte
constexpr int kRunLength = cmTargaRle;  // Compression value of run-length coded files

// ReadHeader refuses any depth other than these six.
bool KnownDepth(int depth) {
  return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// A text field: up to its first 0 byte, without the blanks some writers pad with.
std::string FieldText(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  // A field of only blanks gives an empty string.
  return std::string(reinterpret_cast<const char*>(p), n);
}

void PutField(uint8_t* p, size_t size, std::string_view text) {
  const size_t n = std::min(text.size(), size - 1);  // the last byte stays 0
  // Bytes after the text are left as they were, so callers pass a zeroed area.
  std::memcpy(p, text.data(), n);
}

// The four comment lines of the extension area. A line shorter than 80 characters ended where
// its writer put a line break; a full line continues on the next one.
std::string CommentText(const uint8_t* p) {
  std::string text;
  bool pendingBreak = false;
  for (int i = 0; i < kCommentLines; ++i) {
    const uint8_t* line = p + i * kCommentLine;
    size_t n = 0;
    while (n < kCommentLine - 1 && line[n] != 0) ++n;
    // Empty lines are dropped without adding a break.
    if (n == 0) continue;
    if (pendingBreak) text.push_back('\n');
    text.append(reinterpret_cast<const char*>(line), n);
    // A line of exactly 80 characters sets no pending break, so the next line joins it directly.
    pendingBreak = n < kCommentLine - 1;
  }
  return text;
}

// Splits text at line breaks, drops a trailing carriage return, and cuts each piece into lines of
// 80 characters, writing at most four lines and losing anything beyond them. A 100-character piece
// fills one line with 80 characters and the next with 20. An empty piece still takes up one line,
// and each line's 81st byte is left as found.
void PutComment(uint8_t* p, std::string_view text) {
  int line = 0;
  size_t start = 0;
  while (line < kCommentLines && start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    do {
      const std::string_view part = piece.substr(0, kCommentLine - 1);
      std::memcpy(p + line * kCommentLine, part.data(), part.size());
      piece.remove_prefix(part.size());
      ++line;
    } while (!piece.empty() && line < kCommentLines);
    // After the last break, start passes text.size(), which ends the loop.
    start = end + 1;
  }
}

// Reverses the order of the pixels of one row (images stored right to left). Rows of 1- and
// 4-bit pixels are reversed byte by byte and then shifted over the unused bits of the last byte.
void MirrorRow(uint8_t* row, int width, int bits, std::vector<uint8_t>& work) {
  if (bits >= 8) {
    // Whole-byte pixels are swapped unit by unit; 15-bit pixels take 2 bytes.
    const int unit = bits == 15 ? 2 : bits / 8;
    for (int a = 0, b = width - 1; a < b; ++a, --b)
      std::swap_ranges(row + a * unit, row + (a + 1) * unit, row + b * unit);
    return;
  }
  // This table holds each byte with its bit order reversed and is built only once.
  static const std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int k = 0; k < 8; ++k) r |= ((i >> k) & 1) << (7 - k);
      table[i] = static_cast<uint8_t>(r);
    }
    return table;
  }();
  // For width 5 at 4 bits, bytes is 3 and pad is 4. After the byte reversal and nibble swap,
  // [p0p1][p2p3][p4 X] becomes [X p4][p3p2][p1p0], and shifting left by 4 with the next byte's
  // high nibble gives [p4p3][p2p1][p0 0].
  const int bytes = (width * bits + 7) / 8;
  const int pad = bytes * 8 - width * bits;
  work.assign(row, row + bytes);
  for (int i = 0; i < bytes; ++i) {
    const uint8_t b = work[bytes - 1 - i];
    // Swapping the two nibbles of each byte reverses 4-bit pixels within that byte.
    row[i] = bits == 1 ? kReversedBits[b] : static_cast<uint8_t>((b << 4) | (b >> 4));
  }
  if (pad == 0) return;
  for (int i = 0; i < bytes; ++i) {
    const int next = i + 1 < bytes ? row[i + 1] : 0;
    row[i] = static_cast<uint8_t>((row[i] << pad) | (next >> (8 - pad)));
  }
}

}  // namespace

ErrorCode TpelTargaImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t raw[kHeaderSize];
  // A stream too short for the header is simply not a Targa file.
  if (!Buffer.ReadExact(raw, sizeof raw)) return Error = ecUnknownFormat;
  file_.idLength = raw[0];
  file_.colorMapType = raw[1];
  file_.imageType = raw[2];
  file_.mapFirst = Le16(raw + 3);
  file_.mapLength = Le16(raw + 5);
  file_.mapEntrySize = raw[7];
  file_.xOrigin = Le16(raw + 8);
  file_.yOrigin = Le16(raw + 10);
  file_.width = Le16(raw + 12);
  file_.height = Le16(raw + 14);
  file_.depth = raw[16];
  file_.descriptor = raw[17];
  const int type = file_.imageType;
  // Type 0 holds no pixels: taking it would turn unknown data that starts with zeros into a
  // blank picture, so it is left to the other readers.
  if (!((type >= 1 && type <= 3) || (type >= 9 && type <= 11))) return Error;
  // Only colour map types 0 and 1 are known.
  if (file_.colorMapType > 1 || !KnownDepth(file_.depth)) return Error;
  // An image with a zero side has no pixels and is not taken.
  if (file_.width == 0 || file_.height == 0) return Error;
  return Error = ecNone;
}

bool TpelTargaImage::ReadColorMap() {
  ColorTable.fill(RgbQuad{});
  const int type = file_.imageType;
  if (file_.colorMapType == 1 && file_.mapLength > 0) {
    // Entry sizes round up to whole bytes: 15- and 16-bit entries take 2 bytes, 24-bit entries 3
    // and 32-bit entries 4.
    const int entryBytes = (file_.mapEntrySize + 7) / 8;
    std::vector<uint8_t> raw(static_cast<size_t>(file_.mapLength) * entryBytes);
    // The whole map is read even when part of it falls past index 255, which keeps the stream at
    // the first pixel.
    if (!raw.empty() && !Buffer.ReadExact(raw.data(), static_cast<int64_t>(raw.size())))
      return (Error = ecReadError), false;
    const int size = file_.mapEntrySize;
    // Pixel values index the map from its first index on.
    for (int i = 0; i < file_.mapLength && file_.mapFirst + i < 256; ++i) {
      const uint8_t* e = raw.data() + static_cast<size_t>(i) * entryBytes;
      RgbQuad& c = ColorTable[file_.mapFirst + i];
      // Each 5-bit field is shifted left by 3, so 31 becomes 248, and the top bit is ignored.
      if (size == 15 || size == 16) {
        const unsigned v = Le16(e);
        c = RgbQuad{static_cast<uint8_t>((v & 31) << 3), static_cast<uint8_t>(((v >> 5) & 31) << 3),
                    static_cast<uint8_t>(((v >> 10) & 31) << 3), 0};
      } else if (size == 24 || size == 32) {
        // 24- and 32-bit entries copy their first three bytes in file order; any other entry size
        // leaves the entry zeroed.
        c = RgbQuad{e[0], e[1], e[2], 0};
      }
    }
  } else if ((type == 3 || type == 11) && file_.depth <= 8) {
    FillGrayPalette(pkGrayBlackFirst);
  }
  return true;
}

void TpelTargaImage::ReadPixels() {
  // Descriptor bit 5 means the first file row is the top row, so it goes to the highest stored
  // row.
  const bool topDown = (file_.descriptor & 0x20) != 0;
  const int height = ResultDib->Height();
  const int type = file_.imageType;
  int rowsRead = 0;  // rows of the file order that were decoded
  if (type >= 1 && type <= 3) {
    // Raw rows are packed to whole bytes with no padding, so a 5-pixel 4-bit row takes 3 bytes.
    const int64_t rowBytes = (static_cast<int64_t>(file_.width) * BitCount + 7) / 8;
    for (; rowsRead < height; ++rowsRead) {
      uint8_t* row = ResultDib->StoredRow(topDown ? height - 1 - rowsRead : rowsRead);
      if (!Buffer.ReadExact(row, rowBytes)) {
        Error = ecUnexpectedEof;
        break;
      }
    }
  } else if (type >= 9) {
    TpelImageTargaRLE coder;
    coder.SetRowOrder(topDown);
    coder.SetImage(ResultDib.get());
    // The decoder is fed 32 KiB chunks until it has filled every row. When it finishes, the buffer
    // is moved back to just after the bytes it used, because the last chunk may have read past the
    // pixels.
    std::vector<uint8_t> chunk(32768);
    while (!coder.Finished()) {
      const int64_t at = Buffer.GetPosition();
      const int64_t n = Buffer.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
      // The stream ending before the last row sets ecUnexpectedEof below, and the rows already
      // decoded are kept.
      if (n <= 0) break;
      coder.Decompress(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(n)));
      if (coder.Finished()) Buffer.Seek(at + coder.Consumed());
    }
    if (!coder.Finished()) Error = ecUnexpectedEof;
    rowsRead = coder.RowsDone();
  }
  Buffer.ClearFailures();
  // Descriptor bit 4 marks right-to-left rows, and only the rows actually read are mirrored.
  if (file_.descriptor & 0x10) {
    std::vector<uint8_t> work;
    for (int r = 0; r < rowsRead; ++r)
      MirrorRow(ResultDib->StoredRow(topDown ? height - 1 - r : r), file_.width, BitCount, work);
  }
}

void TpelTargaImage::ReadExtensionArea(uint32_t offset) {
  uint8_t ext[kExtensionSize];
  SeekFromStart(offset);
  // An extension offset past the stream's end sets ecUnexpectedEof, though the pixels stay read.
  if (!Buffer.ReadExact(ext, sizeof ext)) {
    Error = ecUnexpectedEof;
    return;
  }
  // Without Info the area must still be readable, but nothing is kept.
  if (!Info) return;
  Info->Author = FieldText(ext + 2, 41);
  Info->Description = CommentText(ext + 43);
  // The date counts only when month, day and year are all nonzero; mktime reads it as local time
  // and normalises out-of-range fields.
  const int month = Le16(ext + 367), day = Le16(ext + 369), year = Le16(ext + 371);
  if (month != 0 && day != 0 && year != 0) {
    std::tm stamp{};
    stamp.tm_mon = month - 1;
    stamp.tm_mday = day;
    stamp.tm_year = year - 1900;
    stamp.tm_hour = Le16(ext + 373);
    stamp.tm_min = Le16(ext + 375);
    stamp.tm_sec = Le16(ext + 377);
    stamp.tm_isdst = -1;
    const std::time_t when = std::mktime(&stamp);
    if (when != static_cast<std::time_t>(-1)) Info->FileDate = static_cast<double>(when);
  }
  Info->Software = FieldText(ext + 426, 41);
  // The version is stored times 100, so 250 reads as 2.5.
  Info->SoftwareVersion = Le16(ext + 467) / 100.0;
  const uint16_t aspectX = Le16(ext + 474), aspectY = Le16(ext + 476);
  // A zero aspect component reads as 1, so an unset ratio gives 1:1.
  Info->AspectX = aspectX == 0 ? 1 : aspectX;
  Info->AspectY = aspectY == 0 ? 1 : aspectY;
}

bool TpelTargaImage::ReadFooter() {
  const int64_t size = Buffer.GetSize();
  // A file too small to hold both a header and a footer has no footer.
  if (size < kHeaderSize + kFooterSize) return false;
  uint8_t footer[kFooterSize];
  Buffer.Seek(size - kFooterSize);
  if (!Buffer.ReadExact(footer, sizeof footer)) return false;
  // The signature is compared together with its terminating 0 byte, 18 bytes in all.
  if (std::memcmp(footer + 8, kSignature, sizeof kSignature) != 0) return false;
  const uint32_t offset = Le32(footer);
  // An extension offset of 0 means there is no extension area.
  if (offset != 0) ReadExtensionArea(offset);
  return true;
}

void TpelTargaImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  // All Targa fields are little-endian.
  Buffer.BigEndian = false;
  Compression = file_.imageType >= 9 ? kRunLength : 0;
  // The colour map or pixels start after the header and the ID field, which is skipped unread.
  SeekFromStart(kHeaderSize + file_.idLength);
  Header = BitmapInfoHeader{};
  Header.width = file_.width;
  Header.height = file_.height;
  Header.planes = 1;
  Header.bitCount = file_.depth;
  if (!ReadColorMap()) return;
  {
    // Raw rows take their bytes; a run-length packet (a count and one pixel) gives at most 128.
    const uint64_t pixels = uint64_t{file_.width} * file_.height;
    const uint64_t pixelBytes = (uint64_t{file_.depth} + 7) / 8;
    // For a 100 x 100 24-bit image, least is 30000 bytes raw, and (10000 + 127) / 128 x 4 = 79 x 4
    // = 316 bytes run-length coded.
    const uint64_t least = Compression == 0
                               ? (uint64_t{file_.width} * file_.depth + 7) / 8 * file_.height
                               : (pixels + 127) / 128 * (1 + pixelBytes);
    if (!WithinPixelLimit(file_.width, file_.height) ||
        !RestHolds(least, file_.width, file_.height))
      return;
  }
  if (!CreateDib()) return;
  ReadPixels();
  // This is the position after the pixels, where the stream is left when there is no footer.
  const int64_t afterPixels = Buffer.GetPosition();
  if (StreamStart != 0) {
    // The footer is found from the end of the stream, which is only this image's end when the
    // image is the whole stream.
    if (Error == ecNone) Error = ecUnknownFormat;
  } else if (Error == ecNone) {
    // With a footer the file ends there; without one it ends after the pixels.
    Buffer.Seek(ReadFooter() ? Buffer.GetSize() : afterPixels);
  }
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

const Dib* TpelTargaImage::WritablePixels(bool gray, std::unique_ptr<Dib>& converted) {
  bool identity = true;
  if (gray) {
    // A gray palette counts as the identity only if entry i has red equal to i for every index the
    // depth allows.
    for (int i = 0; i < (1 << BitCount) && identity; ++i) identity = ColorTable[i].red == i;
  }
  if (BitCount >= 8 && identity) return SourceDib;
  // The copy is an 8-bit DIB of the same size with the same colour table and one byte per pixel.
  converted = Dib::Create(Header.width, std::abs(Header.height), 8, ColorTable);
  if (!converted) return nullptr;
  const int width = Header.width;
  const int bits = BitCount;
  for (int r = 0; r < converted->Height(); ++r) {
    const uint8_t* in = SourceDib->StoredRow(r);
    uint8_t* out = converted->StoredRow(r);
    for (int x = 0; x < width; ++x) {
      // 1-bit pixels are read from the most significant bit first, and 4-bit pixels from the high
      // nibble first.
      const int index = bits == 1   ? (in[x >> 3] >> (7 - (x & 7))) & 1
                        : bits == 4 ? ((x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4))
                                    : in[x];
      // Gray pixels become their gray level, and others keep their palette index.
      out[x] = gray ? ColorTable[index].red : static_cast<uint8_t>(index);
    }
  }
  return converted.get();
}

void TpelTargaImage::WriteExtensionArea() {
  uint8_t ext[kExtensionSize] = {};
  // The first field holds the area's own size, 495.
  PutLe16(ext, kExtensionSize);
  if (Info) {
    PutField(ext + 2, 41, Info->Author);
    PutComment(ext + 43, Info->Description);
    // A FileDate of 0 or below writes no date, and the reader then reads the area as having no
    // date.
    if (Info->FileDate > 0) {
      const std::time_t when = static_cast<std::time_t>(Info->FileDate);
      std::tm stamp{};
      if (localtime_r(&when, &stamp)) {
        PutLe16(ext + 367, static_cast<uint16_t>(stamp.tm_mon + 1));
        PutLe16(ext + 369, static_cast<uint16_t>(stamp.tm_mday));
        PutLe16(ext + 371, static_cast<uint16_t>(stamp.tm_year + 1900));
        PutLe16(ext + 373, static_cast<uint16_t>(stamp.tm_hour));
        PutLe16(ext + 375, static_cast<uint16_t>(stamp.tm_min));
        PutLe16(ext + 377, static_cast<uint16_t>(stamp.tm_sec));
      }
    }
    PutField(ext + 426, 41, Info->Software);
    // The version is stored as hundredths clamped to 16 bits, so 2.5 becomes 250.
    const double version = std::clamp(Info->SoftwareVersion * 100, 0.0, 65535.0);
    PutLe16(ext + 467, static_cast<uint16_t>(std::nearbyint(version)));
    PutLe16(ext + 474, Info->AspectX);
    PutLe16(ext + 476, Info->AspectY);
  } else {
    PutLe16(ext + 474, 1);
    PutLe16(ext + 476, 1);
  }
  ext[469] = ' ';  // no version letter
  Buffer.Write(ext, sizeof ext);
}

void TpelTargaImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Buffer.BigEndian = false;
  // The footer's extension offset is measured from here, the image's first byte.
  StreamStart = stream->Position();
  if (!ReadDib()) return;
  const int kind = PhotometricKind();
  const bool indexed = BitCount <= 8;
  // Gray black-first images are written as Targa gray pixels (type 3) without a colour map,
  // which readers take as gray levels; palette and white-first gray images use a colour map.
  const bool gray = indexed && kind == pkGrayBlackFirst;
  const bool mapped = indexed && !gray;
  const bool runLength = Compression == kRunLength;
  std::unique_ptr<Dib> converted;
  const Dib* pixels = indexed ? WritablePixels(gray, converted) : SourceDib;
  if (!pixels) {
    Error = ecNoMemory;
    return;
  }
  // 15-bit DIBs are written as 16-bit Targa pixels.
  const int depth = pixels->BitCount() == 15 ? 16 : pixels->BitCount();
  // The ID field carries at most 255 bytes of the software name, because its length is held in one
  // byte.
  const std::string id = Info ? Info->Software.substr(0, 255) : std::string();
  // Position times resolution gives the origin in pixels, rounded and clamped to 0..65535, with
  // non-finite values taken as 0.
  auto origin = [](double value) {
    return static_cast<uint16_t>(
        std::nearbyint(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 65535.0)));
  };
  uint8_t head[kHeaderSize] = {};
  head[0] = static_cast<uint8_t>(id.size());
  head[1] = mapped ? 1 : 0;
  // Type 1 is colour-mapped, 2 true colour and 3 gray, and adding 8 gives the run-length form,
  // matching the 1..3 and 9..11 that ReadHeader accepts.
  head[2] = static_cast<uint8_t>((mapped ? 1 : gray ? 3 : 2) + (runLength ? 8 : 0));
  PutLe16(head + 3, 0);
  // The map always holds 2^BitCount 24-bit entries starting at index 0, for example 16 entries for
  // a 4-bit image.
  PutLe16(head + 5, mapped ? static_cast<uint16_t>(1 << BitCount) : 0);
  head[7] = mapped ? 24 : 0;
  if (Info) {
    PutLe16(head + 8, origin(Info->GetXPosition() * Info->GetXResolution()));
    PutLe16(head + 10, origin(Info->GetYPosition() * Info->GetYResolution()));
  }
  PutLe16(head + 12, static_cast<uint16_t>(Header.width));
  PutLe16(head + 14, static_cast<uint16_t>(std::abs(Header.height)));
  head[16] = static_cast<uint8_t>(depth);
  head[17] = 0;  // bottom-up, left to right
  // This size check comes before the first Buffer.Write here, so an oversize image writes nothing
  // from this point on.
  if (Header.width > 0xFFFF || std::abs(Header.height) > 0xFFFF) {
    Error = ecFormatNotSupported;  // the header holds 16-bit sizes
    return;
  }
  Buffer.Write(head, sizeof head);
  Buffer.Write(id.data(), static_cast<int64_t>(id.size()));
  if (mapped) {
    for (int i = 0; i < (1 << BitCount); ++i) {
      // Map entries are written blue, green, red, the byte order ReadColorMap reads back.
      const uint8_t entry[3] = {ColorTable[i].blue, ColorTable[i].green, ColorTable[i].red};
      Buffer.Write(entry, 3);
    }
  }
  if (runLength) {
    TpelImageTargaRLE coder;
    coder.SetImage(pixels);
    if (coder.Compress() != 0) {
      Error = ecCompressionError;
      return;
    }
    Buffer.Write(coder.Output().data(), static_cast<int64_t>(coder.Output().size()));
  } else {
    // Raw rows take width x depth/8 bytes, the packed part of each stored row.
    const int64_t rowBytes = static_cast<int64_t>(Header.width) * (depth / 8);
    for (int r = 0; r < pixels->Height(); ++r) Buffer.Write(pixels->StoredRow(r), rowBytes);
  }
  // The extension area goes right after the pixels, at an offset counted from the image's start.
  const uint32_t extensionOffset = static_cast<uint32_t>(Buffer.GetPosition() - StreamStart);
  WriteExtensionArea();
  uint8_t footer[kFooterSize] = {};
  PutLe32(footer, extensionOffset);
  std::memcpy(footer + 8, kSignature, sizeof kSignature);
  Buffer.Write(footer, sizeof footer);
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
