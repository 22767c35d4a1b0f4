// What a file of a batch is, as far as its journal is concerned: its size and CRC-32. A file
// with the same name, size and CRC is taken for the same file; an edit that keeps the size
// (other pixels in the same number of bytes) changes the CRC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct BatchFileIdentity {
  int64_t size = 0;
  uint32_t crc32 = 0;
  bool operator==(const BatchFileIdentity&) const = default;
};

// The file at `path` as it is now; nothing when it cannot be examined or read to its end.
std::optional<BatchFileIdentity> IdentifyBatchFile(const std::string& path);
// The identity a file holding exactly these bytes has.
BatchFileIdentity IdentifyBatchBytes(std::string_view bytes);

}  // namespace pelmora
