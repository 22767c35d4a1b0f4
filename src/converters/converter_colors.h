// The colours a converter gets when none is chosen, by the number of converters listed at that
// moment. Add and Set use different cycles (they differ at 2 and 3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora {

// 0 blue, 1 green, 2 red, 3 navy, 4 olive, 5 purple, 6 maroon, 7 teal, then black (0x00BBGGRR).
uint32_t AddCycleColor(size_t count);
// 0 blue, 1 green, 2 navy, 3 gray, 4 olive, 5 purple, 6 maroon, 7 teal, then black.
uint32_t SetCycleColor(size_t count);

}  // namespace pelmora
