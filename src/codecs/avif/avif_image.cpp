#include "codecs/avif/avif_image.h"

#include <avif/avif.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

#include "base/picture_metadata.h"
#include "codecs/isobmff/isobmff_boxes.h"
#include "codecs/isobmff/whole_file.h"
#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

// aom makes the smallest files at equal SSIM for its time among the encoders libavif offers, and
// the same files as avifenc's default; see bench/av1-encoder-choice.md.
constexpr avifCodecChoice kEncoder = AVIF_CODEC_CHOICE_AOM;

struct DecoderDeleter {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct EncoderDeleter {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct ImageDeleter {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct OutputDeleter {
  void operator()(avifRWData* data) const { avifRWDataFree(data); }
};

bool IsAvifFile(const isobmff::FileTypeBox& box) {
  return box.Has(isobmff::FourCC("avif")) || box.Has(isobmff::FourCC("avis"));
}

ErrorCode ReadErrorOf(avifResult result) {
  switch (result) {
    case AVIF_RESULT_OK: return ecNone;
    case AVIF_RESULT_TRUNCATED_DATA:
    case AVIF_RESULT_IO_ERROR:
    case AVIF_RESULT_NO_IMAGES_REMAINING: return ecUnexpectedEof;
    case AVIF_RESULT_OUT_OF_MEMORY: return ecNoMemory;
    case AVIF_RESULT_UNSUPPORTED_DEPTH: return ecBitDepthNotSupported;
    case AVIF_RESULT_NO_CODEC_AVAILABLE: return ecDecompressionNotSupported;
    case AVIF_RESULT_DECODE_COLOR_FAILED:
    case AVIF_RESULT_DECODE_ALPHA_FAILED:
    case AVIF_RESULT_REFORMAT_FAILED: return ecDecompressionError;
    default: return ecFormatNotSupported;  // a box structure or an item that cannot be used
  }
}

}  // namespace

int AvifQuantizerOfQuality(int quality) {
  const int q = std::clamp(quality, 0, 100);
  return ((100 - q) * 63 + 50) / 100;
}

int OrientationOfTransforms(int angle, int mirrorMode) {
  // Rows: angle 0 to 3; columns: no mirror, mode 0, mode 1.
  static constexpr std::array<std::array<int, 3>, 4> kOrientation = {{
      {1, 4, 2},
      {8, 5, 7},
      {3, 2, 4},
      {6, 7, 5},
  }};
  return kOrientation[static_cast<size_t>(angle & 3)][mirrorMode < 0 ? 0 : 1 + (mirrorMode & 1)];
}

ErrorCode TpelAvifImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  const auto box = isobmff::ProbeFileType(Buffer);
  if (!box || !IsAvifFile(*box)) return Error;
  return Error = ecNone;
}

void TpelAvifImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  std::vector<uint8_t> file;
  Error = isobmff::ReadWholeFile(Buffer, StreamStart, file);
  Buffer.SyncTarget();
  if (Error != ecNone) return;
  const DeclaredSize declared = isobmff::LargestSpatialExtent(file);
  if (!WithinPixelLimit(declared.width, declared.height)) return;

  std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
  if (!decoder) {
    Error = ecNoMemory;
    return;
  }
  decoder->maxThreads = 1;  // the worker pool decides parallelism
  decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  // Files of writers that leave out properties the format asks for (pixi, a valid clap) are
  // still pictures worth reading.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->imageSizeLimit =
      static_cast<uint32_t>(std::min<uint64_t>(MaxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  // A file cut short is told as such whichever structure the library found broken.
  auto fail = [&](avifResult result) {
    Error = ReadErrorOf(result);
    if (Error != ecNoMemory && isobmff::EndsInsideABox(file)) Error = ecUnexpectedEof;
  };
  avifResult result = avifDecoderSetIOMemory(decoder.get(), file.data(), file.size());
  if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder.get());
  if (result != AVIF_RESULT_OK) return fail(result);
  const avifImage* image = decoder->image;
  // A sequence's size comes from its track, not from an 'ispe' property.
  if (!WithinPixelLimit(image->width, image->height)) return;
  ImageCountValue = 1;
  if (Info) Info->FrameCount = std::max(decoder->imageCount, 1);
  result = avifDecoderNextImage(decoder.get());
  if (result != AVIF_RESULT_OK) return fail(result);
  image = decoder->image;
  // The AV1 picture's own size, which libavif takes over a smaller 'ispe'.
  if (!WithinPixelLimit(image->width, image->height)) return;

  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image);
  const bool alpha = image->alphaPlane != nullptr;
  rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
  rgb.depth = 8;
  const uint32_t channels = alpha ? 4 : 3;
  rgb.rowBytes = image->width * channels;
  std::vector<uint8_t> pixels(size_t{rgb.rowBytes} * image->height);
  rgb.pixels = pixels.data();
  result = avifImageYUVToRGB(image, &rgb);
  if (result != AVIF_RESULT_OK) return fail(result);

