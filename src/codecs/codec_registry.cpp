// The codec class of each format code. One case per codec; a code without a case has no codec
// and is passed over by the reader fallback.
#include "codecs/avif/avif_image.h"
#include "codecs/bmp/bmp_image.h"
#include "codecs/format_manager.h"
#include "codecs/gif/gif_image.h"
#include "codecs/heif/heif_image.h"
#include "codecs/ico/ico_image.h"
#include "codecs/jpeg/jpeg_image.h"
#include "codecs/jxl/jxl_image.h"
#include "codecs/pcx/pcx_image.h"
#include "codecs/png/png_image.h"
#include "codecs/pxm/pxm_image.h"
#include "codecs/sgi/sgi_image.h"
#include "codecs/targa/targa_image.h"
#include "codecs/tiff/tiff_image.h"
#include "codecs/webp/webp_image.h"

namespace pelmora {

namespace {

// Options go only to the codecs that take them: JPEG takes the subsampling mode and the two shared
// records, TIFF and CRI take the TIFF option, and the library codecs take the effort.
std::unique_ptr<TpelImageFile> MakeFormatCodec(ImageFileFormat format,
                                               const CodecOptions& options) {
  switch (format) {
    case ffGIF: return std::make_unique<TpelGIFImage>();
    case ffJPEG: {
      auto jpeg = std::make_unique<TpelJPEGImage>(options.subsamplingMode);
      jpeg->ForwardPlan = options.jpegForwardPlan;
      jpeg->WrittenBlocks = options.jpegWrittenBlocks;
      return jpeg;
    }
    case ffPNG: return std::make_unique<TpelPNGImage>();
    // BMP and DIB share one codec class, as do TIFF and CRI; the PxM codec is told which of its
    // three format codes it serves.
    case ffBMP:
    case ffDIB: return std::make_unique<TpelBmpImage>();
    case ffTIFF:
    case ffCRI: return std::make_unique<TpelTIFFImage>(options.tiffOption);
    case ffTarga: return std::make_unique<TpelTargaImage>();
    case ffPCX: return std::make_unique<TpelPCXImage>();
    case ffSGI: return std::make_unique<TpelSGIImage>();
    case ffPBM:
    case ffPGM:
    case ffPPM: return std::make_unique<TpelPxMImage>(format);
    case ffICO: return std::make_unique<TpelICONImage>();
    case ffWebP: return std::make_unique<TpelWebPImage>(options.effort);
    case ffAVIF: return std::make_unique<TpelAvifImage>(options.effort);
    case ffJXL: return std::make_unique<TpelJxlImage>(options.effort);
    case ffHEIF: return std::make_unique<TpelHeifImage>(options.effort);
    // Any other code gives null, which callers treat as having no codec.
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<TpelImageFile> MakeCodec(ImageFileFormat format, const CodecOptions& options) {
  std::unique_ptr<TpelImageFile> codec = MakeFormatCodec(format, options);
  // The pixel limit is set here once for every codec instead of in each case; a null codec is
  // returned unchanged.
  if (codec) codec->MaxPixels = options.maxPixels;
  return codec;
}

}  // namespace pelmora
