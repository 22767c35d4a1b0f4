// Settings: every option of the settings file "Pelmora.ini" in one plain record. The window
// binds its controls to it, the command line starts from it and overrides fields from its
// flags, and the analysis reads it. A default-made record holds the first-start values (what
// the window shows when the file or a section is missing); LoadSettings applies the file over
// them section by section, with each key's own read default when a section is there but the key
// is not. Option texts (similarity, sizes, gain) are kept as typed: the analysis checks them
// when it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/similarity_criterion.h"
#include "base/analysis_host.h"
#include "base/picture_limits.h"
#include "base/picture_metadata.h"
#include "codecs/encoder_effort.h"
#include "converters/converter_list.h"
#include "converters/converter_runner.h"

namespace pelmora {

// How the qualities of a coder are chosen: every step of the quality sequence (the sweep), or a
// search for the lowest quality that reaches the threshold.
enum class QualityChoice { Sweep, Search };
std::string_view QualityChoiceWord(QualityChoice choice);
std::optional<QualityChoice> QualityChoiceFromWord(std::string_view word);

// The ranges the encoders take; a stored value outside its range reads as the default.
inline constexpr int kLargestWebPMethod = 6;
inline constexpr int kLargestAvifSpeed = 10;
inline constexpr int kSmallestJxlEffort = 1, kLargestJxlEffort = 9;

struct Settings {
  // "Main": the window placement.
  std::string windowState = "wsNormal";  // "wsNormal", "wsMinimized" or "wsMaximized"
  // False: centre the window on the desktop (no "Main" section, or a maximized window, whose
  // position is not stored).
  bool windowPositionStored = false;
  int32_t left = 240;
  int32_t top = 188;
  int32_t width = 572;
  int32_t height = 387;

  // "OpenDialog", "SaveDialog": initial folders (written only when not empty) and the open
  // dialog's filter index (1-based; 15 = "All image file formats").
  std::string openDialogDir;
  std::string saveDialogDir;
  int32_t openDialogFilterIndex = 15;

  // "Analyze". Indexes into the lists of analysis/option_lists.h; values from the file are
  // kept unchecked (an index outside its list means no selection).
  int32_t stepIndex = 2;              // "4"
  int32_t xAxisIndex = 3;             // "Size, %"
  int32_t yAxisIndex = 1;             // "Similarity, %"
  bool jpgCheck = true;               // "Internal JPEG (?..100) or fixed"
  bool gifCheck = true;               // "Internal GIF"
  bool pngCheck = false;              // "Internal PNG (very slow)"
  bool labels = false;                // "JPEG labels"
  bool otherLabels = true;            // "Other labels"
  bool im2Check = false;              // "Image 2 (if loaded)"
  bool jpgVar = true;                 // quality range; false: the fixed quality
  int32_t jpgUserQuality = 40;        // the starting or fixed quality, 1..100 (not corrected)
  std::string userSimilarity = "99";  // "User similarity", as shown, under the RGB criterion
  // The threshold of the SSIM criterion ("UserSsim"): the same edit shows it while SSIM is the
  // criterion, so switching the criterion never reads one scale's value on the other.
  std::string userSsim = "0.98";
  // "Criterion": which measure the threshold, the best choice and the similarity axis use.
  SimilarityCriterion criterion = SimilarityCriterion::Rgb;
  // The formats coded in process through their libraries, beside the JPEG, GIF and PNG coders
  // ("WebPCheck", "AVIFCheck", "JXLCheck").
  bool webpCheck = true;
  bool avifCheck = true;
  bool jxlCheck = true;
  // How their qualities are chosen ("FormatQualities"): searched for the threshold, or swept
  // like the JPEG's.
  QualityChoice formatQualities = QualityChoice::Search;

  // "View".
  bool singularView = false;
  bool fitSize = true;

