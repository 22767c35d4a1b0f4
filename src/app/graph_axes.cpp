/*
 * Computes axis ranges and tick steps from plain numbers: FittedRange pads the data and passes the
 * result to ClampedRange, while NiceStep and StepDecimals give the tick spacing and its label
 * precision.
 */
#include "app/graph_axes.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

AxisLimits LimitsOfAxis(int axisIndex) {
  switch (axisIndex) {
    case 0:
    case 1: return {0, 100};
    case 2:
    case 3: return {0, std::numeric_limits<double>::infinity()};
    default: return {};
  }
}

AxisRange FittedRange(double dataMin, double dataMax, const AxisLimits& limits) {
  const double span = dataMax - dataMin;
  // Example: data 20..60 has span 40, so the margin is 2 and the range 18..62; a single value 0
  // gets a margin of 1.
  const double margin = span > 0 ? span * 0.05 : std::max(1.0, std::fabs(dataMin) * 0.05);
  return ClampedRange({dataMin - margin, dataMax + margin}, limits);
}

AxisRange ClampedRange(const AxisRange& range, const AxisLimits& limits) {
  const AxisRange cut{std::max(range.min, limits.lowest), std::min(range.max, limits.highest)};
  return cut.max > cut.min ? cut : range;
}

double NiceStep(double span, int maxIntervals) {
  if (!(span > 0) || !std::isfinite(span)) return 1;
  const double raw = span / std::max(1, maxIntervals);
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Example: span 37 in 4 intervals gives raw 9.25 and power 1; no mantissa reaches 9.25, so power
  // becomes 10 and the step is 10.
  for (;;) {
    for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
      // A little tolerance, so that a span of exactly 4 steps takes that step.
      if (mantissa * power >= raw * (1 - 1e-9)) return mantissa * power;
    }
    power *= 10;
  }
}

int StepDecimals(double step) {
  if (!(step > 0)) return 0;
  for (int decimals = 0; decimals < 12; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
  }
  return 12;
}

}  // namespace pelmora
