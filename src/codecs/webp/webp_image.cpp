// Reading side of TpelWebPImage: the RIFF form is taken whole into memory (after checking its
// declared size against the stream), its features are checked against the pixel limit, and
// only then does libwebp decode.
#include <algorithm>
#include <cstring>
#include <span>

#include "base/picture_metadata.h"
#include "codecs/tiff/tiff_exif_block.h"
#include "codecs/webp/webp_handles.h"
#include "codecs/webp/webp_image.h"
#include "platform/byte_order.h"

namespace pelmora {

namespace {

constexpr size_t kChunkHeaderSize = 8;
// The form is read in pieces so that a size the stream cannot back is never allocated at once.
constexpr size_t kReadPiece = size_t{1} << 16;

ErrorCode StatusError(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return ecNone;
    case VP8_STATUS_OUT_OF_MEMORY: return ecNoMemory;
    case VP8_STATUS_NOT_ENOUGH_DATA: return ecUnexpectedEof;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return ecDecompressionNotSupported;
    case VP8_STATUS_INVALID_PARAM: return ecBadParameters;
    default: return ecDecompressionError;
  }
}

WebPData DataOf(const std::vector<uint8_t>& file) { return WebPData{file.data(), file.size()}; }

// The body of the form's first chunk of a kind (an extended form's ICCP, EXIF or XMP), empty
// without one.
std::span<const uint8_t> ChunkBody(const WebPDemuxer* demuxer, const char fourcc[4],
                                   WebPChunkIterator& iterator) {
  if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &iterator)) return {};
  return {iterator.chunk.bytes, iterator.chunk.size};
}

// The ICC profile, Exif block and XMP packet the form carries. Some writers keep the "Exif" and
// two zero bytes of a JPEG segment before the TIFF header of the EXIF chunk.
PictureMetadata FormMetadata(const WebPDemuxer* demuxer) {
  PictureMetadata metadata;
  if (!demuxer) return metadata;
  const auto take = [&](const char fourcc[4], std::vector<uint8_t>& into, bool exif) {
    WebPChunkIterator iterator{};
    const webp::ChunkIteratorGuard release(&iterator);
    std::span<const uint8_t> body = ChunkBody(demuxer, fourcc, iterator);
    if (exif) body = ExifTiffStructure(body);
    into.assign(body.begin(), body.end());
  };
  take("ICCP", metadata.icc, false);
  take("EXIF", metadata.exif, true);
  take("XMP ", metadata.xmp, false);
  return metadata;
}

}  // namespace

ErrorCode TpelWebPImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  if (!Buffer.ReadExact(riffHeader_.data(), kRiffHeaderSize)) return Error = ecUnknownFormat;
  const bool matches = std::memcmp(riffHeader_.data(), "RIFF", 4) == 0 &&
                       std::memcmp(riffHeader_.data() + 8, "WEBP", 4) == 0;
  return Error = matches ? ecNone : ecUnknownFormat;
}

bool TpelWebPImage::ReadRiffForm(std::vector<uint8_t>& file) {
  // The RIFF size counts "WEBP" and the chunks; at least one chunk header must follow.
  const uint32_t riffSize = Le32(riffHeader_.data() + 4);
  if (riffSize < 4 + kChunkHeaderSize) return (Error = ecDecompressionError), false;
  const uint64_t rest = riffSize - 4;
  const int64_t size = Buffer.GetSize();
  const int64_t position = Buffer.GetPosition();
  if (size >= position && static_cast<uint64_t>(size - position) < rest)
    return (Error = ecUnexpectedEof), false;
  const size_t total = kRiffHeaderSize + static_cast<size_t>(rest);
  // Only a size the stream has been seen to hold is reserved at once.
  if (size >= position) file.reserve(total);
  file.assign(riffHeader_.begin(), riffHeader_.end());
  while (file.size() < total) {
    const size_t at = file.size();
    const size_t piece = std::min(kReadPiece, total - at);
    file.resize(at + piece);
    if (!Buffer.ReadExact(file.data() + at, static_cast<int64_t>(piece)))
      return (Error = ecUnexpectedEof), false;
  }
  return true;
}

