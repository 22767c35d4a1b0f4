// ZeroedAllocator: a vector allocator that takes its memory from calloc and leaves elements
// default-initialised. Large pixel blocks come from fresh zero pages of the kernel, so a bitmap
// starts zero-filled without a separate pass over every byte before the decoder writes it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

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
    void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }

  // Growing the vector keeps the zeros calloc gave; copies and fills still write their values.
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
