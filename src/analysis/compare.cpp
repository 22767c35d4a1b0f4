/*
 * Measures Image 2 against Image 1 for the Compare command and formats the results as the window's
 * texts. Compare first calls Adapt2, which resamples Image 2 in place when the sizes differ. It
 * then measures the two Dibs and fills a CompareOutcome with the values and their texts.
 */
#include "analysis/compare.h"

#include <cmath>
#include <memory>

#include "analysis/similarity.h"
#include "base/error_codes.h"
#include "imaging/image_transform.h"
#include "platform/bitmap_convert.h"
#include "platform/number_format.h"

namespace pelmora {

bool Adapt2(const TpelImage& image1, TpelImage& image2, int interpolation, ErrorCode* error) {
  if (error) *error = ecNone;
  const Dib* target = image1.DibHandle();
  const Dib* current = image2.DibHandle();
  if (!target || !current) return false;
  // Returns false with no error in two cases: when either image has no Dib, and when the sizes
  // already match.
  if (target->Width() == current->Width() && target->Height() == current->Height()) return false;

  std::unique_ptr<Dib> pixels = ConvertTo24Bits(*current);
  if (!pixels) {
    // Image 2 stays as it is rather than turning into a blank picture.
    if (error) *error = ecNoMemory;
    return false;
  }
  TpelImage copy;
  // The copy owns the 24-bit pixels and is the transform's source, while Image 2 receives the
  // result.
  copy.AttachHandle(std::move(pixels));
  TpelImageTransform transform;
  transform.SetSourceImage(0, &copy);
  transform.SetResultImage(&image2);
  // Width and height of the Dib, not of the header: the picture's size, whatever sign the
  // caller gave the header's height.
  image2.SetWidth(target->Width());
  image2.SetHeight(target->Height());
  transform.Resize(interpolation);
  // Returns true even when the resampler reported an error; the caller learns of it through
  // `error`.
  if (error) *error = transform.Error;
  return true;
}

std::string SizeRatioText(uint64_t size1, uint64_t size2) {
  const double base = size1 == 0 ? 1.0 : static_cast<double>(size1);
  // For example, size1 = 3000 and size2 = 1000 give 33.33, which rounds to 33, and 1000 / 1024
  // rounds to 1, so the text is "33 %, 1 KB". Under the default rounding mode, a half such as 2.5
  // rounds to 2.
  const double percent = std::nearbyint(static_cast<double>(size2) * 100.0 / base);
  const double kb = std::nearbyint(static_cast<double>(size2) / 1024.0);
  return ShortestDecimal(percent) + " %, " + ShortestDecimal(kb) + " KB";
}

std::string SimilarityText(double value) { return ShortestDecimal(value) + " %"; }

std::string SsimText(const std::optional<double>& value) {
  return value ? ShortestDecimal(*value) : std::string("-");
}

CompareOutcome Compare(TpelImage& image1, TpelImage& image2, int interpolation,
                       AnalysisHost* host) {
  CompareOutcome outcome;
  if (image1.IsEmpty() || image2.IsEmpty()) {
    if (host) host->ShowMessage(kTwoImagesRequired);
    return outcome;
  }
  outcome.adapted = Adapt2(image1, image2, interpolation, &outcome.adaptError);
  // Image 2 is checked again after Adapt2 so the measure never runs on an empty picture.
  if (image2.IsEmpty()) return outcome;
  const SimilarityMeasures measures =
      MeasureSimilarities(*image1.DibHandle(), *image2.DibHandle(), true, host);
  outcome.rgb = measures.rgb;
  // Gray is taken only when the measure flags a measurement; otherwise it stays 0.
  if (measures.measured) outcome.gray = measures.gray;
  outcome.ssim = measures.ssim;
  outcome.ssimText = SsimText(measures.ssim);
  outcome.measured = true;
  outcome.rgbText = SimilarityText(outcome.rgb);
  outcome.grayText = SimilarityText(outcome.gray);
  outcome.size1 = image1.ImageInfo().FileSize;
  outcome.size2 = image2.ImageInfo().FileSize;
  outcome.sizeText = SizeRatioText(outcome.size1, outcome.size2);
  return outcome;
}

}  // namespace pelmora
