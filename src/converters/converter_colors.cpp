/*
 * Maps the number of listed converters to a default colour from one of two eight-entry tables; a
 * count of eight or more gives black.
 */
#include "converters/converter_colors.h"

namespace pelmora {

namespace {

constexpr uint32_t kAddCycle[] = {0xFF0000, 0x008000, 0x0000FF, 0x800000,
                                  0x008080, 0x800080, 0x000080, 0x808000};
constexpr uint32_t kSetCycle[] = {0xFF0000, 0x008000, 0x800000, 0x808080,
                                  0x008080, 0x800080, 0x000080, 0x808000};

}  // namespace

// The bound check keeps the index inside the table, so a count of 8 or more returns 0 (black).
uint32_t AddCycleColor(size_t count) { return count < 8 ? kAddCycle[count] : 0x000000; }
uint32_t SetCycleColor(size_t count) { return count < 8 ? kSetCycle[count] : 0x000000; }

}  // namespace pelmora
