// TpelImageTargaRLE: the run-length packets of Targa image types 9 to 11. A packet starts with a
// count byte whose bit 7 marks a run (one pixel repeated) and whose low 7 bits give the pixel
// count - 1; a raw packet's pixels follow it. A pixel is 1 to 4 bytes; rows of fewer than 8 bits
// per pixel are coded as bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImageTargaRLE final : public TpelImageCompress {
 public:
  void SetImage(Dib* dib) override;
  void SetImage(const Dib* dib) override;

  // Encodes every row of the DIB in walk order; packets never cross rows (TGA 2.0).
  ErrorCode Compress(int64_t inBytes = -1) override;
  // Decodes data into the DIB from where the previous call stopped, so the data may come in
  // pieces. Packets may cross rows, as older writers let them. Consumed() tells how many bytes of
  // this piece were used; decoding stops once the last row is full.
  ErrorCode Decompress(std::span<const uint8_t> data) override;

  bool Finished() const { return row_ >= height_; }
  // Rows of the walk that are complete.
  int RowsDone() const { return row_; }

 private:
  void Setup();
  void EncodeRow(const uint8_t* row);
  bool Put(uint8_t value);

  enum class State { Count, RunPixel, Raw };
  int unit_ = 1;      // bytes per pixel in the packets
  int rowBytes_ = 0;  // bytes of pixel data in one row
  State state_ = State::Count;
  int pending_ = 0;  // pixels left in a run, or bytes left in a raw packet
  int have_ = 0;     // bytes of the run pixel collected so far
  std::array<uint8_t, 4> pixel_{};
  uint8_t* rowPtr_ = nullptr;
};

}  // namespace pelmora
