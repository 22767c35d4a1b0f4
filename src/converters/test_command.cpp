/*
 * RunConverterTest runs the editor's converter once on a chosen image and reads its output back,
 * reporting each stop through a ConverterTestStatus and, except for Cancelled, one host message.
 * It checks in order: the program, the source image, the save name, then the overwrite question.
 * When the converter needs a converted input, has a decoder, or the image was turned on loading, a
 * WorkFolder is created. That folder holds both the input copy made by TestInput and the file the
 * decoder writes, so it must exist before either path is built.
 */
#include "converters/test_command.h"

#include "base/user_messages.h"
#include "converters/converter_list.h"
#include "converters/converter_runner.h"
#include "converters/decode_command.h"
#include "platform/bitmap_convert.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"
#include "platform/safe_write.h"
#include "platform/work_folder.h"

namespace pelmora {

namespace {

// The file the converter reads: the chosen image, or its pixels in the converter's input form
// (24 bits; a BMP for the original form of a turned image) inside `folder`. Empty when the
// copy could not be written.
std::string TestInput(const ConverterTestRequest& request, const TpelImage& image,
                      const WorkFolder& folder) {
  // A turned image's file on disk still holds the stored orientation while the loaded pixels are
  // upright, so handing over the original file would give the converter unturned pixels; a BMP of
  // the upright pixels is written instead.
  ConverterInputForm form = request.editor.input;
  if (form == ConverterInputForm::Original && image.TurnedOnLoading())
    form = ConverterInputForm::Bmp;
  if (form == ConverterInputForm::Original) return request.imagePath;
  std::unique_ptr<Dib> pixels = ConvertTo24Bits(*image.DibHandle());
  if (!pixels) return {};
  TpelImage copy;
  copy.AttachHandle(std::move(pixels));
  // The copy's format follows from this extension, since SaveToFile picks the codec from the name.
  const std::string path = folder.Path() + "Input." + std::string(InputFormWord(form));
  return copy.SaveToFile(path) == 0 ? path : std::string();
}

}  // namespace

ConverterTestResult RunConverterTest(const ConverterTestRequest& request, AnalysisHost& host) {
  ConverterTestResult result;
  const ConverterEditor& editor = request.editor;
  if (!ConverterExecutableExists(editor.fileName)) {
    host.ShowMessage(FileNotExistsMessage(editor.fileName));
    result.status = ConverterTestStatus::ExecutableMissing;
    return result;
  }
  // An empty imagePath leaves image1 null, so a cancelled open dialog is reported as
  // ImageNotOpened.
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
  WorkFolder work;
  std::string input = request.imagePath;
  // A decode template alone also creates the folder, because the decoded file goes there;
  // TestInput may then still return the chosen image's own path.
  if (editor.input != ConverterInputForm::Original || !editor.decode.empty() ||
      result.image1->TurnedOnLoading()) {
    work.Create(TmpImgFolder());
    input = TestInput(request, *result.image1, work);
  }
  ConverterRunOptions options;
  options.timeout = request.timeout;
  options.hidden = false;
  // The converter writes into an empty scratch folder beside the target, so no stale file can
  // pass for its result, and an existing file is replaced only once the converter made one.
  WriteFileSafely(result.outputPath, [&](const std::string& scratch) {
    result.run = RunConverter(editor.fileName, editor.parameters, input, scratch, request.quality,
                              options, &host);
    // Returning false makes WriteFileSafely keep nothing from the scratch folder, so an existing
    // file at outputPath stays as it was.
    return result.run.status == ConverterRunStatus::Finished && result.run.outputReady;
  });
  // A start failure gets its own message here and then also fails the check below, so the host
  // sees both messages and the status is NoOutput.
  if (result.run.status == ConverterRunStatus::StartFailed ||
      result.run.status == ConverterRunStatus::CommandError)
    host.ShowMessage(std::string(kStartErrorPrefix) + result.run.detail);
  // All three must hold: the run finished, the converter made a file, and a regular file now
  // stands at the target name.
  if (result.run.status != ConverterRunStatus::Finished || !result.run.outputReady ||
      !RegularFileExists(result.outputPath)) {
    host.ShowMessage("File, which converter should make, not found");
    result.status = ConverterTestStatus::NoOutput;
    return result;
  }
  result.image2 = std::make_unique<TpelImage>();
  if (editor.decode.empty()) {
    result.image2->LoadFromFile(result.outputPath);
  } else {
    // Shown through the decoder: the decoded pixels under the output's name and size.
    const std::string decoded = DecodedOutputPath(work.Path(), request.quality, editor.decode);
    const ConverterResult decode =
        RunDecoder(editor.decode, result.outputPath, decoded, request.timeout, &host);
    // Each of the four checks must pass, a zero exit code included; any failure empties image2
    // below.
    if (decode.status == ConverterRunStatus::Finished && decode.exitCode == 0 &&
        decode.outputReady && result.image2->LoadFromFile(decoded) == ecNone) {
      // The pixels come from the decoded file, but name and size are taken from the encoded output
      // so the comparison shows what the converter produced; an unreadable size becomes 0.
      TpelImageInfo info = result.image2->ImageInfo();
      info.FileName = result.outputPath;
      info.FileSize = static_cast<uint64_t>(FileSizeOf(result.outputPath).value_or(0));
      result.image2->ImageInfo() = info;
    } else {
      // Clearing also drops a half-loaded result, so the empty check below reports
      // OutputUnreadable.
      result.image2->Clear();
    }
  }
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
