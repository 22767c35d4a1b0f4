/*
 * Maps a one-byte format code to the short name shown for its file format. The result views a
 * string literal, so it stays valid after the call. Codes without a case, including any added to
 * image_file_format.h but not here, give "Unknown".
 */
#include "codecs/format_names.h"

#include "base/image_file_format.h"

namespace pelmora {

std::string_view FormatName(uint8_t format) {
  switch (format) {
    case ffGIF: return "GIF";
    case ffCRI: return "CRI";
    case ffJPEG: return "JPEG";
    case ffPBM: return "PBM";
    case ffPGM: return "PGM";
    case ffPNG: return "PNG";
    case ffPPM: return "PPM";
    case ffSGI: return "SGI";
    case ffTIFF: return "TIFF";
    case ffTarga: return "TGA";
    case ffICO: return "ICO";
    case ffBMP: return "BMP";
    case ffDIB: return "DIB";
    case ffPCX: return "PCX";
    case ffWebP: return "WebP";
    case ffAVIF: return "AVIF";
    case ffJXL: return "JPEG XL";
    case ffHEIF: return "HEIF";
    default: return "Unknown";
  }
}

}  // namespace pelmora
