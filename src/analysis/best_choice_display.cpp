// AnalysisSession::ShowBestChoice: the end of a run as the window shows it. The statistics log
// entry, the best choice label, the similarity boxes (green with hints after a reduction), the
// size line, Save, and the best result stored into Image 2.
#include <cmath>

#include "analysis/analysis_session.h"
#include "analysis/best_stat_log.h"
#include "analysis/compare.h"
#include "analysis/information_row.h"
#include "analysis/reduction.h"
#include "base/image_file_format.h"
#include "platform/file_crc32.h"
#include "platform/number_format.h"
#include "platform/stream.h"

namespace pelmora {

void AnalysisSession::ShowBestChoice(bool wasResized, double resizeLoss) {
  const std::string& name = best_.BestName;
  if (name.empty()) {
    display_.bestChoice = {kNotAnalyzedName, kNotAnalyzedName};
    return;
  }
  const bool ownResult = name != kOriginalName && name != kImage2Name;
  if (ownResult) WriteBestStat(row1Crc_, name);
  display_.bestChoice = {name, name};
  if (wasResized && ownResult) {
    display_.similarityColor = TextColor::Green;
    display_.rgb.hint = ResizedRgbHint(best_.BestRgbSimilarity, resizeLoss);
    display_.gray.hint = kEvaluatedResized;
    display_.ssim.hint = kEvaluatedResized;
  } else {
    display_.similarityColor = TextColor::WindowText;
    display_.rgb.hint.clear();
    display_.gray.hint.clear();
    display_.ssim.hint.clear();
  }
  display_.rgb.text = SimilarityText(best_.BestRgbSimilarity);
  display_.gray.text = SimilarityText(best_.BestGraySimilarity);
  display_.ssim.text = SsimText(best_.BestSsim);
  display_.size = SizeRatioText(image1FileSize_, best_.BestSize);
  display_.saveEnabled = best_.CanSave();
  // A one-frame result would replace the animation it came from: it stays unsaved, and says so.
  if (Image1Frames() > 1) {
    display_.lastError = AnimatedImageText(Image1Frames());
    display_.saveEnabled = false;
  }
  if (display_.saveEnabled && settings_.bestTo2) StoreBestInImage2();
}

void AnalysisSession::StoreBestInImage2() {
  image2_ = std::make_unique<TpelImage>();
  const bool fromData = !best_.BestData.empty();
  const std::string bestFile = best_.BestFilePath();
  if (fromData) {
    MemoryStream stream(best_.BestData);
    image2_->LoadFromStream(stream, ffByExtension);
  } else {
    image2_->LoadFromFile(bestFile);
  }
  if (image2_->IsEmpty()) {
    row2_ = {kNotLoadedImage2};
  } else {
    const double kb = std::nearbyint(static_cast<double>(best_.BestSize) * 100.0 / 1024.0) / 100.0;
    row2_ = {"Best: " + best_.BestName,
             ShortestDecimal(kb),
             std::to_string(image2_->Width()),
             std::to_string(std::abs(image2_->Height())),
             std::to_string(image2_->BitCount()),
             std::to_string(image2_->ColorsUsed()),
             ""};
    if (!fromData) {
      if (const std::optional<uint32_t> crc = FileCrc32(bestFile)) row2_.back() = FormatCrc32(*crc);
    }
  }
  Notify(HostEvent::Image2Changed);
}

}  // namespace pelmora
