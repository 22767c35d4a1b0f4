// Reading side of TpelTIFFImage for samples that are converted into a DIB: 16-bit and
// floating-point gray and RGB, gray with alpha, CMYK (8 and 16 bits), YCbCr (8 bits, chroma
// subsampled 1, 2 or 4 times each way) and JPEG strips (Compression 7, read by this program's
// JPEG codec). Every strip is decoded into rows of bytes as stored and then converted.
#include <algorithm>
#include <cstring>

#include "codecs/jpeg/jpeg_image.h"
#include "codecs/tiff/tiff_image.h"
#include "codecs/tiff/tiff_sample_convert.h"

namespace pelmora {

namespace {

constexpr uint32_t kCompressionNone = 1, kCompressionLzw = 5, kCompressionJpeg = 7,
                   kCompressionPackBits = 32773;
constexpr uint16_t kYCbCrCoefficients = 529, kYCbCrSubSampling = 530, kInkSet = 332,
                   kJpegTables = 347;
constexpr int kPhotometricMinIsWhite = 0, kPhotometricRgb = 2, kPhotometricCmyk = 5,
              kPhotometricYCbCr = 6;

bool IsFax(uint32_t compression) { return compression >= 2 && compression <= 4; }

SampleColor ColorOf(int photometric) {
  switch (photometric) {
    case kPhotometricMinIsWhite: return SampleColor::kGrayMinIsWhite;
    case kPhotometricRgb: return SampleColor::kRgb;
    case kPhotometricCmyk: return SampleColor::kCmyk;
    case kPhotometricYCbCr: return SampleColor::kYCbCr;
    default: return SampleColor::kGray;
  }
}

// The frame size of the first SOF marker of a JPEG stream; false when there is none.
bool JpegFrameSize(const std::vector<uint8_t>& jpeg, int& width, int& height) {
  size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return false;
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const size_t length = (size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > jpeg.size()) return false;
      height = (jpeg[at + 5] << 8) | jpeg[at + 6];
      width = (jpeg[at + 7] << 8) | jpeg[at + 8];
      return true;
    }
    if (marker == 0xDA || length < 2) return false;
    at += 2 + length;
  }
  return false;
}

}  // namespace

bool TpelTIFFImage::UsesConvertedSamples(const TpelExifImage& ifd, uint32_t bitsPerSample,
                                         uint32_t samples, uint32_t photometric) const {
  // Only kinds the plain reader refuses come here, so every file it reads keeps its pixels.
  if (ifd.Integer(tiff_tag::Compression, kCompressionNone) == kCompressionJpeg) return true;
  if (photometric == kPhotometricCmyk || photometric == kPhotometricYCbCr) return true;
  if (ifd.Integer(tiff_tag::SampleFormat, 1) == 3) return true;
  if (photometric > kPhotometricRgb) return false;
  return bitsPerSample == 16 ||
         (bitsPerSample == 8 && samples == 2 && photometric < kPhotometricRgb);
}

