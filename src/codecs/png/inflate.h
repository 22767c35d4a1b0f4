// TpelInflate: the zlib/deflate decoder (RFC 1950, 1951) of the PNG reader. The row reader
// pulls exactly the bytes it needs with Read; compressed bytes are fetched lazily, one IDAT
// chunk after another, so that the next chunk is only read when a bit of it is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/error_codes.h"
#include "codecs/png/huffman_png.h"

namespace pelmora::png {

// Where the compressed bytes come from: the data of one IDAT chunk after another.
class InflateSource {
 public:
  virtual ~InflateSource() = default;
  // The next chunk's data (possibly empty), or the error that ends decoding.
  virtual ErrorCode NextChunk(const uint8_t*& data, size_t& size) = 0;
};

class TpelInflate {
 public:
  // `data` is the current IDAT chunk's data, read from its start.
  TpelInflate(InflateSource& source, const uint8_t* data, size_t size);
  ~TpelInflate();
  TpelInflate(const TpelInflate&) = delete;
  TpelInflate& operator=(const TpelInflate&) = delete;

  // Checks the zlib header (error 14 when it is not deflate with a window of at most 32 KiB
  // and no preset dictionary) and reads the first block header.
  ErrorCode Start();
  // Exactly `count` uncompressed bytes; on an error the bytes before it are still written.
  ErrorCode Read(uint8_t* out, size_t count);
  // After the last row: the stream must end here (end of block, then the Adler-32 value).
  ErrorCode Finish();
  // Instead of Read and Finish, for data of unknown length (metadata chunks): everything up to
  // the stream's end appended to `out`, its Adler-32 value checked; error 2 (out of memory) as
  // soon as the data would pass `limit` bytes.
  ErrorCode ReadToEnd(std::vector<uint8_t>& out, size_t limit);

 private:
  struct Fixed;

  // Input bits, least significant first.
  bool NextChunk();
  bool AddByte();
  bool NeedBits(int n);
  uint32_t TakeBits(int n) {
    const uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    bits_ >>= n;
    bitCount_ -= n;
    return v;
  }
  bool ReadBits(int n, uint32_t& value);
  // One whole byte after dropping the bits left of the current byte.
  bool AlignedByte(uint8_t& value);
  int DecodeSlow(const TpelHuffmanPNG& code);

  ErrorCode ReadBlockHeader();
  // The final block's end: an error for Read, the goal of ReadToEnd.
  void EndOfStream();
  // The Adler-32 value after the last block, against the data's.
  ErrorCode CheckAdler();
  ErrorCode ReadCodeLengths(TpelHuffmanPNG& target, int count);
  // Decodes into the history buffer until `end`, or until an error.
  void Produce(size_t end);
  void ProduceFast(size_t end);
  void CopyMatch(size_t length);
  void Slide();
  ErrorCode Fail(ErrorCode code) {
    if (!error_) error_ = code;
    return error_;
  }

  InflateSource& source_;
  const uint8_t* in_;
  const uint8_t* inEnd_;
  uint64_t bits_ = 0;
  int bitCount_ = 0;

  std::vector<uint8_t> history_;  // the last 32 KiB before writePos_, zeros at the start
  size_t writePos_ = 0;
  size_t copyDistance_ = 0;
  size_t copyCount_ = 0;

  bool finalBlock_ = false;
  bool storedBlock_ = false;
  uint32_t storedRemaining_ = 0;
  uint32_t adler_ = 1;
  bool readingToEnd_ = false;
  bool streamEnded_ = false;
  ErrorCode error_ = ecNone;

  std::unique_ptr<TpelHuffmanPNG> litLenCoder_, distCoder_, codeLenCoder_;
  const TpelHuffmanPNG* litLen_ = nullptr;
  const TpelHuffmanPNG* dist_ = nullptr;
};

}  // namespace pelmora::png
