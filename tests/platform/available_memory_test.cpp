// MemAvailable as the kernel writes it, and the machine's own figure.
#include <gtest/gtest.h>

#include "platform/available_memory.h"

namespace pelmora {
namespace {

TEST(AvailableMemory, ReadsMemAvailableInKibibytes) {
  EXPECT_EQ(MemAvailableOf("MemTotal:       16318412 kB\nMemFree:         1022716 kB\n"
                           "MemAvailable:    9876543 kB\nBuffers:          514736 kB\n"),
            uint64_t{9876543} * 1024);
  EXPECT_EQ(MemAvailableOf("MemTotal: 100 kB\nMemFree: 50 kB\n"), std::nullopt);  // old kernels
  EXPECT_EQ(MemAvailableOf("MemAvailable: lots\n"), std::nullopt);
  EXPECT_EQ(MemAvailableOf(""), std::nullopt);
  const std::optional<uint64_t> now = AvailableMemory();
  ASSERT_TRUE(now.has_value());
  EXPECT_GT(*now, uint64_t{1} << 20);
}

}  // namespace
}  // namespace pelmora
