/*
 * Builds the user-facing text for a failed read, adding the refused declared size recorded by the
 * manager when both its sides are positive, and otherwise using the error code's fixed text.
 */
#include "codecs/read_error_text.h"

#include "base/picture_limits.h"

namespace pelmora {

namespace {

std::string SizeText(const DeclaredSize& size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

std::string ReadErrorText(ErrorCode error, const TpelImageFileMgr& manager) {
  const DeclaredSize refused = manager.RefusedSize();
  // A zero side means no size was recorded, so the size-bearing texts are skipped and the fixed
  // text of the code is given instead.
  const bool sizeKnown = refused.width > 0 && refused.height > 0;
  switch (error) {
    case ecPictureTooLarge:
      if (sizeKnown) return PictureTooLargeText(refused.width, refused.height, manager.MaxPixels);
      break;
    case ecFileTooShortForPicture:
      if (sizeKnown)
        return "the file is too short for the picture of " + SizeText(refused) +
               " its header declares";
      break;
    case ecSystem:
      // The only system call a read can fail on here is the picture's allocation.
      return "there is not enough memory for the picture";
    default: break;
  }
  return std::string(ErrorText(error));
}

}  // namespace pelmora
