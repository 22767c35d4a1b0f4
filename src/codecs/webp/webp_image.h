// TpelWebPImage: WebP files (format code 26, extension "webp") through libwebp.
// Reads lossy and lossless stills and the first frame of an animation (the frame count goes to
// the information record); alpha is blended over black into a 32-bit DIB, as PNG's reader does
// without a bKGD colour; the ICCP, EXIF and XMP chunks of an extended form go into the
// record's Metadata, and the EXIF chunk gives the orientation. Writes lossy files at Quality
// (libwebp's quality, as cwebp -q) with the effort's method, single-threaded,
// adding the record's metadata as chunks when it has any.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelWebPImage : public TpelImageFile {
 public:
  explicit TpelWebPImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

  static constexpr size_t kRiffHeaderSize = 12;  // "RIFF", the size of what follows, "WEBP"

 private:
  // The whole RIFF form (its header included) into `file`; false (Error set) when the stream
  // ends before the size the header declares.
  bool ReadRiffForm(std::vector<uint8_t>& file);
  void ReadImage(const std::vector<uint8_t>& file);
  void DecodeStill(const std::vector<uint8_t>& file);
  // The first frame of an animation, composed on its canvas; returns the frame count.
  int DecodeFirstFrame(const std::vector<uint8_t>& file);
  // Alpha of a 32-bit result blended over black; the fourth byte becomes 0.
  void BlendOverBlack();

  EncoderEffort effort_;
  std::array<uint8_t, kRiffHeaderSize> riffHeader_{};
};

}  // namespace pelmora
