/*
 * Starts a converter or decoder from an argument vector, waits for it with the host's event pump
 * and stop flag, and reports the outcome as a ConverterResult. The path-based RunConverter checks
 * the input file and builds the command. RunConverterCommand does the start, wait and cleanup that
 * decoders share through it. Failures come back as statuses in the result.
 */
#include "converters/converter_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/user_messages.h"
#include "converters/command_template.h"
#include "platform/file_util.h"
#include "platform/process_runner.h"

namespace pelmora {

ConverterResult RunConverter(std::string_view executable, std::string_view parameters,
                             const std::string& inputPath, const std::string& outputPath,
                             int quality, const ConverterRunOptions& options, AnalysisHost* host) {
  ConverterResult result;
  // The input is checked before the command is built, so a missing input starts nothing and leaves
  // argv empty.
  if (!FileExists(inputPath)) {
    if (host) host->ShowMessage(FileNotExistsMessage(inputPath));
    result.status = ConverterRunStatus::InputMissing;
    return result;
  }
  return RunConverterCommand(
      BuildConverterCommand(executable, parameters, inputPath, outputPath, quality), outputPath,
      options, host);
}

ConverterResult RunConverterCommand(const ConverterCommand& command, const std::string& outputPath,
                                    const ConverterRunOptions& options, AnalysisHost* host) {
  ConverterResult result;
  // argv is copied before any check, so even a refused or failed run reports what would have been
  // started.
  result.argv = command.argv;
  if (!command.ok()) {
    result.status = ConverterRunStatus::CommandError;
    result.detail = command.error;
    return result;
  }
  ChildProcess child;
  ProcessOptions processOptions;
  processOptions.discardOutput = options.hidden;
  // A non-zero return is an error code, which is turned into the system's text below.
  const int startError = child.Start(command.argv, processOptions);
  if (startError != 0) {
    result.status = ConverterRunStatus::StartFailed;
    result.detail = SystemErrorText(startError);
    return result;
  }
  // The callback returns whether to keep waiting. A null host never stops the run; otherwise
  // events are pumped before StillRunning is asked.
  const WaitOutcome outcome = WaitForProcess(child, options.timeout, [host] {
    if (!host) return true;
    host->ProcessEvents();
    return host->StillRunning();
  });
  // Nothing the converter started outlives its run, whatever way the run ended.
  child.EndDescendants();
  switch (outcome) {
    case WaitOutcome::TimedOut: result.status = ConverterRunStatus::TimedOut; return result;
    case WaitOutcome::Abandoned: result.status = ConverterRunStatus::Stopped; return result;
    case WaitOutcome::Exited: break;
  }
  result.status = ConverterRunStatus::Finished;
  result.exitCode = child.ExitCode();
  result.termSignal = child.TermSignal();
  // This is checked only for a Finished run; a non-zero exit code by itself does not mark the
  // output as unusable.
  result.outputReady = ConverterOutputReady(outputPath);
  return result;
}

ConverterResult RunConverter(const TConverterInfo& converter, const std::string& inputPath,
                             const std::string& outputPath, int quality,
                             std::chrono::milliseconds timeout, AnalysisHost* host) {
  ConverterRunOptions options;
  options.timeout = timeout;
  options.hidden = true;
  return RunConverter(converter.FileName, converter.Parameters, inputPath, outputPath, quality,
                      options, host);
}

bool ConverterOutputReady(const std::string& path) {
  if (!RegularFileExists(path)) return false;
  // Opening for writing fails on a read-only file, so such an output counts as not ready.
  // O_CLOEXEC keeps the descriptor from reaching a child process started meanwhile.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string ConverterTempOutputPath(const std::string& workFolder, int quality,
                                    std::string_view extension) {
  // No separator is added, so workFolder must end with '/': "/work/", 70 and "jpg" give
  // "/work/Tmp70.jpg".
  return workFolder + "Tmp" + std::to_string(quality) + "." + std::string(extension);
}

}  // namespace pelmora
