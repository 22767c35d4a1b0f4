/*
 * Formats the batch counters as label texts, each reading "..." until shown is set.
 */
#include "batch/batch_counters.h"

#include <cmath>

#include "platform/number_format.h"

namespace pelmora {

std::string BatchCounters::ProcessedText() const {
  return shown ? "Processed: " + std::to_string(processed) : "Processed: ...";
}

std::string BatchCounters::OptimizedText() const {
  return shown ? "Optimized: " + std::to_string(optimized) : "Optimized: ...";
}

std::string BatchCounters::SavedText() const {
  if (!shown) return "Saved: ...";
  // 10485.76 is 1048576 / 100, so this counts hundredths: 1 100 000 bytes give 104.9, rounded to
  // 105, shown as 1.05.
  const double hundredths = std::nearbyint(static_cast<double>(savedBytes) / 10485.76);
  return "Saved: " + ShortestDecimal(hundredths / 100) + " MB";
}

}  // namespace pelmora
