// The search for the lowest quality of a coder that reaches the threshold. A quality sweep spends
// most of its encodes far from the answer and never looks below its start; the search brackets
// the answer with a few spread qualities (which also draw the curve), halves the bracket, and
// then looks just below the answer, where a step of the coder that is not monotone could hide a
// lower quality that passes. The qualities it asks for depend only on the answers, so the same
// pictures give the same qualities on every run and every thread count.
#pragma once

#include <functional>
#include <vector>

namespace pelmora {

inline constexpr int kLowestSearchQuality = 1;
inline constexpr int kHighestSearchQuality = 100;

// Evaluates `passes` once at each quality the search needs, and returns those qualities in the
// order they were evaluated. When no quality passes, the spread qualities and the highest were
// evaluated.
std::vector<int> SearchQualities(const std::function<bool(int quality)>& passes);

}  // namespace pelmora
