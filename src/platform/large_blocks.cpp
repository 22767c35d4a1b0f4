#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace pelmora {

namespace {

// From 1 MB on, a block is mapped in whole large pages; what its last one holds beyond the block
// (less than 2 MB, and only once touched) is the price of 256 page faults or more.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

bool IsMapped(std::size_t bytes) {
  return !kExactBlocks && bytes >= kLargeBlockBytes &&
         bytes <= static_cast<std::size_t>(-1) / 2 - kLargePageBytes;
}

std::size_t MappedLength(std::size_t bytes) {
  return (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
}

// A mapping of `length` bytes starting on a large page: one page more is mapped, and what lies
// before and after the aligned part is unmapped again.
void* MapAligned(std::size_t length) {
  const std::size_t reserved = length + kLargePageBytes;
  void* start = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = (first + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
  if (aligned > first) munmap(start, aligned - first);
  const std::uintptr_t end = first + reserved;
  if (end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* AllocateBlock(std::size_t bytes, BlockFill fill) {
  if (!IsMapped(bytes)) {
    const std::size_t size = bytes == 0 ? 1 : bytes;
    return fill == BlockFill::kZeroed ? std::calloc(size, 1) : std::malloc(size);
  }
  const std::size_t length = MappedLength(bytes);
  void* block = MapAligned(length);
  // Ignored where the kernel has no such pages or they are switched off. Fresh anonymous pages
  // read as zeros, so a zero-filled block needs no pass of its own.
#if defined(MADV_HUGEPAGE)
  if (block) madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void* AllocateElements(std::size_t count, std::size_t size, BlockFill fill) {
  if (size != 0 && count > static_cast<std::size_t>(-1) / size) throw std::bad_alloc();
  void* block = AllocateBlock(count * size, fill);
  if (!block) throw std::bad_alloc();
  return block;
}

std::size_t ReleaseBlockFront(void* block, std::size_t bytes, std::size_t passed) noexcept {
  if (!block || !IsMapped(bytes)) return 0;
  const std::size_t whole = (passed < bytes ? passed : bytes) / kLargePageBytes * kLargePageBytes;
  if (whole == 0 || madvise(block, whole, MADV_DONTNEED) != 0) return 0;
  return whole;
}

void FreeBlock(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (IsMapped(bytes)) {
    munmap(block, MappedLength(bytes));
  } else {
    std::free(block);
  }
}

}  // namespace pelmora
