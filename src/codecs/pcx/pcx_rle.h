// TpelImagePCXRLE: the run-length coding of PCX files. A byte with both top bits set gives, in its
// low 6 bits, how often the next byte is repeated; any other byte stands for itself. A scan line
// holds every plane of one row, each plane padded to the bytes per line of the header; the coder
// joins the planes into DIB pixels when reading and splits them when writing. Rows go from the
// top of the picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImagePCXRLE final : public TpelImageCompress {
 public:
  TpelImagePCXRLE() { topFirst_ = true; }

  // Layout of a scan line: bits per pixel of one plane, planes and bytes per line of one plane.
  // Supported: 1, 4 or 8 bits in one plane; 1 bit in 2 to 4 planes (4-bit pixels); 8 bits in 3
  // (B, G, R from R, G, B planes) or 4 planes (with a fourth byte).
  void SetLayout(int bitsPerPlane, int planes, int bytesPerLine);
  static bool LayoutSupported(int bitsPerPlane, int planes);
  // DIB bits per pixel for a supported layout.
  static int DibBits(int bitsPerPlane, int planes);

  // Every row, plane by plane; runs never cross a plane's line.
  ErrorCode Compress(int64_t inBytes = -1) override;
  // Decodes data into the DIB from where the previous call stopped, so the data may come in
  // pieces; runs may cross lines, as some writers let them. Consumed() tells how many bytes of
  // this piece were used; decoding stops once the last row is full.
  ErrorCode Decompress(std::span<const uint8_t> data) override;
  bool Finished() const { return row_ >= height_; }

  // Codes one line of one plane (exposed for tests).
  static void EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out);

 private:
  void JoinLine(uint8_t* row) const;
  void SplitLine(const uint8_t* row);

  int bitsPerPlane_ = 8;
  int planes_ = 1;
  int bytesPerLine_ = 0;
  std::vector<uint8_t> line_;  // one scan line: every plane of a row
  size_t filled_ = 0;
  int repeat_ = -1;  // count of a count byte whose value byte is still to come, or -1
};

}  // namespace pelmora
