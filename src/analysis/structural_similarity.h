// SSIM (Wang, Bovik, Sheikh and Simoncelli, 2004) of two pictures of the same size, the
// perceptual measure shown beside the RGB and gray similarities.
//
// Both pictures become luma Y = 0.299 R + 0.587 G + 0.114 B in double precision, not rounded.
// Local means, variances and the covariance are weighted by a Gaussian window of sigma 1.5
// truncated at 3.5 sigma (radius 5, 11 x 11 weights normalised to sum 1); variances and the
// covariance are population ones (no n / (n - 1) factor). With C1 = (0.01 x 255)² and
// C2 = (0.03 x 255)², each position gives
//   ((2 mx my + C1)(2 sxy + C2)) / ((mx² + my² + C1)(sx² + sy² + C2)),
// and the result is the mean over the positions whose whole window lies inside the picture,
// rounded to 7 decimals like the other two measures. A picture narrower or lower than the window
// (11 pixels) has no such position: it has no SSIM (std::nullopt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dib.h"

namespace pelmora {

inline constexpr int kSsimRadius = 5;
inline constexpr int kSsimWindow = 2 * kSsimRadius + 1;

// The vector paths of the measure: each gives the very same bits (the same operations in the
// same order, never a fused multiply-add). For tests and benchmarks; the pass picks the fastest.
enum class SsimPath { kPlain, kAvx2, kAvx512 };
bool SsimPathAvailable(SsimPath path);

// Rows of two 24-bit pictures (blue, green, red bytes), fed one pair at a time in the order in
// which they lie (top-down or bottom-up: the window is symmetric, so the value is the same).
// The measure keeps the luma of the last 11 rows and no more.
class StructuralSimilarityPass {
 public:
  StructuralSimilarityPass(int width, int height, std::optional<SsimPath> path = std::nullopt);

  void AddRows(const uint8_t* a, const uint8_t* b);
  // After all rows: the mean over the fully inside positions, not rounded; nullopt when the
  // window does not fit.
  std::optional<double> Mean() const;

 private:
  void FilterMiddleRow();

  int width_;
  int height_;
  bool fits_;
  SsimPath path_;
  int rows_ = 0;
  // Ring of the last kSsimWindow rows: the luma of each picture, width_ values each.
  std::vector<double> ring_;
  // x, y, x², y², xy filtered down the columns, then the SSIM of the row's positions.
  std::vector<double> vertical_;
  double sum_ = 0;
  size_t positions_ = 0;
};

// SSIM rounded to 7 decimals. Pictures of other depths are measured through 24-bit copies;
// differing sizes, a copy that cannot be made, or a picture smaller than the window give nullopt.
std::optional<double> StructuralSimilarity(const Dib& a, const Dib& b);

// round(value x 10^7) / 10^7, halves to even.
double RoundTo7Decimals(double value);

}  // namespace pelmora
