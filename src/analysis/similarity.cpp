#include "analysis/similarity.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/difference_sums.h"
#include "analysis/structural_similarity.h"
#include "platform/bitmap_convert.h"
#include "platform/parallel_bands.h"

namespace pelmora {

namespace {

// A 24-bit bitmap is used as it is; any other is measured through a converted copy.
const Dib* View24(const Dib& dib, std::unique_ptr<Dib>& copy) {
  if (dib.BitCount() == 24) return &dib;
  copy = ConvertTo24Bits(dib);
  return copy.get();
}

// Below this many rows a band is not worth a thread.
constexpr int kMinRowsPerBand = 64;

double Percent(double sum, double samples) {
  const double value = (1.0 - std::sqrt(sum / samples) / 255.0) * 100.0;
  return RoundTo7Decimals(value);
}

// The walk over the rows: the difference sums, and the SSIM rows when `withSsim`.
SimilarityMeasures Measure(const Dib& a, const Dib& b, bool showProgress, AnalysisHost* host,
                           bool withSsim) {
  SimilarityMeasures result;
  std::unique_ptr<Dib> copyA, copyB;
  const Dib* viewA = View24(a, copyA);
  const Dib* viewB = View24(b, copyB);
  if (!viewA || !viewB) return result;
  const int width = viewA->Width();
  const int height = viewA->Height();
  if (height != viewB->Height() || width != viewB->Width()) {
    if (host) host->ShowMessage(kDifferentPixelSize);
    return result;
  }
  std::optional<StructuralSimilarityPass> ssim;
  if (withSsim) ssim.emplace(width, height);
  const std::string title = host ? host->Title() : std::string();
  DifferenceSums sums;
  for (int r = 0; r < height; ++r) {
    if (host) {
      if (showProgress) {
        // A single row has no defined percentage; it is shown as done.
        const long percent =
            height > 1 ? std::lround(std::nearbyint(r * 100.0 / (height - 1))) : 100;
        host->SetTitle(title + " " + std::to_string(percent) + "%");
      }
      host->ProcessEvents();
    }
    // Integer sums do not depend on the order of the rows, so they are read in memory order
    // (bottom-up storage), which streams faster than walking the buffer backwards.
    AddRowDifferences(viewA->StoredRow(r), viewB->StoredRow(r), static_cast<size_t>(width), sums);
    if (ssim) ssim->AddRows(viewA->StoredRow(r), viewB->StoredRow(r));
  }
  const double pixels = static_cast<double>(width) * height;
  result.measured = true;
  result.rgb = Percent(static_cast<double>(sums.rgb), pixels * 3);
  result.gray = Percent(static_cast<double>(sums.gray), pixels * 9);
  if (ssim) {
    if (const std::optional<double> mean = ssim->Mean()) result.ssim = RoundTo7Decimals(*mean);
  }
  if (host) host->SetTitle(title);
  return result;
}

}  // namespace

double MeasureSimilarity(const Dib& a, const Dib& b, double* gray, bool showProgress,
                         AnalysisHost* host) {
  const SimilarityMeasures measures = Measure(a, b, showProgress, host, false);
  if (measures.measured && gray) *gray = measures.gray;
  return measures.rgb;
}

double MeasureSimilarityOnThreads(const Dib& a, const Dib& b, double* gray, int threads) {
  std::unique_ptr<Dib> copyA, copyB;
  const Dib* viewA = View24(a, copyA);
  const Dib* viewB = View24(b, copyB);
  if (!viewA || !viewB) return 0;
  const int width = viewA->Width();
  const int height = viewA->Height();
  if (height != viewB->Height() || width != viewB->Width()) return 0;
  const int bands = BandCount(height, threads, kMinRowsPerBand);
  std::vector<DifferenceSums> sums(static_cast<size_t>(bands));
  RunBands(bands, [&](int index) {
    const auto [first, end] = BandRows(height, index, bands);
    for (int r = first; r < end; ++r)
      AddRowDifferences(viewA->StoredRow(r), viewB->StoredRow(r), static_cast<size_t>(width),
                        sums[static_cast<size_t>(index)]);
  });
  DifferenceSums total;
  for (const DifferenceSums& s : sums) {
    total.rgb += s.rgb;
    total.gray += s.gray;
  }
  const double pixels = static_cast<double>(width) * height;
  if (gray) *gray = Percent(static_cast<double>(total.gray), pixels * 9);
  return Percent(static_cast<double>(total.rgb), pixels * 3);
}

SimilarityMeasures MeasureSimilarities(const Dib& a, const Dib& b, bool showProgress,
                                       AnalysisHost* host) {
  return Measure(a, b, showProgress, host, true);
}

}  // namespace pelmora
