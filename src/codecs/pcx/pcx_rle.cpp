/*
 * Converts between DIB rows and PCX scan lines and codes the runs. Decompress fills line_ byte by
 * byte across calls, keeping filled_, repeat_ and row_, and joins each full line into the next DIB
 * row. Compress splits each row into line_ and codes each plane on its own. SetLayout must come
 * first, since both methods refuse an empty line_.
 */
#include "codecs/pcx/pcx_rle.h"

#include <algorithm>
#include <cstring>

namespace pelmora {

bool TpelImagePCXRLE::LayoutSupported(int bitsPerPlane, int planes) {
  if (planes == 1) return bitsPerPlane == 1 || bitsPerPlane == 4 || bitsPerPlane == 8;
  if (bitsPerPlane == 1) return planes >= 2 && planes <= 4;
  if (bitsPerPlane == 8) return planes == 3 || planes == 4;
  return false;
}

int TpelImagePCXRLE::DibBits(int bitsPerPlane, int planes) {
  if (planes == 1) return bitsPerPlane;
  // Bit planes always give a 4-bit DIB, even with only 2 or 3 planes.
  if (bitsPerPlane == 1) return 4;
  return 8 * planes;
}

void TpelImagePCXRLE::SetLayout(int bitsPerPlane, int planes, int bytesPerLine) {
  bitsPerPlane_ = bitsPerPlane;
  planes_ = planes;
  bytesPerLine_ = bytesPerLine;
  line_.assign(static_cast<size_t>(planes) * bytesPerLine, 0);
  filled_ = 0;
  repeat_ = -1;
}

void TpelImagePCXRLE::JoinLine(uint8_t* row) const {
  const uint8_t* line = line_.data();
  const int bpl = bytesPerLine_;
  if (planes_ == 1) {
    const int rowBytes = static_cast<int>((static_cast<int64_t>(width_) * bitsPerPlane_ + 7) / 8);
    // Pad bytes beyond the pixel data are dropped; a line shorter than the DIB row leaves the rest
    // of that row unchanged.
    std::memcpy(row, line, static_cast<size_t>(std::min(rowBytes, bpl)));
    return;
  }
  if (bitsPerPlane_ == 1) {
    const int limit = std::min(width_, bpl * 8);
    for (int x = 0; x < limit; ++x) {
      int index = 0;
      for (int p = 0; p < planes_; ++p)
        index |= ((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
      uint8_t& b = row[x >> 1];
      // An even pixel overwrites the whole byte with its high nibble and an odd pixel fills the
      // low nibble, so pixels must come in order.
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | index) : static_cast<uint8_t>(index << 4);
    }
    return;
  }
  const int limit = std::min(width_, bpl);
  const int unit = planes_;  // 3 or 4 bytes per DIB pixel
  for (int x = 0; x < limit; ++x) {
    uint8_t* p = row + x * unit;
    // The planes are R, G, B (and a fourth), while the DIB holds B, G, R (and the fourth).
    p[0] = line[2 * bpl + x];
    p[1] = line[bpl + x];
    p[2] = line[x];
    if (unit == 4) p[3] = line[3 * bpl + x];
  }
}

ErrorCode TpelImagePCXRLE::Decompress(std::span<const uint8_t> data) {
  Error = ecNone;
  consumed_ = 0;
  if (!target_ || line_.empty()) return Error = ecDecompressionError;
  size_t i = 0;
  const size_t n = data.size();
  auto put = [&](uint8_t value, int count) {
    while (count > 0 && !Finished()) {
      // A run longer than the rest of the line spills into the next line and the next row.
      const size_t take = std::min(static_cast<size_t>(count), line_.size() - filled_);
      std::memset(line_.data() + filled_, value, take);
      filled_ += take;
      count -= static_cast<int>(take);
      if (filled_ == line_.size()) {
        JoinLine(WalkRow(row_));
        ++row_;
        filled_ = 0;
      }
    }
  };
  while (i < n && !Finished()) {
    const uint8_t b = data[i++];
    // repeat_ survives the call, so a count byte at the end of one piece pairs with the value byte
    // at the start of the next.
    if (repeat_ >= 0) {
      put(b, repeat_);  // a count of 0 repeats nothing, but its value byte is still there
      repeat_ = -1;
    } else if ((b & 0xC0) == 0xC0) {
      // C5 followed by 2A gives five bytes of 2A; counts run from 0 to 63.
      repeat_ = b & 0x3F;
    } else {
      put(b, 1);
    }
  }
  // Bytes after the one that filled the last row are not counted.
  consumed_ = static_cast<int64_t>(i);
  return Error;
}

void TpelImagePCXRLE::EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t v = line[i];
    size_t run = 1;
    while (i + run < n && line[i + run] == v) ++run;
    i += run;
    if (run == 1) {
      // A lone byte of C0 or above would read as a count, so it goes out as a run of one: C1, then
      // the byte.
      if (v >= 0xC0) out.push_back(0xC1);
      out.push_back(v);
      continue;
    }
    // Long runs are cut into pieces of at most 63: a full 63 while the rest is 95 or more,
    // otherwise half of the rest, so that no piece is left too short.
    while (run >= 64) {
      // A run of 100 goes out as 63 and 37; a run of 80 as 40 and 40.
      const size_t piece = run >= 95 ? 63 : run / 2;
      out.push_back(static_cast<uint8_t>(0xC0 + piece));
      out.push_back(v);
      run -= piece;
    }
    out.push_back(static_cast<uint8_t>(0xC0 + run));
    out.push_back(v);
  }
}

void TpelImagePCXRLE::SplitLine(const uint8_t* row) {
  // Zeroing first keeps pad bytes and bits past the width at 0, which the OR below relies on.
  std::fill(line_.begin(), line_.end(), 0);
  const int bpl = bytesPerLine_;
  if (planes_ == 1) {
    const int rowBytes = static_cast<int>((static_cast<int64_t>(width_) * bitsPerPlane_ + 7) / 8);
    std::memcpy(line_.data(), row, static_cast<size_t>(std::min(rowBytes, bpl)));
    return;
  }
  if (bitsPerPlane_ == 1) {
    for (int x = 0; x < width_ && (x >> 3) < bpl; ++x) {
      const int index = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      for (int p = 0; p < planes_; ++p)
        if ((index >> p) & 1) line_[p * bpl + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return;
  }
  const int unit = planes_;
  for (int x = 0; x < width_ && x < bpl; ++x) {
    const uint8_t* p = row + x * unit;
    // This is the reverse of JoinLine: DIB B, G, R go to the R, G, B planes.
    line_[x] = p[2];
    line_[bpl + x] = p[1];
    line_[2 * bpl + x] = p[0];
    if (unit == 4) line_[3 * bpl + x] = p[3];
  }
}

ErrorCode TpelImagePCXRLE::Compress(int64_t) {
  Error = ecNone;
  output_.clear();
  if (!source_ || line_.empty()) return Error = ecCompressionError;
  // This is only a starting capacity; the vector grows as needed.
  output_.reserve(static_cast<size_t>(totalSize_ / 2 + 64));
  for (int r = 0; r < height_; ++r) {
    SplitLine(WalkRowConst(r));
    // Each plane is coded on its own, so no run crosses from one plane into the next.
    for (int p = 0; p < planes_; ++p)
      EncodeLine(std::span<const uint8_t>(line_.data() + static_cast<size_t>(p) * bytesPerLine_,
                                          static_cast<size_t>(bytesPerLine_)),
                 output_);
  }
  // inBytes is ignored; one call codes the whole image.
  consumed_ = totalSize_;
  return Error;
}

}  // namespace pelmora
