// What running an external converter came to, and the error text a failed external result
// gets in the error label and in "Errors.log".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "converters/converter_info.h"

namespace pelmora {

enum class ConverterRunStatus {
  Finished,      // the program ended by itself (any exit status); see outputReady
  InputMissing,  // no input file: nothing was started (the runner showed the message)
  CommandError,  // the template could not be split (an unterminated quote)
  StartFailed,   // the program could not be started (not found, not executable, ...)
  TimedOut,      // still running at the time limit: killed
  Stopped,       // the host asked to stop while waiting: killed
};

inline constexpr std::string_view kStartErrorPrefix = "Start error: ";
inline constexpr std::string_view kTimeoutPrefix = "Timeout: ";
inline constexpr std::string_view kOpenErrorPrefix = "Open error: ";
inline constexpr std::string_view kReadWriteErrorPrefix = "R/W error: ";

struct ConverterResult {
  ConverterRunStatus status = ConverterRunStatus::StartFailed;
  // The output file exists and opens for reading and writing (checked after a Finished run).
  bool outputReady = false;
  int exitCode = -1;   // exit status of a Finished run, -1 when it ended by a signal
  int termSignal = 0;  // the signal that ended a Finished run
  std::string detail;  // why it could not start: the system's text or the template's error
  std::vector<std::string> argv;  // what was (or would have been) started

  // The prefix of the error text this outcome gives: "Start error: " for CommandError and
  // StartFailed, "Timeout: " for TimedOut and InputMissing (a missing input ends as a time-out,
  // without the wait), empty otherwise. With an empty prefix, the reading step adds
  // "Open error: " or "R/W error: " when the output does not serve. A Stopped run is not an
  // error of the converter and is not logged.
  std::string_view ErrorPrefix() const;
};

// The error text: (prefix, or "R/W error: " when empty) + Name + " " + Extension (as stored),
// followed by " " + quality when it differs from the start quality ("Timeout: Conv jpg 44").
std::string ConverterErrorText(std::string_view prefix, const TConverterInfo& converter,
                               int quality, int startQuality);

}  // namespace pelmora
