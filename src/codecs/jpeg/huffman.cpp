/*
 * Builds and applies the JPEG codec's Huffman tables. For writing, counted Frequencies go through
 * BuildOptimal, which derives code lengths no longer than 16 bits and lists Symbols by length;
 * AssignCanonicalCodes then gives each symbol its code, and AppendTable writes Counts and Symbols
 * as a DHT body. For reading, SetCodes takes a DHT table's counts and symbols, checks them through
 * AssignCanonicalCodes and fills MaxCode, ValueOffset and Lookahead. Failures are recorded in
 * Status.
 */
#include "codecs/jpeg/huffman.h"

#include <algorithm>

#include "base/error_codes.h"

namespace pelmora {

TpelHuffmanBase::TpelHuffmanBase(int symbolCount, int maxCodeLength)
    : symbolCount_(symbolCount), maxCodeLength_(maxCodeLength) {
  Frequencies.assign(static_cast<size_t>(symbolCount) + 1, 0);
  CodeLengths.assign(static_cast<size_t>(symbolCount) + 1, 0);
  Codes.assign(static_cast<size_t>(symbolCount) + 1, 0);
}

void TpelHuffmanBase::Reset() {
  std::fill(Frequencies.begin(), Frequencies.end(), 0);
  std::fill(CodeLengths.begin(), CodeLengths.end(), 0);
  std::fill(Codes.begin(), Codes.end(), 0);
  Symbols.clear();
  Counts.fill(0);
  Status = ecNone;
}

void TpelHuffmanBase::ClearDecodeTables(int symbolCount) {
  // A negative count gives an empty list.
  Symbols.assign(static_cast<size_t>(std::max(symbolCount, 0)), 0);
  Counts.fill(0);
}

bool TpelHuffmanBase::AssignCanonicalCodes() {
  std::fill(CodeLengths.begin(), CodeLengths.end(), 0);
  std::fill(Codes.begin(), Codes.end(), 0);
  uint32_t code = 0;
  size_t k = 0;
  // Codes of one length are consecutive, and the shift after each length keeps them prefix-free:
  // counts 0, 2, 1 for lengths 1 to 3 give 00 and 01, then code 2 shifts to 4, giving 100.
  for (int length = 1; length <= maxCodeLength_; ++length) {
    for (int i = 0; i < Counts[length]; ++i, ++k) {
      if (k >= Symbols.size()) return (Status = ecException), false;  // missing value
      const uint8_t symbol = Symbols[k];
      // A symbol listed twice would get two codes; only the first one is kept for encoding.
      if (CodeLengths[symbol] == 0) {
        CodeLengths[symbol] = static_cast<uint8_t>(length);
        Codes[symbol] = static_cast<uint16_t>(code);
      }
      ++code;
    }
    // All codes of this length must fit in it (the all-ones code may be used by a decoder).
    if (code > (uint32_t{1} << length)) return (Status = ecException), false;
    code <<= 1;
  }
  return true;
}

TpelHuffmanJPEG::TpelHuffmanJPEG() : TpelHuffmanBase(256, 16) { Reset(); }

void TpelHuffmanJPEG::Reset() {
  TpelHuffmanBase::Reset();
  Frequencies[256] = 1;
}

void TpelHuffmanJPEG::ClearDecodeTables(int symbolCount) {
  TpelHuffmanBase::ClearDecodeTables(symbolCount);
  MaxCode.fill(-1);
  ValueOffset.fill(0);
  Lookahead.fill(0);
  Defined = false;
}

void TpelHuffmanJPEG::BuildOptimal() {
  constexpr int kAll = 257;
  std::array<uint64_t, kAll> freq{};
  std::array<int, kAll> codeSize{};
  std::array<int, kAll> others{};
  for (int i = 0; i < kAll; ++i) freq[i] = Frequencies[i];
  // Forced to 1 whatever was counted, so the reserved symbol has the least frequency and gets one
  // of the longest codes.
  freq[256] = 1;
  others.fill(-1);
  for (;;) {
    // The least frequent live symbol, ties to the higher number; then the next one likewise.
    int c1 = -1, c2 = -1;
    uint64_t v = UINT64_MAX;
    for (int i = 0; i < kAll; ++i)
      if (freq[i] && freq[i] <= v) v = freq[i], c1 = i;
    v = UINT64_MAX;
    for (int i = 0; i < kAll; ++i)
      if (freq[i] && freq[i] <= v && i != c1) v = freq[i], c2 = i;
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    // others chains the symbols of each merged tree; walking both chains adds one bit to every
    // symbol in the two trees, then c2's chain is hung onto the end of c1's.
    ++codeSize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codeSize[c1];
    }
    others[c1] = c2;
    ++codeSize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codeSize[c2];
    }
  }
  std::array<int, 33> bits{};
  for (int i = 0; i < kAll; ++i) {
    if (!codeSize[i]) continue;
    if (codeSize[i] > 32) {  // "Too many Huffman codes are defined"
      Status = ecException;
      return;
    }
    ++bits[codeSize[i]];
  }
  // Lengths above 16: two codes of length i become one of i - 1 and a shorter code is split.
  for (int i = 32; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (j > 0 && bits[j] == 0) --j;
      if (j <= 0) {  // "Missing Huffman code size"
        Status = ecException;
        return;
      }
      // Example: bits[17] = 2 and j = 15 give bits[17] 0, bits[16] one plus two more, and bits[15]
      // one less; the number of codes is unchanged.
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  // The reserved symbol's code leaves the longest used length.
  int longest = 16;
  while (longest > 0 && bits[longest] == 0) --longest;
  if (longest > 0) --bits[longest];
  Counts.fill(0);
  for (int i = 1; i <= 16; ++i) Counts[i] = static_cast<uint8_t>(bits[i]);
  Symbols.clear();
  // Symbols follow the unadjusted sizes, shortest first, so the first Counts[1] of them take
  // length 1 and so on; symbol 256 is left out, matching the count removed above.
  for (int length = 1; length <= 32; ++length)
    for (int s = 0; s < 256; ++s)
      if (codeSize[s] == length) Symbols.push_back(static_cast<uint8_t>(s));
  AssignCanonicalCodes();
}

