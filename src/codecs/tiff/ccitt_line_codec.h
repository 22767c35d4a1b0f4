// Coding of one fax line. A line is described by its changing elements: the positions, from
// the left, where a pixel differs in colour from the one before it (the line starts white).
// One-dimensional coding writes alternating white and black runs; two-dimensional coding (T.4
// 2D and T.6) codes each change against the line above, the reference line.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/tiff/ccitt_bit_io.h"

namespace pelmora::ccitt {

// Changing elements of a packed row (most significant bit first, 1 = black).
void FindChanges(const uint8_t* row, int width, std::vector<int>& changes);
// Writes the (width + 7) / 8 bytes of a row from its changing elements.
void PaintChanges(const std::vector<int>& changes, int width, uint8_t* row);

// Codes one run (make-up codes as needed, then a terminating code).
void EncodeRun(FaxBitWriter& writer, bool black, int run);
void EncodeOneDimensional(FaxBitWriter& writer, const std::vector<int>& changes, int width);
void EncodeTwoDimensional(FaxBitWriter& writer, const std::vector<int>& reference,
                          const std::vector<int>& changes, int width);

enum class LineResult {
  Ok,
  EndOfData,  // the data ended before the line was complete
  Eol,        // an EOL (or fill leading to one) where a code was expected
  BadCode,    // bits that are no code, a run past the line end, or an unsupported extension
};
LineResult DecodeOneDimensional(FaxBitReader& reader, int width, std::vector<int>& changes);
LineResult DecodeTwoDimensional(FaxBitReader& reader, int width, const std::vector<int>& reference,
                                std::vector<int>& changes);

}  // namespace pelmora::ccitt
