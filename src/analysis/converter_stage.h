// One checked external converter as a candidate of an analysis: run over the quality sequence
// when its template has "<Quality>" (once at the start quality otherwise), each output read
// back (through the converter's decoder when it has one), measured, offered to the best choice and
// plotted; a failed output gets the error label and a line in "Errors.log".
#pragma once

#include <chrono>
#include <string>

#include "analysis/run_context.h"
#include "converters/converter_info.h"
#include "imaging/image.h"

namespace pelmora {

// `inputPath` is what the converter reads in its input form: Image 1's file or "TmpResize.bmp"
// of the work folder after a reduction, or a lossless copy of the reference (ConverterInputs). Each
// pass writes "Tmp" + q + "." + extension in the work folder (removed before the start and
// after the pass; a winner has been moved to the best file by then). A converter that times out,
// cannot be started or finds no input ends its sequence after that pass; the run goes on with the
// next converter. Image 2 is the slot the output is read into: it is empty after every pass. An
// output larger than LargestConverterOutput (converter_output.h) is a failed result
// ("R/W error: ") and is never read.
void RunConverterStage(RunContext& context, const TConverterInfo& converter,
                       const std::string& inputPath, TpelImage& image2,
                       std::chrono::milliseconds timeout);

}  // namespace pelmora
