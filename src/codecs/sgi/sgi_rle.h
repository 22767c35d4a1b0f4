// TpelImageSGIRLE: the run-length coding of SGI image files, one scan line of one channel at a
// time. A count byte's low 7 bits give a count and its bit 7 marks a literal stretch of that many
// bytes; otherwise the next byte is repeated count times; a count of 0 ends the scan line.
// Channel c of a pixel is DIB byte 2, 1, 0, 3 for c = 0, 1, 2, 3 (red, green, blue, alpha).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImageSGIRLE final : public TpelImageCompress {
 public:
  struct Scanline {
    uint32_t offset = 0;  // in Output()
    uint32_t length = 0;
  };

  TpelImageSGIRLE();

  // DIB byte of channel c within a pixel of pixelBytes bytes (1, 3 or 4).
  static int ChannelByte(int channel, int pixelBytes);

  // The scan line Decompress fills: a stored row (0 is the bottom) and a channel.
  void SetScanline(int storedRow, int channel);
  // Decodes one scan line. A packet that runs past the end of the line gives 61 (the line keeps
  // what fitted); data that ends early leaves the rest of the line as it was.
  ErrorCode Decompress(std::span<const uint8_t> data) override;

  // Codes every scan line of the DIB, channel after channel, each channel's rows from the bottom
  // up; Scanlines() then tells where each one lies in Output(), in the same order. Channels are
  // 1 for 8-bit, 3 for 24-bit and 4 for 32-bit DIBs.
  ErrorCode Compress(int64_t inBytes = -1) override;
  const std::vector<Scanline>& Scanlines() const { return scanlines_; }

  // Sample values written for each byte of an 8-bit DIB (gray levels of its colour table).
  std::array<uint8_t, 256> Values{};

 private:
  void EncodeScanline(const uint8_t* samples, int count);

  int scanRow_ = 0;
  int scanChannel_ = 0;
  std::vector<Scanline> scanlines_;
  std::vector<uint8_t> samples_;
};

}  // namespace pelmora
