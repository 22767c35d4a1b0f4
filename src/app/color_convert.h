// Colours as the core keeps them (0x00BBGGRR) and as Qt paints them.
#pragma once

#include <cstdint>

#include <QColor>

namespace pelmora {

inline QColor ColorFromBgr(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

inline uint32_t BgrFromColor(const QColor& color) {
  return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
         (static_cast<uint32_t>(color.blue()) << 16);
}

}  // namespace pelmora
