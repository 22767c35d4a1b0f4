/*
 * Computes a file's CRC-32 by feeding 64 KiB blocks through Crc32Update, starting from all ones
 * and complementing the result at the end.
 */
#include "platform/file_crc32.h"

#include <span>
#include <vector>

#include "platform/crc32.h"
#include "platform/stream.h"

namespace pelmora {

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
  // A read error ends the loop early and leaves the total below the size found at opening.
  if (total < expected) return std::nullopt;  // the file could not be read to its end
  return ~reg;
}

}  // namespace pelmora
