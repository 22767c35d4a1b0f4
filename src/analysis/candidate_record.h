// One measured or plotted result of an analysis, as the command line lists it, and what the
// run reports about its reference image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmora {

struct CandidateRecord {
  std::string name;            // as the best choice would show it: "Int JPG_44", "IM PNG"
  std::optional<int> quality;  // the coder quality, for results of a quality sequence
  uint64_t size = 0;           // bytes
  double sizePercent = 0;      // size x 100 / Image1FileSize
  std::optional<double> rgb;   // measured similarities (none when not measured)
  std::optional<double> gray;
  std::optional<double> ssim;  // none when not measured or the picture is smaller than its window
  std::string error;           // the error label's text for a failed external result
  // Why a measured result may not be the best choice (its file would lose what the picture
  // carries); empty for a result that may.
  std::string note;
  bool plotted = false;
  bool accepted = false;  // was the best choice at the time it was offered
};

struct ReferenceReport {
  int width = 0;  // the bitmap every result was measured against
  int height = 0;
  bool resized = false;
  double factor = 1.0;  // ResizeFactor
  double loss = 0;      // ResizeLoss, percent
  int image1Width = 0;  // Image 1 as read, before any reduction
  int image1Height = 0;
  int image1Frames = 1;  // the frames of an animated Image 1; its first was analysed
};

}  // namespace pelmora
