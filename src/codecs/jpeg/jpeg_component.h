// TpelJPEGComponent: one colour component of a JPEG frame (Y, Cb, Cr or gray): its sampling
// factors and block geometry, its transform, its coefficient blocks and sample plane, and the
// per-scan state of the entropy coders (DC predictor, end-of-band run, spectral band).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/jpeg/dct.h"
#include "codecs/jpeg/huffman.h"
#include "platform/large_blocks.h"

namespace pelmora {

class TpelJPEGComponent {
 public:
  explicit TpelJPEGComponent(int id) : Id(id) {}

  // MCU geometry from the frame's largest factors and the picture size. Returns 0, or the error
  // code for a factor that is 0 or above 4 (26) or does not divide the largest one (27, 28).
  ErrorCode SetGeometry(int maxH, int maxV, int width, int height);

  // Coefficient blocks in the interleaved layout (BlockRows x BlockColumns), zero-filled unless
  // the caller overwrites every block anyway.
  void AllocateCoefficients(bool zeroed = true);
  // A sample plane at the component's own resolution, `rows` rows of RowBytes.
  void AllocatePlane(int rows);

  int16_t* Block(int row, int column) {
    return Coefficients.get() + (static_cast<size_t>(row) * BlockColumns + column) * 64;
  }
  uint8_t* PlaneRow(int row) { return Samples.data() + static_cast<size_t>(row) * RowBytes; }

  int Id;
  int H = 1, V = 1;
  int QuantTable = 0;
  int MaxH = 1, MaxV = 1, HFactor = 1, VFactor = 1;
  int McuRows = 0, McuColumns = 0;
  int BlockRows = 0, BlockColumns = 0;
  int OwnBlockRows = 0, OwnBlockColumns = 0;
  int PictureWidth = 0, PictureHeight = 0;
  int RowBytes = 0;  // BlockColumns x 8
  int PlaneRows = 0;

  TpelDCT Dct;
  // 64 per block: zigzag order in the writer (the order of its entropy coder), natural order in
  // the reader (the order of its inverse transform).
  BlockArray<int16_t> Coefficients;
  std::vector<uint8_t> Samples;

  // Scan state.
  int DcPredictor = 0;
  TpelHuffmanJPEG* DcCoder = nullptr;
  TpelHuffmanJPEG* AcCoder = nullptr;
  int DcTable = 0, AcTable = 0;
  uint32_t EobRun = 0;
  int Ss = 0, Se = 63, Ah = 0, Al = 0;
};

}  // namespace pelmora
