// Code tables of ITU-T T.4 (one-dimensional run codes, two-dimensional mode codes) shared by
// the fax coders, and the lookup tables their decoders build from them.
#pragma once

#include <array>
#include <cstdint>

namespace pelmora::ccitt {

struct FaxCode {
  uint16_t bits = 0;   // the code, right-aligned
  uint8_t length = 0;  // in bits
};

// Terminating codes for runs 0..63.
extern const std::array<FaxCode, 64> kWhiteTerminating;
extern const std::array<FaxCode, 64> kBlackTerminating;
// Make-up codes for runs 64, 128, ..., 1728 (index run / 64 - 1).
extern const std::array<FaxCode, 27> kWhiteMakeup;
extern const std::array<FaxCode, 27> kBlackMakeup;
// Make-up codes for runs 1792, 1856, ..., 2560 common to both colours (index (run - 1792) / 64).
extern const std::array<FaxCode, 13> kExtendedMakeup;

inline constexpr int kLongestMakeup = 2560;
inline constexpr FaxCode kEol{0x001, 12};

// Two-dimensional mode codes.
inline constexpr FaxCode kPassCode{0x1, 4};        // 0001
inline constexpr FaxCode kHorizontalCode{0x1, 3};  // 001
// Vertical modes VL3..VR3, index delta + 3.
inline constexpr std::array<FaxCode, 7> kVerticalCodes = {{
    {0x02, 7},  // VL3 0000010
    {0x02, 6},  // VL2 000010
    {0x2, 3},   // VL1 010
    {0x1, 1},   // V0  1
    {0x3, 3},   // VR1 011
    {0x03, 6},  // VR2 000011
    {0x03, 7},  // VR3 0000011
}};

// Decoding: entries are looked up with the next kRunLookupBits bits of the stream.
inline constexpr int kRunLookupBits = 13;
struct RunEntry {
  int16_t run = -1;    // run length of the code; -1 when the bits start no valid code
  uint8_t length = 0;  // bits of the code
};
using RunTable = std::array<RunEntry, 1u << kRunLookupBits>;
const RunTable& WhiteRunTable();
const RunTable& BlackRunTable();

enum class Mode : int8_t { Invalid, Pass, Horizontal, Vertical, Extension, Eol };
inline constexpr int kModeLookupBits = 7;
struct ModeEntry {
  Mode mode = Mode::Invalid;
  int8_t delta = 0;    // a1 - b1 of a vertical mode
  uint8_t length = 0;  // bits of the code
};
using ModeTable = std::array<ModeEntry, 1u << kModeLookupBits>;
const ModeTable& TwoDimensionalModeTable();

}  // namespace pelmora::ccitt
