// Reading side of TpelTIFFImage: the chosen IFD, its image parameters, colour table and
// resolution, and the pixel strips.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/tiff/ccitt_coder.h"
#include "codecs/tiff/ccitt_modified_huffman.h"
#include "codecs/tiff/packbits_coder.h"
#include "codecs/tiff/tiff_image.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff/tiff_metadata_tags.h"
#include "codecs/tiff/tiff_pixel_rows.h"

namespace pelmora {

namespace {

constexpr uint32_t kCompressionNone = 1, kCompressionModifiedHuffman = 2, kCompressionT4 = 3,
                   kCompressionT6 = 4, kCompressionLzw = 5, kCompressionJpeg = 7,
                   kCompressionPackBits = 32773;

bool IsFax(uint32_t compression) {
  return compression == kCompressionModifiedHuffman || compression == kCompressionT4 ||
         compression == kCompressionT6;
}

int64_t RowBytes(int width, int bits) { return (int64_t{width} * bits + 7) / 8; }

// Coded bytes a strip may take per byte of its rows: far above what fax, LZW or PackBits data
// takes (fax, the most, about a byte a pixel, 8 per byte of rows, for alternating colours).
constexpr int64_t kMostCodedBytesPerByte = 64;

}  // namespace

void TpelTIFFImage::LoadFromStream(Stream* stream) {
  Pixels = nullptr;
  if (!BeginRead(stream)) return;
  const std::vector<uint32_t> ifds = ChainIfds();
  ImageCountValue = static_cast<int>(ifds.size());
  if (ImageIndex < 0) {
    Buffer.SyncTarget();
    return;
  }
  if (static_cast<size_t>(ImageIndex) >= ifds.size()) {
    Error = ecNoMoreImages;
    return;
  }
  TpelExifImage ifd;
  ifd.ReadIfd(Buffer, StreamStart, ifds[static_cast<size_t>(ImageIndex)]);
  extent_ = std::max(extent_, ifd.Extent);
  if (ReadImageParameters(ifd) && MakeDecoder() && DataCanFillPicture() && CreateDib()) {
    if (Info) {
      ifd.ReadInfoTags(*Info);
      ReadMetadataTags(ifd, Info->Metadata);
      ifd.ReadOrientation(*Info);
      ifd.ReadSubIfds(Buffer, StreamStart, *Info);
      extent_ = std::max(extent_, ifd.Extent);
    }
    ReadStrips();
  }
  Coder.reset();
  Buffer.ClearFailures();
  // The stream is left after the furthest byte of the image.
  Buffer.Seek(StreamStart + std::min(extent_, streamSize_));
  Buffer.SyncTarget();
}

bool TpelTIFFImage::ReadImageParameters(const TpelExifImage& ifd) {
  const uint32_t width = ifd.Integer(tiff_tag::ImageWidth, 0);
  const uint32_t height = ifd.Integer(tiff_tag::ImageLength, 0);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return (Error = ecUnknownFormat), false;
  if (!WithinPixelLimit(width, height)) return false;

  // Several BitsPerSample values must agree; differing ones (5-6-5 and the like) are refused.
  const std::vector<uint32_t> bits = ifd.Integers(tiff_tag::BitsPerSample);
  uint32_t bitsPerSample = bits.empty() ? 1 : bits[0];
  for (uint32_t b : bits)
    if (b != bitsPerSample) return (Error = ecFormatNotSupported), false;
  const uint32_t samples = ifd.Integer(tiff_tag::SamplesPerPixel, 1);
  const uint64_t bitCount = uint64_t{bitsPerSample} * samples;
  Converted = ConvertedSamples{};
  {
    const uint32_t compression = ifd.Integer(tiff_tag::Compression, kCompressionNone);
    const uint32_t photometric = ifd.Integer(tiff_tag::Photometric, IsFax(compression) ? 0
                                                                    : samples >= 3     ? 2
                                                                                       : 1);
    if (UsesConvertedSamples(ifd, bitsPerSample, samples, photometric)) {
      BitsPerSample = static_cast<int>(bitsPerSample);
      SamplesPerPixel = static_cast<int>(samples);
      tiffCompression_ = compression;
      Photometric = static_cast<int>(photometric);
      return ReadConvertedParameters(ifd);
    }
  }
  // Several samples must be bytes; a single sample must be 1, 4 or 8 bits.
  const bool layoutKnown = samples == 1 ? bitsPerSample <= 8 : bitsPerSample == 8;
  if (!layoutKnown ||
      (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
    return (Error = ecBitDepthNotSupported), false;
  BitsPerSample = static_cast<int>(bitsPerSample);
  SamplesPerPixel = static_cast<int>(samples);

  tiffCompression_ = ifd.Integer(tiff_tag::Compression, kCompressionNone);
  const uint32_t defaultPhotometric = IsFax(tiffCompression_) ? 0 : samples >= 3 ? 2 : 1;
  const uint32_t photometric = ifd.Integer(tiff_tag::Photometric, defaultPhotometric);
  // Masks, separated (CMYK), YCbCr, CIE Lab and the rest: only gray, RGB and palette are read.
  if (photometric > 3) return (Error = ecColorDepthNotSupported), false;
  if ((photometric == 2) != (bitCount > 8)) return (Error = ecColorDepthNotSupported), false;
  Photometric = static_cast<int>(photometric);

  T4Options = ifd.Integer(tiff_tag::T4Options, 0);
  T6Options = ifd.Integer(tiff_tag::T6Options, 0);
  switch (tiffCompression_) {
    case kCompressionNone: Compression = kNone; break;
    case kCompressionModifiedHuffman: Compression = kModifiedHuffman; break;
    case kCompressionT4:
      Compression = (T4Options & 1) ? kT4TwoDimensional : kT4OneDimensional;
      break;
    case kCompressionT6: Compression = kT6; break;
    case kCompressionLzw: Compression = kLzw; break;
    case kCompressionPackBits: Compression = kPackBits; break;
    default: return (Error = ecCompressionNotSupported), false;
  }
  if (IsFax(tiffCompression_) && bitCount != 1) return (Error = ecColorFormatNotSupported), false;

  FillOrder = static_cast<int>(ifd.Integer(tiff_tag::FillOrder, 1));
  if (FillOrder != 1 && !IsFax(tiffCompression_)) return (Error = ecBitOrderNotSupported), false;

  PlanarConfig = ifd.Integer(tiff_tag::PlanarConfig, 1) == 2 && samples > 1 ? 2 : 1;
  Predictor = ifd.Integer(tiff_tag::Predictor, 1) == 2;
  if (Predictor && tiffCompression_ == kCompressionLzw && bitCount != 8 && bitCount != 24 &&
      bitCount != 32)
    return (Error = ecPredictorBitDepth), false;
  ReferenceBlackWhite.clear();
  if (const TpelTIFFTAG* reference = ifd.Find(tiff_tag::ReferenceBlackWhite)) {
    double value = 0;
    for (uint32_t i = 0; i < reference->Count && reference->Number(i, value); ++i)
      ReferenceBlackWhite.push_back(value);
  }

  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(width);
  Header.height = static_cast<int32_t>(height);
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(bitCount);
  ColorTable.fill(RgbQuad{});
  if (bitCount <= 8 && !ReadColorTable(ifd)) return false;
  ReadResolution(ifd);

  uint32_t rowsPerStrip = ifd.Integer(tiff_tag::RowsPerStrip, height);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  return ReadStripTable(ifd, static_cast<int>(rowsPerStrip));
}

bool TpelTIFFImage::ReadColorTable(const TpelExifImage& ifd) {
  if (Photometric != pkPalette) {
    FillGrayPalette(Photometric == pkGrayWhiteFirst ? pkGrayWhiteFirst : pkGrayBlackFirst);
    return true;
  }
  // A colour map whose values lie past the end of the file (a cut file) is a failed read, not
  // a gray picture.
  const TpelTIFFTAG* mapTag = ifd.Find(tiff_tag::ColorMap);
  if (mapTag && !mapTag->Loaded) return (Error = ecException), false;
  const size_t entries = size_t{1} << Header.bitCount;
  const std::vector<uint32_t> map = ifd.Integers(tiff_tag::ColorMap);
  if (map.size() < 3 * entries) {
    // Without a usable colour map the indices are shown as gray levels.
    FillGrayPalette(pkGrayBlackFirst);
    return true;
  }
  // Some writers store 8-bit values; a map without any value above 255 is taken as such.
  const bool eightBit =
      std::all_of(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(3 * entries),
                  [](uint32_t v) { return v < 256; });
  auto level = [&](size_t i) { return static_cast<uint8_t>(eightBit ? map[i] : map[i] >> 8); };
  for (size_t i = 0; i < entries; ++i)
    ColorTable[i] = RgbQuad{level(2 * entries + i), level(entries + i), level(i), 0};
  return true;
}

void TpelTIFFImage::ReadResolution(const TpelExifImage& ifd) {
  const uint32_t unit = ifd.Integer(tiff_tag::ResolutionUnit, 2);
  double x = 0, y = 0, px = 0, py = 0;
  const bool haveX = ifd.Number(tiff_tag::XResolution, x);
  const bool haveY = ifd.Number(tiff_tag::YResolution, y);
  ifd.Number(tiff_tag::XPosition, px);
  ifd.Number(tiff_tag::YPosition, py);
  // Inches and centimetres have a size; without a unit (1) there is no absolute resolution.
  const double perMetre = unit == 2 ? 1 / 0.0254 : unit == 3 ? 100 : 0;
  const double xPerMetre = haveX && std::isfinite(x) && x > 0 ? x * perMetre : 0;
  const double yPerMetre = haveY && std::isfinite(y) && y > 0 ? y * perMetre : 0;
  Header.xPelsPerMeter = static_cast<int32_t>(std::nearbyint(std::min(xPerMetre, 2.0e9)));
  Header.yPelsPerMeter = static_cast<int32_t>(std::nearbyint(std::min(yPerMetre, 2.0e9)));
  if (Info) {
    Info->ResolutionUnit = 6;
    Info->XResolutionPerMetre = xPerMetre;
    Info->YResolutionPerMetre = yPerMetre;
    Info->XPositionPerMetre = std::isfinite(px) ? px * perMetre : 0;
    Info->YPositionPerMetre = std::isfinite(py) ? py * perMetre : 0;
  }
}

bool TpelTIFFImage::ReadStripTable(const TpelExifImage& ifd, int rowsPerStrip) {
  const std::vector<uint32_t> offsets = ifd.Integers(tiff_tag::StripOffsets);
  if (offsets.empty()) {
    // Tiled files (and files without pixel data) are not read.
    return (Error = ecFormatNotSupported), false;
  }
  const std::vector<uint32_t> counts = ifd.Integers(tiff_tag::StripByteCounts);
  Strips.clear();
  rowsPerStrip_ = rowsPerStrip;
  const int height = Header.height;
  const int64_t stripsPerPlane = (int64_t{height} + rowsPerStrip - 1) / rowsPerStrip;
  // Offsets past the strips of the picture's planes are never read.
  const int64_t planes = PlanarConfig == 2 ? SamplesPerPixel : 1;
  const size_t used = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(offsets.size()), planes * stripsPerPlane));
  Strips.reserve(used);
  for (size_t i = 0; i < used; ++i) {
    Strip strip;
    strip.offset = offsets[i];
    // A missing byte count means "up to the end of the stream".
    strip.byteCount = i < counts.size() ? counts[i] : 0xFFFFFFFFu;
    const int64_t first = (static_cast<int64_t>(i) % stripsPerPlane) * rowsPerStrip;
    strip.rows = static_cast<int>(std::min<int64_t>(rowsPerStrip, height - first));
    Strips.push_back(strip);
  }
  return true;
}

bool TpelTIFFImage::MakeDecoder() {
  Coder.reset();
  switch (tiffCompression_) {
    case kCompressionNone: return true;
    case kCompressionJpeg: return true;  // each strip goes to the JPEG codec
    case kCompressionModifiedHuffman: {
      auto coder = std::make_unique<TpelImageModifiedHuffman>();
      coder->FillOrder = FillOrder;
      Coder = std::move(coder);
      break;
    }
    case kCompressionT4:
    case kCompressionT6: {
      const int mode = tiffCompression_ == kCompressionT6 ? TpelImageCCITT::kT6
                       : (T4Options & 1)                  ? TpelImageCCITT::kT4TwoDimensional
                                                          : TpelImageCCITT::kT4OneDimensional;
      auto coder = std::make_unique<TpelImageCCITT>(mode);
      coder->FillOrder = FillOrder;
      Coder = std::move(coder);
      break;
    }
    // Converted samples are decoded as rows of bytes.
    case kCompressionLzw:
      Coder = MakeTiffLzwDecoder(PlanarConfig == 2 || Converted.active ? 8 : Header.bitCount);
      break;
    case kCompressionPackBits: Coder = std::make_unique<TpelImagePackBits>(); break;
  }
  if (!Coder) return (Error = ecDecompressionNotSupported), false;
  return true;
}

void TpelTIFFImage::ReadStrips() {
  if (Converted.active) {
    ReadConvertedStrips();
    return;
  }
  const int width = Header.width;
  const int height = Header.height;
  const int planes = PlanarConfig == 2 ? SamplesPerPixel : 1;
  const int rowBits = PlanarConfig == 2 ? 8 : Header.bitCount;
  const int64_t rowBytes = RowBytes(width, rowBits);
  const int64_t stripsPerPlane = (int64_t{height} + rowsPerStrip_ - 1) / rowsPerStrip_;
  std::unique_ptr<Dib> rows;
  std::vector<uint8_t> data;
  for (int plane = 0; plane < planes; ++plane) {
    for (int64_t k = 0; k < stripsPerPlane; ++k) {
      const size_t index = static_cast<size_t>(plane * stripsPerPlane + k);
      if (index >= Strips.size()) {
        Error = ecUnexpectedEndOfData;
        return;
      }
      const Strip& strip = Strips[index];
      const int firstRow = static_cast<int>(k * rowsPerStrip_);
      ErrorCode result = ecNone;
      if (!Coder && PlanarConfig == 1) {
        // Uncompressed chunky rows go straight into the result (no second copy of a large
        // single-strip image).
        int got = 0;
        result = ReadRawRows(strip, *ResultDib, firstRow, got);
        if (SamplesPerPixel >= 3)
          for (int y = firstRow; y < firstRow + got; ++y)
            ExchangeRedBlue(ResultDib->RowFromTop(y), width, SamplesPerPixel);
      } else {
        // The rows a strip's bytes can fill at most: a hostile strip of a few bytes must not
        // cost a buffer (and a copy) of a picture's height.
        int64_t decodable = strip.rows;
        if (Coder) {
          result = ReadStripData(strip, rowBytes, data);
          decodable = std::min<int64_t>(strip.rows, DecodableRows(data.size(), rowBytes));
        } else {
          decodable = std::min<int64_t>(
              strip.rows, std::max<int64_t>(streamSize_ - strip.offset, 0) / rowBytes + 1);
        }
        if (result == ecNone) {
          if (!rows || rows->Height() != decodable) {
            rows = Dib::Create(width, static_cast<int>(decodable), rowBits);
            if (!rows) {
              Error = ecNoMemory;
              return;
            }
          } else {
            std::fill(rows->bits.begin(), rows->bits.end(), 0);
          }
          if (Coder) {
            Coder->SetImage(rows.get());
            Coder->SetRowOrder(true);
            result = Coder->Decompress(data);
            if (result == ecNone && decodable < strip.rows) result = ecUnexpectedEndOfData;
          } else {
            int got = 0;
            result = ReadRawRows(strip, *rows, 0, got);
          }
          PlaceRows(*rows, firstRow, plane);
        }
      }
      if (result != ecNone) {
        Error = result;
        return;
      }
      if (OnProgress) {
        bool cancel = false;
        OnProgress(
            static_cast<int>((plane * stripsPerPlane + k + 1) * 100 / (planes * stripsPerPlane)),
            cancel);
        if (cancel) {
          Error = ecUserCanceled;
          return;
        }
      }
    }
  }
}

uint64_t TpelTIFFImage::LeastStripBytes(uint64_t rawBytes, uint64_t rows) const {
  switch (tiffCompression_) {
    case kCompressionNone: return rawBytes;
    // Two bytes give at most 128.
    case kCompressionPackBits: return rawBytes / 64;
    case kCompressionLzw: {
      // n codes of at least 9 bits yield at most min(4096 n, n (n + 1) / 2) bytes.
      const auto triangle = static_cast<uint64_t>((std::sqrt(8.0 * rawBytes + 1) - 1) / 2);
      const uint64_t codes = std::max(rawBytes / 4096, triangle > 0 ? triangle - 1 : 0);
      return codes * 9 / 8;
    }
    // A baseline block takes at least 2 bits (its DC and end-of-block codes) for 64 samples,
    // chroma blocks of 4 x 4 subsampling 256 pixels each.
    case kCompressionJpeg: return rawBytes / 1024;
    // Fax rows take at least one bit each (a V0 line).
    default: return rows / 8;
  }
}

bool TpelTIFFImage::DataCanFillPicture() {
  const int64_t width = Header.width;
  const bool planar = PlanarConfig == 2;
  const int64_t planes = planar ? SamplesPerPixel : 1;
  // Bytes of a unit of rows as a strip holds them: one row, or a row of YCbCr blocks.
  int64_t unitRows = 1, unitBytes = RowBytes(Header.width, planar ? 8 : Header.bitCount);
  if (Converted.active) {
    const ConvertedSamples& c = Converted;
    if (!c.jpeg && !planar && c.subsampleH * c.subsampleV > 1) {
      unitRows = c.subsampleV;
      unitBytes = (width + c.subsampleH - 1) / c.subsampleH * (c.subsampleH * c.subsampleV + 2);
    } else {
      unitBytes = width * (planar ? 1 : SamplesPerPixel) * (c.sampleBits / 8);
    }
  }
  const int64_t stripsPerPlane = (int64_t{Header.height} + rowsPerStrip_ - 1) / rowsPerStrip_;
  const size_t strips = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(Strips.size()), planes * stripsPerPlane));
  // Each strip's least must lie in the stream from its offset, and all of them together too
  // (honest strips do not share bytes).
  uint64_t least = 0;
  for (size_t i = 0; i < strips; ++i) {
    const uint64_t rows = static_cast<uint64_t>(std::max(Strips[i].rows, 0));
    const uint64_t units = (rows + unitRows - 1) / unitRows;
    const uint64_t strip = LeastStripBytes(units * static_cast<uint64_t>(unitBytes), rows);
    if (strip > 0 &&
        !StreamHolds(StreamStart + Strips[i].offset, strip, Header.width, Header.height))
      return false;
    least += strip;
  }
  return StreamHolds(StreamStart, least, Header.width, Header.height);
}

