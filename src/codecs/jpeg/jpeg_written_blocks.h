// JpegWrittenBlocks: the quantised coefficients of a baseline JPEG file just written, kept by the
// writer for one read of those very bytes. A reader that is handed the record and finds the same
// headers and scan position takes each block from here instead of Huffman-decoding it: the
// entropy coder is lossless, so the blocks are the ones decoding would give, and everything else
// (markers, information record, inverse transform, colour conversion) runs as for any file. An
// analysis reads every JPEG it writes back at once; this saves it the entropy decoding. The read
// uses the record up: it gives the memory of the blocks it has passed back as it goes (the
// coefficients and the decoded picture are never held whole at once) and empties the record.
//
// The record describes one write. Whoever hands it to a reader hands it only for the bytes that
// write produced, unchanged. The reader checks that every byte before the entropy-coded data
// (markers, frame, tables, scan header) is the written one, and the length of the whole file and
// its EOI: that catches the bytes of any other write, but not entropy-coded data edited in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/large_blocks.h"

namespace pelmora {

struct JpegWrittenBlocks {
  struct Component {
    int id = 0;
    int h = 1, v = 1;  // sampling factors
    int blockRows = 0;
    int blockColumns = 0;
    // blockRows x blockColumns blocks of 64 quantised coefficients in zigzag order.
    BlockArray<int16_t> zigzag;
    // The memory below this offset of `zigzag` has been given back (ReleaseRowsBefore).
    size_t released = 0;
    const int16_t* Block(int row, int column) const {
      return zigzag.get() + (static_cast<size_t>(row) * blockColumns + column) * 64;
    }
    // The block rows above `row` are done with: their whole large pages go back to the system.
    void ReleaseRowsBefore(int row) {
      const size_t passed = static_cast<size_t>(row) * blockColumns * 64 * sizeof(int16_t);
      if (passed >= released + kLargePageBytes)
        released = ReleaseBlockFront(zigzag.get(), zigzag.get_deleter().bytes, passed);
    }
  };

  std::vector<Component> components;  // frame order; none until a baseline write filled it
  // The file's bytes from the SOI marker up to its scan's entropy-coded data.
  std::vector<uint8_t> headers;
  // The offset from the SOI marker of the byte after the entropy-coded data: the EOI marker, the
  // file's last two bytes.
  size_t scanEnd = 0;

  // False until a baseline write filled the record (a failed or progressive write leaves it so)
  // and again once a read used it.
  bool Filled() const { return !components.empty(); }
  size_t ScanBegin() const { return headers.size(); }
  size_t FileBytes() const { return scanEnd + 2; }

  void Clear() { *this = JpegWrittenBlocks(); }
};

}  // namespace pelmora