bool TpelTIFFImage::ReadConvertedParameters(const TpelExifImage& ifd) {
  ConvertedSamples& c = Converted;
  c.active = true;
  c.sampleBits = BitsPerSample;
  c.floating = ifd.Integer(tiff_tag::SampleFormat, 1) == 3;
  c.jpeg = tiffCompression_ == kCompressionJpeg;
  const int samples = SamplesPerPixel;
  PlanarConfig = ifd.Integer(tiff_tag::PlanarConfig, 1) == 2 && samples > 1 ? 2 : 1;

  // Samples: 8 or 16-bit integers, or 32-bit floating point.
  const bool depthOk = c.floating ? c.sampleBits == 32 : c.sampleBits == 8 || c.sampleBits == 16;
  if (!depthOk || samples < 1) return (Error = ecBitDepthNotSupported), false;
  if (c.jpeg && (c.sampleBits != 8 || c.floating)) return (Error = ecBitDepthNotSupported), false;

  // The DIB: 8-bit gray, 24-bit colour, or 32 bits for RGB with a fourth sample.
  int dibBits = 24;
  switch (Photometric) {
    case 0:
    case 1: dibBits = 8; break;
    case kPhotometricRgb:
      if (samples < 3) return (Error = ecColorDepthNotSupported), false;
      dibBits = samples >= 4 && !c.jpeg ? 32 : 24;
      break;
    case kPhotometricCmyk:
      // Only the CMYK ink set; other inks have no formula here.
      if (samples < 4 || ifd.Integer(kInkSet, 1) != 1 || c.floating || c.jpeg)
        return (Error = ecColorDepthNotSupported), false;
      break;
    case kPhotometricYCbCr: {
      if (samples != 3 || c.sampleBits != 8 || c.floating)
        return (Error = ecColorDepthNotSupported), false;
      if (c.jpeg) break;  // the JPEG codec converts its own YCbCr
      // Default subsampling: 2 x 2.
      c.subsampleH = static_cast<int>(ifd.Integer(kYCbCrSubSampling, 2, 0));
      c.subsampleV = static_cast<int>(ifd.Integer(kYCbCrSubSampling, 2, 1));
      auto valid = [](int f) { return f == 1 || f == 2 || f == 4; };
      if (!valid(c.subsampleH) || !valid(c.subsampleV))
        return (Error = ecColorDepthNotSupported), false;
      // Planar planes of subsampled chroma have their own sizes; not read.
      if (PlanarConfig == 2 && (c.subsampleH != 1 || c.subsampleV != 1))
        return (Error = ecColorDepthNotSupported), false;
      for (int i = 0; i < 3; ++i) ifd.Number(kYCbCrCoefficients, c.luma[i], static_cast<size_t>(i));
      ReferenceBlackWhite.clear();
      if (const TpelTIFFTAG* reference = ifd.Find(tiff_tag::ReferenceBlackWhite)) {
        double value = 0;
        for (uint32_t i = 0; i < reference->Count && reference->Number(i, value); ++i)
          ReferenceBlackWhite.push_back(value);
      }
      if (ReferenceBlackWhite.size() >= 6)
        std::copy(ReferenceBlackWhite.begin(), ReferenceBlackWhite.begin() + 6, c.reference);
      break;
    }
    default: return (Error = ecColorDepthNotSupported), false;
  }
  if (c.jpeg && dibBits == 24 && samples != 3) return (Error = ecColorDepthNotSupported), false;
  if (c.jpeg && dibBits == 8 && samples != 1) return (Error = ecColorDepthNotSupported), false;

  switch (tiffCompression_) {
    case kCompressionNone: Compression = kNone; break;
    case kCompressionLzw: Compression = kLzw; break;
    case kCompressionPackBits: Compression = kPackBits; break;
    // JPEG strips are reported as uncompressed: a TIFF written from this image cannot use JPEG.
    case kCompressionJpeg:
      if (PlanarConfig != 1) return (Error = ecCompressionNotSupported), false;
      Compression = kNone;
      if (const TpelTIFFTAG* tables = ifd.Find(kJpegTables); tables && tables->Loaded)
        c.jpegTables = tables->Data;
      break;
    default:
      return (Error =
                  IsFax(tiffCompression_) ? ecColorFormatNotSupported : ecCompressionNotSupported),
             false;
  }

  FillOrder = static_cast<int>(ifd.Integer(tiff_tag::FillOrder, 1));
  if (FillOrder != 1) return (Error = ecBitOrderNotSupported), false;
  // Predictor 2 (horizontal differencing) on whole samples, 3 (floating point) on floating-point
  // samples; differencing of YCbCr blocks is not read.
  const uint32_t predictor = ifd.Integer(tiff_tag::Predictor, 1);
  Predictor = predictor == 2 || predictor == 3;
  c.floatPredictor = predictor == 3;
  if ((c.floatPredictor && !c.floating) ||
      (Predictor && Photometric == kPhotometricYCbCr && !c.jpeg))
    return (Error = ecPredictorBitDepth), false;

  const uint32_t width = ifd.Integer(tiff_tag::ImageWidth, 0);
  const uint32_t height = ifd.Integer(tiff_tag::ImageLength, 0);
  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(width);
  Header.height = static_cast<int32_t>(height);
  Header.planes = 1;
  Header.bitCount = static_cast<uint16_t>(dibBits);
  ColorTable.fill(RgbQuad{});
  // Gray keeps its stored level; the table says which end is white, as for 8-bit files.
  if (dibBits == 8) FillGrayPalette(Photometric == 0 ? 0 : 1);
  ReadResolution(ifd);

  uint32_t rowsPerStrip = ifd.Integer(tiff_tag::RowsPerStrip, height);
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;
  return ReadStripTable(ifd, static_cast<int>(rowsPerStrip));
}

