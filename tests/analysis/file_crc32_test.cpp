// The CRC-32 that the information rows show and the batch journal keys on: the check value of
// the ZIP and PNG CRC, and the eight-bytes-at-a-time update against the one-byte-at-a-time
// definition for every length, alignment and split of a buffer.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "analysis/file_crc32.h"

namespace pelmora {
namespace {

uint32_t BytewiseUpdate(uint32_t reg, std::span<const uint8_t> bytes) {
  const uint32_t* table = Crc32Table();
  for (uint8_t b : bytes) reg = (reg >> 8) ^ table[(reg ^ b) & 0xFF];
  return reg;
}

TEST(Crc32, CheckValueAndEveryLengthAlignmentAndSplit) {
  constexpr std::string_view check = "123456789";
  EXPECT_EQ(Crc32({reinterpret_cast<const uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);

  std::mt19937 random(7);
  std::vector<uint8_t> data(300 + 8);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= data.size(); ++length) {
      const std::span<const uint8_t> bytes(data.data() + offset, length);
      const uint32_t expected = BytewiseUpdate(0xFFFFFFFFu, bytes);
      ASSERT_EQ(Crc32Update(0xFFFFFFFFu, bytes), expected) << offset << " " << length;
      // Continued over any split, as a file read in blocks is.
      const size_t split = length / 3;
      ASSERT_EQ(Crc32Update(Crc32Update(0xFFFFFFFFu, bytes.first(split)), bytes.subspan(split)),
                expected)
          << offset << " " << length;
    }
  }
}

}  // namespace
}  // namespace pelmora
