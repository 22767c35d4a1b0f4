// Writing side of TpelWebPImage: any DIB as 24-bit BGR, lossy at Quality with the effort's
// method. The encoder runs single-threaded (the program's worker pool decides parallelism) and is
// then deterministic: the same picture and settings give the same bytes.
#include <algorithm>
#include <memory>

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
  Buffer.Write(writer.mem, static_cast<int64_t>(writer.size));
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
