#include "codecs/ico/ico_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/format_manager.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr int kDirectoryEntrySize = 16;
constexpr uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

ErrorCode TpelICONImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t head[6];
  if (!Buffer.ReadExact(head, sizeof head)) return Error = ecUnknownFormat;
  if (Le16(head) != 0 || Le16(head + 2) != 1 || Le16(head + 4) == 0) return Error;
  return Error = ecNone;
}

void TpelICONImage::ReadBitmapImage(const DirectoryEntry& entry) {
  uint8_t raw[40];
  if (!Buffer.ReadExact(raw, sizeof raw)) return void(Error = ecReadError);
  const uint32_t headerSize = Le32(raw);
  if (headerSize < 40 || headerSize > 1024) return void(Error = ecUnknownFormat);
  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(Le32(raw + 4));
  const int32_t storedHeight = static_cast<int32_t>(Le32(raw + 8));
  // The stored height counts the colour bitmap and the mask below it.
  const bool topDown = storedHeight < 0;
  Header.height = (topDown ? -(storedHeight / 2) : storedHeight / 2);
  Header.planes = 1;
  Header.bitCount = Le16(raw + 14);
  const uint32_t compression = Le32(raw + 16);
  Header.xPelsPerMeter = static_cast<int32_t>(Le32(raw + 24));
  Header.yPelsPerMeter = static_cast<int32_t>(Le32(raw + 28));
  Header.clrUsed = Le32(raw + 32);
  const int bits = Header.bitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return void(Error = ecBitDepthNotSupported);
  if (compression != kBiRgb && !(compression == kBiBitFields && (bits == 16 || bits == 32)))
    return void(Error = ecCompressionNotSupported);
  // Bit-field masks follow a 40-byte header; the pixels come after them.
  int64_t at = static_cast<int64_t>(entry.imageOffset) + headerSize;
  if (compression == kBiBitFields && headerSize == 40) at += 12;
  ColorTable.fill(RgbQuad{});
  if (compression != kBiBitFields) {
    const int entries =
        bits <= 8 ? 1 << bits : static_cast<int>(std::min<uint32_t>(Header.clrUsed, 256));
    if (entries > 0) {
      uint8_t table[256 * 4];
      SeekFromStart(at);
      if (!Buffer.ReadExact(table, entries * 4)) return void(Error = ecReadError);
      for (int i = 0; i < entries; ++i)
        ColorTable[i] = RgbQuad{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0};
      at += entries * 4;
    }
  }
  // The colour rows must all be in the file (the mask after them is not read).
  const int64_t rows = std::abs(int64_t{Header.height});
  if (Header.width > 0 && rows > 0 &&
      (!WithinPixelLimit(Header.width, rows) ||
       !StreamHolds(StreamStart + at,
                    static_cast<uint64_t>(DibRowStride(Header.width, bits) * (rows - 1) +
                                          (int64_t{Header.width} * bits + 7) / 8),
                    Header.width, rows)))
    return;
  if (Header.height == 0 || !CreateDib()) {
    if (Error == ecNone || Error == ecSystem) Error = ecSystem;
    return;
  }
  SeekFromStart(at);
  const int64_t size = static_cast<int64_t>(ResultDib->bits.size());
  if (Buffer.Read(ResultDib->bits.data(), size) < size) Error = ecUnexpectedEof;
  if (topDown) {
    const int h = ResultDib->Height();
    const size_t stride = static_cast<size_t>(ResultDib->RowStride());
    for (int a = 0, b = h - 1; a < b; ++a, --b)
      std::swap_ranges(ResultDib->StoredRow(a), ResultDib->StoredRow(a) + stride,
                       ResultDib->StoredRow(b));
  }
}

