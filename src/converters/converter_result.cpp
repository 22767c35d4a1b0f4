/*
 * Maps a run's outcome to the prefix of its error text and builds that text.
 */
#include "converters/converter_result.h"

namespace pelmora {

std::string_view ConverterResult::ErrorPrefix() const {
  switch (status) {
    case ConverterRunStatus::CommandError:
    case ConverterRunStatus::StartFailed: return kStartErrorPrefix;
    case ConverterRunStatus::TimedOut:
    case ConverterRunStatus::InputMissing: return kTimeoutPrefix;
    case ConverterRunStatus::Finished:
    case ConverterRunStatus::Stopped: break;
  }
  // Finished and Stopped give an empty view; for a Finished run, the reading step picks the
  // prefix.
  return {};
}

std::string ConverterErrorText(std::string_view prefix, const TConverterInfo& converter,
                               int quality, int startQuality) {
  std::string text(prefix.empty() ? kReadWriteErrorPrefix : prefix);
  text += converter.Name + " " + converter.Extension;
  // Example: prefix "Timeout: ", Name "Conv", Extension "jpg", quality 44 and start 70 give
  // "Timeout: Conv jpg 44"; at quality 70 the number is left off.
  if (quality != startQuality) text += " " + std::to_string(quality);
  return text;
}

}  // namespace pelmora
