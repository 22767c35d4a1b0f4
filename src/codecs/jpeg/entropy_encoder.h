// Huffman encoding of one scan (T.81 F.1.2 for sequential scans, G.1.2 for progressive ones).
// The same traversal runs twice: a counting pass that feeds the symbol statistics of the
// optimal tables, then an emitting pass that writes codes and extra bits. The coefficient
// blocks are read in zigzag order.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error_codes.h"
#include "codecs/jpeg/bit_writer.h"
#include "codecs/jpeg/jpeg_component.h"

namespace pelmora::jpeg {

struct ScanSpec {
  std::vector<TpelJPEGComponent*> components;
  int ss = 0, se = 63, ah = 0, al = 0;
  bool progressive = false;
};

// Runs the block encoder over every block of the scan: MCU by MCU when the scan has several
// components, the component's own block grid otherwise. With a writer codes are emitted,
// without one only the coders' frequencies are counted. Returns 0, or 61 when a symbol has no
// code (the tables were not made from this scan's statistics).
ErrorCode EncodeScan(const ScanSpec& scan, BitWriter* writer);

}  // namespace pelmora::jpeg
