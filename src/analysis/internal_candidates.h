// The program's own coders as candidates of an analysis: JPEG over the quality sequence, GIF of
// the halftone 8-bit copy, and PNG. Each encodes the reference bitmap into the run's work
// stream, reads it back, measures it, offers it to the best choice and plots it.
#pragma once

#include "analysis/run_context.h"

namespace pelmora {

// The format manager's Quality is set to each q before its write; the JPEG results are decoded
// and measured only when an axis shows "Similarity, %", and plotted on series 0 either way.
// The run's Stop is looked at before every quality.
void RunInternalJpeg(RunContext& context);
// "Int GIF" / "int GIF": a failed write is passed over without a point.
void RunInternalGif(RunContext& context);
// "Int PNG" / "int PNG": a failed write is passed over without a point.
void RunInternalPng(RunContext& context);

}  // namespace pelmora
