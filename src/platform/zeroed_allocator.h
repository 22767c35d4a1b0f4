// ZeroedAllocator: a vector allocator that takes zero-filled memory (AllocateBlock: calloc, or
// large pages for blocks of megabytes) and leaves elements default-initialised, so a bitmap
// starts zero-filled without a second pass over every byte before the decoder writes it.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/large_blocks.h"

namespace pelmora {

template <typename T>
class ZeroedAllocator {
  static_assert(std::is_trivial_v<T>, "only for plain bytes and numbers");

 public:
  using value_type = T;

  ZeroedAllocator() noexcept = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    return static_cast<T*>(AllocateElements(n, sizeof(T), BlockFill::kZeroed));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }

  // Growing the vector keeps the zeros the new block came with; copies and fills still write their
  // values.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace pelmora
