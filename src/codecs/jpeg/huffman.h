// Huffman coders of the JPEG codec. TpelHuffmanBase keeps per symbol a frequency, a code length
// and a code, the ordered symbol list and a status; TpelHuffmanJPEG is the 256-symbol, 16-bit
// variant that builds optimal tables from counted frequencies (writer, T.81 K.2/K.3) and
// canonical decoding tables from a DHT segment (reader, T.81 C and F.2.2.3).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/error_codes.h"

namespace pelmora {

class TpelHuffmanBase {
 public:
  TpelHuffmanBase(int symbolCount, int maxCodeLength);
  virtual ~TpelHuffmanBase() = default;

  // Zeroes frequencies, lengths, codes and the symbol list; Status 0.
  virtual void Reset();
  virtual void ClearDecodeTables(int symbolCount);
  // Derives code lengths and codes from Frequencies; failures leave Status 61.
  virtual void BuildOptimal() = 0;

  int SymbolCount() const { return symbolCount_; }
  int MaxCodeLength() const { return maxCodeLength_; }

  // One more entry than SymbolCount: the reserved symbol that keeps any code from being all ones.
  std::vector<uint32_t> Frequencies;
  std::vector<uint8_t> CodeLengths;
  std::vector<uint16_t> Codes;
  std::vector<uint8_t> Symbols;      // by increasing code length, then symbol number
  std::array<uint8_t, 33> Counts{};  // codes per length (index = length)
  ErrorCode Status = ecNone;

 protected:
  // Assigns canonical codes from Counts and Symbols; false (Status 61) when they cannot be codes.
  bool AssignCanonicalCodes();

 private:
  int symbolCount_;
  int maxCodeLength_;
};

class TpelHuffmanJPEG : public TpelHuffmanBase {
 public:
  static constexpr int kLookaheadBits = 9;

  TpelHuffmanJPEG();
  // Also counts the reserved symbol 256 once.
  void Reset() override;
  void ClearDecodeTables(int symbolCount) override;
  void BuildOptimal() override;
  // Reader: takes the 16 counts and the symbols of a DHT table and builds the decoding tables.
  // Status 25 for more than 256 symbols, 61 when the counts cannot form a prefix code.
  bool SetCodes(const uint8_t* counts16, const uint8_t* symbols);
  // The table body of a DHT segment: 16 counts, then the symbols.
  void AppendTable(std::vector<uint8_t>& out) const;

  bool Defined = false;
  // Decoding tables: per length the largest code (-1 when none) and the offset that maps a code
  // of that length to its index in Symbols; for codes up to kLookaheadBits long a direct table
  // of (length << 8 | symbol), 0 when the code is longer.
  std::array<int32_t, 18> MaxCode{};
  std::array<int32_t, 17> ValueOffset{};
  std::array<uint16_t, 1 << kLookaheadBits> Lookahead{};
};

}  // namespace pelmora
