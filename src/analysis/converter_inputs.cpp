#include "analysis/converter_inputs.h"

#include "codecs/format_manager.h"
#include "platform/file_util.h"

namespace pelmora {

ConverterInputs::ConverterInputs(std::string workFolder, const Dib& reference,
                                 std::string original)
    : workFolder_(std::move(workFolder)), reference_(reference), original_(std::move(original)) {
  paths_[static_cast<size_t>(ConverterInputForm::Original)] = original_;
}

ConverterInputs::~ConverterInputs() {
  for (ConverterInputForm form :
       {ConverterInputForm::Ppm, ConverterInputForm::Png, ConverterInputForm::Bmp}) {
    const std::string& path = paths_[static_cast<size_t>(form)];
    if (!path.empty()) RemoveFile(path);
  }
}

const std::string& ConverterInputs::PathFor(ConverterInputForm form) {
  const std::lock_guard<std::mutex> hold(lock_);
  std::string& path = paths_[static_cast<size_t>(form)];
  if (!path.empty()) return path;
  uint8_t format = ffPPM;
  if (form == ConverterInputForm::Png) format = ffPNG;
  if (form == ConverterInputForm::Bmp) format = ffBMP;
  path = workFolder_ + "Input." + std::string(InputFormWord(form));
  RemoveFile(path);
  // The manager's encoder settings persist between operations; these copies are the plain
  // forms (binary PPM, uncompressed BMP, non-interlaced PNG), and the settings are put back.
  TpelImageFileMgr& manager = ImageFileManager();
  const uint8_t compression = manager.Compression;
  const uint8_t interlaced = manager.Interlaced;
  manager.Compression = 0;
  manager.Interlaced = 0;
  manager.SaveToFile(path, format, &reference_);
  const bool written = manager.LastError() == 0;
  manager.Compression = compression;
  manager.Interlaced = interlaced;
  if (!written) RemoveFile(path);
  return path;
}

}  // namespace pelmora