  // "Options".
  bool switchTo1 = true;
  bool switchTo2 = true;
  bool bestTo2 = true;
  bool clear2 = true;
  bool compareAddPoint = true;
  bool clAnalyze = true;
  bool autoResize = true;
  int32_t userMaxSizeIndex = 5;  // "1280*960"
  std::string customMaxX = "1000";
  std::string customMaxY = "1000";
  bool autoSize = true;  // "Auto (3/4, 1/2, 1/3, 1/4)"; false: "Custom"
  std::string customTargetX = "1024";
  std::string customTargetY = "768";
  int32_t interpolation = 1;  // "Bilinear"
  int32_t aspectRatio = 0;    // "Keep, use X*Y"
  std::string fileSizeGain = "0";
  // Seconds one external converter may run before it is killed ("Timeout: "). Values below 1
  // read as the default.
  int32_t converterTimeout = 120;
  // Worker threads of an analysis and files analysed at once by the batch; 0 (the default, and
  // what values below 1 read as) means every core the process may use. 1 works serially.
  // Every number the program reports is the same for any value.
  int32_t jobs = 0;
  // The largest picture a reader may make, in megapixels (key "MaxPixels"): a file declaring a
  // larger one is refused before anything is allocated, so no file decides the memory a run
  // takes. Values below 1 read as the default.
  static constexpr int32_t kDefaultMaxMegapixels =
      static_cast<int32_t>(kDefaultMaxPixels / 1'000'000);
  static constexpr int32_t kLargestMaxMegapixels = 100'000;
  int32_t maxMegapixels = kDefaultMaxMegapixels;
  // How hard the library encoders work ("WebPMethod", "AVIFSpeed", "JXLEffort").
  EncoderEffort effort;
  // What of Image 1's Exif, XMP and colour profile travels into the files written ("Metadata":
  // "keep", "strip" or "none").
  MetadataChoice metadata = MetadataChoice::Keep;
  // A picture with transparency: results that lose it may be the best choice ("Flatten"); by
  // default they are listed with a note and never chosen.
  bool flatten = false;

  // "Batch".
  std::string inputFolder;
  std::string outputFolder = "/tmp";
  int32_t batchFilterIndex = 0;  // "All images"
  bool autoscroll = true;

  // "Converters": the external converters with their check marks.
  ConverterList converters;
};

// The most converter entries a settings file is read for; a larger count shows
// TooManyConvertersMessage() once and the entries after this one are not read.
inline constexpr int32_t kMaxConverters = 1000;
std::string TooManyConvertersMessage();

// Reads the file at path over the first-start values. Missing file or section: those values
// stay (no "Converters" section: the default converter set). Unreadable numbers: the key's read
// default. Converter entries go through the list's start-up Add, so a missing executable shows
// "... Converter is switched off." and a template without its placeholders is skipped with its
// message; "Checked"+i counts only when the entry's programs are found (executable and decoder). An
// entry number with none of its keys in the file is passed over. `host` gets those messages (may be
// null); `addSeries` makes the graph's line series (may be empty).
// Only the pixel limit of the settings file at path (key "MaxPixels" of [Options]), for work
// that reads pictures without the rest of the settings.
int32_t ReadMaxMegapixels(const std::string& path);
Settings LoadSettings(const std::string& path, AnalysisHost* host = nullptr,
                      const AddSeriesFunction& addSeries = {});

// Writes every key into the file at path, keeping every other line of it (unknown keys,
// converter entries beyond the current count). A "User similarity" (of either criterion) that is
// not a number shows "User similarity = "<text>" is not valid float" and leaves that key as it
// was. False when the
// file could not be written.
bool SaveSettings(const std::string& path, const Settings& settings, AnalysisHost* host = nullptr);

// The threshold text that `criterion` judges by: userSimilarity (percent) or userSsim.
std::string& ThresholdText(Settings& settings, SimilarityCriterion criterion);
const std::string& ThresholdText(const Settings& settings, SimilarityCriterion criterion);

// Start-up of a host: makes "TmpImg" and reads SettingsFilePath().
Settings LoadProgramSettings(AnalysisHost* host = nullptr, const AddSeriesFunction& addSeries = {});

// "Return to defaults" of the Options tab: the seven option check boxes, the maximum size
// "1280*960", the automatic target size 1024 x 768, bilinear interpolation, "Keep, use X*Y" and
// a gain of "0". The custom maximum size, the analysis, converter and batch options stay.
void ReturnOptionsToDefaults(Settings& settings);

// The pixel limit of the settings, in pixels, as the format manager takes it.
inline uint64_t MaxPixelsOf(const Settings& settings) {
  return static_cast<uint64_t>(settings.maxMegapixels) * 1'000'000;
}

}  // namespace pelmora
