// Writing side of TpelPNGImage: signature, IHDR, iCCP, PLTE, pHYs, eXIf, tIME, tEXt, XMP iTXt,
// the IDAT chunks of the deflate encoder, IEND. Rows are filtered one at a time as the encoder
// pulls them.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "base/compression_codes.h"
#include "codecs/png/deflate_encoder.h"
#include "codecs/png/png_filters.h"
#include "codecs/png/png_image.h"
#include "codecs/png/png_metadata_chunks.h"
#include "codecs/png/png_text.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

uint32_t ClampToUint31(double value) {
  const double r = std::nearbyint(value);
  if (!(r > 0)) return 0;
  return r >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(r);
}

// The filtered row stream: for each row from the top, its filter type and filtered bytes.
class FilteredRows : public png::DeflateSource {
 public:
  FilteredRows(const Dib& dib, uint8_t colorType, size_t rowBytes, int pixelBytes)
      : dib_(dib), colorType_(colorType), rowBytes_(rowBytes), pixelBytes_(pixelBytes) {
    chooser_.Resize(rowBytes);
    if (colorType == 2 || colorType == 6) {
      rows_[0].assign(rowBytes, 0);
      rows_[1].assign(rowBytes, 0);
    }
  }

  size_t Fill(uint8_t* out, size_t max) override {
    size_t done = 0;
    while (done < max) {
      if (!current_) {
        if (row_ >= static_cast<uint32_t>(dib_.Height())) break;
        out[done++] = static_cast<uint8_t>(PrepareRow(row_++));
        position_ = 0;
        continue;
      }
      const size_t n = std::min(max - done, rowBytes_ - position_);
      std::copy_n(current_ + position_, n, out + done);
      done += n;
      position_ += n;
      if (position_ == rowBytes_) current_ = nullptr;
    }
    return done;
  }

 private:
  // Row r from the top in PNG sample order; chooses its filter and points current_ at it.
  int PrepareRow(uint32_t r) {
    const uint8_t* source = dib_.RowFromTop(static_cast<int>(r));
    const uint8_t* row = source;
    const uint8_t* prior = r > 0 ? dib_.RowFromTop(static_cast<int>(r - 1)) : nullptr;
    const uint32_t width = static_cast<uint32_t>(dib_.Width());
    if (colorType_ == 2 || colorType_ == 6) {
      std::vector<uint8_t>& buffer = rows_[r & 1];
      if (colorType_ == 2) {
        for (uint32_t x = 0; x < width; ++x) {
          buffer[3 * x] = source[3 * x + 2];
          buffer[3 * x + 1] = source[3 * x + 1];
          buffer[3 * x + 2] = source[3 * x];
        }
      } else {
        // The fourth DIB byte carries no colour: the written image is opaque.
        for (uint32_t x = 0; x < width; ++x) {
          buffer[4 * x] = source[4 * x + 2];
          buffer[4 * x + 1] = source[4 * x + 1];
          buffer[4 * x + 2] = source[4 * x];
          buffer[4 * x + 3] = 255;
        }
      }
      row = buffer.data();
      prior = r > 0 ? rows_[(r - 1) & 1].data() : nullptr;
    }
    const int type = chooser_.Choose(row, prior, pixelBytes_);
    current_ = chooser_.Filtered(type);
    if (rowBytes_ == 0) current_ = nullptr;
    return type;
  }

  const Dib& dib_;
  const uint8_t colorType_;
  const size_t rowBytes_;
  const int pixelBytes_;
  png::RowFilterChooser chooser_;
  std::vector<uint8_t> rows_[2];
  uint32_t row_ = 0;
  const uint8_t* current_ = nullptr;
  size_t position_ = 0;
};

class IdatSink : public png::DeflateSink {
 public:
  explicit IdatSink(TpelBufferStream& buffer) : writer_(buffer) {}
  void Put(const uint8_t* data, size_t size) override { writer_.Put(data, size); }
  void Finish() { writer_.Finish(); }

 private:
  png::IdatWriter writer_;
};

}  // namespace

void TpelPNGImage::WriteChunk(const char* type, const uint8_t* data, size_t size) {
  // Once an error is set no further chunk is written: the file ends after the last good one.
  if (Error == ecNone) png::WriteChunk(Buffer, type, data, size);
}

