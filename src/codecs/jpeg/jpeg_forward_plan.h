// JpegForwardPlan: the part of a JPEG write that does not depend on the quality, done once for a
// picture that is written at many qualities (an analysis writes its reference at every quality of
// its sequence). It holds, for every 8 x 8 block of every component, the forward DCT's float
// outputs before the last step (the multiply by the quantisation multipliers and the rounding):
// the colour conversion, the 4:2:0 chroma averaging and the transform itself are done once. A
// write that uses the plan only multiplies and rounds, codes and writes the markers, and its bytes
// are those of a write without it (on every vector path: each one rounds the stored outputs with
// the instructions its own Forward ends with).
//
// Memory: 64 floats a block over the picture padded to whole MCUs: about 4 bytes x 1.5 samples a
// pixel for colour (Y, and Cb and Cr at a quarter each), 4 bytes a pixel for gray; some 72 MB for
// a 12-megapixel colour picture.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/dib.h"
#include "platform/large_blocks.h"

namespace pelmora {

class JpegForwardPlan {
 public:
  // The plan of `dib` as TpelJPEGImage writes it (24- and 32-bit and colour-mapped 8-bit DIBs in
  // three components, gray 8-bit ones in one); null when TpelJPEGImage would refuse to write it
  // or memory runs out. Made by the writer (jpeg_writer.cpp), which shares its loops with it,
  // on up to `threads` threads (bands of MCU rows; the outputs are the same for any count).
  static std::shared_ptr<const JpegForwardPlan> Make(const Dib& dib, int threads = 1);

  // True when the plan was made from `dib`: the same object, with the same size, bit count,
  // row stride, pixel buffer and colour table. The pixels themselves are not compared: whoever
  // hands a plan to a writer keeps the DIB's pixels unchanged while the plan is in use.
  bool MadeFrom(const Dib& dib) const;

  struct Component {
    int blockRows = 0;
    int blockColumns = 0;
    // blockRows x blockColumns blocks of 64, natural order (not zeroed first: every block is
    // written once, and zeroing megabytes is a measurable part of making the plan).
    BlockArray<float> outputs;
    float* Block(int row, int column) {
      return outputs.get() + (static_cast<size_t>(row) * blockColumns + column) * 64;
    }
    const float* Block(int row, int column) const {
      return outputs.get() + (static_cast<size_t>(row) * blockColumns + column) * 64;
    }
  };
  std::vector<Component> components;  // Y, Cb, Cr, or the gray component

  // What MadeFrom compares.
  const Dib* source = nullptr;
  const uint8_t* pixels = nullptr;
  int width = 0, height = 0, bitCount = 0;
  int64_t rowStride = 0;
  std::array<RgbQuad, 256> colors{};
};

}  // namespace pelmora
