// Handing the format manager's state between managers: taking it, giving it, comparing what
// codecs read of it, and merging what a sequence of operations wrote.
#include "codecs/format_manager.h"

namespace pelmora {

static_assert(FormatManagerState::kCompression == 1 && FormatManagerState::kQuality == 2 &&
              FormatManagerState::kInterlaced == 4 && FormatManagerState::kLastError == 8 &&
              FormatManagerState::kInfo == 16 && FormatManagerState::kMultiImage == 32 &&
              FormatManagerState::kImageIndex == 64);

FormatManagerState TpelImageFileMgr::State() const {
  FormatManagerState state;
  state.compression = Compression;
  state.quality = quality_;
  state.interlaced = Interlaced;
  state.lastError = lastError_;
  state.info = imageInfo_;
  state.info.Modified = imageInfo_.Modified;  // a record copy sets the flag; keep the original's
  state.multiImage = MultiImage;
  state.imageIndex = ImageIndex;
  return state;
}

void TpelImageFileMgr::SetState(const FormatManagerState& state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Compression = state.compression;
  quality_ = state.quality;
  Interlaced = state.interlaced;
  lastError_ = state.lastError;
  imageInfo_ = state.info;
  imageInfo_.Modified = state.info.Modified;
  MultiImage = state.multiImage;
  ImageIndex = state.imageIndex;
  written_ = 0;
}

bool SameImageInfo(const TpelImageInfo& a, const TpelImageInfo& b) {
  auto sameRecord = [](const auto& x, const auto& y) { return (!x && !y) || (x && y && *x == *y); };
  return a.Quality == b.Quality && a.Compression == b.Compression && a.Author == b.Author &&
         a.Copyright == b.Copyright && a.Description == b.Description && a.Title == b.Title &&
         a.Source == b.Source && a.Make == b.Make && a.Model == b.Model &&
         a.Software == b.Software && a.JfifVersion == b.JfifVersion && a.FileName == b.FileName &&
         a.FileFormat == b.FileFormat && a.FileSize == b.FileSize && a.FileDate == b.FileDate &&
         a.ResolutionUnit == b.ResolutionUnit && a.XResolutionPerMetre == b.XResolutionPerMetre &&
         a.YResolutionPerMetre == b.YResolutionPerMetre &&
         a.XPositionPerMetre == b.XPositionPerMetre && a.YPositionPerMetre == b.YPositionPerMetre &&
         a.PageName == b.PageName && a.PageNumber == b.PageNumber && a.AspectX == b.AspectX &&
         a.AspectY == b.AspectY && a.SoftwareVersion == b.SoftwareVersion &&
         a.Modified == b.Modified && sameRecord(a.Exif, b.Exif) && sameRecord(a.GPS, b.GPS);
}

bool SameCodecInputs(const FormatManagerState& a, const FormatManagerState& b) {
  if (a.compression != b.compression || a.quality != b.quality || a.interlaced != b.interlaced ||
      a.multiImage != b.multiImage || a.imageIndex != b.imageIndex)
    return false;
  // FileSize is set by reads and by closing a written file; no codec reads it.
  TpelImageInfo bInfo = b.info;
  bInfo.FileSize = a.info.FileSize;
  bInfo.Modified = b.info.Modified;
  return SameImageInfo(a.info, bInfo);
}

FormatManagerState MergeWrittenParts(const FormatManagerState& before,
                                     const FormatManagerState& after, uint32_t written) {
  FormatManagerState merged = before;
  if (written & FormatManagerState::kCompression) merged.compression = after.compression;
  if (written & FormatManagerState::kQuality) merged.quality = after.quality;
  if (written & FormatManagerState::kInterlaced) merged.interlaced = after.interlaced;
  if (written & FormatManagerState::kLastError) merged.lastError = after.lastError;
  if (written & FormatManagerState::kInfo) {
    merged.info = after.info;
    merged.info.Modified = after.info.Modified;
  }
  if (written & FormatManagerState::kMultiImage) merged.multiImage = after.multiImage;
  if (written & FormatManagerState::kImageIndex) merged.imageIndex = after.imageIndex;
  return merged;
}

}  // namespace pelmora
