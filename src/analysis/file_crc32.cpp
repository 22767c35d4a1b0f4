/*
 * Computes the table-driven CRC-32 over memory or a whole file. FileCrc32 feeds 64 KiB blocks
 * through Crc32Update and fails on a short read.
 */
#include "analysis/file_crc32.h"

#include <array>
#include <vector>

#include "platform/stream.h"

namespace pelmora {

const uint32_t* Crc32Table() {
  // A function-local static, so the table is built once, on the first call.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table.data();
}

uint32_t Crc32Update(uint32_t reg, std::span<const uint8_t> bytes) {
  const uint32_t* table = Crc32Table();
  // Each byte picks the table entry by the register's low byte xor the data, then shifts the
  // register in.
  for (uint8_t b : bytes) reg = (reg >> 8) ^ table[(reg ^ b) & 0xFF];
  return reg;
}

uint32_t Crc32(std::span<const uint8_t> bytes) { return ~Crc32Update(0xFFFFFFFFu, bytes); }

std::optional<uint32_t> FileCrc32(const std::string& path) {
  FileStream file;
  if (!file.Open(path, FileStream::Mode::Read)) return std::nullopt;
  std::vector<uint8_t> block(65536);
  uint32_t reg = 0xFFFFFFFFu;
  int64_t expected = file.Size();
  int64_t total = 0;
  for (;;) {
    const int64_t n = file.Read(block.data(), static_cast<int64_t>(block.size()));
    if (n <= 0) break;
    reg = Crc32Update(reg, std::span<const uint8_t>(block.data(), static_cast<size_t>(n)));
    total += n;
  }
  // Reading stops at 0 or an error; fewer bytes than the size seen at open means the file was not
  // read whole.
  if (total < expected) return std::nullopt;  // the file could not be read to its end
  return ~reg;
}

}  // namespace pelmora
