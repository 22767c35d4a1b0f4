/*
 * Builds canonical deflate codes from code lengths and a two-level decoding table. The root has
 * 1024 entries indexed by the next ten input bits, and each root prefix that longer codes share
 * gets its own second table. SetCodes must follow the filling of CodeLength; Reset clears
 * everything for reuse.
 */
#include "codecs/png/huffman_png.h"

#include <algorithm>

namespace pelmora::png {

namespace {

// Deflate sends codes most significant bit first into an LSB-first stream, so table indices use
// the reversed code.
uint32_t Reverse(uint32_t code, int length) {
  uint32_t out = 0;
  for (int i = 0; i < length; ++i) {
    out = (out << 1) | (code & 1);
    code >>= 1;
  }
  return out;
}

}  // namespace

TpelHuffmanPNG::TpelHuffmanPNG() { table_.reserve((1u << kRootBits) + kSymbols * 32); }

void TpelHuffmanPNG::Reset() {
  Frequency.fill(0);
  CodeLength.fill(0);
  Code.fill(0);
  Status = ecNone;
  TablesValid = false;
  SymbolsInUse = 0;
}

bool TpelHuffmanPNG::AssignCanonicalCodes(int count) {
  int lengthCount[kMaxLength + 1] = {};
  for (int s = 0; s < count; ++s) ++lengthCount[CodeLength[s]];
  lengthCount[0] = 0;
  int left = 1;
  for (int len = 1; len <= kMaxLength; ++len) {
    // left counts the codes of this length still free. For lengths {1,1,1}, after length 1 left =
    // 2 - 3 = -1, which is over-subscribed.
    left = (left << 1) - lengthCount[len];
    if (left < 0) return false;
  }
  int next[kMaxLength + 2] = {};
  int code = 0;
  for (int len = 1; len <= kMaxLength; ++len) {
    // The first code of each length follows the last code of the shorter lengths. For example,
    // lengths 2,1,3,3 give 10, 0, 110, 111.
    code = (code + lengthCount[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int len = CodeLength[s];
    Code[s] = len ? static_cast<uint16_t>(next[len]++) : 0;
  }
  return true;
}

ErrorCode TpelHuffmanPNG::SetCodes(int count) {
  SymbolsInUse = count;
  TablesValid = false;
  if (!AssignCanonicalCodes(count)) {
    Status = kOversubscribed;
    return Status;
  }
  constexpr uint32_t kRootSize = 1u << kRootBits;
  table_.assign(kRootSize, 0);
  // Longest code under each root prefix decides the size of that prefix's second table.
  uint8_t longest[kRootSize] = {};
  bool anyLong = false;
  for (int s = 0; s < count; ++s) {
    const int len = CodeLength[s];
    if (len == 0) continue;
    const uint32_t reversed = Reverse(Code[s], len);
    if (len <= kRootBits) {
      const uint32_t entry = (static_cast<uint32_t>(s) << 8) | static_cast<uint32_t>(len);
      // A short code fills every root slot whose low len bits equal it, that is every 2^len-th
      // entry from its reversed value.
      for (uint32_t i = reversed; i < kRootSize; i += 1u << len) table_[i] = entry;
    } else {
      uint8_t& l = longest[reversed & (kRootSize - 1)];
      l = std::max<uint8_t>(l, static_cast<uint8_t>(len));
      anyLong = true;
    }
  }
  if (anyLong) {
    for (uint32_t prefix = 0; prefix < kRootSize; ++prefix) {
      if (!longest[prefix]) continue;
      // Each second table gets enough index bits for the longest code under its prefix.
      const int bits = longest[prefix] - kRootBits;
      const uint32_t offset = static_cast<uint32_t>(table_.size());
      table_.resize(offset + (1u << bits), 0);
      table_[prefix] = kLink | (offset << 8) | static_cast<uint32_t>(bits);
    }
    for (int s = 0; s < count; ++s) {
      const int len = CodeLength[s];
      if (len <= kRootBits) continue;
      const uint32_t reversed = Reverse(Code[s], len);
      const uint32_t link = table_[reversed & (kRootSize - 1)];
      const uint32_t offset = (link >> 8) & 0x7FFFFF;
      const int bits = static_cast<int>(link & 0xFF);
      const int rest = len - kRootBits;
      const uint32_t entry = (static_cast<uint32_t>(s) << 8) | static_cast<uint32_t>(rest);
      // The same replication is done in the second table, over the bits after the root bits.
      for (uint32_t i = reversed >> kRootBits; i < (1u << bits); i += 1u << rest)
        table_[offset + i] = entry;
    }
  }
  Status = ecNone;
  TablesValid = true;
  return Status;
}

}  // namespace pelmora::png
