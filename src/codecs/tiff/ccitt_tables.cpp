/*
 * Holds the fax code tables as bit strings and builds, once each, the lookup tables that the
 * decoders index with peeked bits. C turns a string of '0' and '1' into a FaxCode at compile time.
 * BuildRunTable fills a run table from one colour's terminating and make-up codes plus the shared
 * extended make-up codes. BuildModeTable fills the two-dimensional mode table. Each lookup entry
 * gives the run or mode together with the code's length, which the decoder then skips.
 */
#include "codecs/tiff/ccitt_tables.h"

namespace pelmora::ccitt {

namespace {

// The tables below are written as the bit strings of the recommendation, which keeps them easy
// to compare with it.
constexpr FaxCode C(const char* bits) {
  // Each character shifts in one bit and adds one to the length, so C("011") gives bits 3 and
  // length 3. bits is 16 bits wide, so a string holds at most 16 characters.
  FaxCode code;
  for (const char* p = bits; *p; ++p) {
    code.bits = static_cast<uint16_t>((code.bits << 1) | (*p == '1' ? 1 : 0));
    ++code.length;
  }
  return code;
}

}  // namespace

// The code tables keep their rows of run lengths.
// clang-format off
const std::array<FaxCode, 64> kWhiteTerminating = {{
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),
    C("1110"),     C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),
    C("001000"),   C("000011"),   C("110100"),   C("110101"),   C("101010"),   C("101011"),
    C("0100111"),  C("0001100"),  C("0001000"),  C("0010111"),  C("0000011"),  C("0000100"),
    C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),  C("0011000"),  C("00000010"),
    C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"), C("00010100"),
    C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
    C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"),
    C("00100101"), C("01011000"), C("01011001"), C("01011010"), C("01011011"), C("01001010"),
    C("01001011"), C("00110010"), C("00110011"), C("00110100"),
}};

// The index is the run length, 0 to 63, as BuildRunTable reads it; the white terminating table is
// indexed the same way.
const std::array<FaxCode, 64> kBlackTerminating = {{
    C("0000110111"),   C("010"),          C("11"),           C("10"),
    C("011"),          C("0011"),         C("0010"),         C("00011"),
    C("000101"),       C("000100"),       C("0000100"),      C("0000101"),
    C("0000111"),      C("00000100"),     C("00000111"),     C("000011000"),
    C("0000010111"),   C("0000011000"),   C("0000001000"),   C("00001100111"),
    C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),
    C("00000010111"),  C("00000011000"),  C("000011001010"), C("000011001011"),
    C("000011001100"), C("000011001101"), C("000001101000"), C("000001101001"),
    C("000001101010"), C("000001101011"), C("000011010010"), C("000011010011"),
    C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
    C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"),
    C("000001010100"), C("000001010101"), C("000001010110"), C("000001010111"),
    C("000001100100"), C("000001100101"), C("000001010010"), C("000001010011"),
    C("000000100100"), C("000000110111"), C("000000111000"), C("000000100111"),
    C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
}};

// Entry i codes a make-up run of 64 * (i + 1), so 64 to 1728.
const std::array<FaxCode, 27> kWhiteMakeup = {{
    C("11011"),     C("10010"),     C("010111"),    C("0110111"),   C("00110110"),
    C("00110111"),  C("01100100"),  C("01100101"),  C("01101000"),  C("01100111"),
    C("011001100"), C("011001101"), C("011010010"), C("011010011"), C("011010100"),
    C("011010101"), C("011010110"), C("011010111"), C("011011000"), C("011011001"),
    C("011011010"), C("011011011"), C("010011000"), C("010011001"), C("010011010"),
    C("011000"),    C("010011011"),
}};

