/*
 * Measures candidates against the run's reference image and copies the measures into their
 * records.
 */
#include "analysis/candidate_measure.h"

namespace pelmora {

void RecordMeasures(const SimilarityMeasures& m, CandidateRecord& record) {
  record.rgb = m.rgb;
  record.gray = m.gray;
  record.ssim = m.ssim;
}

SimilarityMeasures MeasureCandidate(RunContext& context, const Dib& candidate,
                                    CandidateRecord& record) {
  const SimilarityMeasures m =
      MeasureSimilarities(*context.reference, candidate, false, &context.host);
  RecordMeasures(m, record);
  return m;
}

double PlottedSimilarity(const RunContext& context, const SimilarityMeasures& m) {
  // The value goes through the best choice's criterion, so the graph plots the same value the
  // threshold judges.
  return context.best.CriterionValue(m).value_or(0.0);
}

}  // namespace pelmora
