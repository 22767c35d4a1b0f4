// TpelBlockCoder: one dynamic-code deflate block. It collects the block's symbols and their
// frequencies, builds the literal/length, distance and code-length codes, and writes the header
// (with the code lengths run-length coded) and the symbols.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/error_codes.h"
#include "codecs/png/deflate_bit_writer.h"
#include "codecs/png/huffman_png.h"

namespace pelmora::png {

class TpelBlockCoder {
 public:
  // A block holds at most this many entries; no symbol is started once 16383 are used.
  static constexpr size_t kBlockLimit = 16384;

  TpelBlockCoder();
  void Clear();
  size_t Count() const { return symbols_.size(); }
  bool Full() const { return symbols_.size() >= kBlockLimit - 1; }
  void AddLiteral(uint8_t value);
  void AddMatch(int length, int distance);
  // Adds the end of block and writes the block; 0, or the status of a failed code construction.
  ErrorCode Write(bool final, DeflateBitWriter& out);

 private:
  struct Token {
    uint8_t symbol;
    uint8_t extraBits;
    uint8_t extra;
  };
  // Code lengths as code-length symbols: non-zero lengths as themselves, zero runs as 0, 0 0,
  // 17 (3-10) or 18 (11-138); a sequence never shares a run with the next one.
  static void RunLengths(const uint8_t* lengths, int count, std::vector<Token>& tokens);

  std::vector<uint16_t> symbols_;  // a literal, or length + 256 followed by the distance
  std::array<uint32_t, 288> litLenFrequency_{};
  std::array<uint32_t, 30> distanceFrequency_{};
  TpelHuffmanPNG litLen_, distance_, codeLength_;
  std::vector<Token> tokens_;
};

}  // namespace pelmora::png