void TpelTIFFImage::ReadConvertedStrips() {
  const ConvertedSamples& c = Converted;
  const int width = Header.width;
  const int height = Header.height;
  const int samples = SamplesPerPixel;
  const bool planar = PlanarConfig == 2;
  const int planes = planar ? samples : 1;
  const int sampleBytes = c.sampleBits / 8;
  const bool subsampled = Photometric == kPhotometricYCbCr && !c.jpeg && !planar;
  // A unit is a row of pixels, or for YCbCr a row of blocks of subsampleV rows.
  const int unitRows = subsampled ? c.subsampleV : 1;
  const int64_t blocksPerRow = subsampled ? (int64_t{width} + c.subsampleH - 1) / c.subsampleH : 0;
  const int64_t unitBytes = subsampled ? blocksPerRow * (c.subsampleH * c.subsampleV + 2)
                                       : int64_t{width} * (planar ? 1 : samples) * sampleBytes;
  const int64_t stripsPerPlane = (int64_t{height} + rowsPerStrip_ - 1) / rowsPerStrip_;
  // Planar samples meet in one 8-bit chunky copy of the picture before they are converted.
  std::vector<uint8_t> staged;
  if (planar) {
    const int64_t bytes = int64_t{width} * height * samples;
    if (bytes > kMaxDibBytes) {
      Error = ecNoMemory;
      return;
    }
    staged.assign(static_cast<size_t>(bytes), 0);
  }
  std::unique_ptr<Dib> rows;
  std::vector<uint8_t> data;
  ErrorCode result = ecNone;
  for (int plane = 0; plane < planes && result == ecNone; ++plane) {
    for (int64_t k = 0; k < stripsPerPlane && result == ecNone; ++k) {
      const size_t index = static_cast<size_t>(plane * stripsPerPlane + k);
      if (index >= Strips.size()) {
        result = ecUnexpectedEndOfData;
        break;
      }
      const Strip& strip = Strips[index];
      const int firstRow = static_cast<int>(k * rowsPerStrip_);
      if (c.jpeg) {
        result = ReadStripData(strip, int64_t{width} * samples, data);
        if (result == ecNone) result = ReadJpegStrip(data, firstRow, strip.rows);
      } else {
        const int64_t units = (int64_t{strip.rows} + unitRows - 1) / unitRows;
        int64_t decodable = units;
        if (Coder) {
          result = ReadStripData(strip, unitBytes, data);
          decodable = std::min<int64_t>(units, DecodableRows(data.size(), unitBytes));
        } else {
          decodable = std::min<int64_t>(
              units, std::max<int64_t>(streamSize_ - strip.offset, 0) / unitBytes + 1);
        }
        if (result != ecNone) break;
        if (!rows || rows->Height() != decodable) {
          rows = unitBytes <= 0x7FFFFFFF
                     ? Dib::Create(static_cast<int>(unitBytes), static_cast<int>(decodable), 8)
                     : nullptr;
          if (!rows) {
            result = ecNoMemory;
            break;
          }
        } else {
          std::fill(rows->bits.begin(), rows->bits.end(), 0);
        }
        int filled = rows->Height();
        if (Coder) {
          Coder->SetImage(rows.get());
          Coder->SetRowOrder(true);
          result = Coder->Decompress(data);
          if (result == ecNone && decodable < units) result = ecUnexpectedEndOfData;
        } else {
          // The rows read so far are converted; the rest of the picture stays zero.
          result = ReadRawRows(strip, *rows, 0, filled);
        }
        ConvertStripRows(*rows, firstRow, plane, std::min(filled * unitRows, strip.rows), staged);
      }
      if (OnProgress && result == ecNone) {
        bool cancel = false;
        OnProgress(
            static_cast<int>((plane * stripsPerPlane + k + 1) * 100 / (planes * stripsPerPlane)),
            cancel);
        if (cancel) result = ecUserCanceled;
      }
    }
  }
  if (planar) {
    const YCbCrConverter ycc(c.luma, c.reference);
    const int outBytes = Header.bitCount / 8;
    for (int y = 0; y < height; ++y)
      ComposeRow(staged.data() + int64_t{y} * width * samples, width, samples, ColorOf(Photometric),
                 &ycc, outBytes, ResultDib->RowFromTop(y));
  }
  Error = result;
}

