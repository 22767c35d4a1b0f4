#include "codecs/bmp/rle_coder.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// Position of the decoder as a pixel index into the DIB's bytes; a row holds as many pixels as
// its stored bytes do, so a run past the picture width fills the row padding first and only
// then continues into the next stored row.
class RleCursor {
 public:
  RleCursor(Dib& dib, int pixelBits)
      : dib_(dib), bits_(pixelBits), perRow_(dib.RowStride() * 8 / pixelBits) {}

  bool AtEnd() const { return row_ >= dib_.Height(); }
  // Every row has its pixels: past the last row, or at the end of its width (data that ends
  // there without an end-of-bitmap code is complete).
  bool Filled() const { return AtEnd() || (row_ == dib_.Height() - 1 && column_ >= dib_.Width()); }
  void Put(uint8_t value) {
    if (column_ >= perRow_) {  // wrap only when a pixel actually lands past the row
      column_ = 0;
      ++row_;
    }
    if (AtEnd()) return;
    uint8_t* row = dib_.StoredRow(row_);
    if (bits_ == 8) {
      row[column_] = value;
    } else {
      uint8_t& b = row[column_ >> 1];
      b = (column_ & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | (value << 4));
    }
    ++column_;
  }
  void EndOfLine() {
    column_ = 0;
    ++row_;
  }
  void Delta(int dx, int dy) {
    row_ += dy;
    column_ += dx;
    while (column_ > perRow_) {
      column_ -= perRow_;
      ++row_;
    }
  }

 private:
  Dib& dib_;
  int bits_;
  int perRow_;
  int row_ = 0;
  int column_ = 0;
};

int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

ErrorCode TpelImageRLE::Decompress(std::span<const uint8_t> data) {
  Error = ecNone;
  if (!target_) return Error = ecDecompressionError;
  std::fill(target_->bits.begin(), target_->bits.end(), 0);
  RleCursor cursor(*target_, pixelBits_);
  size_t i = 0;
  const size_t n = data.size();
  bool ended = false;  // an end-of-bitmap code was met
  while (i + 1 < n && !cursor.AtEnd()) {
    const uint8_t count = data[i];
    const uint8_t value = data[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count && !cursor.AtEnd(); ++k) {
        cursor.Put(pixelBits_ == 8 ? value : ((k & 1) ? (value & 0x0F) : (value >> 4)));
      }
      continue;
    }
    if (value == 0) {
      cursor.EndOfLine();
    } else if (value == 1) {
      ended = true;
      break;
    } else if (value == 2) {
      if (i + 1 >= n) return Error = ecDecompressionError;
      cursor.Delta(data[i], data[i + 1]);
      i += 2;
    } else {
      const size_t bytes = pixelBits_ == 8 ? value : (value + 1) / 2;
      if (i + bytes > n) return Error = ecDecompressionError;
      for (int k = 0; k < value && !cursor.AtEnd(); ++k) {
        const uint8_t b = data[i + (pixelBits_ == 8 ? k : k / 2)];
        cursor.Put(pixelBits_ == 8 ? b : ((k & 1) ? (b & 0x0F) : (b >> 4)));
      }
      i += bytes + (bytes & 1);
    }
  }
  // Data that runs out before the picture is filled or ended is a cut file.
  if (!ended && !cursor.Filled()) Error = ecUnexpectedEof;
  return Error;
}

