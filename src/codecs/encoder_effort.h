// How hard the library encoders work for a smaller file: a setting of speed against size that
// a write takes from the format manager and a read ignores.
#pragma once

namespace pelmora {

struct EncoderEffort {
  int webpMethod = 4;  // libwebp's method, 0 (fastest) to 6 (smallest)
  int avifSpeed = 6;   // aom speed, 0 (slowest, smallest) to 10; bench/av1-encoder-choice.md
  int jxlEffort = 6;   // libjxl's effort, 1 (fastest) to 9 (smallest)

  bool operator==(const EncoderEffort&) const = default;
};

}  // namespace pelmora
