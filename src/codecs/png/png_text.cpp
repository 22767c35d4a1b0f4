/*
 * Converts tEXt text between Latin-1 bytes and UTF-8 strings. Each Latin-1 byte is one code point,
 * so Latin1ToUtf8 never fails, while Utf8ToLatin1 can only keep code points up to 0xFF.
 */
#include "codecs/png/png_text.h"

#include <cstdint>

namespace pelmora::png {

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Bytes 0x80 to 0xFF become two bytes: 0xE9 gives 0xC3 then 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    uint32_t code = c & (0x3F >> extra);
    // A sequence is decoded only when all its continuation bytes lie inside the text; a cut-off
    // sequence falls back to copying its lead byte.
    bool valid = extra > 0 && i + extra < n;
    for (int k = 1; valid && k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      valid = (cc & 0xC0) == 0x80;
      code = (code << 6) | (cc & 0x3F);
    }
    if (!valid) {
      out += static_cast<char>(c);  // ASCII, or a byte that starts no sequence
      ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace pelmora::png
