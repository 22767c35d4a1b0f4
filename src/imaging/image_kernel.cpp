/*
 * Keeps the image slots a component works on and checks a slot before an operation. SetSourceImage
 * fills slots, SourceImage and CheckSource read them, and ResetImages forgets them without
 * touching the images.
 */
#include "imaging/image_kernel.h"

#include "base/error_codes.h"

namespace pelmora {

void TpelImageKernel::SetSourceImage(int index, TpelImage* image) {
  if (index < 0 || index >= kSourceSlots) return;
  sources_[index] = image;
  // The size is taken at this call; later changes to the image are not followed.
  if (index == 0 && image) {
    sourceWidth_ = image->Width();
    sourceHeight_ = image->Height();
  }
}

void TpelImageKernel::ResetImages() {
  sources_.fill(nullptr);
  result_ = nullptr;
}

TpelImage* TpelImageKernel::SourceImage(int index) const {
  if (index < 0 || index >= kSourceSlots) return nullptr;
  return sources_[index];
}

bool TpelImageKernel::CheckSource(int index, uint16_t allowed) {
  TpelImage* image = SourceImage(index);
  if (!image || image->IsEmpty()) {
    Error = ecNoSourceImage;
    return false;
  }
  if (allowed == kAnyPixelFormat) return true;
  const PixelFormat format = image->GetPixelFormat();
  // Codes above 15 fail because they have no bit in the 16-bit mask.
  if (format > 15 || (allowed & PixelFormatBit(format)) == 0) {
    Error = ecColorDepthNotSupported;
    return false;
  }
  return true;
}

}  // namespace pelmora
