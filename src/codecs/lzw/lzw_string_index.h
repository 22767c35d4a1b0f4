// LzwStringIndex: the LZW encoder's string table as a map (prefix code, next byte) -> code.
// LZW tables are closed under prefixes, so walking this map byte by byte finds the same longest
// match as comparing every stored string with the input; it is an open-addressing hash with
// linear probing, at most half full (4096 codes in 8192 slots), emptied with one fill.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pelmora {

class LzwStringIndex {
 public:
  static constexpr int kSlotBits = 13;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  LzwStringIndex() : slots_(kSlots, kEmpty) {}

  void Clear() { std::fill(slots_.begin(), slots_.end(), kEmpty); }

  // The code of string (prefix, byte), or -1.
  int Find(uint32_t prefix, uint32_t byte) const {
    const uint32_t key = (prefix << 8) | byte;
    for (uint32_t i = Hash(key);; i = (i + 1) & (kSlots - 1)) {
      const uint32_t slot = slots_[i];
      if (slot == kEmpty) return -1;
      if ((slot >> 12) == key) return static_cast<int>(slot & 0xFFF);
    }
  }

  // Stores a string that is not present yet; code below 4096, prefix below 4096.
  void Add(uint32_t prefix, uint32_t byte, uint32_t code) {
    const uint32_t key = (prefix << 8) | byte;
    uint32_t i = Hash(key);
    while (slots_[i] != kEmpty) i = (i + 1) & (kSlots - 1);
    slots_[i] = (key << 12) | code;
  }

 private:
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

  // key (20 bits) above code (12 bits); all ones is never a valid pair (code 4095 with
  // prefix 4095 is never stored: the table is reset before code 4093).
  std::vector<uint32_t> slots_;
};

}  // namespace pelmora
