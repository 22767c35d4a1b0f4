/*
 * Builds the open dialog's filters: one entry per format family, then "All image file formats",
 * whose patterns come from the batch's extension list, each given a leading "*" and joined by
 * spaces, then all files, and last the newer formats, placed after the others so stored filter
 * indexes keep their meaning.
 */
#include "app/open_dialog_filters.h"

#include <string_view>

#include "batch/batch_list.h"

namespace pelmora {

QStringList ImageOpenFilters() {
  QStringList all;
  for (std::string_view extension : kBatchImageExtensions)
    all << "*" + QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
  return {
      "Windows bitmaps (*.bmp)",
      "Device independent bitmaps (*.dib)",
      "Run-length encoded bitmaps (*.rle)",
      "JPEG images (*.jpg *.jpeg)",
      "PNG images (*.png)",
      "GIF images (*.gif)",
      "TIFF images (*.tif *.tiff)",
      "CRI images (*.cri)",
      "Targa images (*.tga *.vda *.icb *.vst)",
      "PCX images (*.pcx)",
      "SGI images (*.sgi *.rgb *.rgba *.bw)",
      "Portable bitmaps (*.pbm)",
      "Portable graymaps and pixmaps (*.pgm *.ppm)",
      "Icons (*.ico)",
      "All image file formats (" + all.join(' ') + ")",
      "All files (*)",
      // After the described entries, whose indexes the settings store.
      "WebP, AVIF, JPEG XL and HEIF images (*.webp *.avif *.jxl *.heic *.heif *.hif)",
  };
}

}  // namespace pelmora
