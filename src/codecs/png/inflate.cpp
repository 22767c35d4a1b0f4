/*
 * Streams zlib decoding through a history buffer. Start checks the zlib header and reads the first
 * block header. Read and ReadToEnd call Produce to decode into the buffer, then copy the bytes out
 * and update the running Adler-32; Finish or ReadToEnd then check the stored checksum. Output is
 * written after 32 KiB of history, which Slide restores before the span runs out. Produce uses
 * ProduceFast while eight input bytes remain and DecodeSlow near chunk ends, and a recorded error_
 * stops every loop.
 */
#include "codecs/png/inflate.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"
#include "codecs/png/adler32.h"
#include "codecs/png/deflate_tables.h"

namespace pelmora::png {

namespace {

using namespace deflate;

// The whole deflate window stays behind the write position, so any distance up to 32768 remains in
// the buffer.
constexpr size_t kHistory = kWindowSize;
// Output decoded past the history before the buffer slides back.
constexpr size_t kSpan = 4 * kWindowSize;
// Room past the end for the 8-byte steps of match copies.
constexpr size_t kSlack = kMaxMatch + 16;

// Fixed codes of block type 1, built once on first use: symbols 0-143 take 8 bits, 144-255 take 9,
// 256-279 take 7, and 280-287 take 8.
const TpelHuffmanPNG& FixedLitLen() {
  static const TpelHuffmanPNG coder = [] {
    TpelHuffmanPNG c;
    for (int s = 0; s < 288; ++s) c.CodeLength[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    c.SetCodes(288);
    return c;
  }();
  return coder;
}

// All 32 five-bit codes are defined, but ProduceFast and Produce reject distance symbols 30 and
// 31.
const TpelHuffmanPNG& FixedDist() {
  static const TpelHuffmanPNG coder = [] {
    TpelHuffmanPNG c;
    for (int s = 0; s < 32; ++s) c.CodeLength[s] = 5;
    c.SetCodes(32);
    return c;
  }();
  return coder;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

TpelInflate::TpelInflate(InflateSource& source, const uint8_t* data, size_t size)
    : source_(source), in_(data), inEnd_(data + size) {}

TpelInflate::~TpelInflate() = default;

// Asks the source for chunks until one is non-empty; a source error is recorded and ends the read.
bool TpelInflate::NextChunk() {
  do {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const ErrorCode code = source_.NextChunk(data, size);
    if (code) {
      Fail(code);
      return false;
    }
    in_ = data;
    inEnd_ = data + size;
  } while (in_ == inEnd_);
  return true;
}

bool TpelInflate::AddByte() {
  if (in_ == inEnd_ && !NextChunk()) return false;
  // Bits above bitCount_ may hold a copy of bytes not yet counted; clear them first.
  bits_ &= (uint64_t{1} << bitCount_) - 1;
  bits_ |= static_cast<uint64_t>(*in_++) << bitCount_;
  bitCount_ += 8;
  return true;
}

bool TpelInflate::NeedBits(int n) {
  while (bitCount_ < n)
    if (!AddByte()) return false;
  return true;
}

bool TpelInflate::ReadBits(int n, uint32_t& value) {
  if (!NeedBits(n)) return false;
  value = TakeBits(n);
  return true;
}

// Drops the bits up to the next byte boundary, then takes one whole byte; a byte still in the bit
// buffer is used before new input.
bool TpelInflate::AlignedByte(uint8_t& value) {
  TakeBits(bitCount_ & 7);
  if (bitCount_ == 0 && !AddByte()) return false;
  value = static_cast<uint8_t>(TakeBits(8));
  return true;
}

// Decodes one symbol while reading no more input than it needs. It returns the symbol, -1 when at
// least 15 available bits match no code, or -2 when the input ends inside a code.
int TpelInflate::DecodeSlow(const TpelHuffmanPNG& code) {
  const uint32_t* table = code.Table();
  for (;;) {
    // Use what the current chunk still holds before asking for the next one.
    while (bitCount_ < kMaxCodeLength && in_ != inEnd_) AddByte();
    // Clears stale high bits, which the whole-word loads of ProduceFast can leave above bitCount_.
    bits_ &= bitCount_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << bitCount_) - 1;
    uint32_t entry = table[bits_ & ((1u << TpelHuffmanPNG::kRootBits) - 1)];
    int used = 0;
    if (entry & TpelHuffmanPNG::kLink) {
      const uint32_t offset = (entry >> 8) & 0x7FFFFF;
      const int subBits = static_cast<int>(entry & 0xFF);
      used = TpelHuffmanPNG::kRootBits;
      entry = table[offset + ((bits_ >> used) & ((1u << subBits) - 1))];
    }
    const int length = used + static_cast<int>(entry & 0xFF);
    // A leaf counts only once all its bits are present; otherwise more input may still complete
    // it.
    if (entry != 0 && length <= bitCount_) {
      TakeBits(length);
      return static_cast<int>(entry >> 8);
    }
    if (bitCount_ >= kMaxCodeLength) return -1;  // no code matches
    if (!AddByte()) return -2;                   // the input ended inside a code
  }
}

// Places writing after the 32 KiB history, allocates the three dynamic coders, and checks CMF/FLG.
// The method must be 8, the header a multiple of 31, no preset dictionary may be flagged, and the
// window may be at most 32 KiB.
ErrorCode TpelInflate::Start() {
  history_.assign(kHistory + kSpan + kSlack, 0);
  writePos_ = kHistory;
  litLenCoder_ = std::make_unique<TpelHuffmanPNG>();
  distCoder_ = std::make_unique<TpelHuffmanPNG>();
  codeLenCoder_ = std::make_unique<TpelHuffmanPNG>();
  uint8_t cmf = 0, flg = 0;
  if (!AlignedByte(cmf) || !AlignedByte(flg)) return error_;
  const int cm = cmf & 15;
  // CINFO is the base-2 log of the window minus 8; for example, CMF 0x78 gives 1 << 15 = 32768.
  const uint32_t window = uint32_t{1} << ((cmf >> 4) + 8);
  if (cm != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20) || window > kWindowSize)
    return Fail(ecDecompressionNotSupported);
  return ReadBlockHeader();
}

ErrorCode TpelInflate::ReadBlockHeader() {
  uint32_t final = 0, type = 0;
  if (!ReadBits(1, final) || !ReadBits(2, type)) return error_;
  finalBlock_ = final != 0;
  storedBlock_ = false;
  switch (type) {
    case 0: {
      uint8_t b[4];
      for (uint8_t& v : b)
        if (!AlignedByte(v)) return error_;
      // A stored block carries LEN and its complement NLEN, little-endian; for example, LEN 5
      // needs NLEN 0xFFFA.
      const uint32_t len = b[0] | (b[1] << 8);
      const uint32_t nlen = b[2] | (b[3] << 8);
      if (((len + nlen) & 0xFFFF) != 0xFFFF) return Fail(ecDecompressionNotSupported);
      storedBlock_ = true;
      storedRemaining_ = len;
      return ecNone;
    }
    case 1:
      litLen_ = &FixedLitLen();
      dist_ = &FixedDist();
      return ecNone;
    case 2: {
      uint32_t hlit, hdist, hclen;
      if (!ReadBits(5, hlit) || !ReadBits(5, hdist) || !ReadBits(4, hclen)) return error_;
      codeLenCoder_->Reset();
      // HCLEN+4 three-bit lengths arrive in kCodeLengthOrder, and the rest stay zero from Reset.
      for (uint32_t i = 0; i < hclen + 4; ++i) {
        uint32_t length;
        if (!ReadBits(3, length)) return error_;
        codeLenCoder_->CodeLength[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
      }
      // SetCodes accepts an incomplete code-length code; its unused codes decode as -1 and are
      // refused in ReadCodeLengths.
      if (codeLenCoder_->SetCodes(19)) return Fail(ecDecompressionNotSupported);
      litLenCoder_->Reset();
      if (ReadCodeLengths(*litLenCoder_, static_cast<int>(hlit + 257))) return error_;
      if (litLenCoder_->SetCodes(static_cast<int>(hlit + 257)))
        return Fail(ecDecompressionNotSupported);
      distCoder_->Reset();
      if (ReadCodeLengths(*distCoder_, static_cast<int>(hdist + 1))) return error_;
      if (distCoder_->SetCodes(static_cast<int>(hdist + 1)))
        return Fail(ecDecompressionNotSupported);
      litLen_ = litLenCoder_.get();
      dist_ = distCoder_.get();
      return ecNone;
    }
    default: return Fail(ecDecompressionNotSupported);
  }
}

// Reads count lengths through the code-length code. Symbols 0-15 are literal lengths, 16 repeats
// the previous length 3-6 times, 17 writes 3-10 zeros, and 18 writes 11-138 zeros.
ErrorCode TpelInflate::ReadCodeLengths(TpelHuffmanPNG& target, int count) {
  int i = 0;
  while (i < count) {
    const int s = DecodeSlow(*codeLenCoder_);
    if (s == -2) return error_;
    if (s < 0 || s > 18) return Fail(ecDecompressionNotSupported);
    if (s < 16) {
      target.CodeLength[i++] = static_cast<uint8_t>(s);
      continue;
    }
    uint32_t extra = 0;
    int repeat = 0;
    uint8_t value = 0;
    if (s == 16) {
      // Nothing to repeat at the start of a sequence: the runs never cross from the
      // literal/length lengths into the distance lengths.
      if (i == 0) return Fail(ecDecompressionNotSupported);
      if (!ReadBits(2, extra)) return error_;
      repeat = 3 + static_cast<int>(extra);
      value = target.CodeLength[i - 1];
    } else if (s == 17) {
      if (!ReadBits(3, extra)) return error_;
      repeat = 3 + static_cast<int>(extra);
    } else {
      if (!ReadBits(7, extra)) return error_;
      repeat = 11 + static_cast<int>(extra);
    }
    // For example, with count 257 at i = 250, an 18 with extra 0 (11 zeros) would pass the end, so
    // it is refused.
    if (i + repeat > count) return Fail(ecDecompressionNotSupported);
    while (repeat--) target.CodeLength[i++] = value;
  }
  return ecNone;
}

// Keeps the last 32 KiB of output as history and rewinds writing to just after it.
void TpelInflate::Slide() {
  std::memmove(history_.data(), history_.data() + writePos_ - kHistory, kHistory);
  writePos_ = kHistory;
}

// Copies length bytes from copyDistance_ back. When the distance is shorter than the length, the
// copy reads bytes it has just written, repeating the last copyDistance_ bytes.
void TpelInflate::CopyMatch(size_t length) {
  uint8_t* dst = history_.data() + writePos_;
  const uint8_t* src = dst - copyDistance_;
  writePos_ += length;
  if (copyDistance_ >= 8) {
    // Eight bytes at a time never read a byte this copy has not yet written; the last step
    // may write up to 7 bytes past the end, into the slack.
    for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (copyDistance_ == 1) {
    std::memset(dst, *src, length);
  } else {
    // A short period repeats: after the first whole periods covering 8 bytes, copy 8 bytes at a
    // time from that many periods back.
    const size_t span = copyDistance_ * ((8 + copyDistance_ - 1) / copyDistance_);
    size_t i = 0;
    for (; i < length && i < span; ++i) dst[i] = src[i];
    for (; i < length; i += 8) std::memcpy(dst + i, dst + i - span, 8);
  }
}

void TpelInflate::ProduceFast(size_t end) {
  // Enough input for one refill per symbol, so no input check inside; a match that runs past
  // `end` leaves the rest pending.
  const uint32_t* lit = litLen_->Table();
  const uint32_t* dist = dist_->Table();
  constexpr uint32_t kRootMask = (1u << TpelHuffmanPNG::kRootBits) - 1;
  uint8_t* out = history_.data();
  while (writePos_ < end && inEnd_ - in_ >= 8) {
    bits_ |= Load64(in_) << bitCount_;
    // Takes only whole bytes that fit below 64 bits. With 10 bits held, six bytes are added for 58
    // bits, and 10 | 56 = 58 records that count.
    in_ += (63 - bitCount_) >> 3;
    bitCount_ |= 56;
    uint32_t entry = lit[bits_ & kRootMask];
    if (entry & TpelHuffmanPNG::kLink) {
      const uint32_t offset = (entry >> 8) & 0x7FFFFF;
      bits_ >>= TpelHuffmanPNG::kRootBits;
      bitCount_ -= TpelHuffmanPNG::kRootBits;
      entry = lit[offset + (bits_ & ((1u << (entry & 0xFF)) - 1))];
    }
    if (entry == 0) {
      Fail(ecDecompressionNotSupported);
      return;
    }
    const int len = static_cast<int>(entry & 0xFF);
    bits_ >>= len;
    bitCount_ -= len;
    const uint32_t symbol = entry >> 8;
    if (symbol < 256) {
      out[writePos_++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == kEndOfBlock) {
      if (finalBlock_) {
        EndOfStream();
        return;
      }
      // The next header is read in place; a stored block is left to Produce, and a Huffman block
      // reloads both tables.
      if (ReadBlockHeader()) return;
      if (storedBlock_) return;
      lit = litLen_->Table();
      dist = dist_->Table();
      continue;
    }
    if (symbol > 285) {
      Fail(ecDecompressionNotSupported);
      return;
    }
    const int code = static_cast<int>(symbol) - 257;
    const int lengthExtra = kLengthExtra[code];
    const size_t length = kLengthBase[code] + static_cast<size_t>(TakeBits(lengthExtra));
    entry = dist[bits_ & kRootMask];
    if (entry & TpelHuffmanPNG::kLink) {
      const uint32_t offset = (entry >> 8) & 0x7FFFFF;
      bits_ >>= TpelHuffmanPNG::kRootBits;
      bitCount_ -= TpelHuffmanPNG::kRootBits;
      entry = dist[offset + (bits_ & ((1u << (entry & 0xFF)) - 1))];
    }
    const uint32_t d = entry >> 8;
    if (entry == 0 || d >= 30) {
      Fail(ecDecompressionNotSupported);
      return;
    }
    const int dlen = static_cast<int>(entry & 0xFF);
    bits_ >>= dlen;
    bitCount_ -= dlen;
    copyDistance_ = kDistanceBase[d] + TakeBits(kDistanceExtra[d]);
    // The match stops at end; copyCount_ carries the rest into the next Produce pass.
    const size_t now = std::min(length, end - writePos_);
    CopyMatch(now);
    if (now < length) {
      copyCount_ = length - now;
      return;
    }
  }
}

void TpelInflate::EndOfStream() {
  // Rows want more than the stream holds; a read to the end has found it.
  if (readingToEnd_)
    streamEnded_ = true;
  else
    Fail(ecDecompressionNotSupported);
}

// Fills history_ up to end from, in this order, a pending match copy, a stored block's bytes, the
// fast decoder, or one symbol decoded slowly. It returns early when the input runs out or an error
// is recorded.
void TpelInflate::Produce(size_t end) {
  while (writePos_ < end && !error_ && !streamEnded_) {
    if (copyCount_ > 0) {
      const size_t n = std::min(copyCount_, end - writePos_);
      CopyMatch(n);
      copyCount_ -= n;
      continue;
    }
    if (storedBlock_) {
      if (storedRemaining_ == 0) {
        if (finalBlock_) {
          EndOfStream();
          return;
        }
        ReadBlockHeader();
        continue;
      }
      // Whole bytes still in the bit buffer come first (the header left it byte-aligned).
      while (bitCount_ >= 8 && storedRemaining_ > 0 && writePos_ < end) {
        history_[writePos_++] = static_cast<uint8_t>(TakeBits(8));
        --storedRemaining_;
      }
      if (storedRemaining_ == 0 || writePos_ == end) continue;
      if (in_ == inEnd_ && !NextChunk()) return;
      // Copied straight from the chunk, limited by what remains of the block, of the output and of
      // the chunk.
      const size_t n = std::min({static_cast<size_t>(storedRemaining_), end - writePos_,
                                 static_cast<size_t>(inEnd_ - in_)});
      std::memcpy(history_.data() + writePos_, in_, n);
      in_ += n;
      writePos_ += n;
      storedRemaining_ -= static_cast<uint32_t>(n);
      bits_ = 0;
      bitCount_ = 0;
      continue;
    }
    ProduceFast(end);
    if (error_ || streamEnded_ || writePos_ >= end || storedBlock_) continue;
    // One symbol the careful way: near the end of the output or of a chunk.
    const int symbol = DecodeSlow(*litLen_);
    if (symbol == -2) return;
    if (symbol < 0 || symbol > 285) {
      Fail(ecDecompressionNotSupported);
      return;
    }
    if (symbol < 256) {
      history_[writePos_++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == kEndOfBlock) {
      if (finalBlock_) {
        EndOfStream();
        return;
      }
      ReadBlockHeader();
      continue;
    }
    const int code = symbol - 257;
    uint32_t extra = 0;
    // A failed read has already recorded its error through NextChunk.
    if (!ReadBits(kLengthExtra[code], extra)) return;
    const size_t length = kLengthBase[code] + extra;
    const int d = DecodeSlow(*dist_);
    if (d == -2) return;
    if (d < 0 || d >= 30) {
      Fail(ecDecompressionNotSupported);
      return;
    }
    if (!ReadBits(kDistanceExtra[d], extra)) return;
    copyDistance_ = kDistanceBase[d] + extra;
    // The copy itself happens on the next pass through the loop, clipped to end.
    copyCount_ = length;
  }
}

// Decodes exactly count bytes into out, in pieces that fit the span, and adds them to the running
// Adler-32.
ErrorCode TpelInflate::Read(uint8_t* out, size_t count) {
  while (count > 0 && !error_) {
    // Slides when fewer than kMaxMatch bytes of span remain; for example, 163700 + 258 > 163840
    // triggers it.
    if (writePos_ + kMaxMatch > kHistory + kSpan) Slide();
    const size_t start = writePos_;
    Produce(std::min(start + count, kHistory + kSpan));
    const size_t got = writePos_ - start;
    std::memcpy(out, history_.data() + start, got);
    adler_ = Adler32Update(adler_, out, got);
    out += got;
    count -= got;
  }
  return error_;
}

// Decodes until the final block ends, appending to out, then checks the Adler-32; output that
// would grow past limit fails with ecNoMemory.
ErrorCode TpelInflate::ReadToEnd(std::vector<uint8_t>& out, size_t limit) {
  readingToEnd_ = true;
  while (!error_ && !streamEnded_) {
    if (writePos_ + kMaxMatch > kHistory + kSpan) Slide();
    const size_t start = writePos_;
    Produce(kHistory + kSpan);
    const size_t got = writePos_ - start;
    // Compared as a difference so that adding got to the size cannot overflow.
    if (got > limit - out.size()) return Fail(ecNoMemory);
    adler_ = Adler32Update(adler_, history_.data() + start, got);
    out.insert(out.end(), history_.data() + start, history_.data() + writePos_);
  }
  if (error_) return error_;
  return CheckAdler();
}

// Aligns to a byte, reads the four big-endian checksum bytes, and compares them with the Adler-32
// of all output.
ErrorCode TpelInflate::CheckAdler() {
  uint8_t b[4];
  for (uint8_t& v : b)
    if (!AlignedByte(v)) return error_;
  const uint32_t stored =
      (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  if (stored != adler_) return Fail(ecCrcMismatch);
  return ecNone;
}

// Called once the rows are read: each remaining block must hold only its end-of-block symbol,
// followed by the checksum. Any other symbol means the stream holds more data than the image.
ErrorCode TpelInflate::Finish() {
  for (;;) {
    if (error_) return error_;
    if (storedBlock_) {
      if (storedRemaining_ > 0) return Fail(ecUnexpectedEndOfData);
      if (!finalBlock_) return ecNone;
      break;
    }
    // A pending copy past the image's end is dropped; the Adler-32 value tells.
    const int symbol = DecodeSlow(*litLen_);
    if (symbol == -2) return error_;
    if (symbol != kEndOfBlock) return Fail(ecUnknownFormat);  // more data than the image needs
    if (finalBlock_) break;
    ReadBlockHeader();
  }
  return CheckAdler();
}

}  // namespace pelmora::png
