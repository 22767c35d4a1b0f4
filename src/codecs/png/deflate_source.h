// The two ends of the deflate encoder: where the uncompressed bytes come from (the PNG
// writer's filtered rows) and where the compressed bytes go (its IDAT chunks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelmora::png {

class DeflateSource {
 public:
  virtual ~DeflateSource() = default;
  // Up to `max` next bytes into `out`; 0 only at the end of the data.
  virtual size_t Fill(uint8_t* out, size_t max) = 0;
};

class DeflateSink {
 public:
  virtual ~DeflateSink() = default;
  virtual void Put(const uint8_t* data, size_t size) = 0;
};

}  // namespace pelmora::png
