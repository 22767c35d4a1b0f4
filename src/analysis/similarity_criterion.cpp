#include "analysis/similarity_criterion.h"

#include "analysis/option_checks.h"
#include "platform/text_case.h"

namespace pelmora {

std::string_view CriterionWord(SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? "ssim" : "rgb";
}

std::optional<SimilarityCriterion> CriterionFromWord(std::string_view word) {
  if (EqualsIgnoringCase(word, "rgb")) return SimilarityCriterion::Rgb;
  if (EqualsIgnoringCase(word, "ssim")) return SimilarityCriterion::Ssim;
  return std::nullopt;
}

double CriterionMaximum(SimilarityCriterion criterion) {
  return criterion == SimilarityCriterion::Ssim ? 1.0 : 100.0;
}

std::string ThresholdForCriterion(SimilarityCriterion criterion, const std::string& typed) {
  const double value = ParsedFloatOr(typed, -1);
  if (criterion == SimilarityCriterion::Ssim) return value >= -1 && value <= 1 ? typed : "0.98";
  return value > 1 ? typed : "99";
}

}  // namespace pelmora
