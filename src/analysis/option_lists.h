// The items of the option lists whose indexes the settings file stores, in list order.
#pragma once

#include <array>
#include <string_view>

namespace pelmora {

// "Analyze"/"StepIndex": the quality step of the internal JPEG stage.
inline constexpr std::array<std::string_view, 9> kStepItems = {"1",  "2",  "4",  "5", "10",
                                                               "15", "20", "25", "33"};
// "Analyze"/"XAxisIndex" and "YAxisIndex".
inline constexpr std::array<std::string_view, 4> kAxisItems = {"Quality, %", "Similarity, %",
                                                               "Size, KB", "Size, %"};
// "Options"/"UserMaxSizeIndex".
inline constexpr std::array<std::string_view, 8> kMaxSizeItems = {
    "Custom...", "640*480",  "800*600",   "1024*768",
    "1152*864",  "1280*960", "1600*1200", "1920*1440"};
// "Options"/"Interpolation".
inline constexpr std::array<std::string_view, 5> kInterpolationItems = {
    "Nearest neighbour", "Bilinear", "Biquadratic", "Bicubic", "Hermite"};
// "Options"/"AspectRatio".
inline constexpr std::array<std::string_view, 4> kAspectRatioItems = {
    "Keep, use X*Y", "Keep, use X", "Keep, use Y", "Don't keep"};
// "Batch"/"FilterIndex".
inline constexpr std::array<std::string_view, 3> kBatchFilterItems = {"All images", "BMP images",
                                                                      "All files"};

}  // namespace pelmora