void TpelWebPImage::LoadFromStream(Stream* stream) {
  if (BeginRead(stream)) {
    std::vector<uint8_t> file;
    if (ReadRiffForm(file)) ReadImage(file);
    // Never half a picture: a failed decode leaves no result.
    if (Error != ecNone) ResultDib.reset();
  }
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelWebPImage::ReadImage(const std::vector<uint8_t>& file) {
  WebPBitstreamFeatures features{};
  if (const VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &features)) {
    Error = StatusError(status);
    return;
  }
  if (!WithinPixelLimit(features.width, features.height)) return;
  Header = BitmapInfoHeader{};
  Header.width = features.width;
  Header.height = features.height;
  Header.planes = 1;
  Header.bitCount = features.has_alpha ? 32 : 24;
  Compression = 0;

  const WebPData data = DataOf(file);
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  const webp::DemuxerPtr demuxer(WebPDemuxPartial(&data, &state));
  int frames = 1;
  if (features.has_animation) {
    // The frame decoder accepts only a whole, well-formed container.
    if (state != WEBP_DEMUX_DONE) {
      Error = state == WEBP_DEMUX_PARSE_ERROR ? ecDecompressionError : ecUnexpectedEof;
      return;
    }
    frames = DecodeFirstFrame(file);
  } else {
    DecodeStill(file);
  }
  if (Error != ecNone) return;
  if (features.has_alpha) BlendOverBlack();
  ImageCountValue = frames;
  if (Info) {
    Info->FrameCount = frames;
    // A form cut short shows its chunks only in part: none of them is taken.
    if (state == WEBP_DEMUX_DONE) Info->Metadata = FormMetadata(demuxer.get());
    Info->SetFileOrientation(
        Info->Metadata.exif.empty() ? 0 : ReadExifOrientation(Info->Metadata.exif));
  }
}

void TpelWebPImage::DecodeStill(const std::vector<uint8_t>& file) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    Error = ecSystem;
    return;
  }
  if (!CreateDib()) return;
  // Decoded straight into the DIB, whose rows are stored bottom-up.
  config.options.flip = 1;
  config.options.use_threads = 0;
  WebPDecBuffer& output = config.output;
  output.colorspace = BitCount == 32 ? MODE_BGRA : MODE_BGR;
  output.is_external_memory = 1;
  output.u.RGBA.rgba = Pixels;
  output.u.RGBA.stride = RowStride;
  output.u.RGBA.size = ResultDib->bits.size();
  const webp::DecBufferGuard release(&output);
  Error = StatusError(WebPDecode(file.data(), file.size(), &config));
}

int TpelWebPImage::DecodeFirstFrame(const std::vector<uint8_t>& file) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    Error = ecSystem;
    return 0;
  }
  // The DIB first: a canvas it cannot be made for is refused before the decoder allocates one.
  if (!CreateDib()) return 0;
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData data = DataOf(file);
  const webp::AnimDecoderPtr decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo animation{};
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &animation)) {
    Error = ecDecompressionError;
    return 0;
  }
  if (animation.canvas_width != static_cast<uint32_t>(Header.width) ||
      animation.canvas_height != static_cast<uint32_t>(Header.height) ||
      animation.frame_count == 0) {
    Error = ecDecompressionError;
    return 0;
  }
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) {
    Error = ecDecompressionError;
    return 0;
  }
  const size_t width = animation.canvas_width;
  for (int y = 0; y < Header.height; ++y) {
    const uint8_t* in = canvas + static_cast<size_t>(y) * width * 4;
    uint8_t* out = ResultDib->RowFromTop(y);
    if (BitCount == 32) {
      std::memcpy(out, in, width * 4);
    } else {
      for (size_t x = 0; x < width; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
    }
  }
  return static_cast<int>(std::min<uint32_t>(animation.frame_count, 0x7FFFFFFF));
}

void TpelWebPImage::BlendOverBlack() {
  if (!ResultDib || ResultDib->BitCount() != 32) return;
  const int width = ResultDib->Width();
  bool transparent = false;
  for (int row = 0; row < ResultDib->Height(); ++row) {
    uint8_t* p = ResultDib->StoredRow(row);
    for (int x = 0; x < width; ++x, p += 4) {
      const uint32_t alpha = p[3];
      transparent |= alpha != 255;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * alpha / 255u);
      p[3] = 0;
    }
  }
  if (Info && transparent) Info->HasAlpha = true;
}

}  // namespace pelmora
