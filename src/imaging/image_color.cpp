#include "imaging/image_color.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"

namespace pelmora {

void TpelImageColor::ResetImages() {
  TpelImageKernel::ResetImages();
  madeResult_.reset();
}

void TpelImageColor::Invert() {
  Error = ecNone;
  TpelImage* source = SourceImage(0);
  if (!source) return;
  TpelImage* result = ResultImage();
  if (!result) {
    madeResult_ = std::make_unique<TpelImage>();
    result = madeResult_.get();
    SetResultImage(result);
  } else if (result->IsEmpty()) {
    Error = ecNoMemory;  // 2: nothing to invert into
    return;
  }
  if (source->IsEmpty()) {
    Error = ecNoMemory;  // 2: nothing to invert
    return;
  }
  const PixelFormat format = source->GetPixelFormat();
  if (format == pfRGB15 || format == pfRGB16 || format >= 9) {
    Error = ecColorDepthNotSupported;
    return;
  }
  if (result != source) {
    // The result becomes a copy of the source (size, depth, resolution, colour table) that is
    // then inverted, so the result's own earlier size never decides how much is read.
    std::unique_ptr<Dib> copy = source->DibHandle()->Clone();
    if (!copy) {
      Error = ecNoMemory;
      return;
    }
    auto onChange = std::move(result->OnChange);
    result->OnChange = nullptr;
    result->AttachHandle(std::move(copy));
    result->OnChange = std::move(onChange);
  }
  Dib& to = *result->DibHandle();
  if (format == pfPal4 || format == pfPal8) {
    const int entries = format == pfPal4 ? 16 : 256;
    for (int i = 0; i < entries; ++i) {
      to.colors[i].red = static_cast<uint8_t>(~to.colors[i].red);
      to.colors[i].green = static_cast<uint8_t>(~to.colors[i].green);
      to.colors[i].blue = static_cast<uint8_t>(~to.colors[i].blue);
    }
  } else {
    for (uint8_t& byte : to.bits) byte = static_cast<uint8_t>(~byte);
  }
  if (result->OnChange) result->OnChange();
}

}  // namespace pelmora
