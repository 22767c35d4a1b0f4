/*
 * Loads two pictures and measures how close the second is to the first: RGB and gray similarity,
 * SSIM when it can be computed, and file sizes. When the sizes differ, the second is resampled to
 * the first's size with the chosen interpolation, bilinear by default. While Compare runs,
 * CompareHost redraws its progress title on one standard error line and blanks it afterwards, only
 * when standard error is a terminal. The result prints as JSON or as a two-column table. A picture
 * that can't be read, or a failed resample, exits with failed.
 */
#include <unistd.h>

#include <iostream>

#include "analysis/compare.h"
#include "base/analysis_host.h"
#include "base/error_codes.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "codecs/read_error_text.h"
#include "imaging/image.h"

namespace pelmora::cli {

namespace {

// Indexed by the interpolation method; IntValue bounds it to 0..4, so every value has a name.
const char* const kInterpolationNames[] = {"Nearest neighbour", "Bilinear", "Biquadratic",
                                           "Bicubic", "Hermite"};

// Messages go to standard error; the progress title is drawn there only on a terminal.
class CompareHost : public AnalysisHost {
 public:
  // Redirected standard error gets no carriage-return drawing, only the messages.
  CompareHost() : terminal_(::isatty(STDERR_FILENO) == 1) { title_ = "pelmora-cli compare"; }
  void ShowMessage(const std::string& text) override { PrintError(text); }
  void SetTitle(const std::string& title) override {
    if (terminal_ && title != title_) {
      // A shorter title is drawn over a blanked line: with 20 characters shown and a new
      // 12-character title, 20 spaces are written first so no old characters remain.
      if (title.size() < shown_) std::cerr << '\r' << std::string(shown_, ' ');
      std::cerr << '\r' << title << std::flush;
      shown_ = title.size();
    }
    // Stored even off a terminal, so that later calls compare against the latest title.
    title_ = title;
  }
  // Leaves the line clean once the measure has restored the title.
  void Finish() {
    // Nothing was drawn when shown_ is 0, so the line is left alone.
    if (terminal_ && shown_ > 0)
      std::cerr << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  }

 private:
  bool terminal_;
  size_t shown_ = 0;
};

// An empty image after loading fails with the reason. Pixels together with a non-zero error are a
// partial read: it warns and still returns true.
bool Load(const std::string& path, TpelImage& image) {
  const ErrorCode error = image.LoadFromFile(path);
  if (image.IsEmpty()) {
    PrintError("cannot read \"" + path + "\": " + ReadErrorText(error, ImageFileManager()));
    return false;
  }
  if (error != 0)
    PrintError("warning: \"" + path +
               "\" was read only in part: " + ReadErrorText(error, ImageFileManager()));
  return true;
}

}  // namespace

int RunCompare(const std::vector<std::string>& words) {
  Arguments args(words, {"--interpolation", "--max-pixels"}, {"--json"});
  constexpr const char* kUsage =
      "Usage: pelmora-cli compare A B [--interpolation 0..4] [--json] [--max-pixels N]\n";
  // Read before the ok() check so that an out-of-range value makes the arguments fail and is
  // reported as a usage error.
  const std::optional<int> interpolation = args.IntValue("--interpolation", 0, 4);
  if (!args.ok() || args.positional().size() != 2) {
    PrintError(args.ok() ? "compare needs two image files" : args.error());
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (!ApplyPictureLimit(args, kUsage)) return kExitUsage;
  const int method = interpolation.value_or(1);  // "Bilinear", the window's default
  const std::string& pathA = args.positional()[0];
  const std::string& pathB = args.positional()[1];
  TpelImage image1, image2;
  // The second file is not loaded when the first fails, so only one error is printed.
  if (!Load(pathA, image1) || !Load(pathB, image2)) return kExitFailed;
  // Taken before Compare so that the Adapt line and the JSON report the second picture's own size.
  const int width2 = image2.DibHandle()->Width();
  const int height2 = image2.DibHandle()->Height();

  CompareHost host;
  const CompareOutcome outcome = Compare(image1, image2, method, &host);
  host.Finish();
  // Either no measure or an adapt error is reported as a failed resample of B to A's size.
  if (!outcome.measured || outcome.adaptError != ecNone) {
    PrintError("cannot resample \"" + pathB + "\" to the size of \"" + pathA +
               "\": " + std::string(ErrorText(outcome.adaptError)));
    return kExitFailed;
  }
  const int width = image1.DibHandle()->Width();
  const int height = image1.DibHandle()->Height();
  if (args.Has("--json")) {
    std::cout << "{\"image1\": {" << JsonPathMembers("file", pathA)
              << ", \"size\": " << outcome.size1 << ", \"width\": " << width
              << ", \"height\": " << height << "},\n"
              << " \"image2\": {" << JsonPathMembers("file", pathB)
              << ", \"size\": " << outcome.size2 << ", \"width\": " << width2
              << ", \"height\": " << height2 << "},\n"
              << " \"adapted\": " << (outcome.adapted ? "true" : "false")
              << ", \"interpolation\": " << method << ",\n"
              << " \"rgb\": " << JsonNumber(outcome.rgb)
              << ", \"gray\": " << JsonNumber(outcome.gray)
              << ", \"ssim\": " << (outcome.ssim ? JsonNumber(*outcome.ssim) : std::string("null"))
              << ",\n \"rgbText\": " << JsonString(outcome.rgbText)
              << ", \"grayText\": " << JsonString(outcome.grayText)
              << ", \"sizeLine\": " << JsonString(outcome.sizeText) << "}\n";
    return kExitOk;
  }
  std::vector<std::vector<std::string>> rows;
  if (outcome.adapted)
    rows.push_back({"Adapt 2:", std::to_string(width2) + " x " + std::to_string(height2) + " -> " +
                                    std::to_string(width) + " x " + std::to_string(height) + " (" +
                                    kInterpolationNames[method] + ")"});
  rows.push_back({"RGB similarity:", outcome.rgbText});
  rows.push_back({"Gray similarity:", outcome.grayText});
  // Without SSIM the table shows a dash with its reason, where JSON gives null.
  rows.push_back(
      {"SSIM:", outcome.ssim ? outcome.ssimText : "- (no 11 x 11 window fits in the picture)"});
  rows.push_back({"File size:", outcome.sizeText});
  std::cout << FormatTable(rows, {false, false});
  return kExitOk;
}

}  // namespace pelmora::cli
