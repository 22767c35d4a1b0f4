// The options that analyze and batch share. They start from the settings file and override
// what it says; option texts the analysis checks itself (similarity, gain) are passed on as
// typed, so the run reports them with its own messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/settings.h"
#include "cli/cli_common.h"

namespace pelmora::cli {

// The names of the shared options, for Arguments.
const std::vector<std::string>& AnalysisValueOptions();
const std::vector<std::string>& AnalysisFlagOptions();
// One line per option for the usage text.
const char* AnalysisOptionsHelp();

// Applies the options to settings; false with *error set for a malformed value (wrong usage).
// --image2 is not applied here (the command loads it). --similarity sets the threshold of the
// run's criterion (UserSimilarity or UserSsim); one that reads like an SSIM value under the RGB
// criterion sets *note (when given) to a line saying what it means.
bool ApplyAnalysisOptions(Arguments& args, Settings& settings, std::string* error,
                          std::string* note = nullptr);

// The settings file as the window reads it (without its start-up messages about converters that
// are not installed; "pelmora-cli converters" lists those) with the options applied; nothing
// after printing the error and `usage` for a malformed value.
std::optional<Settings> LoadRunSettings(Arguments& args, const char* usage);

// For commands that read pictures without an analysis (info, convert, compare): the format
// manager's pixel limit from the settings file's "MaxPixels", then from --max-pixels. False
// after printing the error and `usage` for a malformed value.
bool ApplyPictureLimit(Arguments& args, const char* usage);

}  // namespace pelmora::cli