// Indexed like the white make-up codes: entry i is a run of 64 * (i + 1).
const std::array<FaxCode, 27> kBlackMakeup = {{
    C("0000001111"),    C("000011001000"),  C("000011001001"),  C("000001011011"),
    C("000000110011"),  C("000000110100"),  C("000000110101"),  C("0000001101100"),
    C("0000001101101"), C("0000001001010"), C("0000001001011"), C("0000001001100"),
    C("0000001001101"), C("0000001110010"), C("0000001110011"), C("0000001110100"),
    C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
    C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"),
    C("0000001011011"), C("0000001100100"), C("0000001100101"),
}};

// Entry i codes 1792 + 64 * i, so 1792 to 2560, for white and black alike.
const std::array<FaxCode, 13> kExtendedMakeup = {{
    C("00000001000"),  C("00000001100"),  C("00000001101"),  C("000000010010"),
    C("000000010011"), C("000000010100"), C("000000010101"), C("000000010110"),
    C("000000010111"), C("000000011100"), C("000000011101"), C("000000011110"),
    C("000000011111"),
}};
// clang-format on

namespace {

void Put(RunTable& table, FaxCode code, int run) {
  // A code of length k fills every slot whose top k of L = kRunLookupBits bits equal it: 2^(L - k)
  // consecutive slots from bits << (L - k). A peek of L bits then finds the code whatever bits
  // follow; e.g. a code of length L - 2 fills four slots.
  const int spare = kRunLookupBits - code.length;
  const uint32_t first = uint32_t{code.bits} << spare;
  for (uint32_t i = 0; i < (uint32_t{1} << spare); ++i)
    table[first + i] = RunEntry{static_cast<int16_t>(run), code.length};
}

RunTable BuildRunTable(const std::array<FaxCode, 64>& terminating,
                       const std::array<FaxCode, 27>& makeup) {
  RunTable table{};
  // Terminating codes give runs 0 to 63, then come make-up runs 64 to 1728 and extended runs 1792
  // to 2560.
  for (int run = 0; run < 64; ++run) Put(table, terminating[run], run);
  for (int i = 0; i < 27; ++i) Put(table, makeup[i], 64 * (i + 1));
  for (int i = 0; i < 13; ++i) Put(table, kExtendedMakeup[i], 1792 + 64 * i);
  return table;
}

void PutMode(ModeTable& table, FaxCode code, Mode mode, int delta) {
  const int spare = kModeLookupBits - code.length;
  const uint32_t first = uint32_t{code.bits} << spare;
  for (uint32_t i = 0; i < (uint32_t{1} << spare); ++i)
    table[first + i] = ModeEntry{mode, static_cast<int8_t>(delta), code.length};
}

ModeTable BuildModeTable() {
  ModeTable table{};
  PutMode(table, kPassCode, Mode::Pass, 0);
  PutMode(table, kHorizontalCode, Mode::Horizontal, 0);
  // i - 3 gives deltas -3 to 3, in the order the encoder indexes kVerticalCodes with a1 - b1 + 3.
  for (int i = 0; i < 7; ++i) PutMode(table, kVerticalCodes[i], Mode::Vertical, i - 3);
  // 0000001xxx opens an extension (uncompressed mode); seven zeros can only start an EOL.
  table[1] = ModeEntry{Mode::Extension, 0, 7};
  // Slot 0 is a peek of all zeros. It consumes nothing, so DecodeTwoDimensional reports an EOL and
  // the caller measures the zeros. Both special slots are set last and override any earlier fill.
  table[0] = ModeEntry{Mode::Eol, 0, 0};
  return table;
}

}  // namespace

const RunTable& WhiteRunTable() {
  // Built on the first call. C++ runs the initialisation of a function-local static once, even
  // when several threads make that first call together.
  static const RunTable table = BuildRunTable(kWhiteTerminating, kWhiteMakeup);
  return table;
}

const RunTable& BlackRunTable() {
  static const RunTable table = BuildRunTable(kBlackTerminating, kBlackMakeup);
  return table;
}

const ModeTable& TwoDimensionalModeTable() {
  static const ModeTable table = BuildModeTable();
  return table;
}

}  // namespace pelmora::ccitt
