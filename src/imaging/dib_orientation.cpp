#include "imaging/dib_orientation.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "base/exif_orientation.h"

namespace pelmora {

namespace {

// Where, in the stored picture (coordinates from the top), the upright row `y` begins, and how
// far one step along that row moves.
struct SourceWalk {
  int x = 0;
  int y = 0;
  int dx = 0;
  int dy = 0;
};

SourceWalk WalkFor(uint16_t orientation, int y, int storedWidth, int storedHeight) {
  const int lastX = storedWidth - 1, lastY = storedHeight - 1;
  switch (orientation) {
    case 2: return {lastX, y, -1, 0};
    case 3: return {lastX, lastY - y, -1, 0};
    case 4: return {0, lastY - y, 1, 0};
    case 5: return {y, 0, 0, 1};
    case 6: return {y, lastY, 0, -1};
    case 7: return {lastX - y, lastY, 0, -1};
    case 8: return {lastX - y, 0, 0, 1};
    default: return {0, y, 1, 0};
  }
}

unsigned IndexAt(const uint8_t* row, int x, int bits) {
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
}

// The result's rows start as zeros, so an index is ORed into place.
void PutIndex(uint8_t* row, int x, int bits, unsigned index) {
  if (bits == 1)
    row[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
  else
    row[x >> 1] |= static_cast<uint8_t>((x & 1) ? index : index << 4);
}

// Offsets rather than a moving pointer: after the last pixel the walk may lie outside the rows.
template <size_t kBytes>
void CopyWalk(const uint8_t* bits, ptrdiff_t at, ptrdiff_t step, uint8_t* to, int count) {
  for (int i = 0; i < count; ++i, at += step, to += kBytes) std::memcpy(to, bits + at, kBytes);
}

}  // namespace

std::unique_ptr<Dib> UprightCopy(const Dib& stored, uint16_t orientation) {
  if (!IsExifOrientation(orientation)) return nullptr;
  BitmapInfoHeader header = stored.header;
  if (OrientationSwapsAxes(orientation)) {
    std::swap(header.width, header.height);
    std::swap(header.xPelsPerMeter, header.yPelsPerMeter);
  }
  std::unique_ptr<Dib> upright = Dib::Create(header);
  if (!upright) return nullptr;
  upright->colors = stored.colors;
  const int bits = stored.BitCount();
  const int width = upright->Width();
  const int height = upright->Height();
  for (int y = 0; y < height; ++y) {
    const SourceWalk walk = WalkFor(orientation, y, stored.Width(), stored.Height());
    uint8_t* out = upright->RowFromTop(y);
    if (bits < 8) {
      for (int x = 0, sx = walk.x, sy = walk.y; x < width; ++x, sx += walk.dx, sy += walk.dy)
        PutIndex(out, x, bits, IndexAt(stored.RowFromTop(sy), sx, bits));
      continue;
    }
    const int bytes = bits == 15 ? 2 : bits / 8;
    // Rows from the top lie at falling addresses: one row down is one stride back.
    const ptrdiff_t step = ptrdiff_t{walk.dx} * bytes - ptrdiff_t{walk.dy} * stored.RowStride();
    const uint8_t* base = stored.bits.data();
    const ptrdiff_t at = (stored.RowFromTop(walk.y) - base) + ptrdiff_t{walk.x} * bytes;
    switch (bytes) {
      case 1: CopyWalk<1>(base, at, step, out, width); break;
      case 2: CopyWalk<2>(base, at, step, out, width); break;
      case 3: CopyWalk<3>(base, at, step, out, width); break;
      default: CopyWalk<4>(base, at, step, out, width); break;
    }
  }
  return upright;
}

}  // namespace pelmora
