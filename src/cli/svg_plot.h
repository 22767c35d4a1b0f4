// The analysis graph drawn as an SVG picture: the axes with their titles, the coloured title
// lines, the JPEG line and converter lines with their markers, the single points as diamonds,
// and the point labels that the label options show (on a silver background).
#pragma once

#include <string>

#include "analysis/graph_model.h"

namespace pelmora::cli {

std::string GraphToSvg(const GraphModel& graph);

}  // namespace pelmora::cli
