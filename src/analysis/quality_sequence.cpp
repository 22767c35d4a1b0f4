/*
 * Builds the list of qualities a coder runs at, from a start clamped into 1..100 and stepping up
 * until it reaches 100, and reads the step from the option list's text.
 */
#include "analysis/quality_sequence.h"

#include <algorithm>
#include <charconv>

#include "analysis/option_lists.h"

namespace pelmora {

int StartQuality(int stored) { return std::clamp(stored, 1, 100); }

int NextQuality(int quality, int step) { return std::min(quality + std::max(step, 1), 100); }

std::vector<int> QualitySequence(int start, int step, bool fixed) {
  int q = StartQuality(start);
  if (fixed) return {q};
  std::vector<int> sequence;
  for (;;) {
    q = std::min(q, 100);
    sequence.push_back(q);
    if (q == 100) break;
    q = NextQuality(q, step);
  }
  return sequence;
}

int QualityStepFromIndex(int index) {
  if (index < 0 || index >= static_cast<int>(kStepItems.size())) return 4;
  const std::string_view text = kStepItems[index];
  int value = 4;
  // When the item's text does not start with a number, from_chars leaves value unchanged, so the
  // result stays 4.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace pelmora
