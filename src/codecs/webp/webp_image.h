// TpelWebPImage: WebP files (webp) through libwebp
#pragma once

#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelWebPImage : public TpelImageFile {
 public:
  explicit TpelWebPImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  EncoderEffort effort_;
};

}  // namespace pelmora
