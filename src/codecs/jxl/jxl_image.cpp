#include "codecs/jxl/jxl_image.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/picture_metadata.h"
#include "codecs/icc_profile.h"
#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

// Enough for the container's signature box; a bare codestream needs its first two.
constexpr int kSignatureBytes = 12;
constexpr int kShortestCutSignature = 5;
// Every frame takes some bytes, so the input bounds the count; this only keeps a hostile file
// from making the count itself a long job.
constexpr int kMaxCountedFrames = 1 << 20;

// A metadata box or colour profile larger than this is left out: real ones are far smaller, and
// a Brotli-compressed box could otherwise expand without end.
constexpr size_t kMaxMetadataBytes = size_t{16} << 20;
constexpr size_t kFirstBoxBuffer = size_t{1} << 16;

// The "Exif" and "xml " boxes of a container, gathered from the decoder's box events.
class BoxCollector {
 public:
  explicit BoxCollector(JxlDecoder* dec) : dec_(dec) {}

  // At a box event: ends the box before it and starts taking this one when it is metadata.
  void Start() {
    Finish();
    JxlBoxType type;
    if (JxlDecoderGetBoxType(dec_, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    const bool exif = std::memcmp(type, "Exif", 4) == 0;
    if (!exif && std::memcmp(type, "xml ", 4) != 0) return;
    // The first box of each kind is the file's; later ones are left out.
    bool& seen = exif ? exifSeen_ : xmpSeen_;
    if (seen) return;
    seen = true;
    std::vector<uint8_t>* target = exif ? &exifBox_ : &xmp_;
    uint64_t rawSize = 0;
    JxlDecoderGetBoxSizeRaw(dec_, &rawSize);
    target_ = target;
    target_->resize(static_cast<size_t>(std::clamp<uint64_t>(rawSize, 1, kFirstBoxBuffer)));
    filled_ = 0;
    if (JxlDecoderSetBoxBuffer(dec_, target_->data(), target_->size()) != JXL_DEC_SUCCESS) Drop();
  }

  // The box outgrew its buffer: a larger one up to the bound, else the box is left out (with no
  // buffer set the decoder skips the rest of it).
  void Grow() {
    if (!target_) return;
    filled_ = target_->size() - JxlDecoderReleaseBoxBuffer(dec_);
    if (target_->size() >= kMaxMetadataBytes) {
      Drop();
      return;
    }
    target_->resize(std::min(target_->size() * 2, kMaxMetadataBytes));
    if (JxlDecoderSetBoxBuffer(dec_, target_->data() + filled_, target_->size() - filled_) !=
        JXL_DEC_SUCCESS)
      Drop();
  }

  // At the next box or the end of the file: the box taken is whole.
  void Finish() {
    if (!target_) return;
    target_->resize(target_->size() - JxlDecoderReleaseBoxBuffer(dec_));
    target_ = nullptr;
  }

  // What a read that did not finish its boxes took only in part is not kept.
  void Drop() {
    if (!target_) return;
    JxlDecoderReleaseBoxBuffer(dec_);
    target_->clear();
    target_ = nullptr;
  }

  void Into(PictureMetadata& metadata) const {
    // The box puts a 4-byte offset before the TIFF structure.
    const std::span<const uint8_t> tiff = ExifTiffStructure(exifBox_);
    metadata.exif.assign(tiff.begin(), tiff.end());
    metadata.xmp = xmp_;
  }

 private:
  JxlDecoder* dec_;
  std::vector<uint8_t>* target_ = nullptr;
  size_t filled_ = 0;
  bool exifSeen_ = false, xmpSeen_ = false;
  std::vector<uint8_t> exifBox_, xmp_;
};

// The Exif and XMP of a container's boxes into `metadata`, in a pass of their own: a box the
// decoder finds damaged is only left out, and the picture's read is the one a file without
// boxes gets.
void ReadMetadataBoxes(const std::vector<uint8_t>& bytes, PictureMetadata& metadata) {
  if (JxlSignatureCheck(bytes.data(), bytes.size()) != JXL_SIG_CONTAINER) return;
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  if (!decoder) return;
  JxlDecoder* dec = decoder.get();
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BOX) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return;
  // Without Brotli in the library, compressed boxes are only left out.
  JxlDecoderSetDecompressBoxes(dec, JXL_TRUE);
  JxlDecoderCloseInput(dec);
  BoxCollector boxes(dec);
  for (;;) {
    const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
    if (status == JXL_DEC_BOX) {
      boxes.Start();
    } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
      boxes.Grow();
    } else if (status == JXL_DEC_SUCCESS) {
      boxes.Finish();
      break;
    } else {
      // A box cut short or damaged: those read whole before it stay.
      boxes.Drop();
      break;
    }
  }
  boxes.Into(metadata);
}

