/*
 * Holds Image 1 and Image 2, their information-list rows, the graph, the best choice and the
 * display state, and changes them in response to loads, clears, batch hand-overs and comparisons.
 * Each change is reported to the host through Notify events. A file is read into a new image on
 * the host's work runner. The session then either takes that image and its row, or shows a
 * not-loaded row and an error label. Methods that replace or change images return at once while a
 * run is on (running_).
 */
#include "analysis/analysis_session.h"

#include "codecs/read_error_text.h"

#include "analysis/image_resample.h"
#include "analysis/information_row.h"
#include "analysis/option_checks.h"
#include "analysis/result_file_move.h"
#include "base/error_codes.h"
#include "base/user_messages.h"
#include "codecs/read_error_text.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora {

namespace {

// The cells follow the list's column order after the caption: FileName, Size KB, X, Y, Bit, Used,
// CRC32. Numbers become decimal text.
ListRow CellsOf(const InformationRow& row) {
  return {row.fileName,
          row.sizeKB,
          std::to_string(row.width),
          std::to_string(row.height),
          std::to_string(row.bitCount),
          std::to_string(row.colorsUsed),
          row.crc32Text};
}

// Matches only labels whose text starts with kNotAnImage, as NotAnImageText makes them;
// ReadOnlyInPartText swaps that prefix out, so its labels do not match.
bool SaysNotAnImage(const LabelText& label) {
  return label.text.compare(0, std::string_view(kNotAnImage).size(), kNotAnImage) == 0;
}

}  // namespace

// A failed read reported as ecNone would otherwise give a "no error" reason, so ecNone is shown as
// the unknown-format text.
LabelText NotAnImageText(const std::string& path, ErrorCode error) {
  return NotAnImageText(path, std::string(ErrorText(error == ecNone ? ecUnknownFormat : error)));
}

// The label gets kNotAnImage plus the reason, and the hint gets the quoted path plus the reason.
// An empty reason falls back to the unknown-format text.
LabelText NotAnImageText(const std::string& path, const std::string& reason) {
  std::string line = reason.empty() ? std::string(ErrorText(ecUnknownFormat)) : reason;
  // A few texts break their line with a carriage return; the label has one line per text.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return {kNotAnImage + line, Quoted(path) + ": " + line};
}

LabelText ReadOnlyInPartText(const std::string& path, const std::string& reason) {
  LabelText text = NotAnImageText(path, reason);
  // Keeps the one-line reason and the path hint but replaces the kNotAnImage prefix with
  // kReadOnlyInPart, so a later successful LoadImage2 leaves this label in place.
  text.text = kReadOnlyInPart + text.text.substr(std::string(kNotAnImage).size());
  return text;
}

// Label and hint carry the same text; for 3 frames it starts "Animated: 3 frames; ".
LabelText AnimatedImageText(int frames) {
  const std::string text =
      "Animated: " + std::to_string(frames) + " frames; results have one frame and are not saved";
  return {text, text};
}

std::string AnimatedNotSavedMessage(int frames) {
  return "Not saved: Image 1 is an animation of " + std::to_string(frames) +
         " frames, and the best choice holds only its first frame.";
}

// A missing image or an image without image info counts as one frame.
int AnalysisSession::Image1Frames() const {
  return image1_ && image1_->HasImageInfo() ? image1_->ImageInfo().FrameCount : 1;
}

// The reason text is filled only when the read reports an error, and the row only when some image
// was read. A partly read file therefore comes back with both.
AnalysisSession::LoadedFile AnalysisSession::ReadImageFile(const std::string& path) {
  LoadedFile loaded;
  loaded.image = std::make_unique<TpelImage>();
  // Reading and the row's CRC-32 and colour count touch only the new image and the file.
  const bool countColours = host_.ShowsImages();
  // The colour-count flag and the pixel limit are read from the session before the work and passed
  // into it by value.
  const uint64_t maxPixels = MaxPixelsOf(settings_);
  host_.RunWork([&loaded, &path, countColours, maxPixels] {
    TpelImageFileMgr& manager = ImageFileManager();
    manager.MaxPixels = maxPixels;
    loaded.error = loaded.image->LoadFromFile(path);
    if (loaded.error != ecNone) loaded.reason = ReadErrorText(loaded.error, manager);
    if (!loaded.image->IsEmpty())
      loaded.row = MakeInformationRow(*loaded.image, path, countColours);
  });
  return loaded;
}

AnalysisSession::AnalysisSession(AnalysisHost& host)
    : host_(host), image1_(std::make_unique<TpelImage>()), image2_(std::make_unique<TpelImage>()) {}

// The function captures this, so each call adds the series to whatever graph_ holds at that
// moment.
AddSeriesFunction AnalysisSession::SeriesMaker() {
  return [this](uint32_t color) { return graph_.AddConverterSeries(color); };
}

