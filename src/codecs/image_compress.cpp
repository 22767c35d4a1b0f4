/*
 * Binds a row coder to one DIB and maps walk indices to stored rows; setting an image or a row
 * order always sends the walk back to its first row.
 */
#include "codecs/image_compress.h"

namespace pelmora {

void TpelImageCompress::SetRowOrder(bool topFirst) {
  topFirst_ = topFirst;
  row_ = 0;
  offset_ = 0;
}

void TpelImageCompress::SetImage(Dib* dib) {
  target_ = dib;
  SetImage(static_cast<const Dib*>(dib));
}

void TpelImageCompress::SetImage(const Dib* dib) {
  source_ = dib;
  if (!dib) {
    width_ = height_ = bitCount_ = rowStride_ = 0;
    totalSize_ = 0;
  } else {
    width_ = dib->Width();
    height_ = dib->Height();
    bitCount_ = dib->BitCount();
    rowStride_ = dib->RowStride();
    totalSize_ = static_cast<int64_t>(rowStride_) * height_;
  }
  column_ = 0;
  SetRowOrder(topFirst_);
}

uint8_t* TpelImageCompress::WalkRow(int index) {
  // In top-first order walk index 0 is stored row height_ - 1; with a height of 10, index 3 is
  // stored row 6.
  return target_->StoredRow(topFirst_ ? height_ - 1 - index : index);
}

const uint8_t* TpelImageCompress::WalkRowConst(int index) const {
  return source_->StoredRow(topFirst_ ? height_ - 1 - index : index);
}

}  // namespace pelmora
