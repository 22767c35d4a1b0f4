#include "codecs/icc_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace pelmora {

namespace {

constexpr size_t kHeaderSize = 128;

uint32_t Big32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

struct Tag {
  size_t offset = 0;
  size_t size = 0;
};

// The tag's place in the profile, or size 0 when it is missing or lies outside the profile.
Tag FindTag(std::span<const uint8_t> icc, uint32_t signature) {
  const uint32_t count = Big32(icc, kHeaderSize);
  if ((icc.size() - kHeaderSize - 4) / 12 < count) return {};
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + 4 + size_t{i} * 12;
    if (Big32(icc, entry) != signature) continue;
    const size_t offset = Big32(icc, entry + 4), size = Big32(icc, entry + 8);
    if (offset > icc.size() || size > icc.size() - offset) return {};
    return {offset, size};
  }
  return {};
}

constexpr uint32_t Signature(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// An XYZType tag's first value.
bool ReadXyz(std::span<const uint8_t> icc, uint32_t signature, std::array<double, 3>& xyz) {
  const Tag tag = FindTag(icc, signature);
  if (tag.size < 20 || Big32(icc, tag.offset) != Signature("XYZ ")) return false;
  for (size_t i = 0; i < 3; ++i)
    xyz[i] = static_cast<int32_t>(Big32(icc, tag.offset + 8 + 4 * i)) / 65536.0;
  return true;
}

// The description's text (v2 'desc' ASCII or v4 'mluc' first record, UTF-16 read as ASCII).
bool DescriptionNamesSrgb(std::span<const uint8_t> icc) {
  const Tag tag = FindTag(icc, Signature("desc"));
  if (tag.size < 12) return false;
  std::string text;
  const std::span<const uint8_t> body = icc.subspan(tag.offset, tag.size);
  if (Big32(body, 0) == Signature("desc")) {
    const size_t length = std::min<size_t>(Big32(body, 8), body.size() - 12);
    text.assign(reinterpret_cast<const char*>(body.data() + 12), length);
  } else if (Big32(body, 0) == Signature("mluc") && body.size() >= 28) {
    const size_t length = Big32(body, 20), offset = Big32(body, 24);
    if (offset <= body.size() && length <= body.size() - offset)
      for (size_t i = 1; i < length; i += 2) text += static_cast<char>(body[offset + i]);
  }
  return text.find("sRGB") != std::string::npos;
}

}  // namespace

bool ProfileIsSrgb(std::span<const uint8_t> icc) {
  if (icc.size() < kHeaderSize + 4 || Big32(icc, 0) > icc.size()) return false;
  const uint32_t colourSpace = Big32(icc, 16);
  if (colourSpace == Signature("GRAY")) return true;
  if (colourSpace != Signature("RGB ")) return false;
  // sRGB's colorants adapted to the profile connection space's D50 white.
  static constexpr std::array<std::array<double, 3>, 3> kSrgb = {
      {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}}};
  const uint32_t tags[] = {Signature("rXYZ"), Signature("gXYZ"), Signature("bXYZ")};
  for (size_t c = 0; c < 3; ++c) {
    std::array<double, 3> xyz{};
    // A profile without colorants (a table-based one) can only name what it is.
    if (!ReadXyz(icc, tags[c], xyz)) return DescriptionNamesSrgb(icc);
    for (size_t i = 0; i < 3; ++i)
      if (std::fabs(xyz[i] - kSrgb[c][i]) > 0.01) return false;
  }
  return true;
}

}  // namespace pelmora
