// TpelTargaImage: Truevision TGA 2.0 files (tga): colour-mapped, true-colour and gray images,
// raw or run-length coded, in any of the four row orders. The extension area fills the
// information record when read and is written from it.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/image_file.h"

namespace pelmora {

class TpelTargaImage : public TpelImageFile {
 public:
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  struct FileHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
  };

  bool ReadColorMap();
  void ReadPixels();
  // Reads the footer and, when it names one, the extension area; false without a footer.
  bool ReadFooter();
  void ReadExtensionArea(uint32_t offset);
  // The pixels to write as 8 bits or more: the source itself, or a copy when rows of 1 or 4 bits
  // are widened, or gray indices are replaced by their gray levels.
  const Dib* WritablePixels(bool gray, std::unique_ptr<Dib>& converted);
  void WriteExtensionArea();

  FileHeader file_;
};

}  // namespace pelmora
