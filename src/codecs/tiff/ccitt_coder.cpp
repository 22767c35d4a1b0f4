/*
 * Drives fax coding of a 1-bit DIB one strip at a time, in T.4 one-dimensional, T.4
 * two-dimensional, T.6 or byte-aligned modified Huffman framing. Compress turns each row into
 * changing elements with FindChanges and codes them through a FaxBitWriter. Decompress reads codes
 * through a FaxBitReader and paints each row with PaintChanges. Both keep the previous row's
 * changes in reference_, swapping it with changes_ after each row, and clear it at the start of
 * each call, so a strip's first row is coded against a white line; row_ carries the position
 * between calls.
 */
#include "codecs/tiff/ccitt_coder.h"

#include <algorithm>

#include "base/error_codes.h"
#include "codecs/tiff/ccitt_line_codec.h"

namespace pelmora {

namespace {

// Mirrors the bit order of a byte by swapping nibbles, then bit pairs, then single bits; e.g. 0x01
// becomes 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Consumes every EOL (with the fill zeros before it) at the reader's position; returns how
// many there were.
int SkipEols(ccitt::FaxBitReader& reader, bool withTagBit, int& tag) {
  int count = 0;
  for (;;) {
    // An EOL is at least 11 zeros, fill included, followed by a 1.
    const int zeros = reader.CountZeros(1 << 30);
    if (zeros < 11) return count;
    reader.Skip(zeros);
    // Zeros that run to the end of the data are not counted as an EOL.
    if (reader.AtEnd()) return count;
    reader.Skip(1);
    ++count;
    if (withTagBit) {
      if (reader.AtEnd()) return count;
      // In T.4 two-dimensional data a tag bit follows each EOL; when several EOLs come in a row,
      // the last tag read wins.
      tag = static_cast<int>(reader.Peek(1));
      reader.Skip(1);
    }
  }
}

}  // namespace

TpelImageCCITT::TpelImageCCITT(int mode) : mode_(std::clamp(mode, 0, 2)) { SetRowOrder(true); }

TpelImageCCITT::TpelImageCCITT(int mode, bool byteAlignedRows)
    : mode_(std::clamp(mode, 0, 2)), byteAlignedRows_(byteAlignedRows) {
  SetRowOrder(true);
}

ErrorCode TpelImageCCITT::Compress(int64_t inBytes) {
  output_.clear();
  if (!source_ || bitCount_ != 1) return Error = ecColorFormatNotSupported;
  int rows = height_ - row_;
  if (inBytes >= 0 && rowStride_ > 0)
    rows = static_cast<int>(std::min<int64_t>(rows, inBytes / rowStride_));
  ccitt::FaxBitWriter writer(output_);
  reference_.clear();
  for (int r = 0; r < rows; ++r, ++row_) {
    ccitt::FindChanges(WalkRowConst(row_), width_, changes_);
    if (byteAlignedRows_) {
      ccitt::EncodeOneDimensional(writer, changes_, width_);
      writer.AlignToByte();
    } else if (mode_ == kT6) {
      ccitt::EncodeTwoDimensional(writer, reference_, changes_, width_);
    } else {
      writer.Put(ccitt::kEol);
      // max keeps a KFactor of 0 or less from dividing by zero; with 4, rows 0, 4 and 8 of the
      // strip are one-dimensional.
      const bool oneDimensional = mode_ == kT4OneDimensional || r % std::max(KFactor, 1) == 0;
      if (mode_ == kT4TwoDimensional) writer.Put(oneDimensional ? 1 : 0, 1);
      if (oneDimensional)
        ccitt::EncodeOneDimensional(writer, changes_, width_);
      else
        ccitt::EncodeTwoDimensional(writer, reference_, changes_, width_);
    }
    // The row just coded becomes the reference, and the old reference's vector is reused, cleared
    // by the next FindChanges.
    reference_.swap(changes_);
  }
  if (mode_ == kT6 && !byteAlignedRows_) {
    // End of facsimile block.
    writer.Put(ccitt::kEol);
    writer.Put(ccitt::kEol);
  }
  writer.AlignToByte();
  consumed_ = static_cast<int64_t>(rows) * rowStride_;
  return Error = ecNone;
}

ErrorCode TpelImageCCITT::Decompress(std::span<const uint8_t> data) {
  if (!target_ || bitCount_ != 1) return Error = ecColorFormatNotSupported;
  if (FillOrder == 2) {
    std::vector<uint8_t> reversed(data.begin(), data.end());
    for (uint8_t& b : reversed) b = ReverseBits(b);
    return Error = DecodeRows(reversed);
  }
  return Error = DecodeRows(data);
}

ErrorCode TpelImageCCITT::DecodeRows(std::span<const uint8_t> data) {
  using ccitt::LineResult;
  ccitt::FaxBitReader reader(data);
  reference_.clear();
  while (row_ < height_) {
    bool twoDimensional = mode_ == kT6;
    if (!byteAlignedRows_ && mode_ != kT6) {
      int tag = 1;
      const int eols = SkipEols(reader, mode_ == kT4TwoDimensional, tag);
      if (eols >= 6) return ecUnexpectedEndOfData;  // return to control: the page ends here
      if (mode_ == kT4TwoDimensional) {
        if (eols == 0) {
          // Without an EOL the tag bit still comes first.
          if (reader.AtEnd()) return ecUnexpectedEndOfData;
          tag = static_cast<int>(reader.Peek(1));
          reader.Skip(1);
        }
        twoDimensional = tag == 0;
      }
    }
    if (reader.AtEnd()) return ecUnexpectedEndOfData;
    const LineResult result =
        twoDimensional ? ccitt::DecodeTwoDimensional(reader, width_, reference_, changes_)
                       : ccitt::DecodeOneDimensional(reader, width_, changes_);
    if (result == LineResult::EndOfData) return ecUnexpectedEndOfData;
    if (result == LineResult::BadCode) return ecDecompressionError;
    // The line decoders leave the reader on the EOL's zeros. Here they are measured, and zeros
    // that reach the end of the data mean the data ended. In T.4 they are consumed by SkipEols on
    // the next pass.
    if (result == LineResult::Eol) {
      const int zeros = reader.CountZeros(1 << 30);
      if (zeros >= reader.BitsLeft()) return ecUnexpectedEndOfData;
      if (zeros < 11) return ecDecompressionError;
      // T.6 ends its data with two EOLs: a page that ends early.
      if (mode_ == kT6 || byteAlignedRows_) return ecUnexpectedEndOfData;
      // An EOL inside a line: keep what the line had and go on with the next one.
    }
    ccitt::PaintChanges(changes_, width_, WalkRow(row_));
    reference_.swap(changes_);
    ++row_;
    if (byteAlignedRows_) reader.AlignToByte();
  }
  return ecNone;
}

}  // namespace pelmora
