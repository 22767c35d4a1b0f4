// Huffman decoding of one block: sequential (T.81 F.2.2) and the four progressive procedures
// (G.2: DC first, DC refinement, AC first with end-of-band runs, AC refinement). Each returns 0,
// 16 for a code that matches no table entry, or 61 for a value outside the block.
#pragma once

#include <cstdint>

#include "codecs/jpeg/bit_reader.h"
#include "codecs/jpeg/jpeg_component.h"

namespace pelmora::jpeg {

ErrorCode DecodeSequentialBlock(BitReader& bits, TpelJPEGComponent& c, int16_t* block);
ErrorCode DecodeDcFirst(BitReader& bits, TpelJPEGComponent& c, int16_t* block);
ErrorCode DecodeDcRefine(BitReader& bits, TpelJPEGComponent& c, int16_t* block);
ErrorCode DecodeAcFirst(BitReader& bits, TpelJPEGComponent& c, int16_t* block);
ErrorCode DecodeAcRefine(BitReader& bits, TpelJPEGComponent& c, int16_t* block);

}  // namespace pelmora::jpeg
