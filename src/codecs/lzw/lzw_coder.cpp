/*
 * LZW coding of DIB rows for GIF and TIFF, with code widths from the minimum code size plus one up
 * to kMaxCodeWidth. For encoding, Compress takes rows from the source DIB. GIF rows are unpacked
 * to one palette index per byte and follow the interlace passes; TIFF rows are copied with red and
 * blue swapped and, optionally, horizontally differenced. EncodePixels then matches strings in
 * strings_, and PutCode packs the codes MSB- or LSB-first. For decoding, Decompress unpacks codes
 * into HandleCode, which builds the suffix_/prefix_/first_/length_ table, and EmitString writes
 * each string into DIB rows or through rowBuffer_ and StoreRow. SetImage and the mode and
 * code-size setters must come before any Compress or Decompress. Finish flushes a partial GIF row,
 * and RestoreTiffRows undoes the TIFF predictor and channel swap once rows are decoded.
 */
#include "codecs/lzw/lzw_coder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/error_codes.h"

namespace pelmora {

namespace {

// Interlaced GIF rows: pass p starts at kPassStart[p - 1] and steps kPassStep[p - 1] rows.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// For a picture 5 rows high, the passes visit rows 0, then 4, then 2, then 1 and 3.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Exchanges the first and third byte of each pixel. A second call restores the row, so the same
// helper serves the encoder and RestoreTiffRows.
void SwapRedBlue(uint8_t* row, int width, int bytesPerPixel) {
  for (int x = 0; x < width; ++x, row += bytesPerPixel) std::swap(row[0], row[2]);
}

// Replaces each sample by its difference to the same sample of the pixel before (in place,
// right to left so that every difference uses the original neighbour).
void Difference(uint8_t* row, int width, int bytesPerPixel) {
  // With one byte per pixel, the row 10, 12, 15 becomes 10, 2, 3. The first pixel is kept, and
  // results wrap modulo 256.
  for (int i = width * bytesPerPixel - 1; i >= bytesPerPixel; --i)
    row[i] = static_cast<uint8_t>(row[i] - row[i - bytesPerPixel]);
}

// Inverse of Difference, run left to right so each sum uses the neighbour already restored: 10, 2,
// 3 becomes 10, 12, 15 again.
void Accumulate(uint8_t* row, int width, int bytesPerPixel) {
  for (int i = bytesPerPixel; i < width * bytesPerPixel; ++i)
    row[i] = static_cast<uint8_t>(row[i] + row[i - bytesPerPixel]);
}

}  // namespace

// Each decoder table holds kTableSize entries. decodeStack_ takes a full-length string with a
// little room to spare.
TpelImageLZW::TpelImageLZW()
    : suffix_(kTableSize),
      prefix_(kTableSize),
      first_(kTableSize),
      length_(kTableSize),
      decodeStack_(kTableSize + 8) {
  topFirst_ = true;
  // Fills the 256 roots and resets the table, so a new coder starts with TIFF-style 8-bit roots.
  SetMinCodeSize(8);
}

void TpelImageLZW::SetImage(Dib* dib) { TpelImageCompress::SetImage(dib); }

// When dib is not the image held for decoding, target_ is cleared and Decompress refuses to run.
// The frame then becomes the whole picture, and firstCall_ makes the next call reset the bit
// buffer and table.
void TpelImageLZW::SetImage(const Dib* dib) {
  if (target_ != dib) target_ = nullptr;  // a read-only image: nothing to decode into
  TpelImageCompress::SetImage(dib);
  pixelBits_ = bitCount_;
  frameLeft_ = frameTop_ = 0;
  frameWidth_ = width_;
  frameHeight_ = height_;
  firstCall_ = true;
  ended_ = false;
  StartPicture();
}

// Leaving GIF mode forces MSB-first packing and 8-bit roots. Entering it leaves the bit order and
// code size to the caller.
void TpelImageLZW::SetGifMode(bool gif) {
  gifMode_ = gif;
  if (!gif) {
    msbFirst_ = true;
    SetMinCodeSize(8);
  }
}

// Sizes outside 1..8 only set Error and keep the current table. Each root below ClearCode()
// decodes to the single byte of its own value.
void TpelImageLZW::SetMinCodeSize(int size) {
  if (size < 1 || size > 8) {
    Error = ecDecompressionError;
    return;
  }
  minCodeSize_ = size;
  for (int i = 0; i < ClearCode(); ++i) {
    suffix_[i] = first_[i] = static_cast<uint8_t>(i);
    prefix_[i] = 0;
    length_[i] = 1;
  }
  ResetTable();
  strings_.Clear();
}

// Returns the error code it stores, so a caller can test it or read Error later. GIF accepts only
// indexed depths.
uint8_t TpelImageLZW::SetPixelBits(int bits) {
  const bool ok = gifMode_ ? (bits == 1 || bits == 4 || bits == 8)
                           : (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
  if (!ok) return Error = ecBitDepthNotSupported;
  pixelBits_ = bits;
  return ecNone;
}

// A negative width or height becomes 0, which makes StartPicture mark the frame done. Frame
// offsets may lie outside the picture, because SelectRowTarget and StoreRow clip them.
void TpelImageLZW::SetFrame(int left, int top, int width, int height) {
  frameLeft_ = left;
  frameTop_ = top;
  frameWidth_ = std::max(width, 0);
  frameHeight_ = std::max(height, 0);
  StartPicture();
}

// Lets a TIFF strip decode or encode from a given row. A row at or past the picture height marks
// the picture as finished.
void TpelImageLZW::SetStartRow(int row) {
  frameRow_ = std::max(row, 0);
  tiffColumn_ = 0;
  pictureDone_ = frameRow_ >= height_;
  ended_ = pictureDone_;
}

// With 8-bit roots: width 9, clear 256, end 257, first new entry 258.
void TpelImageLZW::ResetTable() {
  codeWidth_ = minCodeSize_ + 1;
  nextCode_ = ClearCode() + 2;
}

// Packed row bytes, rounded up and computed in 64 bits. For example, width 10 at 4 bits gives
// (40+7)/8 = 5, and at 1 bit gives 2.
int TpelImageLZW::RowBytes() const {
  return static_cast<int>((static_cast<int64_t>(width_) * pixelBits_ + 7) / 8);
}

// GIF decoding keeps one byte per frame pixel in rowBuffer_. An empty frame is finished before any
// code arrives, so codes for it fail in EmitString.
void TpelImageLZW::StartPicture() {
  frameRow_ = 0;
  passIndex_ = 1;
  pixelColumn_ = 0;
  tiffColumn_ = 0;
  pictureDone_ = frameWidth_ <= 0 || frameHeight_ <= 0;
  if (gifMode_ && !pictureDone_) {
    rowBuffer_.assign(static_cast<size_t>(frameWidth_), 0);
    SelectRowTarget();
  }
}

// ------------------------------------------------------------------------------------------
// Encoder

void TpelImageLZW::PrepareOutput(size_t pixels) {
  // Worst case: every pixel its own 12-bit code, plus a clear code per table (at least 4000
  // codes each) and the clear and end codes of the call.
  const size_t codes = pixels + pixels / 1000 + 8;
  // For example, 1000 pixels give 1009 codes, so 1009*12/8 + 16 = 1529 bytes.
  output_.resize(codes * kMaxCodeWidth / 8 + 16);
  out_ = output_.data();
}

// MSB-first keeps the newest code in the low bits and writes the top byte. For width 9 and code
// 256 it writes 0x80 and keeps one zero bit. LSB-first puts the code above the pending bits and
// writes the low byte: 256 gives 0x00, with bit 1 still pending.
void TpelImageLZW::PutCode(uint32_t code) {
  if (msbFirst_) {
    bitBuffer_ = (bitBuffer_ << codeWidth_) | code;
    pendingBits_ += codeWidth_;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      *out_++ = static_cast<uint8_t>(bitBuffer_ >> pendingBits_);
    }
  } else {
    bitBuffer_ |= static_cast<uint64_t>(code) << pendingBits_;
    pendingBits_ += codeWidth_;
    while (pendingBits_ >= 8) {
      *out_++ = static_cast<uint8_t>(bitBuffer_);
      bitBuffer_ >>= 8;
      pendingBits_ -= 8;
    }
  }
}

// Moves the remaining bits to the top of the byte for MSB-first, or keeps them low for LSB-first.
// The cast drops bits already written.
void TpelImageLZW::PadToByte() {
  if (pendingBits_ > 0)
    *out_++ = static_cast<uint8_t>(msbFirst_ ? bitBuffer_ << (8 - pendingBits_) : bitBuffer_);
  bitBuffer_ = 0;
  pendingBits_ = 0;
}

// Trims output_ to the bytes written. Bits short of a byte stay in bitBuffer_ for the next GIF
// call, and out_ stays null until PrepareOutput.
void TpelImageLZW::FlushWholeBytes() {
  output_.resize(static_cast<size_t>(out_ - output_.data()));
  out_ = nullptr;
}

// Uses the same width test the decoder applies before reading each code.
void TpelImageLZW::GrowForNextEntry() {
  if (nextCode_ < kTableSize && nextCode_ >= WidthLimit() && codeWidth_ < kMaxCodeWidth)
    ++codeWidth_;
  ++nextCode_;
}

// Greedy longest match: current is the code of the string matched so far and starts as a root
// equal to the pixel value. Every pixel must therefore lie below ClearCode().
void TpelImageLZW::EncodePixels(const uint8_t* pixels, size_t count) {
  if (count == 0) return;
  const uint8_t* p = pixels;
  const uint8_t* const end = pixels + count;
  uint32_t current = *p++;
  while (p < end) {
    const uint32_t c = *p;
    const int code = strings_.Find(current, c);
    if (code >= 0) {
      current = static_cast<uint32_t>(code);
      ++p;
      continue;
    }
    PutCode(current);
    // The test uses the index about to be filled. Because the decoder builds each entry one code
    // later, its nextCode_ holds that same index when it reads the next code, so both widen
    // together. With a full table, no entries are added but nextCode_ keeps counting toward
    // kResetCode.
    if (nextCode_ < kTableSize) {
      if (nextCode_ >= WidthLimit() && codeWidth_ < kMaxCodeWidth) ++codeWidth_;
      strings_.Add(current, c, static_cast<uint32_t>(nextCode_));
    }
    ++nextCode_;
    ++p;
    if (nextCode_ == kResetCode) {
      // The pixel after the match goes out on its own, then a fresh table begins.
      PutCode(c);
      if (p == end) return;
      PutCode(static_cast<uint32_t>(ClearCode()));
      ResetTable();
      strings_.Clear();
      // After the clear code, the next pixel starts a new string and forms no entry with c.
      current = *p++;
      continue;
    }
    current = c;
  }
  PutCode(current);
  // The decoder makes a table entry when it reads this code, whatever follows; the width of
  // the clear or end code after it has to grow in step.
  GrowForNextEntry();
}

// The source byte budget becomes a row count, at least one. With rowStride_ 100, 250 bytes give 2
// rows; a negative budget means the whole picture. 1- and 4-bit rows are unpacked to one index per
// byte, the high bits first.
int TpelImageLZW::GatherGifRows(int64_t inBytes) {
  int64_t maxRows = inBytes < 0 ? height_ : inBytes / std::max(rowStride_, 1);
  maxRows = std::clamp<int64_t>(maxRows, 1, height_);
  pixelBuffer_.resize(static_cast<size_t>(maxRows) * static_cast<size_t>(width_) + 1);
  uint8_t* out = pixelBuffer_.data();
  int rows = 0;
  while (rows < maxRows && !pictureDone_) {
    const uint8_t* row = WalkRowConst(frameRow_);
    switch (pixelBits_) {
      case 8: std::memcpy(out, row, static_cast<size_t>(width_)); break;
      case 4:
        for (int x = 0; x < width_; ++x)
          out[x] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        break;
      default:
        for (int x = 0; x < width_; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    }
    out += width_;
    ++rows;
    frameRow_ += interlaced_ ? kPassStep[passIndex_ - 1] : 1;
    // Stopping here means a call never mixes two interlace passes.
    if (frameRow_ >= height_) break;  // end of the pass (or picture): the call ends here
  }
  return rows;
}

// The first call resets the bit buffer and table and writes the leading clear code. Calls after
// the picture is done return empty output. Each call ends with a clear or end code, so no string
// spans two calls.
ErrorCode TpelImageLZW::CompressGif(int64_t inBytes) {
  const bool first = firstCall_;
  if (first) {
    firstCall_ = false;
    bitBuffer_ = 0;
    pendingBits_ = 0;
    ResetTable();
    strings_.Clear();
    frameLeft_ = frameTop_ = 0;
    frameWidth_ = width_;
    frameHeight_ = height_;
    StartPicture();
  } else if (pictureDone_) {
    output_.clear();
    return Error;
  }
  const int rows = GatherGifRows(inBytes);
  PrepareOutput(static_cast<size_t>(rows) * static_cast<size_t>(width_));
  if (first) PutCode(static_cast<uint32_t>(ClearCode()));
  // Reports the source bytes used as whole rows times the stride.
  consumed_ = static_cast<int64_t>(rows) * rowStride_;
  EncodePixels(pixelBuffer_.data(), static_cast<size_t>(rows) * static_cast<size_t>(width_));

  // For a 3-row interlaced picture, pass 1 codes row 0. Pass 2 would start at row 4 and is
  // skipped. Pass 3 codes row 2 and pass 4 row 1, after which the end code and padding follow.
  const bool passEnded = frameRow_ >= height_;
  if (passEnded) {
    if (interlaced_) {
      // Next pass that has rows; passes without rows (short pictures) are skipped.
      do {
        ++passIndex_;
        if (passIndex_ <= 4) frameRow_ = kPassStart[passIndex_ - 1];
      } while (passIndex_ <= 4 && frameRow_ >= height_);
      PutCode(static_cast<uint32_t>(ClearCode()));
      ResetTable();
      strings_.Clear();
    }
    if (!interlaced_ || passIndex_ > 4) {
      pictureDone_ = true;
      ended_ = true;
      PutCode(static_cast<uint32_t>(EndCode()));
      PadToByte();
    }
  } else {
    PutCode(static_cast<uint32_t>(ClearCode()));
    ResetTable();
    strings_.Clear();
  }
  FlushWholeBytes();
  return Error;
}

// Each call makes one complete strip: clear code, data, end code, padded to a byte. It reads its
// rows from frameRow_ and clamps the count to the rows left. Red and blue are swapped before
// differencing, so differences are taken in file channel order.
ErrorCode TpelImageLZW::CompressTiff(int rows) {
  output_.clear();
  consumed_ = 0;
  if (frameRow_ >= height_ || rowStride_ <= 0) return Error;
  rows = std::clamp(rows, 1, height_ - frameRow_);
  const int rowBytes = RowBytes();
  pixelBuffer_.resize(static_cast<size_t>(rows) * static_cast<size_t>(rowBytes) + 1);
  const int bytesPerPixel = pixelBits_ / 8;
  for (int i = 0; i < rows; ++i) {
    uint8_t* out = pixelBuffer_.data() + static_cast<size_t>(i) * rowBytes;
    std::memcpy(out, WalkRowConst(frameRow_ + i), static_cast<size_t>(rowBytes));
    if (pixelBits_ >= 24) SwapRedBlue(out, width_, bytesPerPixel);
    if (predictor_ && pixelBits_ >= 8) Difference(out, width_, bytesPerPixel);
  }
  const size_t count = static_cast<size_t>(rows) * rowBytes;
  PrepareOutput(count);
  bitBuffer_ = 0;
  pendingBits_ = 0;
  ResetTable();
  strings_.Clear();
  PutCode(static_cast<uint32_t>(ClearCode()));
  EncodePixels(pixelBuffer_.data(), count);
  PutCode(static_cast<uint32_t>(EndCode()));
  PadToByte();
  FlushWholeBytes();
  consumed_ = static_cast<int64_t>(rows) * rowStride_;
  frameRow_ += rows;
  ended_ = pictureDone_ = frameRow_ >= height_;
  return Error;
}

// No depth conversion is done: the coding depth must equal the DIB's. An exception empties the
// output and becomes the stored error.
ErrorCode TpelImageLZW::Compress(int64_t inBytes) {
  consumed_ = 0;
  if (Error != ecNone) return Error;
  if (!source_) return Error = ecCompressionError;
  if (SetPixelBits(pixelBits_) != ecNone) return Error;
  if (pixelBits_ != bitCount_) return Error = ecBitDepthNotSupported;
  try {
    if (gifMode_) return CompressGif(inBytes);
    // For example, rowStride_ 300 and 1000 bytes give 3 rows. 100 bytes give 0, which CompressTiff
    // raises to 1.
    const int64_t rows = inBytes < 0 ? height_ : inBytes / std::max(rowStride_, 1);
    return CompressTiff(static_cast<int>(std::min<int64_t>(rows, height_)));
  } catch (const std::bad_alloc&) {
    consumed_ = 0;
    output_.clear();
    return Error = ecNoMemory;
  } catch (...) {
    consumed_ = 0;
    output_.clear();
    return Error = ecCompressionError;
  }
}

// Asks for at least one row's worth of source bytes.
uint8_t TpelImageLZW::CompressRows(int rows) {
  return Compress(static_cast<int64_t>(std::max(rows, 1)) * rowStride_);
}

// ------------------------------------------------------------------------------------------
// Decoder

void TpelImageLZW::SelectRowTarget() {
  // 8-bit rows that lie wholly inside the picture are decoded straight into the DIB.
  const int y = frameTop_ + frameRow_;
  // Rows written here go straight to the DIB, and StoreRow skips them.
  if (pixelBits_ == 8 && target_ && frameLeft_ >= 0 && frameLeft_ + frameWidth_ <= width_ &&
      y >= 0 && y < height_)
    rowOut_ = WalkRow(y) + frameLeft_;
  else
    rowOut_ = rowBuffer_.data();
}

// Clips the frame row to the picture. For example, with frameLeft_ -3, width_ 10 and count 8, from
// is 3 and to is 8, so frame pixels 3..7 land at x 0..4.
void TpelImageLZW::StoreRow(int count) {
  if (rowOut_ != rowBuffer_.data() || !target_) return;
  const int y = frameTop_ + frameRow_;
  if (y < 0 || y >= height_) return;
  const int from = std::max(0, -frameLeft_);
  const int to = std::min(count, width_ - frameLeft_);
  uint8_t* row = WalkRow(y);
  const uint8_t* in = rowBuffer_.data();
  switch (pixelBits_) {
    case 8:
      if (to > from)
        std::memcpy(row + frameLeft_ + from, in + from, static_cast<size_t>(to - from));
      break;
    case 4:
      for (int i = from; i < to; ++i) {
        const int x = frameLeft_ + i;
        // Even x is the high nibble, the same layout GatherGifRows unpacks.
        uint8_t& b = row[x >> 1];
        const uint8_t v = in[i] & 0x0F;
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v)
                    : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      }
      break;
    default:
      for (int i = from; i < to; ++i) {
        const int x = frameLeft_ + i;
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
        uint8_t& b = row[x >> 3];
        b = (in[i] & 1) ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
      }
      break;
  }
}

// Rows here count within the frame. For frameHeight_ 5 and interlacing, the order is 0, 4, 2, 1,
// 3, and the step past row 3 ends pass 4 and the picture.
void TpelImageLZW::NextRow() {
  pixelColumn_ = 0;
  if (!interlaced_) {
    if (++frameRow_ >= frameHeight_) pictureDone_ = true;
  } else {
    frameRow_ += kPassStep[passIndex_ - 1];
    while (frameRow_ >= frameHeight_) {
      if (++passIndex_ > 4) {
        pictureDone_ = true;
        break;
      }
      frameRow_ = kPassStart[passIndex_ - 1];
    }
  }
  if (!pictureDone_) SelectRowTarget();
}

// tiffColumn_ carries a partial row across codes and calls. Bytes are copied as decoded; the
// channel swap and predictor are left to RestoreTiffRows.
void TpelImageLZW::PutTiffBytes(const uint8_t* bytes, int count) {
  const int rowBytes = RowBytes();
  while (count > 0 && frameRow_ < height_) {
    const int n = std::min(count, rowBytes - tiffColumn_);
    std::memcpy(WalkRow(frameRow_) + tiffColumn_, bytes, static_cast<size_t>(n));
    bytes += n;
    count -= n;
    tiffColumn_ += n;
    if (tiffColumn_ == rowBytes) {
      tiffColumn_ = 0;
      ++frameRow_;
    }
  }
  // Bytes past the last row are dropped: a strip may decode to more than the picture holds.
}

// Walks the prefix chain from the last byte back, filling from the end that length_ gives, so no
// reversal is needed. A GIF string that fits the row is written in place. A longer one goes
// through decodeStack_ and is split over rows. Pixels beyond the picture are an error.
bool TpelImageLZW::EmitString(uint32_t code) {
  const int length = length_[code];
  if (!gifMode_) {
    uint8_t* p = decodeStack_.data() + length;
    for (int i = 0; i < length; ++i, code = prefix_[code]) *--p = suffix_[code];
    PutTiffBytes(p, length);
    return true;
  }
  if (pictureDone_) {
    Error = ecDecompressionError;
    return false;
  }
  if (pixelColumn_ + length <= frameWidth_) {
    uint8_t* p = rowOut_ + pixelColumn_ + length;
    for (int i = 0; i < length; ++i, code = prefix_[code]) *--p = suffix_[code];
    pixelColumn_ += length;
    if (pixelColumn_ == frameWidth_) {
      StoreRow(frameWidth_);
      NextRow();
    }
    return true;
  }
  // The string runs over the end of the row.
  uint8_t* p = decodeStack_.data() + length;
  for (int i = 0; i < length; ++i, code = prefix_[code]) *--p = suffix_[code];
  int remaining = length;
  while (remaining > 0) {
    if (pictureDone_) {
      Error = ecDecompressionError;
      return false;
    }
    const int n = std::min(remaining, frameWidth_ - pixelColumn_);
    std::memcpy(rowOut_ + pixelColumn_, p, static_cast<size_t>(n));
    p += n;
    remaining -= n;
    pixelColumn_ += n;
    if (pixelColumn_ == frameWidth_) {
      StoreRow(frameWidth_);
      NextRow();
    }
  }
  return true;
}

// Returning false stops decoding. On the end code only ended_ is set; on a bad code Error is set
// as well.
bool TpelImageLZW::HandleCode(uint32_t code) {
  const uint32_t clear = static_cast<uint32_t>(ClearCode());
  if (code == clear) {
    ResetTable();
    previous_ = -1;
    return true;
  }
  if (code == clear + 1) {
    ended_ = true;
    return false;
  }
  if (previous_ < 0) {
    // The first code of a table must be a root.
    if (code > clear) {
      Error = ecDecompressionError;
      return false;
    }
  } else if (nextCode_ < kTableSize) {
    uint8_t character;
    if (code < static_cast<uint32_t>(nextCode_)) {
      character = first_[code];
    } else if (code == static_cast<uint32_t>(nextCode_)) {
      character = first_[previous_];
    } else {
      Error = ecDecompressionError;
      return false;
    }
    const int entry = nextCode_++;
    suffix_[entry] = character;
    prefix_[entry] = static_cast<uint16_t>(previous_);
    first_[entry] = first_[previous_];
    length_[entry] = static_cast<uint16_t>(length_[previous_] + 1);
  }
  if (!EmitString(code)) return false;
  previous_ = static_cast<int>(code);
  return true;
}

// GIF codes continue across calls, with bit buffer and table kept until the end code. Each TIFF
// call is a separate strip and restarts both.
ErrorCode TpelImageLZW::Decompress(std::span<const uint8_t> data) {
  if (Error != ecNone) return Error;
  if (!target_) return Error = ecDecompressionError;
  if (gifMode_) {
    if (firstCall_) {
      firstCall_ = false;
      bitBuffer_ = 0;
      pendingBits_ = 0;
      previous_ = -1;
      ResetTable();
      StartPicture();
    }
    if (ended_) return Error;  // data after the end code is ignored
  } else {
    if (pixelBits_ != bitCount_) return Error = ecBitDepthNotSupported;
    // Every strip is a stream of its own.
    bitBuffer_ = 0;
    pendingBits_ = 0;
    previous_ = -1;
    ended_ = false;
    ResetTable();
  }
  try {
    if (msbFirst_) {
      for (const uint8_t byte : data) {
        bitBuffer_ = (bitBuffer_ << 8) | byte;
        pendingBits_ += 8;
        for (;;) {
          // The width is checked before every code, in step with the encoder's growth.
          if (nextCode_ >= WidthLimit() && codeWidth_ < kMaxCodeWidth) ++codeWidth_;
          if (pendingBits_ < codeWidth_) break;
          pendingBits_ -= codeWidth_;
          const uint32_t code =
              static_cast<uint32_t>(bitBuffer_ >> pendingBits_) & ((1u << codeWidth_) - 1);
          if (!HandleCode(code)) return Error;
        }
      }
    } else {
      for (const uint8_t byte : data) {
        bitBuffer_ |= static_cast<uint64_t>(byte) << pendingBits_;
        pendingBits_ += 8;
        for (;;) {
          if (nextCode_ >= WidthLimit() && codeWidth_ < kMaxCodeWidth) ++codeWidth_;
          if (pendingBits_ < codeWidth_) break;
          const uint32_t code = static_cast<uint32_t>(bitBuffer_) & ((1u << codeWidth_) - 1);
          bitBuffer_ >>= codeWidth_;
          pendingBits_ -= codeWidth_;
          if (!HandleCode(code)) return Error;
        }
      }
    }
  } catch (...) {
    return Error = ecDecompressionError;
  }
  // A TIFF strip that stops without its end code before its rows are filled was cut short.
  if (!gifMode_ && Error == ecNone && !ended_ && frameRow_ < height_) Error = ecUnexpectedEndOfData;
  return Error;
}

// A GIF stream that stops mid-row leaves pixels in rowBuffer_. This copies the decoded part. Rows
// decoded directly into the DIB need nothing.
void TpelImageLZW::Finish() {
  if (gifMode_ && !pictureDone_ && pixelColumn_ > 0) StoreRow(pixelColumn_);
}

// Call after decoding TIFF rows. It undoes the encoder's steps in reverse order: accumulating
// first, then swapping. 1- and 4-bit rows are left as they are, and a negative top is clamped to
// 0.
void RestoreTiffRows(Dib& dib, int top, int rows, bool predictor) {
  const int bits = dib.BitCount();
  if (bits != 8 && bits != 24 && bits != 32) return;
  const int bytesPerPixel = bits / 8;
  const int last = std::min(dib.Height(), top + rows);
  for (int y = std::max(top, 0); y < last; ++y) {
    uint8_t* row = dib.RowFromTop(y);
    if (predictor) Accumulate(row, dib.Width(), bytesPerPixel);
    if (bits >= 24) SwapRedBlue(row, dib.Width(), bytesPerPixel);
  }
}

}  // namespace pelmora
