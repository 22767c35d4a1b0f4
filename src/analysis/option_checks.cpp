/*
 * Validates option texts at the start of a run. Each check parses a text the way the settings file
 * does. On failure it shows a message, writes a fixed replacement into the settings and notifies
 * the host that options changed. CheckedOptions applies the three checks to a copy, and
 * CopyCheckedFields carries the fields they may replace back into the shown settings.
 */
#include "analysis/option_checks.h"

#include "base/user_messages.h"
#include "platform/ini_file.h"

namespace pelmora {

namespace {

bool ValidAxis(int axis) { return axis >= axQuality && axis <= axSizePercent; }

bool IsInteger(const std::string& text) {
  int32_t value = 0;
  return IniFile::ParseInteger(text, value);
}

// Zero and negative values fail, so "0" and "-5" are refused as targets.
bool IsPositiveInteger(const std::string& text) {
  int32_t value = 0;
  return IniFile::ParseInteger(text, value) && value > 0;
}

}  // namespace

bool AxesAllowed(int xAxis, int yAxis) {
  // Indexes 2 and 3 are the only valid distinct pair summing to 5, so "Size, KB" against "Size, %"
  // is refused, while 0 with 2 passes.
  return ValidAxis(xAxis) && ValidAxis(yAxis) && xAxis != yAxis && xAxis + yAxis != 5;
}

bool SimilarityOnAxis(int xAxis, int yAxis) {
  return xAxis == axSimilarity || yAxis == axSimilarity;
}

double ParsedFloatOr(const std::string& text, double fallback) {
  double value = fallback;
  return IniFile::ParseFloat(text, value) ? value : fallback;
}

int ParsedIntegerOr(const std::string& text, int fallback) {
  int32_t value = fallback;
  return IniFile::ParseInteger(text, value) ? value : fallback;
}

double CheckFileSizeGain(Settings& settings, AnalysisHost& host) {
  double value = 0;
  if (IniFile::ParseFloat(settings.fileSizeGain, value)) return value;
  host.ShowMessage("Minimum file size gain = " + Quoted(settings.fileSizeGain) +
                   " is not valid float. Switched to 0.");
  settings.fileSizeGain = "0";
  host.Notify(HostEvent::OptionsChanged);
  return 0;
}

void CheckSizeEdits(Settings& settings, AnalysisHost& host) {
  struct MaxEdit {
    std::string Settings::*text;
    const char* name;
  };
  // Member pointers let one loop treat X and Y alike, so each bad edit gets its own message and
  // notice.
  for (const MaxEdit& edit : {MaxEdit{&Settings::customMaxX, "Custom Max X = "},
                              MaxEdit{&Settings::customMaxY, "Custom Max Y = "}}) {
    std::string& text = settings.*edit.text;
    if (IsInteger(text)) continue;
    host.ShowMessage(std::string(edit.name) + Quoted(text) +
                     " is not valid integer. Switched to 1280*960.");
    text = "1000";
    // Index 5 in the max size list is "1280*960", the limit the message names.
    settings.userMaxSizeIndex = 5;
    host.Notify(HostEvent::OptionsChanged);
  }
  struct TargetEdit {
    std::string Settings::*text;
    const char* name;
    const char* replacement;
  };
  for (const TargetEdit& edit :
       {TargetEdit{&Settings::customTargetX, "Custom Target X = ", "1024"},
        TargetEdit{&Settings::customTargetY, "Custom Target Y = ", "768"}}) {
    std::string& text = settings.*edit.text;
    if (IsPositiveInteger(text)) continue;
    host.ShowMessage(std::string(edit.name) + Quoted(text) +
                     " is not valid integer or zero. Fixed to auto.");
    text = edit.replacement;
    // Any bad target also switches Auto size on.
    settings.autoSize = true;
    host.Notify(HostEvent::OptionsChanged);
  }
}

double CheckUserSimilarity(Settings& settings, AnalysisHost& host) {
  // ThresholdText returns the criterion's own text by reference, so the replacement lands in the
  // SSIM or percentage field.
  std::string& text = ThresholdText(settings, settings.criterion);
  double value = 0;
  if (IniFile::ParseFloat(text, value)) return value;
  const bool ssim = settings.criterion == SimilarityCriterion::Ssim;
  const std::string fixed = ssim ? "0.98" : "99";
  host.ShowMessage("User similarity = " + Quoted(text) + " is not valid float. Fixed to " + fixed +
                   ".");
  text = fixed;
  host.Notify(HostEvent::OptionsChanged);
  return ssim ? 0.98 : 99;
}

// The settings are taken by value, so the caller's copy stays unchanged; the calls run in the
// order an analysis gives its messages.
Settings CheckedOptions(Settings settings, AnalysisHost& host) {
  CheckFileSizeGain(settings, host);
  CheckSizeEdits(settings, host);
  CheckUserSimilarity(settings, host);
  return settings;
}

void CopyCheckedFields(const Settings& checked, Settings& shown) {
  shown.fileSizeGain = checked.fileSizeGain;
  shown.customMaxX = checked.customMaxX;
  shown.customMaxY = checked.customMaxY;
  shown.userMaxSizeIndex = checked.userMaxSizeIndex;
  shown.customTargetX = checked.customTargetX;
  shown.customTargetY = checked.customTargetY;
  shown.autoSize = checked.autoSize;
  shown.userSimilarity = checked.userSimilarity;
  shown.userSsim = checked.userSsim;
}

}  // namespace pelmora
