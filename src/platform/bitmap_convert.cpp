/*
 * Converts a Dib of 1, 4, 8, 15, 16, 24 or 32 bits into a new 24-bit Dib, one stored row at a time
 * and in stored order, so the bottom-up layout carries over unchanged. Each bit count has its own
 * way of unpacking a row; any other count gives null.
 */
#include "platform/bitmap_convert.h"

#include <cstring>

namespace pelmora {

std::unique_ptr<Dib> ConvertTo24Bits(const Dib& source) {
  BitmapInfoHeader header = source.header;
  header.bitCount = 24;
  // A 24-bit result has no colour table, so the colour counts taken from the source header are
  // cleared, while width, height and resolution carry over.
  header.clrUsed = 0;
  header.clrImportant = 0;
  std::unique_ptr<Dib> out = Dib::Create(header);
  if (!out) return nullptr;
  const int width = source.Width();
  const int bits = source.BitCount();
  for (int r = 0; r < source.Height(); ++r) {
    const uint8_t* in = source.StoredRow(r);
    uint8_t* o = out->StoredRow(r);
    switch (bits) {
      case 24: std::memcpy(o, in, static_cast<size_t>(width) * 3); break;
      case 32:
        for (int x = 0; x < width; ++x, in += 4, o += 3) {
          o[0] = in[0];
          o[1] = in[1];
          o[2] = in[2];
        }
        break;
      case 15:
      case 16:
        for (int x = 0; x < width; ++x, in += 2, o += 3) {
          const unsigned w = in[0] | (in[1] << 8);
          // Copies the top three bits into the low ones: 31 becomes 255, 16 becomes 132 and 0
          // stays 0.
          auto widen = [](unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
          o[0] = widen(w & 31);
          o[1] = widen((w >> 5) & 31);
          o[2] = widen((w >> 10) & 31);
        }
        break;
      case 1:
      case 4:
      case 8:
        for (int x = 0; x < width; ++x, o += 3) {
          unsigned index;
          if (bits == 8)
            index = in[x];
          else if (bits == 4)
            index = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
          else
            index = (in[x >> 3] >> (7 - (x & 7))) & 1;
          const RgbQuad& c = source.colors[index];
          o[0] = c.blue;
          o[1] = c.green;
          o[2] = c.red;
        }
        break;
      default: return nullptr;
    }
  }
  return out;
}

}  // namespace pelmora
