#pragma once

#include <cstdint>
#include <string_view>

namespace pelmora {

// Short upper-case name of a format code ("JPEG", "BMP", ...); "Unknown" for other codes.
std::string_view FormatName(uint8_t format);

}  // namespace pelmora
