/*
 * Converts similarity criteria to and from their words, and gives each criterion's scale maximum.
 */
#include "analysis/similarity_criterion.h"

#include "platform/text_case.h"

namespace pelmora {

std::string_view CriterionWord(SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? "ssim" : "rgb";
}

// Case-insensitive, so "SSIM" is accepted; unknown words give nullopt.
std::optional<SimilarityCriterion> CriterionFromWord(std::string_view word) {
  if (EqualsIgnoringCase(word, "rgb")) return SimilarityCriterion::Rgb;
  if (EqualsIgnoringCase(word, "ssim")) return SimilarityCriterion::Ssim;
  return std::nullopt;
}

// SSIM tops out at 1, RGB similarity at 100 percent.
double CriterionMaximum(SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? 1.0 : 100.0;
}

}  // namespace pelmora
