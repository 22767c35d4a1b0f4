// The fixed tables of the deflate format (RFC 1951 3.2.5, 3.2.7) shared by the inflater and the
// encoder, plus the encoder's largest distance per distance code.
#pragma once

#include <array>
#include <cstdint>

namespace pelmora::deflate {

inline constexpr int kWindowSize = 32768;
inline constexpr int kWindowMask = kWindowSize - 1;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 258;
inline constexpr int kEndOfBlock = 256;
inline constexpr int kLitLenSymbols = 288;  // every coder is made for 288 symbols
inline constexpr int kMaxCodeLength = 15;

// Length codes 257..285: base length and extra bits.
inline constexpr std::array<uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<uint8_t, 29> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance codes 0..29: base distance and extra bits.
inline constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                           4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                           9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Largest distance each distance code covers.
inline constexpr std::array<uint16_t, 30> kDistanceMax = {
    1,   2,   3,   4,   6,    8,    12,   16,   24,   32,   48,   64,    96,    128,   192,
    256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576, 32768};

// Order in which the code-length code lengths are sent.
inline constexpr std::array<uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

namespace detail {

// The largest length code whose base does not exceed the length (258 is code 285, not 284).
constexpr std::array<uint16_t, kMaxMatch + 1> MakeLengthCodes() {
  std::array<uint16_t, kMaxMatch + 1> table{};
  int code = 0;
  for (int length = kMinMatch; length <= kMaxMatch; ++length) {
    while (code + 1 < 29 && kLengthBase[code + 1] <= length) ++code;
    table[length] = static_cast<uint16_t>(257 + code);
  }
  return table;
}

constexpr int SlowDistanceCode(int distance) {
  int code = 0;
  while (kDistanceMax[code] < distance) ++code;
  return code;
}

// Distances 1..512 directly, larger ones by (distance - 1) >> 7 (every code above 512 covers
// whole blocks of 128 distances).
constexpr std::array<uint8_t, 768> MakeDistanceCodes() {
  std::array<uint8_t, 768> table{};
  for (int d = 1; d <= 512; ++d) table[d - 1] = static_cast<uint8_t>(SlowDistanceCode(d));
  for (int i = 4; i < 256; ++i)
    table[512 + i] = static_cast<uint8_t>(SlowDistanceCode((i << 7) + 1));
  return table;
}

inline constexpr std::array<uint16_t, kMaxMatch + 1> kLengthCodes = MakeLengthCodes();
inline constexpr std::array<uint8_t, 768> kDistanceCodes = MakeDistanceCodes();

}  // namespace detail

// Length code (257..285) of a match length 3..258.
inline int LengthCode(int length) { return detail::kLengthCodes[length]; }
// Distance code (0..29) of a distance 1..32768: the first code whose largest distance covers it.
inline int DistanceCode(int distance) {
  return distance <= 512 ? detail::kDistanceCodes[distance - 1]
                         : detail::kDistanceCodes[512 + ((distance - 1) >> 7)];
}

}  // namespace pelmora::deflate
