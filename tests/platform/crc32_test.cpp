// The one CRC-32 of PNG chunks, file identities and the batch journal: the standard check value,
// the eight-bytes-at-a-time update against the bit-at-a-time definition for every length,
// alignment and split of a buffer, and a large buffer against zlib's crc32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

#include "platform/crc32.h"

namespace pelmora {
namespace {

uint32_t BitwiseUpdate(uint32_t reg, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    reg ^= b;
    for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
  }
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
      const uint32_t expected = BitwiseUpdate(0xFFFFFFFFu, bytes);
      ASSERT_EQ(Crc32Update(0xFFFFFFFFu, bytes), expected) << offset << " " << length;
      // Continued over any split, as a file read in blocks is.
      const size_t split = length / 3;
      ASSERT_EQ(Crc32Update(Crc32Update(0xFFFFFFFFu, bytes.first(split)), bytes.subspan(split)),
                expected)
          << offset << " " << length;
    }
  }
}

TEST(Crc32, LargeBufferAgreesWithZlib) {
  std::mt19937 random(11);
  std::vector<uint8_t> data((5 << 20) + 3);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  const uint32_t zlibCrc = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
  EXPECT_EQ(Crc32(data), zlibCrc);
}

}  // namespace
}  // namespace pelmora