  // The clean aperture crops the stored picture; the orientation then applies to what is left.
  // One that breaks the format's rules is ignored and the whole picture shown.
  avifCropRect shown{0, 0, image->width, image->height};
  if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
    avifCropRect crop{};
    avifDiagnostics diagnostics{};
    if (avifCropRectConvertCleanApertureBox(&crop, &image->clap, image->width, image->height,
                                            image->yuvFormat, &diagnostics) &&
        crop.width > 0 && crop.height > 0)
      shown = crop;
  }

  Header = BitmapInfoHeader{};
  Header.width = static_cast<int32_t>(shown.width);
  Header.height = static_cast<int32_t>(shown.height);
  Header.planes = 1;
  Header.bitCount = 24;
  if (!CreateDib()) return;
  bool transparent = false;
  for (uint32_t y = 0; y < shown.height; ++y) {
    const uint8_t* in =
        pixels.data() + size_t{rgb.rowBytes} * (shown.y + y) + size_t{shown.x} * channels;
    uint8_t* out = ResultDib->RowFromTop(static_cast<int>(y));
    if (!alpha) {
      std::copy(in, in + size_t{shown.width} * 3, out);
      continue;
    }
    for (uint32_t x = 0; x < shown.width; ++x, in += 4, out += 3) {
      const uint32_t a = in[3];
      transparent |= a != 255;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(uint32_t{in[c]} * a / 255u);
    }
  }

  if (Info) {
    Info->HasAlpha = transparent;
    // What the file carries beside the pixels, as it holds it.
    auto bytes = [](const avifRWData& data) {
      return std::vector<uint8_t>(data.data, data.data + data.size);
    };
    Info->Metadata.icc = bytes(image->icc);
    const std::vector<uint8_t> exif = bytes(image->exif);
    const std::span<const uint8_t> tiff = ExifTiffStructure(exif);
    Info->Metadata.exif.assign(tiff.begin(), tiff.end());
    Info->Metadata.xmp = bytes(image->xmp);
    const bool rotated = (image->transformFlags & AVIF_TRANSFORM_IROT) != 0;
    const bool mirrored = (image->transformFlags & AVIF_TRANSFORM_IMIR) != 0;
    if (rotated || mirrored)
      Info->SetFileOrientation(static_cast<uint32_t>(OrientationOfTransforms(
          rotated ? image->irot.angle : 0, mirrored ? image->imir.mode : -1)));
  }
}

void TpelAvifImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  std::unique_ptr<Dib> converted;
  const Dib* source = SourceDib;
  if (source->BitCount() != 24) {
    converted = ConvertTo24Bits(*source);
    if (!converted) {
      Error = ecColorFormatNotSupported;
      return;
    }
    source = converted.get();
  }
  const auto width = static_cast<uint32_t>(source->Width());
  const auto height = static_cast<uint32_t>(source->Height());

  // The settings avifenc gives a PNG: 4:4:4, full range, sRGB with BT.601 coefficients.
  std::unique_ptr<avifImage, ImageDeleter> image(
      avifImageCreate(width, height, 8, AVIF_PIXEL_FORMAT_YUV444));
  if (!image) {
    Error = ecNoMemory;
    return;
  }
  image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
  image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
  image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
  image->yuvRange = AVIF_RANGE_FULL;
  if (Info && !Info->Metadata.Empty()) {
    const PictureMetadata& metadata = Info->Metadata;
    if (!metadata.icc.empty()) {
      // The profile names the colours; the code points only say how to get RGB back.
      avifImageSetProfileICC(image.get(), metadata.icc.data(), metadata.icc.size());
      image->colorPrimaries = AVIF_COLOR_PRIMARIES_UNSPECIFIED;
      image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_UNSPECIFIED;
    }
    if (!metadata.exif.empty()) {
      const std::vector<uint8_t> upright = ExifWithOrientationOne(metadata.exif);
      avifImageSetMetadataExif(image.get(), upright.data(), upright.size());
    }
    if (!metadata.xmp.empty())
      avifImageSetMetadataXMP(image.get(), metadata.xmp.data(), metadata.xmp.size());
  }

  // Red first, as avifenc hands a PNG's rows to the same conversion.
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  rgb.rowBytes = width * 3;
  std::vector<uint8_t> pixels(size_t{rgb.rowBytes} * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = source->RowFromTop(static_cast<int>(y));
    uint8_t* out = pixels.data() + size_t{rgb.rowBytes} * y;
    for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  rgb.pixels = pixels.data();
  if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK) {
    Error = ecCompressionError;
    return;
  }

  std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
  if (!encoder) {
    Error = ecNoMemory;
    return;
  }
  encoder->codecChoice = kEncoder;
  encoder->maxThreads = 1;  // the worker pool decides parallelism
  encoder->speed = std::clamp(effort_.avifSpeed, AVIF_SPEED_SLOWEST, AVIF_SPEED_FASTEST);
  const int quantizer = AvifQuantizerOfQuality(Quality);
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult result = avifEncoderWrite(encoder.get(), image.get(), &output);
  std::unique_ptr<avifRWData, OutputDeleter> outputOwner(&output);
  if (result != AVIF_RESULT_OK) {
    Error = result == AVIF_RESULT_OUT_OF_MEMORY ? ecNoMemory : ecCompressionError;
    return;
  }
  Buffer.Write(output.data, static_cast<int64_t>(output.size));
  Buffer.Flush();
  if (Buffer.WriteFailed()) Error = ecWriteError;
}

}  // namespace pelmora
