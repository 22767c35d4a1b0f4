// TpelBmpImage: Windows and OS/2 bitmap files (bmp, rle, dib): uncompressed, RLE4, RLE8 and
// bit-field data, headers of 12, 16 to 64 (OS/2 2.x, and 52/56 with masks), 108 and 124 bytes,
// 2-bit pixels (held as 4-bit ones) and OS/2 RLE24. Top-down files are stored bottom-up like
// every other DIB.
#pragma once

#include <cstdint>

#include "codecs/image_file.h"

namespace pelmora {

class TpelBmpImage : public TpelImageFile {
 public:
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 protected:
  virtual bool ReadInfoHeader();
  virtual bool WriteHeaders();

 private:
  bool ReadColorTable();
  bool ReadPixels();
  bool ReadBitFields();
  void DecodeBitFields(const uint8_t* packed, int64_t available);
  void ReadTwoBitRows();

  uint32_t fileSize_ = 0;
  uint32_t pixelOffset_ = 0;
  uint32_t headerSize_ = 0;
  bool isOs2_ = false;
  bool topDown_ = false;
  uint32_t fileCompression_ = 0;
  uint32_t masks_[3] = {0, 0, 0};  // red, green, blue
  bool customMasks_ = false;       // pixels must be unpacked into a 24-bit DIB
  bool rle24_ = false;             // OS/2 2.x run-length coded 24-bit pixels
};

}  // namespace pelmora
