// The files external converters read during one analysis: Image 1's own file (or its
// reduction, or "Input.bmp" when the file's orientation turned Image 1 on loading), or a
// lossless copy of the reference pixels as PPM, PNG or BMP, written into the
// session's work folder the first time a converter asks for that form and removed when the
// run ends.
#pragma once

#include <array>
#include <mutex>
#include <string>

#include "converters/converter_info.h"
#include "platform/dib.h"

namespace pelmora {

class ConverterInputs {
 public:
  // `original` is what converters with the original form read; `reference` the 24-bit pixels
  // every result is measured against; `workFolder` ends with '/'. When `original` is a file that
  // Image 1 was turned upright from, a converter would read it sideways against the reference:
  // with `originalTurned` the original form gets the BMP copy of the reference instead.
  ConverterInputs(std::string workFolder, const Dib& reference, std::string original,
                  bool originalTurned = false);
  ~ConverterInputs();
  ConverterInputs(const ConverterInputs&) = delete;
  ConverterInputs& operator=(const ConverterInputs&) = delete;

  // The path for the form: "Input.ppm", "Input.png" or "Input.bmp" in the work folder (written
  // on first use; "Input.bmp" for the original form of a turned file). A copy that cannot be
  // written is not there, and the converter meets a missing input. Safe to call from several
  // converter stages at once: each copy is written once, and a caller asking for it meanwhile waits
  // until it is complete.
  const std::string& PathFor(ConverterInputForm form);

 private:
  std::string workFolder_;
  const Dib& reference_;
  bool originalTurned_;
  std::array<std::string, 4> paths_;  // by form; empty until asked for
  std::mutex lock_;
};

}  // namespace pelmora
