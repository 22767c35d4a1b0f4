// Text that must be valid UTF-8 (JSON, SVG) made from bytes that may not be (file names are
// whatever bytes the file system holds, converter names whatever the settings file holds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pelmora {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Calls fn(codePoint, bytes) for each character of text in order. Each maximal ill-formed
// part (the longest start of a sequence that is not complete, or one stray byte) becomes one
// U+FFFD, with kReplacementCharacter as its bytes, as the Unicode standard recommends.
void ForEachCodePoint(std::string_view text,
                      const std::function<void(uint32_t codePoint, std::string_view bytes)>& fn);
bool IsValidUtf8(std::string_view text);

}  // namespace pelmora
