// The checks an analysis makes of its option texts when it starts. An invalid text is reported
// with its fixed message, replaced in the settings by its fixed value, and the run goes on; an
// axis pair that cannot be drawn refuses the run.
#pragma once

#include <string>

#include "analysis/settings.h"
#include "base/analysis_host.h"

namespace pelmora {

inline constexpr const char* kFirstImageRequired = "First image required";
inline constexpr const char* kIncorrectAxes = "Incorrect X & Y axis";

// Axis indexes: 0 "Quality, %", 1 "Similarity, %", 2 "Size, KB", 3 "Size, %".
enum AxisKind { axQuality = 0, axSimilarity = 1, axSizeKB = 2, axSizePercent = 3 };

// False for equal choices, for "Size, KB" with "Size, %" (indexes adding up to 5), and for an
// index outside the list (no selection), which has no quantity to plot.
bool AxesAllowed(int xAxis, int yAxis);
// Either axis is "Similarity, %": results are decoded, measured and offered to the best choice.
bool SimilarityOnAxis(int xAxis, int yAxis);

// "Minimum file size gain": a float, else "Minimum file size gain = "<text>" is not valid
// float. Switched to 0." and the text becomes "0". Returns the value.
double CheckFileSizeGain(Settings& settings, AnalysisHost& host);

// The four size edits, in this order, each reported on its own:
// - "Custom Max X = "<text>" is not valid integer. Switched to 1280*960.": the text becomes
//   "1000" and the limit "1280*960"; the same for Y.
// - "Custom Target X = "<text>" is not valid integer or zero. Fixed to auto.": the text becomes
//   "1024" (Y: "768") and the target size "Auto". A negative target is refused the same way,
//   since no picture can have that size.
void CheckSizeEdits(Settings& settings, AnalysisHost& host);

// "User similarity" of the criterion (the percentage, or the SSIM threshold): a float, else
// "User similarity = "<text>" is not valid float. Fixed to 99." (0.98 for SSIM) and the text
// becomes that value. Returns the threshold.
double CheckUserSimilarity(Settings& settings, AnalysisHost& host);

// The settings a run works with: `settings` after the three checks above, in the order an
// analysis makes them, with their messages and notices given to `host`. A run that checks once
// for many analyses (the parallel batch) takes this, so that it checks what an analysis checks;
// a check added to the analysis belongs here too.
Settings CheckedOptions(Settings settings, AnalysisHost& host);

// The fields of `checked` that the checks above may replace (the edits' texts, the Max size
// choice and Auto size), copied into `shown`; the other fields of `shown` stay as they are.
void CopyCheckedFields(const Settings& checked, Settings& shown);

// A text the checks accept, read as they read it (the value of a checked edit).
double ParsedFloatOr(const std::string& text, double fallback);
int ParsedIntegerOr(const std::string& text, int fallback);

}  // namespace pelmora