std::vector<TpelImageRLE::Segment> TpelImageRLE::SegmentRow(std::span<const uint8_t> row) const {
  std::vector<Segment> segments;
  const int n = static_cast<int>(row.size());
  // Runs are the maximal stretches of at least MinRun equal bytes; everything between is literal.
  int i = 0;
  while (i < n) {
    int run = 1;
    while (i + run < n && row[i + run] == row[i]) ++run;
    if (run >= MinRun) {
      segments.push_back({i, run, true});
      i += run;
      continue;
    }
    int end = i + run;
    while (end + 1 < n && row[end] != row[end + 1]) ++end;
    if (end + 1 >= n) end = n;
    if (!segments.empty() && !segments.back().isRun)
      segments.back().length = end - segments.back().start;
    else
      segments.push_back({i, end - i, false});
    i = end;
  }

  // Literals that are too short borrow bytes from a neighbouring run or merge into it.
  auto neighbour = [&](int index, int direction) {
    for (int k = index + direction; k >= 0 && k < static_cast<int>(segments.size()); k += direction)
      if (segments[k].length > 0) return k;
    return -1;
  };
  for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
    Segment& literal = segments[s];
    if (literal.isRun || literal.length == 0 || literal.length >= MinLiteral) continue;
    const int left = neighbour(s, -1);
    const int right = neighbour(s, +1);
    int chosen = left;
    if (left < 0 || (right >= 0 && segments[right].length < segments[left].length)) chosen = right;
    if (chosen < 0) continue;
    Segment& other = segments[chosen];
    const int missing = MinLiteral - literal.length;
    if (other.length - missing < MergeLimit) {
      other.start = std::min(other.start, literal.start);
      other.length += literal.length;
      other.isRun = false;
      literal.length = 0;
    } else {
      other.length -= missing;
      literal.length += missing;
      if (chosen < s) {
        literal.start -= missing;
      } else {
        other.start += missing;
      }
    }
  }
  std::vector<Segment> joined;
  for (const Segment& s : segments) {
    if (s.length == 0) continue;
    if (!s.isRun && !joined.empty() && !joined.back().isRun) {
      joined.back().length = s.start + s.length - joined.back().start;
    } else {
      joined.push_back(s);
    }
  }
  return joined;
}

void TpelImageRLE::EmitRun(uint8_t value, int length, bool endsRow) {
  output_.push_back(static_cast<uint8_t>(PixelCount(length, endsRow)));
  output_.push_back(value);
}

int TpelImageRLE::PixelCount(int bytes, bool endsRow) const {
  if (pixelBits_ == 8) return bytes;
  // The last byte of an odd-width row holds one pixel and the padding nibble; other readers
  // would place that nibble at the start of the next row, so it is not coded.
  return 2 * bytes - (endsRow && (width_ & 1) ? 1 : 0);
}

void TpelImageRLE::EmitLiteral(const uint8_t* bytes, int length, bool endsRow) {
  // Absolute mode needs at least three pixels: shorter literals go out as runs of one (RLE8)
  // or of one byte pair (RLE4), since (0, 1) and (0, 2) are end-of-bitmap and delta commands.
  const int pixels = PixelCount(length, endsRow);
  if (pixels < 3) {
    for (int k = 0; k < length; ++k) EmitRun(bytes[k], 1, endsRow && k == length - 1);
    return;
  }
  output_.push_back(0);
  output_.push_back(static_cast<uint8_t>(pixels));
  output_.insert(output_.end(), bytes, bytes + length);
  if (length & 1) output_.push_back(0);
}

void TpelImageRLE::EmitRow(std::span<const uint8_t> row, const std::vector<Segment>& segments) {
  const int limit = SegmentLimit();
  for (const Segment& segment : segments) {
    int start = segment.start;
    int length = segment.length;
    while (length > 0) {
      int part = length;
      if (length > limit) {
        part = RoundHalfEven(static_cast<double>(length) / limit) == 1 ? length / 2 : limit;
      }
      const bool endsRow = start + part == static_cast<int>(row.size());
      if (segment.isRun)
        EmitRun(row[start], part, endsRow);
      else
        EmitLiteral(row.data() + start, part, endsRow);
      start += part;
      length -= part;
    }
  }
}

ErrorCode TpelImageRLE::Compress(int64_t) {
  Error = ecNone;
  output_.clear();
  if (!source_) return Error = ecCompressionError;
  const int rowBytes = pixelBits_ == 8 ? width_ : (width_ + 1) / 2;
  try {
    output_.reserve(static_cast<size_t>(std::max<int64_t>(totalSize_ / 8, 64)));
    for (int r = 0; r < height_; ++r) {
      std::span<const uint8_t> row(source_->StoredRow(r), static_cast<size_t>(rowBytes));
      EmitRow(row, SegmentRow(row));
      output_.push_back(0);
      output_.push_back(0);
    }
    output_.push_back(0);
    output_.push_back(1);
  } catch (...) {
    return Error = ecCompressionError;
  }
  consumed_ = totalSize_;
  return Error;
}

}  // namespace pelmora
