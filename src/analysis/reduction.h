// Reduction of Image 1 before an analysis: whether an image is larger than the limit, the
// factor and size it is reduced to, and how the reduction is reported (the title line and the
// hints of the similarity boxes). The pixels themselves are resampled by image_resample.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/analysis_display.h"
#include "analysis/settings.h"

namespace pelmora {

// The pixel-count limit of the "Autoresize ..." list: "Custom..." is the product of the two
// custom edits (read as integers; a negative product counts as 0), the others their own
// product ("1280*960" is 1228800). An index outside the list counts as "1280*960".
uint64_t MaxArea(const Settings& settings);

struct ReductionPlan {
  bool reduce = false;
  double factor = 1.0;  // ResizeFactor: the linear factor, 1.0 without reduction
  int width = 0;        // the reduced size
  int height = 0;
};

// No reduction when the option is off or width x height <= MaxArea. Otherwise the Auto factor
// is the largest of 3/4, 1/2, 1/3, 1/4 whose pixel count fits, else sqrt(MaxArea / area); a
// custom target replaces it ("Keep, use X*Y": sqrt(TX x TY / area), "Keep, use X": TX / W,
// "Keep, use Y": TY / H, "Don't keep": exactly TX x TY with sqrt(TX x TY / area) reported).
// Sizes are rounded halves to even and never below 1. The size edits must have been checked.
ReductionPlan PlanReduction(int width, int height, const Settings& settings);

// "Image was AutoResized to " + round(factor x 100) + "%.  Lost about " + L + "%", L the loss
// rounded to two decimals.
std::string ReductionTitle(double factor, double resizeLoss);

// The error label and message when the reduced copy could not be made (memory): the run stops.
LabelText ReductionFailedText(int width, int height);

inline constexpr const char* kEvaluatedResized = "Evaluated in relation to resized Image 1";
// The RGB box's hint after a reduced run: kEvaluatedResized, a line break, "In fact about " + S
// + " %" with S = the best RGB similarity less the loss, rounded to three decimals.
std::string ResizedRgbHint(double bestRgb, double resizeLoss);

}  // namespace pelmora
