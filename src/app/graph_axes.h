// The scales of the graph's axes: the range shown (the data with a small margin, never beyond
// what the quantity can be) and a round tick step for it, at every zoom.
#pragma once

#include <limits>

namespace pelmora {

// What an axis quantity can be. Sizes are never negative; similarities and qualities lie in
// 0..100.
struct AxisLimits {
  double lowest = -std::numeric_limits<double>::infinity();
  double highest = std::numeric_limits<double>::infinity();
};

// By the axis choice: 0 "Quality, %", 1 "Similarity, %", 2 "Size, KB", 3 "Size, %"; any other
// index has no limits.
AxisLimits LimitsOfAxis(int axisIndex);

struct AxisRange {
  double min = 0;
  double max = 0;
};

// The data's range widened by 5 % of its span on each side (a single value by 5 % of itself,
// at least 1), then cut to the limits.
AxisRange FittedRange(double dataMin, double dataMax, const AxisLimits& limits);
// A range asked for by a zoom or a move, cut to the limits; unchanged when nothing would be
// left of it.
AxisRange ClampedRange(const AxisRange& range, const AxisLimits& limits);

// A round step, 1, 2, 2.5 or 5 times a power of ten, that divides `span` into at most
// `maxIntervals` intervals (at least 1).
double NiceStep(double span, int maxIntervals);
// The decimals a tick label of that step needs: 0 for 5 or 10, 1 for 0.5, 2 for 0.25.
int StepDecimals(double step);

}  // namespace pelmora
