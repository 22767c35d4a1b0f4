// TpelPxMImage: the portable bitmap, graymap and pixmap formats (pbm, pgm, ppm), ASCII and
// binary (P1 to P6). The codec is made for one of the three format codes; it reads every variant
// but writes only its own format's two.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/image_file.h"

namespace pelmora {

class TpelPxMImage : public TpelImageFile {
 public:
  explicit TpelPxMImage(ImageFileFormat format) : format_(format) {}

  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  // Compression value of each variant P1..P6 (index 1..6), and back (0 for other values).
  static uint8_t CompressionOfVariant(int variant);
  static int VariantOfCompression(uint8_t compression);

 private:
  // Next number of the header, after white space and comments; false when there is none.
  bool HeaderNumber(uint32_t& value);
  void ReadComment();
  // Next number of ASCII pixel data, comments skipped; false at the end of the data.
  bool DataNumber(uint32_t& value);
  // The fewest bytes the pixel data of a width x height picture of this variant can take.
  uint64_t LeastDataBytes(uint64_t width, uint64_t height, uint32_t maxValue) const;
  void ReadBitmapAscii();
  void ReadBinary(uint32_t maxValue);
  void ReadAscii(uint32_t maxValue);

  void WriteAsciiRows(int variant);
  void WriteBinaryRows(int variant);

  ImageFileFormat format_;
  int variant_ = 0;
  int last_ = -1;  // the character that ended the last header number
};

}  // namespace pelmora
