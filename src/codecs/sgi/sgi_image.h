// TpelSGIImage: Silicon Graphics image files (bw, rgb, rgba, sgi) with one byte per channel,
// verbatim or run-length coded: gray, RGB and RGBA images.
#pragma once

#include <cstdint>

#include "codecs/image_file.h"

namespace pelmora {

class TpelSGIImage : public TpelImageFile {
 public:
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  void ReadVerbatim(int xsize, int ysize, int zsize, int used);
  void ReadRunLength(int xsize, int ysize, int zsize, int used);
};

}  // namespace pelmora
