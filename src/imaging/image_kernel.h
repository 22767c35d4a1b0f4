// TpelImageKernel: base of the image-processing components. It holds up to five source image
// references (only slot 0 is used by the transform and the colour component), one result image
// reference and the error code of the last operation. The images are never owned.
#pragma once

#include <array>
#include <cstdint>

#include "base/error_codes.h"
#include "base/pixel_format.h"
#include "imaging/image.h"

namespace pelmora {

// A set of pixel formats as a 16-bit mask, bit n for format code n.
constexpr uint16_t PixelFormatBit(PixelFormat format) {
  return static_cast<uint16_t>(1u << static_cast<unsigned>(format));
}
// The set whose only member is pfUnknown means "any format".
inline constexpr uint16_t kAnyPixelFormat = PixelFormatBit(pfUnknown);

class TpelImageKernel {
 public:
  static constexpr int kSourceSlots = 5;

  TpelImageKernel() = default;
  virtual ~TpelImageKernel() = default;
  TpelImageKernel(const TpelImageKernel&) = delete;
  TpelImageKernel& operator=(const TpelImageKernel&) = delete;

  // Stores the reference in the slot; indexes outside 0..4 are ignored. Slot 0 also records the
  // image's size.
  virtual void SetSourceImage(int index, TpelImage* image);
  // Forgets every source and the result.
  virtual void ResetImages();

  // The slot's image, or null for an index outside 0..4.
  TpelImage* SourceImage(int index) const;
  TpelImage* ResultImage() const { return result_; }
  void SetResultImage(TpelImage* image) { result_ = image; }

  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }

  // ecNone when the last operation succeeded.
  ErrorCode Error = ecNone;

 protected:
  // True when the slot holds a non-empty image whose pixel format is in `allowed`; otherwise
  // sets Error to ecNoSourceImage or ecColorDepthNotSupported (format not allowed) and returns
  // false.
  bool CheckSource(int index, uint16_t allowed);

 private:
  std::array<TpelImage*, kSourceSlots> sources_{};
  TpelImage* result_ = nullptr;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

}  // namespace pelmora
