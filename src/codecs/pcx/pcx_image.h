// TpelPCXImage: ZSoft PCX files (pcx), version 0 to 5, run-length coded: 1-, 4- and 8-bit
// images in one plane, 4-bit images in bit planes, and 24-bit images in three colour planes.
#pragma once

#include <array>
#include <cstdint>

#include "codecs/image_file.h"

namespace pelmora {

class TpelPCXImage : public TpelImageFile {
 public:
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  void ReadPalette256();

  std::array<uint8_t, 128> head_{};
};

}  // namespace pelmora
