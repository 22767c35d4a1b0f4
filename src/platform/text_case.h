// Letter case of ASCII text, as the settings file, file extensions and converter templates need
// it: bytes outside A-Z/a-z are left alone, so UTF-8 names pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace pelmora {

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Position of the first occurrence of `needle` in `text` at or after `from`, letter case
// ignored; std::string_view::npos when there is none.
size_t FindIgnoringCase(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace pelmora