int64_t TpelTIFFImage::DecodableRows(size_t dataBytes, int64_t rowBytes) const {
  const int64_t bytes = static_cast<int64_t>(dataBytes);
  int64_t output = 0;
  switch (tiffCompression_) {
    case kCompressionPackBits:
      // Two bytes give at most 128.
      output = 64 * bytes + 128;
      break;
    case kCompressionLzw: {
      // Codes of at least 9 bits; the i-th code after a clear yields at most i bytes.
      const int64_t codes = bytes * 8 / 9 + 1;
      output = std::min(codes * 4096, codes * (codes + 1) / 2);
      break;
    }
    default:
      // Fax rows take at least one bit each (a V0 line).
      return bytes * 8 + 1;
  }
  return output / std::max<int64_t>(rowBytes, 1) + 1;
}

ErrorCode TpelTIFFImage::ReadStripData(const Strip& strip, int64_t rowBytes,
                                       std::vector<uint8_t>& data) {
  const int64_t available = streamSize_ - strip.offset;
  data.clear();
  if (available <= 0) return ecUnexpectedEof;
  Buffer.Seek(StreamStart + strip.offset);
  // No coder needs more than this for the strip's rows; a byte count that is missing ("to the
  // end of the stream") or absurd must not read a huge file into memory.
  const int64_t justified = int64_t{strip.rows} * rowBytes * kMostCodedBytesPerByte + 65536;
  data.resize(static_cast<size_t>(std::min({int64_t{strip.byteCount}, available, justified})));
  const int64_t got = Buffer.Read(data.data(), static_cast<int64_t>(data.size()));
  Buffer.ClearFailures();
  data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  extent_ = std::max(extent_, int64_t{strip.offset} + static_cast<int64_t>(data.size()));
  return ecNone;
}

