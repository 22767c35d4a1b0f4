// A Dib as a QImage for painting: a deep copy, top row first.
#pragma once

#include <QImage>

#include "platform/dib.h"

namespace pelmora {

// 24- and 32-bit pixels are copied as they are, 8-bit ones with their colour table, any other
// depth through a 24-bit conversion. A null QImage when the Dib cannot be shown.
QImage QImageFromDib(const Dib& dib);

}  // namespace pelmora
