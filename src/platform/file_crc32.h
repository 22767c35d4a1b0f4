// The CRC-32 of a whole file: the identity the information rows show and the batch journal
// keys on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

// Read in 64 KiB blocks; nothing when the file cannot be read to its end.
std::optional<uint32_t> FileCrc32(const std::string& path);

}  // namespace pelmora
