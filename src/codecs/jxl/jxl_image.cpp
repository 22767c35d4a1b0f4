#include "codecs/jxl/jxl_image.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

// Enough for the container's signature box; a bare codestream needs its first two.
constexpr int kSignatureBytes = 12;
constexpr int kShortestCutSignature = 5;
// Every frame takes some bytes, so the input bounds the count; this only keeps a hostile file
// from making the count itself a long job.
constexpr int kMaxCountedFrames = 1 << 20;

// Where the decoder's rows go: 8-bit RGB or RGBA runs into the DIB's BGR rows.
struct PixelSink {
  Dib* dib = nullptr;
  int channels = 3;
};

uint8_t BlendOverBlack(uint8_t sample, uint8_t alpha) {
  return static_cast<uint8_t>(uint32_t{sample} * alpha / 255u);
}

void StoreRun(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
  const PixelSink& sink = *static_cast<const PixelSink*>(opaque);
  Dib& dib = *sink.dib;
  if (y >= static_cast<size_t>(dib.Height()) || x >= static_cast<size_t>(dib.Width())) return;
  count = std::min(count, static_cast<size_t>(dib.Width()) - x);
  const uint8_t* in = static_cast<const uint8_t*>(pixels);
  uint8_t* out = dib.RowFromTop(static_cast<int>(y)) + 3 * x;
  if (sink.channels == 3) {
    for (size_t i = 0; i < count; ++i, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else {
    for (size_t i = 0; i < count; ++i, in += 4, out += 3) {
      out[0] = BlendOverBlack(in[2], in[3]);
      out[1] = BlendOverBlack(in[1], in[3]);
      out[2] = BlendOverBlack(in[0], in[3]);
    }
  }
}

}  // namespace

float TpelJxlImage::DistanceForQuality(int quality) {
  const double q = quality;
  if (q >= 100) return 0.0f;
  if (q >= 30) return static_cast<float>(0.1 + (100 - q) * 0.09);
  return static_cast<float>(6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25);
}

ErrorCode TpelJxlImage::ReadHeader(Stream* stream) {
  if (TpelImageFile::ReadHeader(stream) == ecNotOpen) return Error;
  if (Buffer.Target() != stream) Buffer.Attach(stream);
  uint8_t head[kSignatureBytes] = {};
  const int64_t got = Buffer.Read(head, sizeof head);
  Buffer.ClearFailures();
  Buffer.Seek(StreamStart);
  if (got < 2) return Error;
  const JxlSignature kind = JxlSignatureCheck(head, static_cast<size_t>(got));
  // A file shorter than the container's signature box that starts like one, up to its 'J' (so
  // no other box format's start), is a JPEG XL file cut short: its read says so.
  const bool cutSignature =
      kind == JXL_SIG_NOT_ENOUGH_BYTES && got >= kShortestCutSignature && got < kSignatureBytes;
  if (kind == JXL_SIG_CODESTREAM || kind == JXL_SIG_CONTAINER || cutSignature) Error = ecNone;
  return Error;
}

bool TpelJxlImage::ReadWholeStream(std::vector<uint8_t>& bytes) {
  const int64_t size = Buffer.GetSize() - StreamStart;
  if (size <= 0) {
    Error = ecUnexpectedEof;
    return false;
  }
  // The decoder takes the file in one piece; anything past what a DIB may hold is no picture
  // this program can keep.
  if (size > kMaxDibBytes) {
    Error = ecFormatNotSupported;
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  Buffer.Seek(StreamStart);
  if (!Buffer.ReadExact(bytes.data(), size)) {
    Error = ecReadError;
    return false;
  }
  return true;
}

void TpelJxlImage::LoadFromStream(Stream* stream) {
  if (!BeginRead(stream)) return;
  std::vector<uint8_t> bytes;
  if (ReadWholeStream(bytes)) Decode(bytes);
  Buffer.ClearFailures();
  Buffer.SyncTarget();
}

void TpelJxlImage::Decode(const std::vector<uint8_t>& bytes) {
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  if (!decoder) {
    Error = ecNoMemory;
    return;
  }
  JxlDecoder* dec = decoder.get();
  // The orientation is reported, not applied: the image object turns every format's pixels.
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
    Error = ecDecompressionError;
    return;
  }
  // The input is left open: a file that ends early then asks for more input, which tells a
  // truncation from damage (closed input gives the same error for both).

  PixelSink sink;
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  int frames = 0;
  bool firstDone = false;
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS) {
        Error = ecDecompressionError;
        return;
      }
      if (!WithinPixelLimit(info.xsize, info.ysize)) return;
      sink.channels = info.alpha_bits > 0 ? 4 : 3;
      format.num_channels = static_cast<uint32_t>(sink.channels);
      Header = BitmapInfoHeader{};
      Header.width = static_cast<int32_t>(info.xsize);
      Header.height = static_cast<int32_t>(info.ysize);
      Header.bitCount = 24;
      if (!CreateDib()) return;
      sink.dib = ResultDib.get();
      if (Info) Info->SetFileOrientation(info.orientation);
    } else if (status == JXL_DEC_FRAME) {
      if (++frames > kMaxCountedFrames) {
        Error = ecFormatNotSupported;
        break;
      }
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      // Later frames are only counted: the decoder asks for their buffer, and skips them.
      const JxlDecoderStatus taken =
          firstDone ? JxlDecoderSkipCurrentFrame(dec)
                    : JxlDecoderSetImageOutCallback(dec, &format, StoreRun, &sink);
      if (!sink.dib || taken != JXL_DEC_SUCCESS) {
        Error = ecDecompressionError;
        break;
      }
    } else if (status == JXL_DEC_FULL_IMAGE) {
      firstDone = true;
    } else if (status == JXL_DEC_SUCCESS) {
      break;
    } else if (status == JXL_DEC_NEED_MORE_INPUT) {
      // The whole file was given, so it ends early. The rows of a first frame cut short are kept
      // when the decoder can give them.
      Error = ecUnexpectedEof;
      if (!firstDone && (!sink.dib || JxlDecoderFlushImage(dec) != JXL_DEC_SUCCESS))
        ResultDib.reset();
      break;
    } else {
      Error = ecDecompressionError;
      break;
    }
  }
  if (!firstDone && Error == ecNone) Error = ecDecompressionError;
  if (!firstDone && Error != ecUnexpectedEof) ResultDib.reset();
  if (ResultDib) {
    ImageCountValue = std::max(frames, 1);
    if (Info) Info->FrameCount = ImageCountValue;
  }
  Pixels = ResultDib ? ResultDib->bits.data() : nullptr;
}

