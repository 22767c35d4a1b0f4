// TpelImageCCITT: the fax row coder of TIFF files for ITU-T T.4 one-dimensional (mode 0), T.4
// two-dimensional (mode 1) and T.6 (mode 2) data. It codes 1-bit rows from the top of the
// picture; 0 bits are white runs and 1 bits black runs, as stored. Every Compress call codes
// one strip and every Decompress call decodes one strip from a fresh (white) reference line.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/image_compress.h"

namespace pelmora {

class TpelImageCCITT : public TpelImageCompress {
 public:
  enum Mode : int { kT4OneDimensional = 0, kT4TwoDimensional = 1, kT6 = 2 };

  explicit TpelImageCCITT(int mode = kT4OneDimensional);

  // Encodes inBytes bytes of the DIB from the current row (whole rows; all remaining rows when
  // negative). The result replaces Output(). Error 18 when the DIB is not 1 bit per pixel.
  ErrorCode Compress(int64_t inBytes = -1) override;
  // Decodes into the DIB from the current row until its last row. 0 when every row was
  // decoded, 17 when the data ended first, 16 on data that is not fax code (the rows decoded
  // before stay in the DIB).
  ErrorCode Decompress(std::span<const uint8_t> data) override;

  int Mode() const { return mode_; }
  // 2: the data's bits are stored least significant first (TIFF FillOrder 2).
  int FillOrder = 1;
  // T.4 two-dimensional writing: every KFactor-th row of a strip is coded one-dimensionally.
  int KFactor = 4;

 protected:
  // Modified Huffman framing: one-dimensional rows without EOL, each starting on a byte.
  TpelImageCCITT(int mode, bool byteAlignedRows);

 private:
  ErrorCode DecodeRows(std::span<const uint8_t> data);

  int mode_;
  bool byteAlignedRows_ = false;
  std::vector<int> reference_;
  std::vector<int> changes_;
};

}  // namespace pelmora
