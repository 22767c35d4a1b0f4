// TpelHeifImage: HEIF and HEIC files (heic, heif, hif) through libheif; read only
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
