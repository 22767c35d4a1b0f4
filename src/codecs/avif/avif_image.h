// TpelAvifImage: AVIF files (avif) through libavif
#pragma once

#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelAvifImage : public TpelImageFile {
 public:
  explicit TpelAvifImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  EncoderEffort effort_;
};

}  // namespace pelmora