bool TpelHuffmanJPEG::SetCodes(const uint8_t* counts16, const uint8_t* symbols) {
  int total = 0;
  for (int i = 0; i < 16; ++i) total += counts16[i];
  if (total > 256) {
    Status = ecHuffmanTooMany;
    return false;
  }
  ClearDecodeTables(total);
  Status = ecNone;
  for (int i = 0; i < 16; ++i) Counts[i + 1] = counts16[i];
  std::copy(symbols, symbols + total, Symbols.begin());
  if (!AssignCanonicalCodes()) return false;
  int32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    const int n = Counts[length];
    if (n) {
      // A code of this length plus ValueOffset is its index in Symbols: with 2 earlier symbols and
      // first code 4, the offset -2 maps code 4 to index 2.
      ValueOffset[length] = k - code;
      code += n;
      k += n;
      MaxCode[length] = code - 1;
      if (length <= kLookaheadBits) {
        // A code of at most 9 bits fills every 9-bit entry it prefixes: the 3-bit code 100 fills
        // entries 256 to 319.
        for (int c = code - n; c < code; ++c) {
          const int sym = Symbols[static_cast<size_t>(c + ValueOffset[length])];
          const int shift = kLookaheadBits - length;
          for (int fill = 0; fill < (1 << shift); ++fill)
            Lookahead[static_cast<size_t>((c << shift) | fill)] =
                static_cast<uint16_t>((length << 8) | sym);
        }
      }
    }
    code <<= 1;
  }
  MaxCode[17] = INT32_MAX;  // stops a search past 16 bits
  Defined = true;
  return true;
}

void TpelHuffmanJPEG::AppendTable(std::vector<uint8_t>& out) const {
  for (int i = 1; i <= 16; ++i) out.push_back(Counts[i]);
  out.insert(out.end(), Symbols.begin(), Symbols.end());
}

}  // namespace pelmora
