// TpelImageCompress: base of the row coders (BMP run-length, LZW, PackBits, fax, Targa, PCX,
// SGI). It holds the DIB being coded, the walk over its rows in either order, and a growable
// output buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error_codes.h"
#include "platform/dib.h"

namespace pelmora {

class TpelImageCompress {
 public:
  virtual ~TpelImageCompress() = default;

  // With topFirst the walk starts at the top row of the picture (the last stored row) and goes
  // down; otherwise it starts at the first stored row (the bottom of the picture).
  virtual void SetRowOrder(bool topFirst);
  // The DIB to decode into (writable) or to encode from.
  virtual void SetImage(Dib* dib);
  virtual void SetImage(const Dib* dib);

  // Encodes inBytes bytes of the DIB from the current position (the whole image when negative);
  // the result is in Output(). Returns the error code.
  virtual ErrorCode Compress(int64_t inBytes = -1) { return Error = ecCompressionError; }
  // Decodes data into the DIB from the current position. Returns the error code.
  virtual ErrorCode Decompress(std::span<const uint8_t> data) {
    return Error = ecDecompressionError;
  }

  const std::vector<uint8_t>& Output() const { return output_; }
  int64_t Consumed() const { return consumed_; }
  ErrorCode Error = ecNone;

 protected:
  // Address of the row at walk index `index` (0 is the first row of the walk).
  uint8_t* WalkRow(int index);
  const uint8_t* WalkRowConst(int index) const;

  Dib* target_ = nullptr;
  const Dib* source_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 0;
  int rowStride_ = 0;
  int64_t totalSize_ = 0;
  bool topFirst_ = false;
  int column_ = 0;
  int row_ = 0;
  int64_t offset_ = 0;
  int64_t consumed_ = 0;
  std::vector<uint8_t> output_;
};

}  // namespace pelmora
