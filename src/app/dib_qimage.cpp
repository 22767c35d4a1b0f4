/*
 * Converts a Dib into a deep-copied QImage. It picks a QImage format that matches the Dib's pixel
 * bytes and copies the rows top first. Any depth other than 8, 24 or 32 bits is first converted to
 * 24 bits.
 */
#include "app/dib_qimage.h"

#include <cstring>
#include <memory>

#include "platform/bitmap_convert.h"

namespace pelmora {

namespace {

// Only the pixel bytes of each row are copied, so the Dib's row padding is dropped. A null image
// is returned without copying.
QImage CopyRows(const Dib& dib, QImage::Format format, int bytesPerRow) {
  QImage image(dib.Width(), dib.Height(), format);
  if (image.isNull()) return image;
  for (int y = 0; y < dib.Height(); ++y)
    std::memcpy(image.scanLine(y), dib.RowFromTop(y), static_cast<size_t>(bytesPerRow));
  return image;
}

}  // namespace

QImage QImageFromDib(const Dib& dib) {
  if (dib.Width() <= 0 || dib.Height() <= 0) return {};
  switch (dib.BitCount()) {
    case 24: return CopyRows(dib, QImage::Format_BGR888, dib.Width() * 3);
    case 32:
      // Blue, green, red and a byte without colour: 0xffRRGGBB once the fourth byte is ignored.
      return CopyRows(dib, QImage::Format_RGB32, dib.Width() * 4);
    case 8: {
      QImage image = CopyRows(dib, QImage::Format_Indexed8, dib.Width());
      QList<QRgb> table(256);
      for (int i = 0; i < 256; ++i)
        table[i] = qRgb(dib.colors[i].red, dib.colors[i].green, dib.colors[i].blue);
      image.setColorTable(table);
      return image;
    }
    default: {
      const std::unique_ptr<Dib> converted = ConvertTo24Bits(dib);
      if (!converted) return {};
      return CopyRows(*converted, QImage::Format_BGR888, converted->Width() * 3);
    }
  }
}

}  // namespace pelmora
