#include "analysis/analysis_session.h"

#include "analysis/image_resample.h"
#include "analysis/information_row.h"
#include "analysis/option_checks.h"
#include "platform/program_folder.h"

namespace pelmora {

namespace {

ListRow CellsOf(const InformationRow& row) {
  return {row.fileName,
          row.sizeKB,
          std::to_string(row.width),
          std::to_string(row.height),
          std::to_string(row.bitCount),
          std::to_string(row.colorsUsed),
          row.crc32Text};
}

}  // namespace

AnalysisSession::AnalysisSession(AnalysisHost& host)
    : host_(host), image1_(std::make_unique<TpelImage>()), image2_(std::make_unique<TpelImage>()) {}

AddSeriesFunction AnalysisSession::SeriesMaker() {
  return [this](uint32_t color) { return graph_.AddConverterSeries(color); };
}

void AnalysisSession::LoadSettingsFile(const std::string& path) {
  CreateTmpImgFolder();
  graph_ = GraphModel();
  settings_ = LoadSettings(path, &host_, SeriesMaker());
  graph_.OtherPointsSeries();
  ApplyLabelOptions();
  Notify(HostEvent::GraphChanged);
}

void AnalysisSession::UseSettings(Settings settings) {
  graph_ = GraphModel();
  ConverterList rebuilt;
  for (const ConverterItem& item : settings.converters.Items()) {
    // The records passed Add once already; adding them again only gives them this graph's
    // series (no messages: their executables were reported when they were first listed).
    if (rebuilt.Add(EditorFromRecord(item.info), AddMode::StartUp, nullptr, SeriesMaker()))
      rebuilt.SetChecked(rebuilt.Count() - 1, item.checked);
  }
  settings.converters = std::move(rebuilt);
  settings_ = std::move(settings);
  graph_.OtherPointsSeries();
  ApplyLabelOptions();
  Notify(HostEvent::GraphChanged);
}

void AnalysisSession::ApplyLabelOptions() {
  graph_.ApplyLabelOptions(settings_.labels, settings_.otherLabels);
  Notify(HostEvent::GraphChanged);
}

void AnalysisSession::AnalysisTabToDefaults() {
  settings_.stepIndex = 2;
  settings_.yAxisIndex = axSimilarity;
  settings_.xAxisIndex = axSizePercent;
  settings_.userSimilarity = "99";
  settings_.labels = false;
  settings_.otherLabels = true;
  Notify(HostEvent::OptionsChanged);
  ApplyLabelOptions();
}

int AnalysisSession::Interpolation() const {
  return InterpolationOrBilinear(settings_.interpolation);
}

bool AnalysisSession::LoadImage1(const std::string& path) {
  if (running_) return false;
  graph_.Clear();
  Notify(HostEvent::GraphCleared);
  best_.DropData();
  display_.saveEnabled = false;
  display_.ResetResults();
  Notify(HostEvent::DisplayChanged);

  image1_ = std::make_unique<TpelImage>();
  image1_->LoadFromFile(path);
  if (image1_->IsEmpty()) {
    row1_ = {kNotLoadedImage1};
    row1Crc_.clear();
    Notify(HostEvent::Image1Changed);
    return false;
  }
  if (settings_.clear2) ClearImage2();
  display_.lastError = {kNoErrors, kNoErrors};
  const InformationRow info = MakeInformationRow(*image1_, path);
  row1_ = CellsOf(info);
  row1Crc_ = info.crc32Text;
  Notify(HostEvent::Image1Loaded);
  Notify(HostEvent::DisplayChanged);
  if (!batchMode_ && settings_.switchTo1) Notify(HostEvent::ShowImagesPage);
  return true;
}

bool AnalysisSession::LoadImage2(const std::string& path) {
  if (running_) return false;
  image2_ = std::make_unique<TpelImage>();
  image2_->LoadFromFile(path);
  if (image2_->IsEmpty()) {
    row2_ = {kNotLoadedImage2};
    Notify(HostEvent::Image2Changed);
    return false;
  }
  row2_ = CellsOf(MakeInformationRow(*image2_, path));
  Notify(HostEvent::Image2Loaded);
  if (settings_.switchTo1) Notify(HostEvent::ShowImagesPage);
  return true;
}

void AnalysisSession::ClearImage1() {
  if (running_) return;
  image1_ = std::make_unique<TpelImage>();
  row1_ = {kNotLoadedImage1};
  row1Crc_.clear();
  Notify(HostEvent::Image1Changed);
}

void AnalysisSession::ClearImage2() {
  if (running_) return;
  image2_->Clear();
  row2_ = {kNotLoadedImage1};
  Notify(HostEvent::Image2Changed);
}

bool AnalysisSession::Adapt2() {
  if (running_ || image1_->IsEmpty() || image2_->IsEmpty()) return false;
  if (!pelmora::Adapt2(*image1_, *image2_, Interpolation())) return false;
  best_.DropData();
  display_.saveEnabled = false;
  Notify(HostEvent::Image2Changed);
  Notify(HostEvent::DisplayChanged);
  return true;
}

CompareOutcome AnalysisSession::Compare() {
  if (running_) return {};
  CompareOutcome outcome = pelmora::Compare(*image1_, *image2_, Interpolation(), &host_);
  if (outcome.adapted) {
    best_.DropData();
    display_.saveEnabled = false;
    Notify(HostEvent::Image2Changed);
  }
  if (!outcome.measured) {
    Notify(HostEvent::DisplayChanged);
    return outcome;
  }
  display_.bestChoice = {"...", ""};
  display_.rgb = {outcome.rgbText, ""};
  display_.gray = {outcome.grayText, ""};
  display_.similarityColor = TextColor::WindowText;
  display_.size = outcome.sizeText;
  Notify(HostEvent::DisplayChanged);

  const int x = settings_.xAxisIndex;
  const int y = settings_.yAxisIndex;
  if (x != axQuality && y != axQuality && settings_.compareAddPoint) {
    image1FileSize_ = outcome.size1 == 0 ? 1 : outcome.size1;
    const std::string label = row2_.empty() ? std::string() : row2_.front();
    if (graph_.PlotSinglePoint(label, kGray, outcome.rgb, outcome.size2, x, y, image1FileSize_))
      Notify(HostEvent::GraphChanged, graph_.OtherPointsSeries());
  }
  return outcome;
}

}  // namespace pelmora
