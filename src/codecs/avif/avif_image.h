// TpelAvifImage: AVIF files (avif) through libavif. A read decodes the first picture (of an image
// sequence, the first frame) with dav1d to 24-bit BGR, 10- and 12-bit samples scaled to 8 bits
// and alpha blended over black as the PNG reader does without a bKGD chunk, cropped to its clean
// aperture (clap). The irot/imir transforms are not applied to the pixels: they become the Exif
// orientation of the record, and the image object turns the picture upright. A write makes a lossy
// 8-bit YUV 4:4:4 file at the AV1 quantizer of Quality, the settings of the "avifenc" converter.
#pragma once

#include "codecs/encoder_effort.h"
#include "codecs/image_file.h"

namespace pelmora {

class TpelAvifImage : public TpelImageFile {
 public:
  explicit TpelAvifImage(const EncoderEffort& effort = {}) : effort_(effort) {}
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  void SaveToStream(Stream* stream) override;

 private:
  EncoderEffort effort_;
};

// The AV1 quantizer (0 lossless to 63) a write uses for a quality of 1 to 100: the mapping of
// the "avifenc" converter's <Quantizer>, so both files of one quality are alike.
int AvifQuantizerOfQuality(int quality);

// The Exif orientation (1 to 8) equal to rotating the stored picture by angle x 90 degrees
// anti-clockwise (irot) and then mirroring it (imir mode 0: top and bottom exchanged, 1: left
// and right; -1: no mirroring).
int OrientationOfTransforms(int angle, int mirrorMode);

}  // namespace pelmora
