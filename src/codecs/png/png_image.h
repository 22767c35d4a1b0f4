// TpelPNGImage: the PNG codec of the format manager (format code 14, extension "png").
// Reads bit depths 1, 2, 4 and 8 of every colour type and 16 of the gray and RGB types (narrowed
// to 8 bits), plain or Adam7-interlaced; alpha is blended over the bKGD colour (black without one).
// Writes 1-, 4- and 8-bit gray or palette images, 8-bit RGB and RGBA, never interlaced, with pHYs,
// tIME and tEXt chunks, and iCCP, eXIf and XMP iTXt for the metadata the record carries. The zlib
// engines are this project's own (inflate.h, deflate_encoder.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/image_file.h"
#include "codecs/png/png_chunks.h"

namespace pelmora::png {
class TpelInflate;
}

namespace pelmora {

class TpelPNGImage : public TpelImageFile {
 public:
  TpelPNGImage();

  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  // The IHDR fields, in file order.
  struct ImageHeader {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t CompressionMethod = 0;
    uint8_t FilterMethod = 0;
    uint8_t InterlaceMethod = 0;
  };
  const ImageHeader& PngHeader() const { return png_; }

 private:
  class ChunkFeed;

  // Reading.
  bool ReadImageHeader(Stream* stream);
  // Reads the next chunk into chunk_; a CRC mismatch sets Error 23 but keeps the chunk.
  ErrorCode NextChunk();
  void ReadPalette();
  void ReadBackground();
  void ReadPhysicalSize();
  void ReadText();
  void ReadExifChunk();
  void ReadColorProfile();
  void ReadInternationalText();
  void ReadTime();
  // False (the read refused) when the picture is over the pixel limit, or when the rest of the
  // stream from the first IDAT chunk cannot hold its rows at deflate's largest ratio, 1032:1.
  bool DataCanFillPicture();
  void Inflate();
  void ReadRows(png::TpelInflate& inflate);
  void ReadPass(png::TpelInflate& inflate, int pass);
  // A 16-bit row's samples narrowed to 8 bits (other rows as they are).
  const uint8_t* Narrowed(const uint8_t* row, size_t bytes);
  void StoreRow(const uint8_t* row, uint32_t y);
  void StorePassRow(const uint8_t* row, uint32_t y, int pass, uint32_t passWidth);
  // Blends one pixel's samples over the background.
  uint8_t Blend(uint8_t sample, uint8_t alpha, uint16_t background) const;
  // A pixel blended was not opaque: the picture has transparency (Info->HasAlpha).
  mutable bool sawTransparency_ = false;

  // Writing.
  bool WriteImageHeader();
  void WritePalette();
  void WriteResolution();
  void WriteTime();
  void WriteTexts();
  // The metadata chunks of the record's PictureMetadata, each only when it has that part.
  void WriteColorProfile();
  void WriteExif();
  void WriteXmp();
  void Deflate();
  void WriteChunk(const char* type, const uint8_t* data, size_t size);

  ImageHeader png_;
  int pixelBytes_ = 1;
  size_t rowBytes_ = 0;
  // bKGD colour: red, green, blue, gray.
  std::array<uint16_t, 4> background_{};
  png::PngChunk chunk_;
  bool imageRead_ = false;
  std::vector<uint8_t> narrowed_;
};

}  // namespace pelmora
