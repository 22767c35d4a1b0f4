// Image 2 as a candidate of an analysis: resampled in place to the reference's size when its
// size differs (it keeps that size afterwards), measured, offered with its own file size, and
// plotted as the black point "Image 2".
#pragma once

#include "analysis/run_context.h"
#include "imaging/image.h"

namespace pelmora {

void RunImage2Candidate(RunContext& context, TpelImage& image2);

}  // namespace pelmora
