// TpelImageColor: the colour component. Its one operation here, Invert, turns SourceImage(0)
// into its negative in ResultImage; the TIFF codec uses it in place (source and result the same
// image) for files that store white as 0.
#pragma once

#include <memory>

#include "imaging/image_kernel.h"

namespace pelmora {

class TpelImageColor : public TpelImageKernel {
 public:
  // Without a source nothing happens. Without a result one is made with the source's size,
  // pixel format and resolution (the component keeps it; see TakeMadeResult). Then:
  // 1-bit, 4- and 8-bit gray, 24- and 32-bit images: every pixel byte is inverted;
  // 4- and 8-bit palette images: the colour table is inverted and the indices stay;
  // 15- and 16-bit images: Error 53. An empty source or result: Error 2.
  void Invert();
  std::unique_ptr<TpelImage> TakeMadeResult() { return std::move(madeResult_); }

  void ResetImages() override;

 private:
  std::unique_ptr<TpelImage> madeResult_;
};

}  // namespace pelmora
