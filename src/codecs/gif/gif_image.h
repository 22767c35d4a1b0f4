// TpelGIFImage: GIF87a/GIF89a files. The reader takes the first image of a file (interlaced or
// not, extensions skipped) into a 1-, 4- or 8-bit DIB; the writer stores a 1-, 4- or 8-bit DIB
// as one image with a global colour table and no extension blocks. No colour reduction here:
// other depths are refused with error 20. The reader counts the images after the first
// (ImageCount, the record's FrameCount) by their blocks, without decoding them.
#pragma once

#include <cstdint>

#include "codecs/image_file.h"

namespace pelmora {

class TpelImageLZW;

class TpelGIFImage : public TpelImageFile {
 public:
  // Data sub-blocks are at most this long (254 although the format allows 255).
  static constexpr int kSubBlockBytes = 254;

  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  // DIB bytes handed to one Compress call when writing an image of `total` pixel bytes with
  // rows of `stride` bytes: everything up to 64 KiB, else about a quarter of the image in whole
  // rows, kept between 16 KiB and 256 KiB, and never less than one row.
  static int64_t ChunkBytes(int64_t total, int64_t stride);

  uint8_t Version = 0;  // 87 or 89
  // Logical screen descriptor.
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint8_t ScreenFlags = 0;
  uint8_t BackgroundIndex = 0;
  uint8_t AspectRatio = 0;
  // Image descriptor of the image read or written.
  uint16_t ImageLeft = 0;
  uint16_t ImageTop = 0;
  uint16_t ImageWidth = 0;
  uint16_t ImageHeight = 0;
  uint8_t ImageFlags = 0;

 private:
  bool ReadScreen();
  bool SkipSubBlocks();
  // The images from the stream's position to the trailer; stops quietly at a fault.
  int CountLaterImages();
  void ReadImage();
  bool MakeDib(int bits, int width, int height);
  void WriteImageData(TpelImageLZW& coder);

  int screenBits_ = 1;
  bool globalTable_ = false;
};

}  // namespace pelmora
