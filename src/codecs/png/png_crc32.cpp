/*
 * Advances a reflected CRC-32 register over a byte range with eight 256-entry tables built at
 * compile time. Table 0 is the classic byte table, and table k gives the effect of a byte followed
 * by k zero bytes, so eight input bytes fold into the register with eight lookups. Bytes left
 * after the last full group go one at a time.
 */
#include "codecs/png/png_crc32.h"

#include <array>
#include <cstring>

namespace pelmora::png {

namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

uint32_t Crc32Update(uint32_t reg, const uint8_t* data, size_t size) {
  const auto& t = kTables;
  // Slicing by 8 assumes little-endian loads, which every supported target has.
  while (size >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, data, 4);
    std::memcpy(&hi, data + 4, 4);
    // The register meets only the first four bytes; the next four enter the result through tables
    // 3 to 0.
    lo ^= reg;
    reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    data += 8;
    size -= 8;
  }
  while (size--) reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xFF];
  return reg;
}

}  // namespace pelmora::png
