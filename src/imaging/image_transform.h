// TpelImageTransform: the affine transformer of the imaging components. The program uses only
// Resize: the caller sets SourceImage(0) (converted to 24 bits first), sets ResultImage to an
// image whose Width and Height are the wanted size, and calls Resize(interpolation):
//
//   TpelImageTransform t;
//   t.SetSourceImage(0, &source);
//   t.SetResultImage(&result);
//   if (!t.Resize(ipBilinear)) ... t.Error says why
//
// Errors: 9 source width or height not above 0, 47 no (or an empty) source, 48 no result or an
// empty result, 50 source bit count not 1, 8, 24 or 32, 53 source pixel format not allowed,
// 54 interpolation not 0..4, 61 out of memory while computing.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/coordinate_map.h"
#include "imaging/image_kernel.h"
#include "imaging/row_interpolators.h"

namespace pelmora {

// {pfBW, pfGray8, pfPal8, pfRGB24, pfRGBA32}: the set value 409.
inline constexpr uint16_t kTransformPixelFormats =
    PixelFormatBit(pfBW) | PixelFormatBit(pfGray8) | PixelFormatBit(pfPal8) |
    PixelFormatBit(pfRGB24) | PixelFormatBit(pfRGBA32);
static_assert(kTransformPixelFormats == 409);

class TpelImageTransform : public TpelImageKernel {
 public:
  // Settings, with their values at creation.
  int Interpolation = ipNearestNeighbour;  // an InterpolationKind code
  double Degree = 0;                       // rotation angle in degrees
  bool Clockwise = true;                   // the angle used is 360 - Degree when set
  double xOffset = 0, yOffset = 0;
  double xScale = 1, yScale = 1;
  double xShear = 0, yShear = 0;
  bool KeepSize = false;         // keep the result's size instead of the transformed bounds
  uint32_t BackgroundColor = 0;  // 0x00BBGGRR fill of uncovered pixels (only when not black)
  // Threads that make bands of result rows; the pixels are the same for any count.
  int Threads = 1;

  // Resamples SourceImage(0) into ResultImage at the result's size. Returns the result image, or
  // null on error (Error tells which). Overwrites the scales, offsets, shears, Degree and
  // Interpolation, so earlier settings never leak into a resize.
  TpelImage* Resize(int interpolation);

  // The general transform with the current settings. Without a result image one is made here;
  // the component keeps it (ResultImage points at it) until TakeMadeResult, the next run, or the
  // component's end.
  TpelImage* Transform();
  std::unique_ptr<TpelImage> TakeMadeResult();

 private:
  TpelImage* Run(bool resize);
  ErrorCode FillRows(const Dib& source, Dib& result, const InverseMatrix& inverse, bool resize);

  std::unique_ptr<TpelImage> madeResult_;
};

}  // namespace pelmora
