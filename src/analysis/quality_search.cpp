#include "analysis/quality_search.h"

#include <array>
#include <map>

namespace pelmora {

namespace {

// Spread over the range so that the curve has a shape at any threshold, and so that the bracket
// left for the halving is at most 25 qualities wide.
constexpr std::array<int, 4> kSpreadQualities = {25, 50, 75, 90};
// How far below the answer the search looks for a quality that passes out of turn.
constexpr std::array<int, 2> kNeighbourSteps = {2, 3};

class Search {
 public:
  explicit Search(const std::function<bool(int)>& passes) : passes_(passes) {}

  bool Passes(int quality) {
    const auto known = answers_.find(quality);
    if (known != answers_.end()) return known->second;
    const bool answer = passes_(quality);
    answers_.emplace(quality, answer);
    order_.push_back(quality);
    return answer;
  }
  bool Known(int quality) const { return answers_.count(quality) != 0; }

  // The highest quality below `quality` known to fail, or one below the range.
  int FailingBelow(int quality) const {
    int failing = kLowestSearchQuality - 1;
    for (const auto& [q, passed] : answers_)
      if (q < quality && !passed) failing = q;
    return failing;
  }

  std::vector<int> TakeOrder() { return std::move(order_); }

 private:
  const std::function<bool(int)>& passes_;
  std::map<int, bool> answers_;
  std::vector<int> order_;
};

}  // namespace

std::vector<int> SearchQualities(const std::function<bool(int)>& passes) {
  Search search(passes);
  int lowestPassing = 0;
  for (const int q : kSpreadQualities)
    if (search.Passes(q) && lowestPassing == 0) lowestPassing = q;
  if (lowestPassing == 0) {
    if (!search.Passes(kHighestSearchQuality)) return search.TakeOrder();
    lowestPassing = kHighestSearchQuality;
  }
  // Every round lowers the answer, so the loop ends within the range.
  for (;;) {
    int failing = search.FailingBelow(lowestPassing);
    while (lowestPassing - failing > 1) {
      const int middle = failing + (lowestPassing - failing) / 2;
      if (search.Passes(middle))
        lowestPassing = middle;
      else
        failing = middle;
    }
    int lower = 0;
    for (const int step : kNeighbourSteps) {
      const int q = lowestPassing - step;
      if (q < kLowestSearchQuality) break;
      // A known quality below the answer is one that failed.
      if (!search.Known(q) && search.Passes(q)) lower = q;
    }
    if (lower == 0) break;
    lowestPassing = lower;
  }
  return search.TakeOrder();
}

}  // namespace pelmora
