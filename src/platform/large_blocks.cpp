#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <cstring>

namespace pelmora {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kExactBlocks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kExactBlocks = true;
#else
constexpr bool kExactBlocks = false;
#endif
#else
constexpr bool kExactBlocks = false;
#endif

// From 1 MB on, a block takes whole large pages; what its last one holds beyond the block (less
// than 2 MB) is the price of 256 page faults or more.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

std::size_t RoundUpToLargePages(std::size_t bytes) {
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

}  // namespace

void* AllocateBlock(std::size_t bytes, BlockFill fill) {
  if (bytes == 0) bytes = 1;
  if (kExactBlocks || bytes < kLargeBlockBytes || bytes > static_cast<std::size_t>(-1) / 2) {
    return fill == BlockFill::kZeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
  }
  // Aligned to and a whole number of large pages, so that every page of the block can be a
  // large one; the advice is taken before the first touch, and ignored where the kernel has no
  // such pages or they are switched off.
  const std::size_t rounded = RoundUpToLargePages(bytes);
  void* block = nullptr;
  if (posix_memalign(&block, kLargePageBytes, rounded) != 0) return nullptr;
  madvise(block, rounded, MADV_HUGEPAGE);
  if (fill == BlockFill::kZeroed) std::memset(block, 0, bytes);
  return block;
}

}  // namespace pelmora
