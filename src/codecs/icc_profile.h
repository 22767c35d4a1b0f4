// What the program needs to know of an ICC profile without colour-managing with it: whether it
// describes sRGB, so that a file without it shows the same colours in a viewer that assumes sRGB.
#pragma once

#include <cstdint>
#include <span>

namespace pelmora {

// True for an RGB profile whose red, green and blue colorants are those of sRGB (within what
// rounding in profile makers gives), for a gray profile, and for a profile whose description
// names sRGB; false for wide-gamut profiles (Adobe RGB, Display P3, ProPhoto) and for profiles
// that cannot be read.
bool ProfileIsSrgb(std::span<const uint8_t> icc);

}  // namespace pelmora
