/*
 * Shared work of every codec: opening and closing a file around the codec's stream methods,
 * attaching the buffered stream, building ResultDib from Header and ColorTable, taking Header and
 * the pixels from SourceDib for a write, and the checks that refuse an oversized or truncated
 * picture while recording RefusedSize. LoadFromFile and SaveToFile open the file, call
 * LoadFromStream or SaveToStream, then CloseFile flushes a write, detaches the buffer and records
 * the file size in Info. ReadHeader sets StreamStart, the point SeekFromStart offsets are counted
 * from, so an image embedded inside a larger stream reads the same as one at position 0.
 */
#include "codecs/image_file.h"

#include <cmath>
#include <cstdlib>

namespace pelmora {

TpelImageFile::TpelImageFile() { Buffer.SetBufferSize(65535); }

ErrorCode TpelImageFile::ReadHeader(Stream* stream) {
  if (!stream) {
    Error = ecNotOpen;
    return Error;
  }
  // Error is left at ecUnknownFormat here; the derived codec clears it only when its own signature
  // matches.
  StreamStart = stream->Position();
  Error = ecUnknownFormat;
  return Error;
}

bool TpelImageFile::OpenFile(const std::string& name, OpenMode mode, FileStream& file) {
  // A file always starts at 0, and the buffer is detached so a failed open leaves no earlier
  // stream attached.
  StreamStart = 0;
  Buffer.Attach(nullptr);
  const FileStream::Mode fileMode = mode == OpenMode::Read     ? FileStream::Mode::Read
                                    : mode == OpenMode::Create ? FileStream::Mode::Create
                                                               : FileStream::Mode::ReadWrite;
  if (!file.Open(name, fileMode)) {
    Error = mode == OpenMode::Create ? ecCannotCreate : ecCannotOpen;
    return false;
  }
  if (Info) Info->FileDate = file.ModifiedTime();
  return true;
}

bool TpelImageFile::BeginRead(Stream* stream) {
  ResultDib.reset();
  if (!stream) {
    Error = ecNotOpen;
    return false;
  }
  Buffer.Attach(stream);
  Buffer.SetWriting(false);
  // The virtual ReadHeader is the codec's own, so the read goes on only if that codec recognised
  // the header.
  return ReadHeader(stream) == ecNone;
}

bool TpelImageFile::BeginWrite(Stream* stream) {
  if (!stream) {
    Error = ecNotOpen;
    return false;
  }
  Buffer.Attach(stream);
  Buffer.SetWriting(true);
  return true;
}

void TpelImageFile::CloseFile(FileStream& file) {
  // Buffered output is flushed only when writing, before the size is taken, so FileSize counts
  // every byte written.
  if (Buffer.Writing()) Buffer.Flush();
  Buffer.Attach(nullptr);
  if (Info && file.IsOpen()) Info->FileSize = static_cast<uint64_t>(file.Size());
  file.Close();
}

std::unique_ptr<Dib> TpelImageFile::LoadFromFile(const std::string& name) {
  ResultDib.reset();
  FileStream file;
  if (!OpenFile(name, OpenMode::Read, file)) return nullptr;
  LoadFromStream(&file);
  CloseFile(file);
  return std::move(ResultDib);
}

void TpelImageFile::SaveToFile(const std::string& name, const Dib* dib) {
  SourceDib = dib;
  FileStream file;
  if (!OpenFile(name, OpenMode::Create, file)) return;
  SaveToStream(&file);
  CloseFile(file);
}

bool TpelImageFile::CreateDib() {
  Header.size = 40;
  // Planes times bits, e.g. 1 x 24 gives 24; a header with 0 planes falls back to its bit count
  // alone.
  BitCount = Header.planes * Header.bitCount;
  if (Header.planes == 0) BitCount = Header.bitCount;
  // A 15-bit picture is laid out with 16-bit rows.
  RowStride = static_cast<int>(DibRowStride(Header.width, BitCount == 15 ? 16 : BitCount));
  ColorCount = BitCount <= 8 ? (1 << BitCount) : static_cast<int>(Header.clrUsed);
  Header.compression = 0;
  Pixels = nullptr;
  // Checked before Dib::Create so an over-limit picture is never allocated; WithinPixelLimit has
  // already set Error and RefusedSize.
  if (!WithinPixelLimit(Header.width, std::abs(int64_t{Header.height}))) return false;
  ResultDib = Dib::Create(Header, ColorTable);
  if (!ResultDib) {
    Error = ecSystem;
    Pixels = nullptr;
    return false;
  }
  Header.sizeImage = ResultDib->header.sizeImage;
  Pixels = ResultDib->bits.data();
  return true;
}

bool TpelImageFile::WithinPixelLimit(int64_t width, int64_t height) {
  if (!PictureOverLimit(width, height, MaxPixels)) return true;
  RefusedSize = {width, height};
  Error = ecPictureTooLarge;
  return false;
}

bool TpelImageFile::StreamHolds(int64_t from, uint64_t bytes, int64_t width, int64_t height) {
  const int64_t size = Buffer.GetSize();
  // A size below the current position means the stream cannot tell its size, and a negative start
  // cannot be judged; both pass.
  if (size < Buffer.GetPosition() || from < 0) return true;
  // Example: size 1000, from 900, bytes 200 gives 100 available, so the picture is refused.
  const uint64_t available = size > from ? static_cast<uint64_t>(size - from) : 0;
  if (available >= bytes) return true;
  RefusedSize = {width, height};
  Error = ecFileTooShortForPicture;
  return false;
}

bool TpelImageFile::ReadDib() {
  if (!SourceDib) {
    Error = ecInvalidHandle;
    return false;
  }
  SourcePixels = SourceDib->bits.data();
  Header = SourceDib->header;
  BitCount = Header.planes * Header.bitCount;
  RowStride = SourceDib->RowStride();
  // Stride times the absolute height, so a top-down picture with a negative height still gets a
  // positive image size.
  Header.sizeImage =
      static_cast<uint32_t>(RowStride) * static_cast<uint32_t>(std::abs(Header.height));
  ColorCount = SourceDib->ColorCount();
  ColorTable = SourceDib->colors;
  // When Info has been modified, its per-metre resolution replaces the DIB's, rounded to the
  // nearest whole value.
  if (Info && Info->Modified) {
    Info->SetResolutionUnit(6);
    Header.xPelsPerMeter = static_cast<int32_t>(std::nearbyint(Info->XResolutionPerMetre));
    Header.yPelsPerMeter = static_cast<int32_t>(std::nearbyint(Info->YResolutionPerMetre));
  }
  return true;
}

int TpelImageFile::PhotometricKind() const {
  if (BitCount > 8) {
    if (BitCount == 15 || BitCount == 16) return pkRgb15Or16;
    if (BitCount == 32) return pkRgb32;
    return pkRgb;
  }
  // Every palette entry must be gray; then the first and last entries tell which way the ramp
  // runs.
  const int entries = 1 << BitCount;
  for (int i = 0; i < entries; ++i) {
    const RgbQuad& c = ColorTable[i];
    if (c.red != c.green || c.red != c.blue) return pkPalette;
  }
  if (ColorTable[entries - 1].red < ColorTable[0].red) return pkGrayWhiteFirst;
  return pkGrayBlackFirst;
}

int TpelImageFile::FillGrayPalette(int kind) {
  int bits = Header.bitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return 0;
  const int entries = 1 << bits;
  // Example: 4 bits gives 16 entries and a step of 255 / 15 = 17, so the levels run 0, 17, ... 255
  // (reversed for white-first); other depths leave the table as it is and return 0.
  const int step = 255 / (entries - 1);
  for (int i = 0; i < entries; ++i) {
    const int level = kind == pkGrayWhiteFirst ? 255 - step * i : step * i;
    ColorTable[i] = RgbQuad{static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                            static_cast<uint8_t>(level), 0};
  }
  return entries;
}

void TpelImageFile::SetColorTable() {
  if (ResultDib) ResultDib->colors = ColorTable;
}

void TpelImageFile::SwapRedBlue() {
  // Only 24-bit results: bytes 0 and 2 of each pixel trade places, and the padding at a row's end
  // is not touched.
  if (!ResultDib || ResultDib->BitCount() != 24) return;
  const int width = ResultDib->Width();
  for (int row = 0; row < ResultDib->Height(); ++row) {
    uint8_t* p = ResultDib->StoredRow(row);
    for (int x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
  }
}

}  // namespace pelmora