ErrorCode TpelTIFFImage::ReadRawRows(const Strip& strip, Dib& rows, int firstRow, int& got) {
  got = 0;
  if (streamSize_ - strip.offset <= 0) return ecUnexpectedEof;
  Buffer.Seek(StreamStart + strip.offset);
  // Uncompressed rows are read whole, whatever the byte count says.
  const int64_t rowBytes = RowBytes(rows.Width(), rows.BitCount());
  const int last = std::min(rows.Height(), firstRow + strip.rows);
  for (int y = firstRow; y < last; ++y) {
    const int64_t n = Buffer.Read(rows.RowFromTop(y), rowBytes);
    extent_ = std::max(extent_, Buffer.GetPosition() - StreamStart);
    if (n < rowBytes) {
      Buffer.ClearFailures();
      if (n > 0) ++got;
      return ecUnexpectedEof;
    }
    ++got;
  }
  return ecNone;
}

void TpelTIFFImage::PlaceRows(Dib& rows, int firstRow, int planeIndex) {
  const int width = rows.Width();
  const bool predict = Predictor && tiffCompression_ == kCompressionLzw;
  if (PlanarConfig == 2) {
    for (int y = 0; y < rows.Height() && firstRow + y < ResultDib->Height(); ++y) {
      uint8_t* plane = rows.RowFromTop(y);
      if (predict) UndoHorizontalPredictor(plane, width, 1);
      ScatterPlane(plane, width, SamplesPerPixel, planeIndex, ResultDib->RowFromTop(firstRow + y));
    }
    return;
  }
  const size_t rowBytes = static_cast<size_t>(RowBytes(width, rows.BitCount()));
  for (int y = 0; y < rows.Height() && firstRow + y < ResultDib->Height(); ++y) {
    uint8_t* row = rows.RowFromTop(y);
    if (predict) UndoHorizontalPredictor(row, width, rows.BitCount() / 8);
    if (SamplesPerPixel >= 3) ExchangeRedBlue(row, width, SamplesPerPixel);
    std::memcpy(ResultDib->RowFromTop(firstRow + y), row, rowBytes);
  }
}

}  // namespace pelmora
