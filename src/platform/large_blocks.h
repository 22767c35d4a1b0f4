// Memory for blocks of megabytes (pixel rows, transform outputs), asked of the kernel in 2 MB
// pages where it allows that (transparent huge pages on request, MADV_HUGEPAGE): the first touch
// of 2 MB is then one page fault instead of 512, which on virtual machines costs more than the
// work done on the block. Smaller blocks, and builds under AddressSanitizer (whose bounds checks
// must see each block's exact size), take plain malloc/calloc memory. Release with std::free.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace pelmora {

inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

enum class BlockFill { kZeroed, kUninitialised };

// nullptr when the memory cannot be had.
void* AllocateBlock(std::size_t bytes, BlockFill fill);

struct FreeBlock {
  void operator()(void* block) const noexcept { std::free(block); }
};

// An array of `count` T that is not initialised, for plain numbers only.
template <typename T>
std::unique_ptr<T[], FreeBlock> MakeUninitialisedArray(std::size_t count) {
  static_assert(std::is_trivial_v<T>, "only for plain numbers");
  if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  void* block = AllocateBlock(count * sizeof(T), BlockFill::kUninitialised);
  if (!block) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeBlock>(static_cast<T*>(block));
}

}  // namespace pelmora
