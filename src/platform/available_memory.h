// How much memory the machine can give a new task without swapping: the kernel's own estimate,
// MemAvailable of /proc/meminfo (free memory plus the caches it can drop).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmora {

// MemAvailable of a /proc/meminfo text, in bytes; nothing when the line is missing.
std::optional<uint64_t> MemAvailableOf(std::string_view meminfo);
// The machine's now; nothing when /proc/meminfo cannot be read (no limit is then known).
std::optional<uint64_t> AvailableMemory();

}  // namespace pelmora
