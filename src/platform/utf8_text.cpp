#include "platform/utf8_text.h"

namespace pelmora {

namespace {

// Length of the well-formed sequence at text[at]; 0 when there is none, and then *bad is the
// length of the maximal ill-formed part there.
size_t SequenceAt(std::string_view text, size_t at, size_t* bad) {
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return 1;
  size_t follow = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the first byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= follow; ++k) {
    if (at + k >= text.size()) {
      *bad = k;
      return 0;
    }
    const uint8_t b = static_cast<uint8_t>(text[at + k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
      *bad = k;
      return 0;
    }
  }
  return follow + 1;
}

uint32_t Decode(std::string_view bytes) {
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (bytes.size() == 1) return lead;
  uint32_t cp = lead & (0x7F >> bytes.size());
  for (size_t k = 1; k < bytes.size(); ++k)
    cp = (cp << 6) | (static_cast<uint8_t>(bytes[k]) & 0x3F);
  return cp;
}

}  // namespace

void ForEachCodePoint(std::string_view text,
                      const std::function<void(uint32_t codePoint, std::string_view bytes)>& fn) {
  size_t at = 0;
  while (at < text.size()) {
    size_t bad = 0;
    const size_t length = SequenceAt(text, at, &bad);
    if (length == 0) {
      fn(0xFFFD, kReplacementCharacter);
      at += bad;
      continue;
    }
    const std::string_view bytes = text.substr(at, length);
    fn(Decode(bytes), bytes);
    at += length;
  }
}

bool IsValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t bad = 0;
    const size_t length = SequenceAt(text, at, &bad);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace pelmora
