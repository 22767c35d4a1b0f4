#include "analysis/image_resample.h"

#include "base/error_codes.h"
#include "imaging/image_transform.h"
#include "platform/bitmap_convert.h"

namespace pelmora {

std::unique_ptr<TpelImage> ResampledCopy(const Dib& source, int width, int height,
                                         int interpolation, ErrorCode* error, int threads) {
  if (error) *error = ecNone;
  // A 24-bit source is resampled where it lies: its conversion would be an exact copy, which for
  // a photo of many megapixels costs as much as a good part of the resampling itself. The
  // transform only reads its source image.
  TpelImage copy;
  if (source.BitCount() == 24) {
    copy.ShowUnowned(const_cast<Dib&>(source));
  } else {
    std::unique_ptr<Dib> pixels = ConvertTo24Bits(source);
    if (!pixels) {
      if (error) *error = ecNoMemory;
      return nullptr;
    }
    copy.AttachHandle(std::move(pixels));
  }
  auto result = std::make_unique<TpelImage>();
  result->SetWidth(width);
  result->SetHeight(height);
  TpelImageTransform transform;
  transform.Threads = threads;
  transform.SetSourceImage(0, &copy);
  transform.SetResultImage(result.get());
  if (!transform.Resize(interpolation) || result->IsEmpty()) {
    if (error) *error = transform.Error != ecNone ? transform.Error : ecNoMemory;
    return nullptr;
  }
  return result;
}

}  // namespace pelmora
