// Writing side of TpelWebPImage: any DIB as 24-bit BGR, lossy at Quality with the effort's
// method; a picture with metadata gets its ICCP, EXIF and XMP chunks in an extended form. The
// encoder runs single-threaded (the program's worker pool decides parallelism) and is
// then deterministic: the same picture and settings give the same bytes.
#include <algorithm>
#include <memory>
#include <vector>

#include "base/picture_metadata.h"
#include "codecs/webp/webp_handles.h"
#include "codecs/webp/webp_image.h"
#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

ErrorCode EncodeError(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_OK: return ecNone;
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return ecNoMemory;
    case VP8_ENC_ERROR_BAD_DIMENSION: return ecWrongDimensions;
    case VP8_ENC_ERROR_USER_ABORT: return ecUserCanceled;
    case VP8_ENC_ERROR_BAD_WRITE: return ecWriteError;
    default: return ecCompressionError;
  }
}

// The encoded image with the metadata's chunks in an extended form (VP8X header made by the
// muxer); false (Error set) when the muxer fails.
bool WithMetadataChunks(const WebPMemoryWriter& encoded, const PictureMetadata& metadata,
                        std::vector<uint8_t>& file, ErrorCode& error) {
  const webp::MuxPtr mux(WebPMuxNew());
  if (!mux) return (error = ecNoMemory), false;
  const WebPData image{encoded.mem, encoded.size};
  // The picture was turned upright on loading, so its Exif block must not turn it again.
  const std::vector<uint8_t> exif = ExifWithOrientationOne(metadata.exif);
  const struct {
    const char* fourcc;
    const std::vector<uint8_t>& body;
  } chunks[] = {{"ICCP", metadata.icc}, {"EXIF", exif}, {"XMP ", metadata.xmp}};
  bool ok = WebPMuxSetImage(mux.get(), &image, 0) == WEBP_MUX_OK;
  for (const auto& chunk : chunks) {
    if (!ok || chunk.body.empty()) continue;
    const WebPData body{chunk.body.data(), chunk.body.size()};
    ok = WebPMuxSetChunk(mux.get(), chunk.fourcc, &body, 0) == WEBP_MUX_OK;
  }
  WebPData assembled{};
  const webp::DataGuard releaseAssembled(&assembled);
  if (!ok || WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    return (error = ecCompressionError), false;
  file.assign(assembled.bytes, assembled.bytes + assembled.size);
  return true;
}

}  // namespace

void TpelWebPImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream) || !ReadDib()) return;
  std::unique_ptr<Dib> converted;
  const Dib* source = SourceDib;
  if (source->BitCount() != 24) {
    converted = ConvertTo24Bits(*source);
    if (!converted) {
      Error = ecColorDepthNotSupported;
      return;
    }
    source = converted.get();
  }
  if (source->Width() > WEBP_MAX_DIMENSION || source->Height() > WEBP_MAX_DIMENSION) {
    Error = ecWrongDimensions;
    return;
  }

  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    Error = ecSystem;
    return;
  }
  config.quality = static_cast<float>(std::clamp<int>(Quality, 1, 100));
  config.method = std::clamp(effort_.webpMethod, 0, 6);
  config.thread_level = 0;
  if (!WebPValidateConfig(&config)) {
    Error = ecBadParameters;
    return;
  }

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) {
    Error = ecSystem;
    return;
  }
  const webp::PictureGuard releasePicture(&picture);
  picture.width = source->Width();
  picture.height = source->Height();
  // Straight to YUV, as cwebp imports an RGB picture for a lossy encode.
  picture.use_argb = 0;
  // The top row first: a negative stride walks the bottom-up DIB from its last stored row.
  if (!WebPPictureImportBGR(&picture, source->RowFromTop(0), -source->RowStride())) {
    Error = ecNoMemory;
    return;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  const webp::MemoryWriterGuard releaseWriter(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) {
    Error = EncodeError(picture.error_code);
    if (Error == ecNone) Error = ecCompressionError;
    return;
  }
  if (Info && !Info->Metadata.Empty()) {
    std::vector<uint8_t> file;
    if (!WithMetadataChunks(writer, Info->Metadata, file, Error)) return;
    Buffer.Write(file.data(), static_cast<int64_t>(file.size()));
  } else {
    Buffer.Write(writer.mem, static_cast<int64_t>(writer.size));
  }
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
