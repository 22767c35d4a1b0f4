#include <iostream>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "codecs/error_codes.h"
#include "codecs/format_manager.h"
#include "imaging/image.h"

namespace pelmora::cli {

int RunConvert(const std::vector<std::string>& words) {
  Arguments args(words, {"--quality", "--compression"}, {"--progressive", "--interlaced"});
  const std::optional<int> quality = args.IntValue("--quality", 0, 65535);
  const std::optional<int> compression = args.IntValue("--compression", 0, 255);
  if (!args.ok() || args.positional().size() != 2) {
    PrintError(args.ok() ? "convert needs an input and an output file" : args.error());
    std::cerr << "Usage: pelmora-cli convert IN OUT [--quality N] [--progressive] "
                 "[--compression N] [--interlaced]\n";
    return kExitUsage;
  }
  const std::string& in = args.positional()[0];
  const std::string& out = args.positional()[1];
  if (TpelImageFileMgr::FormatFromExtension(out) == ffUnknown) {
    PrintError("\"" + out + "\": the extension names no format that can be written");
    return kExitFailed;
  }
  TpelImage image;
  const uint8_t readError = image.LoadFromFile(in);
  if (image.IsEmpty()) {
    PrintError("cannot read \"" + in + "\": " + std::string(ErrorText(readError)));
    return kExitFailed;
  }
  if (readError != 0)
    PrintError("warning: \"" + in + "\" was read only in part: " + std::string(ErrorText(readError)));
  // Settings of the source file do not carry over to another format: the output is written
  // plain unless the options ask otherwise.
  image.Compression = 0;
  image.Interlaced = args.Has("--interlaced") ? 1 : 0;
  if (args.Has("--progressive")) image.Compression = 22;
  if (compression) image.Compression = static_cast<uint8_t>(*compression);
  if (quality) image.Quality = static_cast<uint16_t>(*quality);
  const uint8_t writeError = image.SaveToFile(out);
  if (writeError != 0) {
    PrintError("cannot write \"" + out + "\": " + std::string(ErrorText(writeError)));
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace pelmora::cli
