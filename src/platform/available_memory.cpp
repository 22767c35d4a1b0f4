#include "platform/available_memory.h"

#include <charconv>

#include "platform/file_util.h"

namespace pelmora {

std::optional<uint64_t> MemAvailableOf(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  size_t at = 0;
  while (at < meminfo.size()) {
    const size_t end = std::min(meminfo.find('\n', at), meminfo.size());
    std::string_view line = meminfo.substr(at, end - at);
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    uint64_t kibibytes = 0;
    const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), kibibytes);
    if (ec != std::errc() || rest == line.data()) return std::nullopt;
    return kibibytes * 1024;  // the kernel writes "kB" and means KiB
  }
  return std::nullopt;
}

std::optional<uint64_t> AvailableMemory() {
  // /proc files report a size of 0, so they are read to their end rather than by their size.
  const std::optional<std::string> text = ReadWholeFile("/proc/meminfo");
  if (!text) return std::nullopt;
  return MemAvailableOf(*text);
}

}  // namespace pelmora
