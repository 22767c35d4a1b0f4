// TpelHuffmanPNG: one deflate Huffman code of up to 288 symbols and 15 bits. The encoder fills
// the frequencies and calls BuildOptimal; the inflater sets code lengths and calls SetCodes,
// which also builds the lookup table DecodeSymbol uses.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/error_codes.h"

namespace pelmora::png {

class TpelHuffmanPNG {
 public:
  static constexpr int kSymbols = 288;
  static constexpr int kMaxLength = 15;
  // Bits resolved by the first table lookup; longer codes take a second one.
  static constexpr int kRootBits = 10;

  // Status values (ecNone = usable).
  static constexpr ErrorCode kNoSymbols = ecHuffmanUndefined;   // BuildOptimal found no frequency
  static constexpr ErrorCode kTooManyCodes = ecHuffmanTooMany;  // more codes than symbols fit
  // A self-check of BuildOptimal failed.
  static constexpr ErrorCode kInconsistent = ecCompressionError;
  // SetCodes: lengths no prefix code can have.
  static constexpr ErrorCode kOversubscribed = ecDecompressionNotSupported;

  TpelHuffmanPNG();

  // Zeroes frequencies, lengths and codes.
  void Reset();

  // Canonical codes (RFC 1951 3.2.2) and the decoding table from the lengths of symbols
  // 0..count-1. An incomplete set is accepted (its unused codes decode as invalid); a set whose
  // lengths over-subscribe the code space is refused.
  ErrorCode SetCodes(int count);

  // Code lengths of at most `limit` bits from the frequencies of all 288 symbols, by the
  // merging procedure of ITU-T T.81 Annex K.2 (ties to the higher symbol number), the length
  // limiting of Annex K.3, and canonical codes, stored bit-reversed for an LSB-first writer.
  ErrorCode BuildOptimal(int limit);

  // Decoding table, indexed by the next kRootBits input bits (least significant first). Entry:
  // 0 no code; a leaf: symbol << 8 | bits to consume; a link: kLink | offset << 8 | index bits
  // of the second-level table at `offset`, indexed by the bits after the first kRootBits.
  static constexpr uint32_t kLink = 0x80000000u;
  const uint32_t* Table() const { return table_.data(); }

  std::array<uint32_t, kSymbols + 1> Frequency{};
  std::array<uint8_t, kSymbols + 1> CodeLength{};
  std::array<uint16_t, kSymbols + 1> Code{};
  ErrorCode Status = ecNone;
  bool TablesValid = false;
  int SymbolsInUse = 0;

 private:
  // Canonical codes from CodeLength (most significant bit first); false when over-subscribed.
  bool AssignCanonicalCodes(int count);

  std::vector<uint32_t> table_;
};

}  // namespace pelmora::png
