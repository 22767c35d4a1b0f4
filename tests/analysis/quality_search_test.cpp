/*
 * Checks SearchQualities, which asks a pass test about qualities from 1 to 100 and returns the
 * qualities it asked about, in order. Found reduces that list to the lowest passing quality, so
 * each test judges the search only by what it evaluated. The tests cover a passing threshold at
 * every quality, passes that sit below a failing quality, and the fixed spread qualities that draw
 * the curve.
 */
#include "analysis/quality_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace pelmora {
namespace {

// The lowest quality the search evaluated that passes.
int Found(const std::vector<int>& evaluated, const std::function<bool(int)>& passes) {
  // Qualities start at 1, so 0 means none passed; the "nothing passes" case expects it.
  int lowest = 0;
  for (const int q : evaluated)
    if (passes(q) && (lowest == 0 || q < lowest)) lowest = q;
  return lowest;
}

TEST(QualitySearch, FindsTheLowestPassingQualityOfAMonotoneCoder) {
  for (int threshold = 1; threshold <= 100; ++threshold) {
    const auto passes = [threshold](int q) { return q >= threshold; };
    const std::vector<int> evaluated = SearchQualities(passes);
    EXPECT_EQ(Found(evaluated, passes), threshold) << threshold;
    // Each quality once, all in range, and far fewer than a dense search.
    EXPECT_EQ(std::set<int>(evaluated.begin(), evaluated.end()).size(), evaluated.size());
    EXPECT_GE(*std::min_element(evaluated.begin(), evaluated.end()), 1);
    EXPECT_LE(*std::max_element(evaluated.begin(), evaluated.end()), 100);
    // At most 14 calls for each of the 100 thresholds, against 100 for a dense search.
    EXPECT_LE(evaluated.size(), 14u) << threshold;
  }
}

TEST(QualitySearch, LooksBelowTheAnswerForAQualityThatPassesOutOfTurn) {
  struct Case {
    const char* what;
    std::function<bool(int)> passes;
    int lowest;
  };
  // In the first three cases everything from 60 up passes, and so do some lower qualities behind
  // one that fails, so the answer is 58, 57 or 50 rather than 60.
  const Case cases[] = {
      {"a pass two below the step", [](int q) { return q >= 60 || q == 58; }, 58},
      {"a pass three below the step", [](int q) { return q >= 60 || q == 57; }, 57},
      {"a run of passes below a hole", [](int q) { return q >= 60 || (q >= 50 && q <= 57); }, 50},
      {"nothing passes", [](int) { return false; }, 0},
      {"only the highest passes", [](int q) { return q == 100; }, 100},
      {"everything passes", [](int) { return true; }, 1},
  };
  for (const Case& c : cases) {
    const std::vector<int> evaluated = SearchQualities(c.passes);
    EXPECT_EQ(Found(evaluated, c.passes), c.lowest) << c.what;
  }
}

TEST(QualitySearch, SpreadQualitiesDrawTheCurveAndTheOrderDependsOnlyOnTheAnswers) {
  const auto passes = [](int q) { return q >= 37; };
  const std::vector<int> first = SearchQualities(passes);
  // The same answers give the same sequence, call for call.
  EXPECT_EQ(first, SearchQualities(passes));
  for (const int spread : {25, 50, 75, 90})
    EXPECT_NE(std::find(first.begin(), first.end(), spread), first.end()) << spread;
  // Nothing passes: the spread and the highest quality, so the curve still has its shape.
  EXPECT_EQ(SearchQualities([](int) { return false; }), (std::vector<int>{25, 50, 75, 90, 100}));
}

}  // namespace
}  // namespace pelmora
