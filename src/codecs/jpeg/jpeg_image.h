// TpelJPEGImage: the JPEG/JFIF codec. Writing (jpeg_writer.cpp) makes a baseline or progressive
// file with 4:2:0 chroma and optimal Huffman tables; reading (jpeg_reader.cpp) decodes baseline
// and progressive Huffman-coded files with 1 or 3 components into a 24-bit or gray 8-bit DIB.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/image_file.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "codecs/jpeg/jpeg_written_blocks.h"

namespace pelmora {

class TpelJPEGImage : public TpelImageFile {
 public:
  explicit TpelJPEGImage(uint8_t subsamplingMode = 1);

  // 0 when the stream starts with FF D8; the stream's position is kept.
  ErrorCode ReadHeader(Stream* stream) override;
  void LoadFromStream(Stream* stream) override;
  // Compression 22 writes a progressive file, any other value a baseline one.
  void SaveToStream(Stream* stream) override;

  // Makes ResultDib for a frame: 24 bits for 3 components, 8 bits with the ascending gray
  // table for 1; false (Error set) when it cannot be made, when it is over the pixel limit, or
  // when the `dataLeft` bytes after the frame header (negative: unknown) are fewer than the
  // `leastData` its blocks need.
  bool MakeFrameDib(int width, int height, int componentCount, uint64_t leastData = 0,
                    int64_t dataLeft = -1);

  // The quality-independent part of writing `dib` (JpegForwardPlan::Make, on up to `threads`
  // threads), or null with Error set when the picture cannot be written.
  std::shared_ptr<const JpegForwardPlan> MakeForwardPlan(const Dib& dib, int threads = 1);
  // Used by SaveToStream when it was made from SourceDib (JpegForwardPlan::MadeFrom), ignored
  // otherwise; the bytes written are the same either way.
  std::shared_ptr<const JpegForwardPlan> ForwardPlan;

  // When set: a baseline write fills it with its coefficients (any other write empties it), and
  // a read of the bytes that write produced takes its blocks from it instead of decoding the scan
  // (jpeg_written_blocks.h). The pixels, the information and the errors are the same either way.
  std::shared_ptr<JpegWrittenBlocks> WrittenBlocks;

  uint8_t SubsamplingMode = 1;
  // Three components are red, green and blue as they stand (JPEG strips of RGB TIFF files)
  // instead of YCbCr.
  bool ComponentsAreRgb = false;

 private:
  // After ReadDib: the components a write makes (1 for a gray 8-bit picture, else 3), or 0
  // with Error set for a picture that cannot be written.
  int WrittenComponentCount();
};

}  // namespace pelmora