ErrorCode TpelTIFFImage::ConvertStripRows(const Dib& rows, int firstRow, int planeIndex,
                                          int stripRows, std::vector<uint8_t>& staged) {
  const ConvertedSamples& c = Converted;
  const int width = Header.width;
  const int height = Header.height;
  const int lastRow = std::min(height, firstRow + stripRows);
  const bool bigEndian = ByteOrder == kBigEndian;
  const YCbCrConverter ycc(c.luma, c.reference);
  const bool planar = PlanarConfig == 2;
  if (Photometric == kPhotometricYCbCr && !planar) {
    // Blocks of subsampleH x subsampleV luma samples, then one Cb and one Cr.
    const int h = c.subsampleH, v = c.subsampleV;
    const int blockBytes = h * v + 2;
    for (int unit = 0; unit < rows.Height(); ++unit) {
      const uint8_t* block = rows.RowFromTop(unit);
      for (int bx = 0; bx * h < width; ++bx, block += blockBytes) {
        const int cb = block[h * v], cr = block[h * v + 1];
        for (int dy = 0; dy < v; ++dy) {
          const int y = firstRow + unit * v + dy;
          if (y >= lastRow) break;
          uint8_t* out = ResultDib->RowFromTop(y);
          for (int dx = 0; dx < h && bx * h + dx < width; ++dx)
            ycc.ToBgr(block[dy * h + dx], cb, cr, out + 3 * (bx * h + dx));
        }
      }
    }
    return ecNone;
  }
  const int rowSamples = planar ? 1 : SamplesPerPixel;
  const bool predict = Predictor && tiffCompression_ == kCompressionLzw;
  std::vector<uint8_t> narrowed(static_cast<size_t>(width) * rowSamples);
  for (int r = 0; r < rows.Height() && firstRow + r < lastRow; ++r) {
    // The stored rows are scratch: differences are undone in place.
    uint8_t* row = const_cast<Dib&>(rows).RowFromTop(r);
    bool bigEndianSamples = bigEndian;
    if (predict && c.floatPredictor) {
      UndoFloatPredictor(row, width, rowSamples, c.sampleBits / 8);
      bigEndianSamples = true;
    } else if (predict) {
      UndoWidePredictor(row, width, rowSamples, c.sampleBits / 8, bigEndian);
    }
    NarrowSamples(row, narrowed.size(), c.sampleBits, bigEndianSamples, narrowed.data());
    const int y = firstRow + r;
    if (planar) {
      uint8_t* at = staged.data() + (int64_t{y} * width) * SamplesPerPixel + planeIndex;
      for (int x = 0; x < width; ++x, at += SamplesPerPixel) *at = narrowed[static_cast<size_t>(x)];
    } else {
      ComposeRow(narrowed.data(), width, SamplesPerPixel, ColorOf(Photometric), &ycc,
                 Header.bitCount / 8, ResultDib->RowFromTop(y));
    }
  }
  return ecNone;
}

ErrorCode TpelTIFFImage::ReadJpegStrip(const std::vector<uint8_t>& data, int firstRow,
                                       int stripRows) {
  // A strip is an abbreviated JPEG stream; the tables (a stream of tables only) go before its
  // frame: the tables without their end marker, then the strip without its start marker.
  std::vector<uint8_t> stream;
  const std::vector<uint8_t>& tables = Converted.jpegTables;
  const bool haveTables = tables.size() >= 4 && tables[0] == 0xFF && tables[1] == 0xD8;
  if (haveTables) {
    size_t end = tables.size();
    if (tables[end - 2] == 0xFF && tables[end - 1] == 0xD9) end -= 2;
    stream.assign(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(end));
    const size_t skip = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8 ? 2 : 0;
    stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(skip), data.end());
  } else {
    stream = data;
  }
  // A strip's frame is the strip (libtiff codes whole blocks, so up to 15 more rows and
  // columns); a larger one would make the JPEG codec build a picture no strip can fill.
  int frameWidth = 0, frameHeight = 0;
  if (JpegFrameSize(stream, frameWidth, frameHeight) &&
      (frameWidth > Header.width + 16 || frameHeight > stripRows + 16))
    return ecDecompressionError;
  MemoryStream input(std::move(stream));
  TpelJPEGImage jpeg;
  jpeg.ComponentsAreRgb = Photometric == kPhotometricRgb;
  jpeg.LoadFromStream(&input);
  const std::unique_ptr<Dib> strip = jpeg.TakeResult();
  // "Not a JPEG stream" would send the format manager on to other readers: inside a TIFF file
  // it is damaged data (cut, when part of the strip came back).
  ErrorCode code = jpeg.Error;
  if (code == ecUnknownFormat) code = strip ? ecUnexpectedEndOfData : ecDecompressionError;
  if (!strip) return code != ecNone ? code : ecDecompressionError;
  // A strip of another kind of picture than the directory names cannot be placed.
  if (strip->BitCount() != Header.bitCount) return ecJfifComponentCount;
  const int rowsToCopy = std::min({strip->Height(), stripRows, Header.height - firstRow});
  const size_t bytes =
      static_cast<size_t>(std::min(strip->Width(), static_cast<int>(Header.width))) *
      static_cast<size_t>(Header.bitCount / 8);
  for (int y = 0; y < rowsToCopy; ++y)
    std::memcpy(ResultDib->RowFromTop(firstRow + y), strip->RowFromTop(y), bytes);
  return code;
}

}  // namespace pelmora