bool TpelJxlImage::Encode(const Dib& picture, std::vector<uint8_t>& out) {
  JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
  if (!encoder) return false;
  JxlEncoder* enc = encoder.get();
  const uint32_t width = static_cast<uint32_t>(picture.Width());
  const uint32_t height = static_cast<uint32_t>(picture.Height());
  const int quality = std::clamp<int>(Quality, 1, 100);
  const bool lossless = quality >= 100;

  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = width;
  info.ysize = height;
  info.bits_per_sample = 8;
  info.exponent_bits_per_sample = 0;
  info.num_color_channels = 3;
  info.num_extra_channels = 0;
  info.alpha_bits = 0;
  // Zero lets the library take the peak of its colour encoding, as cjxl does by default.
  info.intensity_target = 0;
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return false;
  JxlColorEncoding srgb;
  JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
  // cjxl marks the sRGB of a PPM as perceptual; the same header keeps the files the same.
  srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
  if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS) return false;

  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (!settings) return false;
  const int effort = std::clamp(effort_.jxlEffort, 1, 9);
  if (JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, effort) !=
      JXL_ENC_SUCCESS)
    return false;
  if (lossless) {
    if (JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS) return false;
  } else if (JxlEncoderSetFrameDistance(settings, DistanceForQuality(quality)) != JXL_ENC_SUCCESS) {
    return false;
  }

  // The DIB's bottom-up BGR rows as the top-down RGB the encoder takes.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = picture.RowFromTop(static_cast<int>(y));
    uint8_t* row = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
  }
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
    return false;
  JxlEncoderCloseInput(enc);
  std::vector<uint8_t>().swap(rgb);

  out.resize(std::max<size_t>(4096, static_cast<size_t>(width) * height / 4));
  size_t used = 0;
  for (;;) {
    uint8_t* next = out.data() + used;
    size_t room = out.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &room);
    used = static_cast<size_t>(next - out.data());
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) return false;
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return true;
}

void TpelJxlImage::SaveToStream(Stream* stream) {
  if (!BeginWrite(stream)) return;
  if (!ReadDib()) return;
  if (SourceDib->Width() <= 0 || SourceDib->Height() <= 0) {
    Error = ecWrongDimensions;
    return;
  }
  std::unique_ptr<Dib> converted;
  const Dib* picture = SourceDib;
  if (SourceDib->BitCount() != 24) {
    converted = ConvertTo24Bits(*SourceDib);
    if (!converted) {
      Error = ecColorFormatNotSupported;
      return;
    }
    picture = converted.get();
  }
  std::vector<uint8_t> coded;
  if (!Encode(*picture, coded)) {
    Error = ecCompressionError;
    return;
  }
  Buffer.Write(coded.data(), static_cast<int64_t>(coded.size()));
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
