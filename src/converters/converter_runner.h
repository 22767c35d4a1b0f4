// Running one external converter: expand its template into an argument vector, start the
// program without a shell, wait for it to end (pumping the host's events, up to a time limit),
// and tell whether it left its output file. The caller deletes a stale output before the run
// and reads the output afterwards.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/analysis_host.h"
#include "converters/command_template.h"
#include "converters/converter_info.h"
#include "converters/converter_result.h"

namespace pelmora {

// The time limit of one converter run when the settings file names none ("ConverterTimeout").
inline constexpr int kDefaultConverterTimeoutSeconds = 120;

struct ConverterRunOptions {
  std::chrono::milliseconds timeout{kDefaultConverterTimeoutSeconds * 1000};
  // Hidden (the analysis): the program's standard output and error are discarded. Shown (the
  // Test command): they go where the host's go.
  bool hidden = true;
};

// Runs `executable` with `parameters` expanded for inputPath, outputPath and quality.
// - No file at inputPath: the host shows "The file "<inputPath>" is not exists!"; nothing is
//   started (InputMissing).
// - While waiting, the host's ProcessEvents runs between checks, and StillRunning() false kills
//   the program (Stopped). Past the time limit the program is killed (TimedOut).
// - A program that cannot be started is a result (StartFailed, with the system's text), never
//   an exception.
// - When the run ends, whatever the program started and left running is ended
//   (ChildProcess::EndDescendants), also descendants that left its process group.
// `host` may be null (no messages, no events, never stopped).
ConverterResult RunConverter(std::string_view executable, std::string_view parameters,
                             const std::string& inputPath, const std::string& outputPath,
                             int quality, const ConverterRunOptions& options, AnalysisHost* host);
// The same for a listed converter (its FileName and Parameters), hidden.
ConverterResult RunConverter(const TConverterInfo& converter, const std::string& inputPath,
                             const std::string& outputPath, int quality,
                             std::chrono::milliseconds timeout, AnalysisHost* host);

// The waiting part of RunConverter for an argument vector already made: start without a shell,
// wait (events, Stop, time limit), end what the program left running, and tell whether
// outputPath is ready. The input is not looked at.
ConverterResult RunConverterCommand(const ConverterCommand& command, const std::string& outputPath,
                                    const ConverterRunOptions& options, AnalysisHost* host);

// True when a regular file is at path and opens for reading and writing (the test opens and
// closes it and changes nothing).
bool ConverterOutputReady(const std::string& path);

// Where the analysis lets a converter write at quality q: the session's work folder (with its
// trailing '/') + "Tmp" + q + "." + extension.
std::string ConverterTempOutputPath(const std::string& workFolder, int quality,
                                    std::string_view extension);

}  // namespace pelmora
