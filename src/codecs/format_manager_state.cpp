// Handing the format manager's state between managers: taking it, giving it, comparing what
// codecs read of it, and merging what a sequence of operations wrote.
#include "codecs/format_manager.h"

namespace pelmora {

// The one list of the state's members: each with its part bit and the manager's member it is
// taken from. A member added to the state is added here, and every function below follows.
struct FormatManagerParts {
  template <typename T>
  struct Part {
    uint32_t bit;
    T FormatManagerState::*state;
    T TpelImageFileMgr::*manager;
    bool codecInput;  // codecs read it (the last error they only write)
  };

  // Calls `fn` with every part, in the order of the state's members.
  template <typename Fn>
  static void ForEach(Fn&& fn) {
    using S = FormatManagerState;
    using M = TpelImageFileMgr;
    fn(Part<uint8_t>{S::kCompression, &S::compression, &M::Compression, true});
    fn(Part<uint16_t>{S::kQuality, &S::quality, &M::quality_, true});
    fn(Part<uint8_t>{S::kInterlaced, &S::interlaced, &M::Interlaced, true});
    fn(Part<ErrorCode>{S::kLastError, &S::lastError, &M::lastError_, false});
    fn(Part<TpelImageInfo>{S::kInfo, &S::info, &M::imageInfo_, true});
    fn(Part<bool>{S::kMultiImage, &S::multiImage, &M::MultiImage, true});
    fn(Part<int>{S::kImageIndex, &S::imageIndex, &M::ImageIndex, true});
  }

  template <typename T>
  static void Copy(T& to, const T& from) {
    to = from;
  }

  template <typename T>
  static bool SameInput(const T& a, const T& b) {
    return a == b;
  }
  // FileSize is set by reads and by closing a written file; no codec reads it.
  static bool SameInput(const TpelImageInfo& a, const TpelImageInfo& b) {
    TpelImageInfo bInfo = b;
    bInfo.FileSize = a.FileSize;
    return SameImageInfo(a, bInfo);
  }
};

FormatManagerState TpelImageFileMgr::State() const {
  FormatManagerState state;
  FormatManagerParts::ForEach(
      [&](const auto& part) { FormatManagerParts::Copy(state.*part.state, this->*part.manager); });
  return state;
}

void TpelImageFileMgr::SetState(const FormatManagerState& state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  FormatManagerParts::ForEach(
      [&](const auto& part) { FormatManagerParts::Copy(this->*part.manager, state.*part.state); });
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
         a.Modified == b.Modified && sameRecord(a.Exif, b.Exif) && sameRecord(a.GPS, b.GPS) &&
         a.Metadata == b.Metadata && a.HasAlpha == b.HasAlpha;
}

bool SameCodecInputs(const FormatManagerState& a, const FormatManagerState& b) {
  bool same = true;
  FormatManagerParts::ForEach([&](const auto& part) {
    if (part.codecInput && same) same = FormatManagerParts::SameInput(a.*part.state, b.*part.state);
  });
  return same;
}

FormatManagerState MergeWrittenParts(const FormatManagerState& before,
                                     const FormatManagerState& after, uint32_t written) {
  FormatManagerState merged = before;
  FormatManagerParts::ForEach([&](const auto& part) {
    if (written & part.bit) FormatManagerParts::Copy(merged.*part.state, after.*part.state);
  });
  return merged;
}

}  // namespace pelmora
