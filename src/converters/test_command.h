// The "Test" command of the converter editor without its dialogs: the caller passes what the
// dialogs would have given (the image chosen to open, the name chosen to save), the host
// answers the overwrite question and shows the messages. The editor's fields are used, not a
// listed record, so a converter can be tried before it is added.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/analysis_host.h"
#include "converters/converter_info.h"
#include "converters/converter_result.h"
#include "imaging/image.h"

namespace pelmora {

struct ConverterTestRequest {
  ConverterEditor editor;  // fileName, parameters and extension (as typed) are used
  std::string imagePath;   // the image chosen in the open dialog (empty: cancelled)
  std::string saveName;    // the name chosen in the save dialog (empty: cancelled)
  int quality = 40;        // the starting/fixed JPEG quality track bar
  std::chrono::milliseconds timeout{120000};
};

enum class ConverterTestStatus {
  Done,               // image1 and image2 hold the input and the converted result
  ExecutableMissing,  // "The file "<exe>" is not exists!"
  ImageNotOpened,     // "Error of opening image"
  Cancelled,          // save dialog cancelled: no message
  OverwriteRefused,   // "Testing canceled!"
  NoOutput,           // "File, which converter should make, not found"
  OutputUnreadable,   // "Error opening converterted image"
};

struct ConverterTestResult {
  ConverterTestStatus status = ConverterTestStatus::Cancelled;
  std::unique_ptr<TpelImage> image1;  // loaded from imagePath (when it could be read)
  std::unique_ptr<TpelImage> image2;  // the converter's output (Done only)
  std::string outputPath;             // saveName with its extension replaced by the editor's
  ConverterResult run;                // how the converter run went (when one was started)
};

// Steps: the executable must be found; the image is read; the output path is the save name
// with "." + extension (as typed); an existing output is replaced only after a Yes to
// "The file "<out>" already exists. Overwrite?"; the converter runs in view (not hidden) and is
// waited for; its output is read back. The converter writes through WriteFileSafely (its
// <OutputFile> is the same name in a scratch folder beside the target): a converter that makes
// nothing leaves an existing file as it was. A start failure is shown as "Start error: " + the
// system's text and reported as NoOutput. A converter with another input form reads a copy of
// the chosen image in that form; one with a decode template is shown through its decoder (the
// decoded pixels under the output's name and size; a failed decode is OutputUnreadable).
ConverterTestResult RunConverterTest(const ConverterTestRequest& request, AnalysisHost& host);

}  // namespace pelmora
