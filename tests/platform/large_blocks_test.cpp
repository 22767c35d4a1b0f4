// Blocks of every size: zero-filled when asked (also when the memory was used and given back
// before), writable to their last byte, and aligned to the large page from 1 MB on (where the
// build is not checking bounds).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/large_blocks.h"
#include "platform/zeroed_allocator.h"

namespace pelmora {
namespace {

bool AllZero(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

TEST(LargeBlocks, ZeroedBlocksAreZeroEvenWhereMemoryWasUsedBefore) {
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{4095}, (size_t{1} << 20) - 1,
                             size_t{1} << 20, kLargePageBytes + 1, size_t{9} << 20}) {
    SCOPED_TRACE(bytes);
    for (int round = 0; round < 3; ++round) {
      // A dirty block of the same size given back first, so that the next one may reuse it.
      auto dirty = MakeBlockArray<uint8_t>(std::max<size_t>(bytes, 1), BlockFill::kUninitialised);
      std::memset(dirty.get(), 0xAB, std::max<size_t>(bytes, 1));
      dirty.reset();
      const BlockArray<uint8_t> block = MakeBlockArray<uint8_t>(bytes, BlockFill::kZeroed);
      EXPECT_TRUE(AllZero(block.get(), bytes));
      if (bytes > 0) block[bytes - 1] = 1;
    }
  }
}

TEST(LargeBlocks, BlocksOfAMegabyteOrMoreStartOnALargePage) {
  if (kExactBlocks) GTEST_SKIP() << "under AddressSanitizer every block is an exact malloc block";
  for (const size_t bytes : {size_t{1} << 20, size_t{3} << 20, size_t{12} << 20}) {
    const auto block = MakeBlockArray<float>(bytes / sizeof(float), BlockFill::kUninitialised);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kLargePageBytes, 0u) << bytes;
  }
}

TEST(LargeBlocks, ReleasingTheFrontKeepsTheRest) {
  // Mapped blocks give back whole 2 MB pages below the offset and keep everything above it;
  // other blocks keep all of their memory and contents.
  for (const size_t bytes : {size_t{4096}, size_t{5} << 20}) {
    SCOPED_TRACE(bytes);
    void* block = AllocateBlock(bytes, BlockFill::kUninitialised);
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<uint8_t*>(block);
    std::memset(data, 0xA5, bytes);
    const bool mapped = bytes >= (size_t{1} << 20) && !kExactBlocks;
    const size_t passed = kLargePageBytes + 12345;
    const size_t released = ReleaseBlockFront(block, bytes, passed);
    EXPECT_EQ(released, mapped ? kLargePageBytes : 0);
    EXPECT_EQ(ReleaseBlockFront(block, bytes, kLargePageBytes - 1), 0u);  // no whole page
    for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(data[i], i < released ? 0 : 0xA5) << i;
    EXPECT_EQ(data[bytes - 1], 0xA5);
    // Past the end counts as the end: every whole page of the block.
    EXPECT_EQ(ReleaseBlockFront(block, bytes, bytes * 2),
              mapped ? bytes / kLargePageBytes * kLargePageBytes : 0);
    FreeBlock(block, bytes);
  }
}

TEST(LargeBlocks, ZeroedVectorsGrowWithZerosAndAbsurdSizesThrow) {
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> bits;
  for (const size_t size : {size_t{100}, size_t{3} << 20, size_t{5} << 20}) {
    bits.resize(size);
    EXPECT_TRUE(AllZero(bits.data(), size));
    std::fill(bits.begin(), bits.end(), uint8_t{7});
    bits.clear();
  }
  // A count whose bytes overflow is refused before any memory is asked for.
  EXPECT_THROW(MakeBlockArray<double>(static_cast<size_t>(-1) / 4, BlockFill::kZeroed),
               std::bad_alloc);
  // AddressSanitizer's allocator stops the program on such sizes instead of failing.
  if (!kExactBlocks) {
    EXPECT_EQ(AllocateBlock(static_cast<size_t>(-1) - 10, BlockFill::kZeroed), nullptr);
    EXPECT_THROW(MakeBlockArray<uint8_t>(size_t{1} << 50, BlockFill::kUninitialised),
                 std::bad_alloc);
  }
}

}  // namespace
}  // namespace pelmora
