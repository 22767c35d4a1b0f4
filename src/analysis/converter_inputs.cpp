#include "analysis/converter_inputs.h"

#include "codecs/format_manager.h"
#include "platform/file_util.h"

namespace pelmora {

ConverterInputs::ConverterInputs(std::string workFolder, const Dib& reference, std::string original,
                                 bool originalTurned)
    : workFolder_(std::move(workFolder)), reference_(reference), originalTurned_(originalTurned) {
  paths_[static_cast<size_t>(ConverterInputForm::Original)] = std::move(original);
}

ConverterInputs::~ConverterInputs() {
  for (ConverterInputForm form :
       {ConverterInputForm::Ppm, ConverterInputForm::Png, ConverterInputForm::Bmp}) {
    const std::string& path = paths_[static_cast<size_t>(form)];
    if (!path.empty()) RemoveFile(path);
  }
}

const std::string& ConverterInputs::PathFor(ConverterInputForm form) {
  if (form == ConverterInputForm::Original && originalTurned_) form = ConverterInputForm::Bmp;
  const std::lock_guard<std::mutex> hold(lock_);
  std::string& path = paths_[static_cast<size_t>(form)];
  if (!path.empty()) return path;
  ImageFileFormat format = ffPPM;
  if (form == ConverterInputForm::Png) format = ffPNG;
  if (form == ConverterInputForm::Bmp) format = ffBMP;
  path = workFolder_ + "Input." + std::string(InputFormWord(form));
  RemoveFile(path);
  // A manager of its own: the copies are the plain forms (binary PPM, uncompressed BMP,
  // non-interlaced PNG) whatever the program's encoder settings are, and writing them leaves no
  // trace in the state the candidates' coders carry from one operation to the next (whichever
  // thread asks first).
  TpelImageFileMgr manager;
  manager.SaveToFile(path, format, &reference_);
  if (manager.LastError() != ecNone) RemoveFile(path);
  return path;
}

}  // namespace pelmora
