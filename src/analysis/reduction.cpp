/*
 * Decides whether and to what size Image 1 is shrunk before an analysis, comparing its area with
 * the limit MaxArea derives from the settings, and formats the texts that report the reduction.
 */
#include "analysis/reduction.h"

#include <algorithm>
#include <cmath>

#include "analysis/option_checks.h"
#include "platform/number_format.h"

namespace pelmora {

namespace {

// Slot 0 belongs to the custom entry, which MaxArea computes from the edits instead of reading it
// here.
constexpr uint64_t kListAreas[] = {0, 307200, 480000, 786432, 995328, 1228800, 1920000, 2764800};

int RoundedSize(double value) {
  const double rounded = std::nearbyint(value);
  // The negated test also sends NaN to 1, and values past 1e9 are capped so the int cast stays in
  // range.
  if (!(rounded >= 1)) return 1;
  return rounded > 1e9 ? 1000000000 : static_cast<int>(rounded);
}

}  // namespace

uint64_t MaxArea(const Settings& s) {
  const int index = s.userMaxSizeIndex;
  if (index == 0) {
    // Multiplied in 64 bits so that two large edits cannot overflow int.
    const int64_t product = static_cast<int64_t>(ParsedIntegerOr(s.customMaxX, 1000)) *
                            ParsedIntegerOr(s.customMaxY, 1000);
    return product < 0 ? 0 : static_cast<uint64_t>(product);
  }
  if (index < 1 || index > 7) return kListAreas[5];
  return kListAreas[index];
}

ReductionPlan PlanReduction(int width, int height, const Settings& s) {
  ReductionPlan plan;
  plan.width = width;
  plan.height = height;
  const uint64_t area = static_cast<uint64_t>(std::max(width, 0)) * std::max(height, 0);
  const uint64_t maxArea = MaxArea(s);
  if (!s.autoResize || area <= maxArea) return plan;

  const double a = static_cast<double>(area);
  const double m = static_cast<double>(maxArea);
  double f = std::sqrt(m / a);
  // The tests run from the smallest fraction up, so the last one that holds wins: an area of
  // 4,000,000 with a limit of 1,228,800 gives m/a ≈ 0.307, which clears 0.25 (one half squared)
  // but not 0.5625, so f is 0.5.
  if (m >= a * 0.0625) f = 0.25;
  if (m >= a / 9) f = 1.0 / 3.0;
  if (m >= a * 0.25) f = 0.5;
  if (m >= a * 0.5625) f = 0.75;

  const double tx = ParsedIntegerOr(s.customTargetX, 1024);
  const double ty = ParsedIntegerOr(s.customTargetY, 768);
  if (!s.autoSize) {
    switch (s.aspectRatio) {
      case 0: f = std::sqrt(tx * ty / a); break;
      case 1: f = tx / width; break;
      case 2: f = ty / height; break;
      case 3: f = 0; break;
      default: break;  // no selection: the Auto factor stands
    }
  }
  // A zero factor, from Don't keep, takes the target size as it stands and reports the area-based
  // factor instead.
  if (f != 0) {
    plan.width = RoundedSize(width * f);
    plan.height = RoundedSize(height * f);
  } else {
    plan.width = RoundedSize(tx);
    plan.height = RoundedSize(ty);
    f = std::sqrt(tx * ty / a);
  }
  plan.factor = f;
  plan.reduce = true;
  return plan;
}

LabelText ReductionFailedText(int width, int height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  return {"Not analyzed: Image 1 could not be reduced",
          "Image 1 could not be reduced to " + size +
              ": there is not enough memory for the reduced copy. The analysis was stopped."};
}

std::string ReductionTitle(double factor, double resizeLoss) {
  return "Image was AutoResized to " + ShortestDecimal(std::nearbyint(factor * 100)) +
         "%.  Lost about " + ShortestDecimal(std::nearbyint(resizeLoss * 100) / 100) + "%";
}

std::string ResizedRgbHint(double bestRgb, double resizeLoss) {
  return std::string(kEvaluatedResized) + "\nIn fact about " +
         ShortestDecimal(std::nearbyint((bestRgb - resizeLoss) * 1000) / 1000) + " %";
}

}  // namespace pelmora
