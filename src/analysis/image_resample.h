// A resampled 24-bit copy of a bitmap at a given size: what the reduction of Image 1, its
// restoring for the loss measure and the Image 2 candidate all need.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/image.h"
#include "platform/dib.h"

namespace pelmora {

// The interpolation every resampling of the analysis uses: the stored index when it names one
// (0..4), bilinear (1) otherwise.
inline int InterpolationOrBilinear(int index) { return index >= 0 && index <= 4 ? index : 1; }

// The source is converted to 24 bits and resampled to width x height with the interpolation
// 0..4, in bands of rows on up to `threads` threads (the same pixels for any count). Null (and
// *error set) when the conversion or the resampler fails.
std::unique_ptr<TpelImage> ResampledCopy(const Dib& source, int width, int height,
                                         int interpolation, ErrorCode* error = nullptr,
                                         int threads = 1);

}  // namespace pelmora
