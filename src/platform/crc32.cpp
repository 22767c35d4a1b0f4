#include "platform/crc32.h"

#include <array>

#include "platform/byte_order.h"

namespace pelmora {

namespace {

// Table k gives the register's change for a byte followed by k zero bytes, so eight bytes are
// folded in with eight lookups and no dependency between them ("slicing by 8"); table 0 is the
// usual one. Built at compile time: a call pays no check that the tables exist, which counts for
// the many short calls of PNG chunk headers.
using SlicedTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SlicedTables MakeTables() {
  SlicedTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][n] = c;
  }
  for (size_t k = 1; k < t.size(); ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr SlicedTables kTables = MakeTables();

}  // namespace

uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes) {
  const SlicedTables& t = kTables;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    const uint32_t one = Le32(p) ^ reg;
    const uint32_t two = Le32(p + 4);
    reg = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
          t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
  }
  for (; left > 0; --left, ++p) reg = (reg >> 8) ^ t[0][(reg ^ *p) & 0xFF];
  return reg;
}

}  // namespace pelmora
