// What the window shows of the comparison and analysis state, as data: the best choice label,
// the two similarity boxes with their colour and hints, the size line, whether Save is enabled,
// the error label, the button captions and the two rows of the information list.
#pragma once

#include <string>
#include <vector>

namespace pelmora {

enum class TextColor {
  WindowText,  // the normal colour
  Green,       // similarities measured against a reduced Image 1
};

struct LabelText {
  std::string text;
  std::string hint;
};

inline constexpr const char* kNoErrors = "No errors";
inline constexpr const char* kNotLoadedImage1 = "Not loaded...";
inline constexpr const char* kNotLoadedImage2 = "Not loaded";

// The cells of a row of the information list after its caption ("1", "2"): FileName, Size,KB,
// X, Y, Bit, Used, CRC32; or the single cell "Not loaded..." / "Not loaded".
using ListRow = std::vector<std::string>;

struct AnalysisDisplay {
  LabelText bestChoice{"...", ""};  // LabelBestChoice
  LabelText rgb{"...", ""};         // Edit1, "RGB similarity:"
  LabelText gray{"...", ""};        // Edit2, "Gray similarity:"
  LabelText ssim{"...", ""};        // EditSsim, "SSIM:"
  TextColor similarityColor = TextColor::WindowText;
  std::string size = "...";                   // LabelSize, "File size:"
  bool saveEnabled = false;                   // ActionSave, "&Save the best choice"
  LabelText lastError{kNoErrors, kNoErrors};  // LabelLastError
  std::string analyzeCaption = "Analyze";     // ButtonAnalyze: "Analyze" or "Stop"

  // The best choice, both boxes and the size line back to "..." in the normal colour with
  // empty hints.
  void ResetResults() {
    bestChoice = {"...", ""};
    rgb = {"...", ""};
    gray = {"...", ""};
    ssim = {"...", ""};
    similarityColor = TextColor::WindowText;
    size = "...";
  }
};

}  // namespace pelmora
