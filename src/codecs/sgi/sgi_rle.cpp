/*
 * Implements SGI run-length coding on one channel of one DIB row at a time. Decompress writes the
 * single scan line chosen beforehand by SetScanline into the DIB given to SetImage. Compress walks
 * every channel and stored row of the source, turns each into a row of samples (mapping 8-bit
 * indices through Values) and appends its code to one output buffer, recording each line's offset
 * and length.
 */
#include "codecs/sgi/sgi_rle.h"

#include <algorithm>

namespace pelmora {

TpelImageSGIRLE::TpelImageSGIRLE() {
  // The default Values is the identity, so an 8-bit DIB is coded by its raw indices unless a
  // caller replaces it.
  for (int i = 0; i < 256; ++i) Values[i] = static_cast<uint8_t>(i);
}

int TpelImageSGIRLE::ChannelByte(int channel, int pixelBytes) {
  static constexpr int kOrder[4] = {2, 1, 0, 3};
  // channel & 3 keeps any channel number within the four-entry table.
  return pixelBytes == 1 ? 0 : kOrder[channel & 3];
}

void TpelImageSGIRLE::SetScanline(int storedRow, int channel) {
  scanRow_ = storedRow;
  scanChannel_ = channel;
}

ErrorCode TpelImageSGIRLE::Decompress(std::span<const uint8_t> data) {
  Error = ecNone;
  consumed_ = 0;
  // A missing target image or a row outside the image fails before anything is written.
  if (!target_ || scanRow_ < 0 || scanRow_ >= height_) return Error = ecDecompressionError;
  const int pixelBytes = std::max(1, bitCount_ / 8);
  uint8_t* out = target_->StoredRow(scanRow_) + ChannelByte(scanChannel_, pixelBytes);
  const size_t n = data.size();
  size_t i = 0;
  int x = 0;
  while (i < n) {
    const uint8_t c = data[i++];
    const int count = c & 0x7F;
    // A zero count ends the scan line, and with it the bytes reported as consumed.
    if (count == 0) break;
    // A packet that overruns still writes what fits, and the loop stops after it.
    if (x + count > width_) Error = ecException;
    const int fits = std::min(count, width_ - x);
    if (c & 0x80) {
      const int available = static_cast<int>(std::min<size_t>(static_cast<size_t>(fits), n - i));
      for (int k = 0; k < available; ++k)
        out[static_cast<size_t>(x + k) * pixelBytes] = data[i + k];
      x += available;
      // i advances by the full count even when fewer bytes were available or fitted, so consumed_
      // is capped at n below.
      i += static_cast<size_t>(count);
    } else {
      // A repeat count with no value byte after it ends the line without writing.
      if (i >= n) break;
      const uint8_t v = data[i++];
      for (int k = 0; k < fits; ++k) out[static_cast<size_t>(x + k) * pixelBytes] = v;
      x += fits;
    }
    if (Error) break;
  }
  consumed_ = static_cast<int64_t>(std::min(i, n));
  return Error;
}

// Literal bytes gather from literalStart and are flushed in pieces of at most 127, only before a
// repeat packet or at the line's end.
void TpelImageSGIRLE::EncodeScanline(const uint8_t* s, int n) {
  int x = 0;
  int literalStart = 0;
  auto flushLiteral = [&](int end) {
    while (literalStart < end) {
      const int count = std::min(127, end - literalStart);
      output_.push_back(static_cast<uint8_t>(0x80 | count));
      output_.insert(output_.end(), s + literalStart, s + literalStart + count);
      literalStart += count;
    }
  };
  while (x < n) {
    int run = 1;
    while (x + run < n && run < 127 && s[x + run] == s[x]) ++run;
    // A repeat packet costs 2 bytes, so it pays off from 3 equal samples.
    if (run >= 3) {
      flushLiteral(x);
      output_.push_back(static_cast<uint8_t>(run));
      output_.push_back(s[x]);
      x += run;
      literalStart = x;
    } else {
      // Runs of 1 or 2 equal samples stay in the pending literal stretch.
      x += run;
    }
  }
  flushLiteral(n);
  // Each scan line ends with a zero count, which is where Decompress stops.
  output_.push_back(0);
}

ErrorCode TpelImageSGIRLE::Compress(int64_t) {
  Error = ecNone;
  output_.clear();
  scanlines_.clear();
  if (!source_) return Error = ecCompressionError;
  const int pixelBytes = std::max(1, bitCount_ / 8);
  const int channels = pixelBytes;
  samples_.resize(static_cast<size_t>(width_));
  // totalSize_ / 2 + 64 only sets the starting capacity; the output still grows as needed.
  output_.reserve(static_cast<size_t>(totalSize_ / 2 + 64));
  scanlines_.reserve(static_cast<size_t>(channels) * height_);
  for (int c = 0; c < channels; ++c) {
    const int at = ChannelByte(c, pixelBytes);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* in = source_->StoredRow(y) + at;
      for (int x = 0; x < width_; ++x) {
        const uint8_t v = in[static_cast<size_t>(x) * pixelBytes];
        // Only 8-bit pixels go through Values; wider pixels keep their bytes.
        samples_[static_cast<size_t>(x)] = pixelBytes == 1 ? Values[v] : v;
      }
      Scanline line;
      line.offset = static_cast<uint32_t>(output_.size());
      EncodeScanline(samples_.data(), width_);
      line.length = static_cast<uint32_t>(output_.size() - line.offset);
      scanlines_.push_back(line);
    }
  }
  consumed_ = totalSize_;
  return Error;
}

}  // namespace pelmora