// The graph is reset before the settings load, so the converters listed there get their series in
// the new graph.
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
  // An item that Add rejects is left out of the rebuilt list. Its checked state is copied onto the
  // entry just added, which is the last one.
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

// Step index 2, similarity on Y, size percent on X, thresholds 99 and 0.98, and the RGB criterion.
void AnalysisSession::AnalysisTabToDefaults() {
  settings_.stepIndex = 2;
  settings_.yAxisIndex = axSimilarity;
  settings_.xAxisIndex = axSizePercent;
  settings_.userSimilarity = "99";
  settings_.userSsim = "0.98";
  settings_.criterion = SimilarityCriterion::Rgb;
  settings_.labels = false;
  settings_.otherLabels = true;
  Notify(HostEvent::OptionsChanged);
  ApplyLabelOptions();
}

int AnalysisSession::Interpolation() const {
  return InterpolationOrBilinear(settings_.interpolation);
}

void AnalysisSession::DropResults() {
  graph_.Clear();
  Notify(HostEvent::GraphCleared);
  best_.DropData();
  display_.saveEnabled = false;
  display_.ResetResults();
  Notify(HostEvent::DisplayChanged);
}

bool AnalysisSession::LoadImage1(const std::string& path) {
  if (running_) return false;
  // Old results go before the read, so a failed load leaves no graph or best choice from the
  // previous Image 1.
  DropResults();

  // The slot drops its image, then the file is read into a new one.
  image1_ = std::make_unique<TpelImage>();
  image1ReadError_ = ecNone;
  LoadedFile loaded = ReadImageFile(path);
  lastReadReason_ = loaded.reason;
  // Only an empty image counts as failure; a non-empty image with an error is kept, and its error
  // shows as a read-in-part label.
  if (loaded.image->IsEmpty()) {
    row1_ = {kNotLoadedImage1};
    row1Crc_.clear();
    Notify(HostEvent::Image1Changed);
    display_.lastError = NotAnImageText(path, loaded.reason);
    Notify(HostEvent::DisplayChanged);
    return false;
  }
  image1_ = std::move(loaded.image);
  image1ReadError_ = loaded.error;
  // Image 2 is cleared only after Image 1 loaded successfully.
  if (settings_.clear2) ClearImage2();
  display_.lastError = loaded.error == ecNone ? LabelText{kNoErrors, kNoErrors}
                                              : ReadOnlyInPartText(path, loaded.reason);
  row1_ = CellsOf(loaded.row);
  row1Crc_ = loaded.row.crc32Text;
  Notify(HostEvent::Image1Loaded);
  Notify(HostEvent::DisplayChanged);
  if (!batchMode_ && settings_.switchTo1) Notify(HostEvent::ShowImagesPage);
  return true;
}

bool AnalysisSession::LoadImage2(const std::string& path) {
  if (running_) return false;
  // Unlike LoadImage1, the graph and the best choice stay as they were; only the Image 2 slot and
  // its row change.
  image2_ = std::make_unique<TpelImage>();
  LoadedFile loaded = ReadImageFile(path);
  lastReadReason_ = loaded.reason;
  if (loaded.image->IsEmpty()) {
    row2_ = {kNotLoadedImage2};
    Notify(HostEvent::Image2Changed);
    display_.lastError = NotAnImageText(path, loaded.reason);
    Notify(HostEvent::DisplayChanged);
    return false;
  }
  image2_ = std::move(loaded.image);
  row2_ = CellsOf(loaded.row);
  Notify(HostEvent::Image2Loaded);
  // The error label keeps its state, unless it named a file that could not be read.
  if (SaysNotAnImage(display_.lastError)) {
    display_.lastError = {kNoErrors, kNoErrors};
    Notify(HostEvent::DisplayChanged);
  }
  if (settings_.switchTo1) Notify(HostEvent::ShowImagesPage);
  return true;
}

// Both are replaced without any Notify.
void AnalysisSession::UseSettingsAndGraph(Settings settings, GraphModel graph) {
  settings_ = std::move(settings);
  graph_ = std::move(graph);
}