void TpelICONImage::ReadPngImage(Stream* stream, const DirectoryEntry& entry) {
  CodecOptions options;
  options.maxPixels = MaxPixels;
  std::unique_ptr<TpelImageFile> png = MakeCodec(ffPNG, options);
  if (!png) {
    Error = ecFormatNotSupported;  // no PNG reader in this build
    return;
  }
  png->Info = Info;
  Buffer.Attach(nullptr);  // the PNG codec reads the stream itself from here
  stream->Seek(StreamStart + entry.imageOffset);
  png->LoadFromStream(stream);
  ResultDib = png->TakeResult();
  Error = png->Error;
  RefusedSize = png->RefusedSize;
}

namespace {

int Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

// Bits per pixel of an entry: its bit count, or for old files that leave it 0 the bits its
// colour count needs (0 colours: 256 or more).
int EntryBits(const TpelICONImage::DirectoryEntry& e) {
  if (e.bitCount > 0) return e.bitCount;
  int bits = 1;
  while (bits < 8 && (1 << bits) < e.colorCount) ++bits;
  return e.colorCount == 0 ? 8 : bits;
}

}  // namespace

size_t TpelICONImage::ChooseEntry(const std::vector<DirectoryEntry>& entries) {
  size_t best = 0;
  for (size_t i = 1; i < entries.size(); ++i) {
    const int64_t area = int64_t{Side(entries[i].width)} * Side(entries[i].height);
    const int64_t bestArea = int64_t{Side(entries[best].width)} * Side(entries[best].height);
    if (area > bestArea || (area == bestArea && EntryBits(entries[i]) > EntryBits(entries[best])))
      best = i;
  }
  return best;
}

void TpelICONImage::LoadFromStream(Stream* stream) {
  entries_.clear();
  if (!BeginRead(stream)) return;
  Buffer.BigEndian = false;
  // One image is read; the count of entries reaches the information record, not the image
  // count, so the file is not taken for pages.
  ImageCountValue = 1;
  uint8_t head[6];
  SeekFromStart(0);
  if (!Buffer.ReadExact(head, sizeof head)) {
    Error = ecReadError;
    return;
  }
  const int count = Le16(head + 4);
  for (int i = 0; i < count; ++i) {
    uint8_t raw[kDirectoryEntrySize];
    // A directory cut after its first entry keeps the entries read.
    if (!Buffer.ReadExact(raw, sizeof raw)) break;
    DirectoryEntry entry;
    entry.width = raw[0];
    entry.height = raw[1];
    entry.colorCount = raw[2];
    entry.reserved = raw[3];
    entry.planes = Le16(raw + 4);
    entry.bitCount = Le16(raw + 6);
    entry.bytesInResource = Le32(raw + 8);
    entry.imageOffset = Le32(raw + 12);
    entries_.push_back(entry);
  }
  if (entries_.empty()) {
    Error = ecReadError;
    return;
  }
  Buffer.ClearFailures();
  const size_t chosen = ChooseEntry(entries_);
  const DirectoryEntry entry = entries_[chosen];
  if (Info) {
    Info->StoredImages.clear();
    for (const DirectoryEntry& e : entries_)
      Info->StoredImages.push_back({Side(e.width), Side(e.height), EntryBits(e)});
    Info->ReadImageIndex = static_cast<int>(chosen);
  }
  Compression = 0;

  uint8_t signature[sizeof kPngSignature];
  SeekFromStart(entry.imageOffset);
  if (!Buffer.ReadExact(signature, sizeof signature)) {
    Error = ecReadError;
    return;
  }
  if (std::memcmp(signature, kPngSignature, sizeof signature) == 0) {
    ReadPngImage(stream, entry);
    return;
  }
  SeekFromStart(entry.imageOffset);
  ReadBitmapImage(entry);
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelICONImage::SaveToStream(Stream* stream) {
  Error = stream ? ecFormatNotSupported : ecNotOpen;
}

void TpelICONImage::SaveToFile(const std::string& name, const Dib* dib) {
  // Refused before the file is opened, so that no empty file is left behind.
  SourceDib = dib;
  Error = ecFormatNotSupported;
}

}  // namespace pelmora