bool Near(const double xy[2], double x, double y) {
  return std::fabs(xy[0] - x) < 0.001 && std::fabs(xy[1] - y) < 0.001;
}

// sRGB, also as an encoder writes it from an sRGB ICC profile whose white or primaries it takes
// for custom values (rounded D65 and sRGB ones).
bool IsPlainSrgb(const JxlColorEncoding& encoding) {
  if (encoding.transfer_function != JXL_TRANSFER_FUNCTION_SRGB) return false;
  const bool d65 = encoding.white_point == JXL_WHITE_POINT_D65 ||
                   (encoding.white_point == JXL_WHITE_POINT_CUSTOM &&
                    Near(encoding.white_point_xy, 0.3127, 0.3290));
  if (!d65) return false;
  if (encoding.color_space == JXL_COLOR_SPACE_GRAY) return true;
  if (encoding.color_space != JXL_COLOR_SPACE_RGB) return false;
  return encoding.primaries == JXL_PRIMARIES_SRGB ||
         (encoding.primaries == JXL_PRIMARIES_CUSTOM &&
          Near(encoding.primaries_red_xy, 0.64, 0.33) &&
          Near(encoding.primaries_green_xy, 0.30, 0.60) &&
          Near(encoding.primaries_blue_xy, 0.15, 0.06));
}

// The profile the file declares (not that of the decoded pixels), empty when the decoder has
// none or it is too large.
std::vector<uint8_t> OriginalProfile(JxlDecoder* dec) {
  size_t size = 0;
  std::vector<uint8_t> icc;
  if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, &size) !=
          JXL_DEC_SUCCESS ||
      size == 0 || size > kMaxMetadataBytes)
    return icc;
  icc.resize(size);
  if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL, icc.data(),
                                     size) != JXL_DEC_SUCCESS)
    icc.clear();
  return icc;
}

// At the colour encoding event: the profile that goes with the pixels into `icc` (none for
// enumerated sRGB), and sRGB asked for when an XYB file's profile is an ICC one; false when the
// decoder refuses that.
bool TakeColorProfile(JxlDecoder* dec, bool xybCoded, bool gray, std::vector<uint8_t>& icc) {
  JxlColorEncoding original;
  const bool enumerated =
      JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                         &original) == JXL_DEC_SUCCESS;
  if (enumerated && IsPlainSrgb(original)) return true;
  if (!enumerated && xybCoded) {
    // The decoder has no colour management to give XYB back in an ICC profile's space, and would
    // choose linear sRGB; sRGB is what a picture without a profile is taken to be, so the pixels
    // come as sRGB, with the file's profile only when that describes sRGB too.
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, gray ? JXL_TRUE : JXL_FALSE);
    if (JxlDecoderSetPreferredColorProfile(dec, &srgb) != JXL_DEC_SUCCESS) return false;
    std::vector<uint8_t> profile = OriginalProfile(dec);
    if (ProfileIsSrgb(profile)) icc = std::move(profile);
    return true;
  }
  // The pixels come in the file's own space (its ICC profile, or the one made for an enumerated
  // space other than sRGB), and the profile goes with them.
  icc = OriginalProfile(dec);
  return true;
}

// Where the decoder's rows go: 8-bit RGB or RGBA runs into the DIB's BGR rows.
struct PixelSink {
  Dib* dib = nullptr;
  int channels = 3;
  bool* transparent = nullptr;  // set when a pixel stored is not opaque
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
      if (in[3] != 255) *sink.transparent = true;
      out[0] = BlendOverBlack(in[2], in[3]);
      out[1] = BlendOverBlack(in[1], in[3]);
      out[2] = BlendOverBlack(in[0], in[3]);
    }
  }
}

