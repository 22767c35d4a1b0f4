// TpelJxlImage: JPEG XL files (jxl), bare codestreams and containers, through libjxl on one
// thread (the worker pool decides parallelism). A read gives the first frame as 24-bit RGB, alpha
// blended over black as the PNG reader does without a background colour, the file's orientation
// left for the image object to apply, the number of frames of an animation, and the colour
// profile (when not sRGB) and Exif and XMP boxes into the record's Metadata. A write codes any
// DIB as 8-bit sRGB with VarDCT at the distance cjxl gives the same quality (lossless at 100),
// at the encoder effort of the settings; a record with metadata gives the file its profile (the
// pixels are in its space) and a container with its Exif and XMP boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/picture_metadata.h"
#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelJxlImage : public TpelImageFile {
 public:
  explicit TpelJxlImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  // The butteraugli distance cjxl codes a quality at: 0 (lossless) at 100.
  static float DistanceForQuality(int quality);

 private:
  bool ReadWholeStream(std::vector<uint8_t>& bytes);
  void Decode(const std::vector<uint8_t>& bytes);
  bool Encode(const Dib& picture, const PictureMetadata& metadata, std::vector<uint8_t>& out);

  EncoderEffort effort_;
};

}  // namespace pelmora
