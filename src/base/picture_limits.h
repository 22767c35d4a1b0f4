// The largest picture a reader may make.
#pragma once

#include <cstdint>

namespace pelmora {

inline constexpr uint64_t kDefaultMaxPixels = 200'000'000;

}  // namespace pelmora
