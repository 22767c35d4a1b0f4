#include "converters/test_command.h"

#include "base/user_messages.h"
#include "converters/converter_list.h"
#include "converters/converter_runner.h"
#include "platform/file_util.h"
#include "platform/safe_write.h"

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
  if (FileExists(result.outputPath) &&
      !host.AskYesNo("The file " + Quoted(result.outputPath) + " already exists. Overwrite?")) {
    host.ShowMessage("Testing canceled!");
    result.status = ConverterTestStatus::OverwriteRefused;
    return result;
  }
  ConverterRunOptions options;
  options.timeout = request.timeout;
  options.hidden = false;
  // The converter writes into an empty scratch folder beside the target, so no stale file can
  // pass for its result, and an existing file is replaced only once the converter made one.
  WriteFileSafely(result.outputPath, [&](const std::string& scratch) {
    result.run = RunConverter(editor.fileName, editor.parameters, request.imagePath, scratch,
                              request.quality, options, &host);
    return result.run.status == ConverterRunStatus::Finished && result.run.outputReady;
  });
  if (result.run.status == ConverterRunStatus::StartFailed ||
      result.run.status == ConverterRunStatus::CommandError)
    host.ShowMessage(std::string(kStartErrorPrefix) + result.run.detail);
  if (result.run.status != ConverterRunStatus::Finished || !result.run.outputReady ||
      !RegularFileExists(result.outputPath)) {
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
