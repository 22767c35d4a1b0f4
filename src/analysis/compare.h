// Compare and Adapt 2: the measure applied to Image 1 and Image 2. The window reads its controls,
// calls these, and shows what comes back (Edit1, Edit2, LabelSize; LabelBestChoice becomes "...";
// a Compare point on the graph is built from the sizes and similarities returned here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/analysis_host.h"
#include "imaging/image.h"

namespace pelmora {

inline constexpr const char* kTwoImagesRequired = "Two images required";

// Adapt 2: when the sizes differ, Image 2 is resampled in place to Image 1's width and height
// from a 24-bit copy of itself, with the interpolation 0..4 ("Nearest neighbour", "Bilinear",
// "Biquadratic", "Bicubic", "Hermite"); it is then 24 bits per pixel. Returns true when Image 2
// was resampled (the window then empties the best choice and disables saving). `error` receives
// the resampler's code (0 when nothing had to be done or all went well).
bool Adapt2(const TpelImage& image1, TpelImage& image2, int interpolation,
            ErrorCode* error = nullptr);

// "File size:" text: P + " %, " + K + " KB" with P = round(size2 × 100 / size1) and
// K = round(size2 / 1024), halves to even. A size1 of 0 (an image that came from no file) is
// taken as 1, as the graph does.
std::string SizeRatioText(uint64_t size1, uint64_t size2);

// A similarity as the window shows it: the shortest decimal text of the value + " %".
std::string SimilarityText(double value);
// An SSIM as shown: the shortest decimal text ("0.9812345"), or "-" when there is none (a
// picture smaller than the 11 x 11 window).
std::string SsimText(const std::optional<double>& value);

struct CompareOutcome {
  bool measured = false;  // false when an image was missing ("Two images required" was shown)
  bool adapted = false;   // Image 2 was resampled to Image 1's size first
  ErrorCode adaptError = ecNone;
  double rgb = 0;
  double gray = 0;
  std::string rgbText;         // Edit1, under "RGB similarity:"
  std::string grayText;        // Edit2, under "Gray similarity:"
  std::optional<double> ssim;  // measured in the same pass; none for tiny pictures
  std::string ssimText;
  std::string sizeText;  // LabelSize, under "File size:"
  uint64_t size1 = 0;    // file sizes of Image 1 and Image 2 (ImageInfo().FileSize), bytes
  uint64_t size2 = 0;
};

// Compare: "Two images required" when either image is empty; otherwise Adapt 2, then the measure
// with the progress title shown through the host (which may be null).
CompareOutcome Compare(TpelImage& image1, TpelImage& image2, int interpolation, AnalysisHost* host);

}  // namespace pelmora
