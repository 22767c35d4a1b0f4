// Measuring one candidate of an analysis: the RGB and gray similarities and SSIM in one walk
// over the pixels, recorded for the command line, and the value the criterion plots and judges.
#pragma once

#include "analysis/candidate_record.h"
#include "analysis/run_context.h"
#include "analysis/similarity.h"

namespace pelmora {

// Copies the measures into the record's rgb, gray and ssim.
void RecordMeasures(const SimilarityMeasures& m, CandidateRecord& record);

// Measures `candidate` against the run's reference and fills record.rgb, gray and ssim.
SimilarityMeasures MeasureCandidate(RunContext& context, const Dib& candidate,
                                    CandidateRecord& record);

// The value on the graph's similarity axis: the RGB similarity, or SSIM under the SSIM
// criterion (0 when the picture has none; such a point is not plotted).
double PlottedSimilarity(const RunContext& context, const SimilarityMeasures& m);

}  // namespace pelmora
