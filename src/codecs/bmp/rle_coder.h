// Run-length coders of BMP files: TpelImageRLE4 (4-bit pixels, BI_RLE4) and TpelImageRLE8
// (8-bit pixels, BI_RLE8). Both walk the DIB in stored order, bottom row first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImageRLE : public TpelImageCompress {
 public:
  struct Segment {
    int start = 0;
    int length = 0;
    bool isRun = false;
  };

  ErrorCode Compress(int64_t inBytes = -1) override;
  ErrorCode Decompress(std::span<const uint8_t> data) override;

  // Cuts one row of bytes into run and literal segments (exposed for tests).
  std::vector<Segment> SegmentRow(std::span<const uint8_t> row) const;

  int MinRun = 4;
  int MergeLimit = 5;
  int MinLiteral = 3;

 protected:
  explicit TpelImageRLE(int pixelBits) : pixelBits_(pixelBits) {}
  void EmitRow(std::span<const uint8_t> row, const std::vector<Segment>& segments);
  void EmitRun(uint8_t value, int length, bool endsRow);
  void EmitLiteral(const uint8_t* bytes, int length, bool endsRow);
  int PixelCount(int bytes, bool endsRow) const;
  int SegmentLimit() const { return pixelBits_ == 4 ? 127 : 255; }

  int pixelBits_;
};

class TpelImageRLE4 final : public TpelImageRLE {
 public:
  TpelImageRLE4() : TpelImageRLE(4) { MinLiteral = 1; }
};

class TpelImageRLE8 final : public TpelImageRLE {
 public:
  TpelImageRLE8() : TpelImageRLE(8) {}
};

}  // namespace pelmora
