/*
 * Updates an Adler-32 value with more bytes. s1 sums the bytes and s2 sums each new s1, both
 * modulo 65521, so the result can be passed back in for the next piece.
 */
#include "codecs/png/adler32.h"

namespace pelmora::png {

namespace {
constexpr uint32_t kBase = 65521;
// Largest run of bytes after which s2 still fits in 32 bits before the modulo.
constexpr size_t kMaxRun = 5552;
}  // namespace

uint32_t Adler32Update(uint32_t adler, const uint8_t* data, size_t size) {
  uint32_t s1 = adler & 0xFFFF;
  uint32_t s2 = adler >> 16;
  while (size > 0) {
    size_t run = size < kMaxRun ? size : kMaxRun;
    size -= run;
    while (run >= 8) {
      s1 += data[0];
      s2 += s1;
      s1 += data[1];
      s2 += s1;
      s1 += data[2];
      s2 += s1;
      s1 += data[3];
      s2 += s1;
      s1 += data[4];
      s2 += s1;
      s1 += data[5];
      s2 += s1;
      s1 += data[6];
      s2 += s1;
      s1 += data[7];
      s2 += s1;
      data += 8;
      run -= 8;
    }
    while (run--) {
      s1 += *data++;
      s2 += s1;
    }
    // The modulo runs once per run of bytes rather than once per byte; the run limit keeps s2 from
    // overflowing before this point.
    s1 %= kBase;
    s2 %= kBase;
  }
  return (s2 << 16) | s1;
}

}  // namespace pelmora::png