void AnalysisSession::TakeBatchFile(AnalysisSession& file) {
  // Both sessions must be idle. Afterwards the file session holds empty images and a new
  // BestChoice.
  if (running_ || file.running_) return;
  lastReadReason_ = file.lastReadReason_;
  if (file.image1_->IsEmpty()) {
    // The file could not be read: what LoadImage1 leaves then.
    DropResults();
    ClearImage1();
    display_.lastError = file.display_.lastError;
    Notify(HostEvent::DisplayChanged);
    return;
  }
  image1_ = std::move(file.image1_);
  image1ReadError_ = file.image1ReadError_;
  file.image1_ = std::make_unique<TpelImage>();
  row1_ = file.row1_;
  row1Crc_ = file.row1Crc_;
  Notify(HostEvent::Image1Loaded);

  // Image 2 as the serial run leaves it: the best choice stored there, or else emptied by the
  // load ("Clear Image 2 after Image 1 is loaded") or by the converters' passes, which read
  // their outputs into it.
  const Settings& fileSettings = file.settings_;
  // The cases are checked in this order, so a stored best choice wins over clear2, and clear2 wins
  // over the converters' emptying.
  if (file.display_.saveEnabled && fileSettings.bestTo2) {
    image2_ = std::move(file.image2_);
    file.image2_ = std::make_unique<TpelImage>();
    row2_ = file.row2_;
    Notify(HostEvent::Image2Changed);
  } else if (fileSettings.clear2) {
    ClearImage2();
  } else if (!fileSettings.converters.CheckedConverters().empty()) {
    image2_->Clear();
    Notify(HostEvent::Image2Changed);
  }

  graph_.TakeDrawing(std::move(file.graph_));
  Notify(HostEvent::GraphCleared);
  Notify(HostEvent::GraphChanged);

  // The best file moves into this session's folder, where the best choice names it; one that
  // is gone (the batch placed it) leaves no stale file of that name behind.
  PrepareWorkFolder();
  // The path is read before the move, because SetFolder changes the path best_ reports. Any file
  // already at the new path is removed before the move, so a best file that is gone leaves none
  // behind.
  const std::string fileBest = file.best_.BestFilePath();
  best_ = std::move(file.best_);
  best_.SetFolder(workFolder_.Path());
  RemoveFile(best_.BestFilePath());
  if (!fileBest.empty() && RegularFileExists(fileBest))
    MoveResultFile(fileBest, best_.BestFilePath());
  file.best_ = BestChoice();

  display_ = file.display_;
  image1FileSize_ = file.image1FileSize_;
  resizeFactor_ = file.resizeFactor_;
  candidates_ = std::move(file.candidates_);
  reference_ = file.reference_;
  lastParallelReport_ = file.lastParallelReport_;
  Notify(HostEvent::DisplayChanged);
}

void AnalysisSession::ClearImage1() {
  if (running_) return;
  image1_ = std::make_unique<TpelImage>();
  image1ReadError_ = ecNone;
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
  // If adapting fails, nothing changes. On success, the best choice is dropped because Image 2 no
  // longer matches it.
  if (!pelmora::Adapt2(*image1_, *image2_, Interpolation())) return false;
  best_.DropData();
  display_.saveEnabled = false;
  Notify(HostEvent::Image2Changed);
  Notify(HostEvent::DisplayChanged);
  return true;
}

CompareOutcome AnalysisSession::Compare() {
  // While a run is on, the outcome is default-built and nothing changes.
  if (running_) return {};
  CompareOutcome outcome = pelmora::Compare(*image1_, *image2_, Interpolation(), &host_);
  // Adapting can change Image 2 even when no measure follows, so the best choice is dropped before
  // the measured check.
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
  display_.ssim = {outcome.ssimText, ""};
  display_.similarityColor = TextColor::WindowText;
  display_.size = outcome.sizeText;
  Notify(HostEvent::DisplayChanged);

  const int x = settings_.xAxisIndex;
  const int y = settings_.yAxisIndex;
  // A compared point is added only when neither axis shows quality.
  if (x != axQuality && y != axQuality && settings_.compareAddPoint) {
    // A zero size becomes 1 to avoid division by zero. For example, size2 50000 against size1
    // 200000 gives 25 percent.
    image1FileSize_ = outcome.size1 == 0 ? 1 : outcome.size1;
    const std::string label = row2_.empty() ? std::string() : row2_.front();
    CandidateRecord compared;
    compared.name = label;
    compared.size = outcome.size2;
    compared.sizePercent = outcome.size2 * 100.0 / image1FileSize_;
    compared.rgb = outcome.rgb;
    compared.gray = outcome.gray;
    compared.ssim = outcome.ssim;
    // The similarity axis shows the criterion's measure; a picture without SSIM has no point.
    const bool ssim = settings_.criterion == SimilarityCriterion::Ssim;
    // Under the SSIM criterion, an outcome without SSIM adds no point. The change event carries
    // the index of the other-points series.
    if ((!ssim || outcome.ssim) &&
        graph_.PlotSinglePoint(label, kGray, ssim ? *outcome.ssim : outcome.rgb, outcome.size2, x,
                               y, image1FileSize_, &compared))
      Notify(HostEvent::GraphChanged, graph_.OtherPointsSeries());
  }
  return outcome;
}

}  // namespace pelmora
