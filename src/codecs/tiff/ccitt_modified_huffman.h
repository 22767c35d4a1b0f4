// TpelImageModifiedHuffman: TIFF compression 2 (CCITT modified Huffman run length coding). Rows
// are T.4 one-dimensional codes without EOL, and every row starts on a byte boundary.
#pragma once

#include "codecs/tiff/ccitt_coder.h"

namespace pelmora {

class TpelImageModifiedHuffman final : public TpelImageCCITT {
 public:
  TpelImageModifiedHuffman() : TpelImageCCITT(kT4OneDimensional, true) {}
};

}  // namespace pelmora
