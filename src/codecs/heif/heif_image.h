// TpelHeifImage: HEIF and HEIC files (heic, heif, hif) through libheif; read only. A read decodes
// the primary picture to 24-bit BGR, deeper samples narrowed to 8 bits and alpha blended over
// black as the PNG reader does without a bKGD chunk. libheif applies the irot/imir/clap
// transforms, so the pixels come upright and the record's orientation stays 1. Files of the
// AVIF brands are left to the AVIF reader.
#pragma once

#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelHeifImage : public TpelImageFile {
 public:
  explicit TpelHeifImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  EncoderEffort effort_;
};

}  // namespace pelmora