bool TpelPNGImage::WriteImageHeader() {
  Error = ecNone;
  Compression = cmPngDeflate;
  switch (BitCount) {
    case 1: png_.BitDepth = 1; break;
    case 4: png_.BitDepth = 4; break;
    case 8:
    case 24:
    case 32: png_.BitDepth = 8; break;
    default: Error = ecBitDepthNotSupported; return false;
  }
  if (BitCount <= 8) {
    // Gray only when the table is the exact ramp of its depth, so the samples written (the
    // pixel indices) show the same grays; any other table is written as a palette.
    const int entries = 1 << BitCount;
    bool ramp = true;
    for (int i = 0; i < entries && ramp; ++i) {
      const int level = i * 255 / (entries - 1);
      const RgbQuad& c = ColorTable[i];
      ramp = c.red == level && c.green == level && c.blue == level;
    }
    png_.ColorType = ramp ? 0 : 3;
    pixelBytes_ = 1;
    rowBytes_ = static_cast<size_t>((static_cast<uint64_t>(Header.width) * BitCount + 7) / 8);
  } else {
    png_.ColorType = BitCount == 24 ? 2 : 6;
    pixelBytes_ = BitCount / 8;
    rowBytes_ = static_cast<size_t>(Header.width) * static_cast<size_t>(pixelBytes_);
  }
  png_.Width = static_cast<uint32_t>(Header.width);
  png_.Height = static_cast<uint32_t>(std::abs(Header.height));
  png_.CompressionMethod = png_.FilterMethod = png_.InterlaceMethod = 0;
  uint8_t ihdr[13];
  PutBe32(ihdr, png_.Width);
  PutBe32(ihdr + 4, png_.Height);
  ihdr[8] = png_.BitDepth;
  ihdr[9] = png_.ColorType;
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  WriteChunk("IHDR", ihdr, sizeof ihdr);
  return true;
}

void TpelPNGImage::WritePalette() {
  const int entries = 1 << BitCount;
  std::vector<uint8_t> plte(static_cast<size_t>(entries) * 3);
  for (int i = 0; i < entries; ++i) {
    plte[3 * i] = ColorTable[i].red;
    plte[3 * i + 1] = ColorTable[i].green;
    plte[3 * i + 2] = ColorTable[i].blue;
  }
  WriteChunk("PLTE", plte.data(), plte.size());
}

void TpelPNGImage::WriteResolution() {
  if (!Info) return;
  Info->SetResolutionUnit(6);
  uint8_t phys[9];
  PutBe32(phys, ClampToUint31(Info->XResolutionPerMetre));
  PutBe32(phys + 4, ClampToUint31(Info->YResolutionPerMetre));
  phys[8] = 1;
  WriteChunk("pHYs", phys, sizeof phys);
}

void TpelPNGImage::WriteTime() {
  // tIME is Universal Time by the PNG standard.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  const int year = t.tm_year + 1900;
  const uint8_t time[7] = {static_cast<uint8_t>(year >> 8),    static_cast<uint8_t>(year),
                           static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday),
                           static_cast<uint8_t>(t.tm_hour),    static_cast<uint8_t>(t.tm_min),
                           static_cast<uint8_t>(t.tm_sec)};
  WriteChunk("tIME", time, sizeof time);
}

void TpelPNGImage::WriteTexts() {
  if (!Info) return;
  const std::pair<const char*, const std::string*> texts[] = {
      {"Author", &Info->Author},           {"Copyright", &Info->Copyright},
      {"Description", &Info->Description}, {"Software", &Info->Software},
      {"Source", &Info->Source},           {"Title", &Info->Title}};
  for (const auto& [keyword, text] : texts) {
    if (text->empty()) continue;
    std::string chunk(keyword);
    chunk += '\0';
    chunk += png::Utf8ToLatin1(*text);
    WriteChunk("tEXt", reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
  }
}

void TpelPNGImage::WriteColorProfile() {
  if (!Info || Info->Metadata.icc.empty()) return;
  const std::vector<uint8_t> data = png::IccChunkData(Info->Metadata.icc);
  if (!data.empty()) WriteChunk("iCCP", data.data(), data.size());
}

void TpelPNGImage::WriteExif() {
  if (!Info || Info->Metadata.exif.empty()) return;
  // The pixels written are upright.
  const std::vector<uint8_t> exif = ExifWithOrientationOne(Info->Metadata.exif);
  WriteChunk("eXIf", exif.data(), exif.size());
}

void TpelPNGImage::WriteXmp() {
  if (!Info || Info->Metadata.xmp.empty()) return;
  const std::vector<uint8_t> data = png::XmpChunkData(Info->Metadata.xmp);
  WriteChunk("iTXt", data.data(), data.size());
}

void TpelPNGImage::Deflate() {
  FilteredRows rows(*SourceDib, png_.ColorType, rowBytes_, pixelBytes_);
  IdatSink sink(Buffer);
  if (const ErrorCode code = png::DeflateStream(Quality, rows, sink)) {
    Error = code;
    return;
  }
  sink.Finish();
}

void TpelPNGImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  Buffer.BigEndian = true;
  if (!ReadDib()) return;
  Buffer.Write(png::kSignature.data(), static_cast<int64_t>(png::kSignature.size()));
  if (WriteImageHeader()) {
    // iCCP must come before PLTE; no sRGB or gAMA is written beside it.
    WriteColorProfile();
    if (png_.ColorType == 3) WritePalette();
    WriteResolution();
    WriteExif();
    WriteTime();
    WriteTexts();
    WriteXmp();
    if (Error == ecNone) Deflate();
    WriteChunk("IEND", nullptr, 0);
  }
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecException;
}

}  // namespace pelmora
