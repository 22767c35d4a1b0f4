#include "converters/test_command.h"

#include "analysis/user_messages.h"
#include "converters/converter_list.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"

namespace pelmora {

ConverterTestResult RunConverterTest(const ConverterTestRequest& request, AnalysisHost& host) {
  ConverterTestResult result;
  const ConverterEditor& editor = request.editor;
  if (!ConverterExecutableExists(editor.fileName)) {
    host.ShowMessage(FileNotExistsMessage(editor.fileName));
    result.status = ConverterTestStatus::ExecutableMissing;
    return result;
  }
  if (!request.imagePath.empty()) {
    result.image1 = std::make_unique<TpelImage>();
    result.image1->LoadFromFile(request.imagePath);
  }
  if (!result.image1 || result.image1->IsEmpty()) {
    host.ShowMessage("Error of opening image");
    result.status = ConverterTestStatus::ImageNotOpened;
    return result;
  }
  if (request.saveName.empty()) {
    result.status = ConverterTestStatus::Cancelled;
    return result;
  }
  result.outputPath = ChangeFileExt(request.saveName, "." + editor.extension);
  if (FileExists(result.outputPath)) {
    if (!host.AskYesNo("The file " + Quoted(result.outputPath) + " already exists. Overwrite?")) {
      host.ShowMessage("Testing canceled!");
      result.status = ConverterTestStatus::OverwriteRefused;
      return result;
    }
    // A stale file must never be taken for the converter's result.
    RemoveFile(result.outputPath);
  }
  ConverterRunOptions options;
  options.timeout = request.timeout;
  options.hidden = false;
  result.run = RunConverter(editor.fileName, editor.parameters, request.imagePath,
                            result.outputPath, request.quality, options, &host);
  if (result.run.status == ConverterRunStatus::StartFailed ||
      result.run.status == ConverterRunStatus::CommandError)
    host.ShowMessage(std::string(kStartErrorPrefix) + result.run.detail);
  if (result.run.status != ConverterRunStatus::Finished || !result.run.outputReady) {
    host.ShowMessage("File, which converter should make, not found");
    result.status = ConverterTestStatus::NoOutput;
    return result;
  }
  result.image2 = std::make_unique<TpelImage>();
  result.image2->LoadFromFile(result.outputPath);
  if (result.image2->IsEmpty()) {
    host.ShowMessage("Error opening converterted image");
    result.image2.reset();
    result.status = ConverterTestStatus::OutputUnreadable;
    return result;
  }
  result.status = ConverterTestStatus::Done;
  return result;
}

}  // namespace pelmora
