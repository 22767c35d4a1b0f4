// The filters of the image open dialog, one per format family, then "All image file formats"
// (number 15, the start-up choice) and all files.
#pragma once

#include <QStringList>

namespace pelmora {

inline constexpr int kAllImageFormatsFilter = 15;

QStringList ImageOpenFilters();

}  // namespace pelmora
