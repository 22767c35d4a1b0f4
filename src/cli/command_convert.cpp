// pelmora-cli convert: reads a file through the format manager and writes it by the extension
// of the output name.
#include <iostream>
#include <memory>

#include "analysis/settings.h"
#include "base/compression_codes.h"
#include "base/error_codes.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "codecs/format_manager.h"
#include "codecs/read_error_text.h"
#include "imaging/image.h"
#include "platform/bitmap_convert.h"
#include "platform/halftone_convert.h"

namespace pelmora::cli {

namespace {

// Writers that take no 15/16-bit pixels; a user converting such a file into them means the
// picture, not its storage, so it is widened to 24 bits first. The codecs themselves keep
// refusing, for callers that use them directly.
bool RefusesHighColor(ImageFileFormat format) {
  switch (format) {
    case ffJPEG:
    case ffPNG:
    case ffPCX:
    case ffSGI:
    case ffPBM:
    case ffPGM:
    case ffPPM: return true;
    default: return false;
  }
}

// The bitmap replaced by `made` (the information record kept); false when `made` is missing
// (no memory for the copy).
bool Replace(TpelImage& image, std::unique_ptr<Dib> made) {
  if (!made) return false;
  TpelImageInfo info = image.ImageInfo();
  image.AttachHandle(std::move(made));
  image.ImageInfo() = info;
  image.ImageInfo().MarkModified();  // the record now goes with other pixels
  return true;
}

}  // namespace

int RunConvert(const std::vector<std::string>& words) {
  Arguments args(words,
                 {"--quality", "--compression", "--max-pixels", "--webp-method", "--avif-speed",
                  "--jxl-effort", "--metadata"},
                 {"--progressive", "--interlaced"});
  constexpr const char* kUsage =
      "Usage: pelmora-cli convert IN OUT [--quality N] [--progressive] [--compression N] "
      "[--interlaced] [--max-pixels N] [--webp-method N] [--avif-speed N] [--jxl-effort N]\n"
      "       [--metadata keep|strip|none]\n";
  const std::optional<int> quality = args.IntValue("--quality", 0, 65535);
  const std::optional<int> compression = args.IntValue("--compression", 0, 255);
  EncoderEffort& effort = ImageFileManager().Effort;
  if (auto n = args.IntValue("--webp-method", 0, kLargestWebPMethod)) effort.webpMethod = *n;
  if (auto n = args.IntValue("--avif-speed", 0, kLargestAvifSpeed)) effort.avifSpeed = *n;
  if (auto n = args.IntValue("--jxl-effort", kSmallestJxlEffort, kLargestJxlEffort))
    effort.jxlEffort = *n;
  if (!args.ok() || args.positional().size() != 2) {
    PrintError(args.ok() ? "convert needs an input and an output file" : args.error());
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (!ApplyPictureLimit(args, kUsage)) return kExitUsage;
  const std::string& in = args.positional()[0];
  const std::string& out = args.positional()[1];
  if (TpelImageFileMgr::FormatFromExtension(out) == ffUnknown) {
    PrintError("\"" + out + "\": the extension names no format that can be written");
    return kExitFailed;
  }
  TpelImage image;
  const ErrorCode readError = image.LoadFromFile(in);
  if (image.IsEmpty()) {
    PrintError("cannot read \"" + in + "\": " + ReadErrorText(readError, ImageFileManager()));
    return kExitFailed;
  }
  if (auto v = args.Value("--metadata")) {
    const std::optional<MetadataChoice> choice = MetadataChoiceFromWord(*v);
    if (!choice) {
      PrintError("--metadata must be keep, strip or none, not \"" + *v + "\"");
      std::cerr << kUsage;
      return kExitUsage;
    }
    TpelImageInfo& record = image.ImageInfo();
    record.Metadata = ChosenMetadata(record.Metadata, *choice);
    if (*choice != MetadataChoice::Keep) {
      record.Exif.reset();
      record.GPS.reset();
    }
  }
  if (readError != ecNone)
    PrintError("warning: \"" + in +
               "\" was read only in part: " + ReadErrorText(readError, ImageFileManager()));
  // Settings of the source file do not carry over to another format: the output is written
  // plain unless the options ask otherwise.
  image.Compression = cmNone;
  image.Interlaced = args.Has("--interlaced") ? 1 : 0;
  if (args.Has("--progressive")) image.Compression = cmJpegProgressive;
  if (compression) image.Compression = static_cast<uint8_t>(*compression);
  if (quality) image.Quality = static_cast<uint16_t>(*quality);
  const int bits = image.BitCount();
  const ImageFileFormat format = TpelImageFileMgr::FormatFromExtension(out);
  bool ready = true;
  // The GIF writer takes palette pictures only: deeper ones go through the fixed halftone
  // palette, as the analysis's GIF candidate does.
  if (format == ffGIF && bits > 8)
    ready = Replace(image, ConvertTo8BitsHalftone(*image.DibHandle()));
  else if ((bits == 15 || bits == 16) && RefusesHighColor(format))
    ready = Replace(image, ConvertTo24Bits(*image.DibHandle()));
  if (!ready) {
    PrintError("cannot write \"" + out + "\": " + std::string(ErrorText(ecNoMemory)));
    return kExitFailed;
  }
  const ErrorCode writeError = image.SaveToFile(out);
  if (writeError != ecNone) {
    PrintError("cannot write \"" + out + "\": " + std::string(ErrorText(writeError)));
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace pelmora::cli