// The Exif and XMP boxes of a container, before the codestream; a picture with neither keeps the
// bare codestream.
bool AddMetadataBoxes(JxlEncoder* enc, const PictureMetadata& metadata) {
  if (metadata.exif.empty() && metadata.xmp.empty()) return true;
  if (JxlEncoderUseContainer(enc, JXL_TRUE) != JXL_ENC_SUCCESS ||
      JxlEncoderUseBoxes(enc) != JXL_ENC_SUCCESS)
    return false;
  if (!metadata.exif.empty()) {
    // A zero offset to the TIFF structure, which follows at once; the picture was turned upright
    // on loading, so its Exif block must not turn it again.
    std::vector<uint8_t> box(4, 0);
    const std::vector<uint8_t> exif = ExifWithOrientationOne(metadata.exif);
    box.insert(box.end(), exif.begin(), exif.end());
    if (JxlEncoderAddBox(enc, "Exif", box.data(), box.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
      return false;
  }
  if (!metadata.xmp.empty() && JxlEncoderAddBox(enc, "xml ", metadata.xmp.data(),
                                                metadata.xmp.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
    return false;
  JxlEncoderCloseBoxes(enc);
  return true;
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
  if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME |
                                         JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
    Error = ecDecompressionError;
    return;
  }
  // The input is left open: a file that ends early then asks for more input, which tells a
  // truncation from damage (closed input gives the same error for both).

  bool transparent = false;
  PixelSink sink;
  sink.transparent = &transparent;
  PictureMetadata metadata;
  bool xybCoded = false, gray = false;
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
      xybCoded = info.uses_original_profile == JXL_FALSE;
      gray = info.num_color_channels == 1;
    } else if (status == JXL_DEC_COLOR_ENCODING) {
      if (!TakeColorProfile(dec, xybCoded, gray, metadata.icc)) {
        Error = ecDecompressionError;
        break;
      }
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
    if (Info) {
      Info->FrameCount = ImageCountValue;
      Info->HasAlpha = transparent;
      ReadMetadataBoxes(bytes, metadata);
      Info->Metadata = std::move(metadata);
    }
  }
  Pixels = ResultDib ? ResultDib->bits.data() : nullptr;
}

bool TpelJxlImage::Encode(const Dib& picture, const PictureMetadata& metadata,
                          std::vector<uint8_t>& out) {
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
  // The pixels are RGB: a profile of another colour space cannot describe them and is left out.
  const bool withProfile =
      metadata.icc.size() >= 20 && std::memcmp(metadata.icc.data() + 16, "RGB ", 4) == 0;
  // A picture with a profile other than sRGB is coded in that profile's space rather than XYB:
  // the decoder has no colour management and gives XYB back only as sRGB, so only then does the
  // file read back as the values it was given (at some 40 to 65% more bytes for the same error).
  info.uses_original_profile =
      lossless || (withProfile && !ProfileIsSrgb(metadata.icc)) ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS) return false;
  if (withProfile) {
    if (JxlEncoderSetICCProfile(enc, metadata.icc.data(), metadata.icc.size()) != JXL_ENC_SUCCESS)
      return false;
  } else {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    // cjxl marks the sRGB of a PPM as perceptual; the same header keeps the files the same.
    srgb.rendering_intent = JXL_RENDERING_INTENT_PERCEPTUAL;
    if (JxlEncoderSetColorEncoding(enc, &srgb) != JXL_ENC_SUCCESS) return false;
  }
  if (!AddMetadataBoxes(enc, metadata)) return false;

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
  static const PictureMetadata kNoMetadata;
  if (!Encode(*picture, Info ? Info->Metadata : kNoMetadata, coded)) {
    Error = ecCompressionError;
    return;
  }
  Buffer.Write(coded.data(), static_cast<int64_t>(coded.size()));
  Buffer.Flush();
  if (Buffer.WriteFailed() && Error == ecNone) Error = ecWriteError;
}

}  // namespace pelmora
