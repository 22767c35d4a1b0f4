/*
 * Derives a component's block geometry from its sampling factors and the picture size, then sizes
 * its coefficient blocks and sample plane from that geometry, so SetGeometry has to run before
 * either allocation.
 */
#include "codecs/jpeg/jpeg_component.h"

#include "base/error_codes.h"

namespace pelmora {

ErrorCode TpelJPEGComponent::SetGeometry(int maxH, int maxV, int width, int height) {
  if (H <= 0 || V <= 0 || H > 4 || V > 4 || maxH <= 0 || maxV <= 0) return ecJfifZeroSampling;
  if (maxH % H != 0) return ecJfifFractionalH;
  if (maxV % V != 0) return ecJfifFractionalV;
  MaxH = maxH;
  MaxV = maxV;
  HFactor = maxH / H;
  VFactor = maxV / V;
  PictureWidth = width;
  PictureHeight = height;
  // Example: width 100 with maxH 2 gives 7 MCU columns; H 2 gives 14 block columns but 13 own
  // ones, H 1 gives 7 of each.
  McuColumns = (width + 8 * maxH - 1) / (8 * maxH);
  McuRows = (height + 8 * maxV - 1) / (8 * maxV);
  BlockColumns = McuColumns * H;
  BlockRows = McuRows * V;
  OwnBlockColumns = (width + 8 * HFactor - 1) / (8 * HFactor);
  OwnBlockRows = (height + 8 * VFactor - 1) / (8 * VFactor);
  RowBytes = BlockColumns * 8;
  return ecNone;
}

void TpelJPEGComponent::AllocateCoefficients(bool zeroed) {
  const size_t count = static_cast<size_t>(BlockRows) * BlockColumns * 64;
  Coefficients =
      MakeBlockArray<int16_t>(count, zeroed ? BlockFill::kZeroed : BlockFill::kUninitialised);
}

void TpelJPEGComponent::AllocatePlane(int rows) {
  PlaneRows = rows;
  Samples.assign(static_cast<size_t>(rows) * RowBytes, 0);
}

}  // namespace pelmora
