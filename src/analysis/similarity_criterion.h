// Which measure decides the best choice: the RGB similarity in percent (the default) or SSIM.
// The threshold the user types ("User similarity") is read on that measure's scale: 99 for the
// RGB similarity, 0.98 for SSIM. The graph's similarity axis shows the same measure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

enum class SimilarityCriterion { Rgb, Ssim };

// The settings file's and the command line's words: "rgb", "ssim".
std::string_view CriterionWord(SimilarityCriterion criterion);
std::optional<SimilarityCriterion> CriterionFromWord(std::string_view word);  // case ignored

// The highest value the measure can take: 100 (percent) or 1. A threshold above it names no
// best choice ("Not analyzed"), as a user similarity above 100 does.
double CriterionMaximum(SimilarityCriterion criterion);

// The items of the Analysis tab's list (by the enum's order) and the similarity axis title.
inline constexpr std::array<std::string_view, 2> kCriterionItems = {"RGB similarity", "SSIM"};
inline constexpr const char* kSsimAxisTitle = "SSIM";

}  // namespace pelmora
