// Memory for blocks of megabytes (pixel rows, transform outputs), mapped from the kernel in 2 MB
// pages where it allows that (transparent huge pages on request, MADV_HUGEPAGE): the first touch
// of 2 MB is then one page fault instead of 512, which on virtual machines costs more than the
// work done on the block. Such a block comes zero-filled from the kernel, is touched only where
// it is used, and goes back to the kernel when freed. Smaller blocks, and builds under
// AddressSanitizer (whose bounds checks must see each block's exact size), take plain
// malloc/calloc memory.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace pelmora {

inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// True in builds under AddressSanitizer: every block is then an exact malloc/calloc block.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kExactBlocks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kExactBlocks = true;
#else
inline constexpr bool kExactBlocks = false;
#endif
#else
inline constexpr bool kExactBlocks = false;
#endif

enum class BlockFill { kZeroed, kUninitialised };

// nullptr when the memory cannot be had. Give it back with FreeBlock and the same size.
void* AllocateBlock(std::size_t bytes, BlockFill fill);
void FreeBlock(void* block, std::size_t bytes) noexcept;

// Gives the whole 2 MB pages of a mapped block that lie below offset `passed` back to the system
// while the block lives on, for a block read once from front to back whose front is done with;
// those bytes read as zeros afterwards. Returns the offset below which the block's memory is
// now given back (a multiple of kLargePageBytes, 0 for a block that is not mapped: below a
// megabyte, or under AddressSanitizer, a block keeps its memory until it is freed).
std::size_t ReleaseBlockFront(void* block, std::size_t bytes, std::size_t passed) noexcept;

// `count` elements of `size` bytes; throws std::bad_alloc when their bytes overflow or the
// memory cannot be had. For allocators and arrays of plain numbers.
void* AllocateElements(std::size_t count, std::size_t size, BlockFill fill);

// A deleter that remembers the size the block was asked for.
struct BlockDeleter {
  std::size_t bytes = 0;
  void operator()(void* block) const noexcept { FreeBlock(block, bytes); }
};

template <typename T>
using BlockArray = std::unique_ptr<T[], BlockDeleter>;

// An array of `count` T, zero-filled or not; for plain numbers only. Throws std::bad_alloc.
template <typename T>
BlockArray<T> MakeBlockArray(std::size_t count, BlockFill fill) {
  static_assert(std::is_trivial_v<T>, "only for plain numbers");
  return BlockArray<T>(static_cast<T*>(AllocateElements(count, sizeof(T), fill)),
                       BlockDeleter{count * sizeof(T)});
}

}  // namespace pelmora
