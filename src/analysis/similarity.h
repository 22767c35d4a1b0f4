// MeasureSimilarity: how alike two bitmaps of the same size are, as an RGB similarity (the
// result) and a gray similarity (through `gray`), both in percent rounded to 7 decimals. 100
// means identical pixels; the scale falls with the root-mean-square difference and reaches 0
// when every sample differs by 255. Bitmap a is the reference, b the candidate; the value is
// symmetric.
#pragma once

#include <optional>

#include "analysis/similarity_criterion.h"
#include "base/analysis_host.h"
#include "platform/dib.h"

namespace pelmora {

inline constexpr const char* kDifferentPixelSize = "Different pixel size not supported yet";

// Bitmaps of other depths are measured through 24-bit copies. Sizes that differ give the
// message kDifferentPixelSize through the host and 0, with *gray not written; so does a bitmap
// that cannot be converted (without a message). With showProgress the host's title shows
// "<title> NN%" while the rows are measured, and is restored afterwards. The host is pumped once
// per row; it may be null.
double MeasureSimilarity(const Dib& a, const Dib& b, double* gray, bool showProgress,
                         AnalysisHost* host);

// MeasureSimilarity without a host, in bands of rows on up to `threads` threads: the sums are
// integers, so the values are the same for any count. 0 (and *gray not written) for sizes that
// differ or a bitmap that cannot be converted.
double MeasureSimilarityOnThreads(const Dib& a, const Dib& b, double* gray, int threads);

// The three measures of a candidate from one walk over the rows: the RGB and gray similarities
// as MeasureSimilarity gives them, and the SSIM (analysis/structural_similarity.h), which is
// none for a picture smaller than its window. `measured` is false (everything 0 and no SSIM)
// exactly when MeasureSimilarity gives 0 without measuring.
struct SimilarityMeasures {
  bool measured = false;
  double rgb = 0;
  double gray = 0;
  std::optional<double> ssim;
};
SimilarityMeasures MeasureSimilarities(const Dib& a, const Dib& b, bool showProgress,
                                       AnalysisHost* host);

// The measure the criterion judges by: the RGB similarity, or SSIM (none when the picture is
// smaller than its window).
inline std::optional<double> CriterionValueOf(SimilarityCriterion criterion,
                                              const SimilarityMeasures& m) {
  if (criterion == SimilarityCriterion::Ssim) return m.ssim;
  return m.rgb;
}

}  // namespace pelmora
