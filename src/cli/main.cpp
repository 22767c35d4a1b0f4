// pelmora-cli: the program's work without a window, for scripts, tests and benchmarks.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interruption.h"
#include "platform/program_folder.h"
#include "platform/program_version.h"

namespace {

// One entry of the command table: the word that selects the command, the function run with the
// words after that word, and the usage line used both in the general usage and in the command's
// own help.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* usage;
};

// PrintUsage lists commands in this order, and main runs the first entry whose name equals argv[1]
// exactly.
const Command kCommands[] = {
    {"info", pelmora::cli::RunInfo, "info FILE... [--json]"},
    {"convert", pelmora::cli::RunConvert,
     "convert IN OUT [--quality N] [--progressive] [--compression N] [--interlaced]"},
    {"compare", pelmora::cli::RunCompare, "compare A B [--interpolation 0..4] [--json]"},
    {"analyze", pelmora::cli::RunAnalyze,
     "analyze IMAGE [--json] [--plot FILE.svg] [--save FILE] [options]"},
    {"batch", pelmora::cli::RunBatch,
     "batch INPUT OUTPUT [--json] [--shard K/N|auto [--shards N]] [--wait] [options]"},
    {"batch-report", pelmora::cli::RunBatchReport,
     "batch-report OUTPUT [--json] [--input INPUT] [--filter all-images|bmp|all]"},
    {"converters", pelmora::cli::RunConverters, "converters [--json]"},
};

// Output goes to stdout when help is asked for and to stderr after a usage error, so the caller
// picks the stream.
void PrintUsage(std::ostream& out) {
  out << "Usage: pelmora-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << '\n';
  out << "\n'pelmora-cli COMMAND --help' describes one command. In every command '--' ends the\n"
         "options: the words after it are files, even when they start with '-'.\n";
}

// Scans only up to the first "--", so "info -- --help" reads a file named --help instead of
// printing help. For example, {"a.png", "-h"} gives true and {"--", "-h"} gives false.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;  // after it, "--help" is a file name
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

// This text and the two below are printed by PrintCommandHelp after the command's usage line;
// batch's extra text is written inline there, and analyze and batch share AnalysisOptionsHelp.
constexpr const char* kInfoHelp =
    "Reads each file and prints one table row for it: name, size in KB, width, height, bits\n"
    "per pixel, colours used and the CRC32 of the file; a file of several images (an icon)\n"
    "lists them below the table. A file that cannot be read is reported and the status is 1.\n"
    "  --json                  one JSON array of the files instead of the table\n"
    "  --max-pixels N          refuse pictures of more than N megapixels (default 200)\n";

constexpr const char* kCompareHelp =
    "Measures B against A as the Compare command of the window does: RGB and gray similarity\n"
    "in percent, SSIM, and the size line. B of another size is first resampled to A's size.\n"
    "  --interpolation N       how B is resampled: 0 nearest, 1 bilinear (default),\n"
    "                          2 biquadratic, 3 bicubic, 4 Hermite\n"
    "  --json                  one JSON document instead of the table\n"
    "  --max-pixels N          refuse pictures of more than N megapixels (default 200)\n";

constexpr const char* kConvertHelp =
    "Reads IN (any format the program reads) and writes OUT in the format its extension\n"
    "names: .bmp .rle .dib (BMP), .gif, .jpg .jpeg, .png, .tif .tiff .cri (TIFF), .tga,\n"
    ".pcx, .sgi .rgb .rgba .bw (SGI), .pbm (1-bit black and white), .pgm (8-bit gray),\n"
    ".ppm, and through their libraries .webp, .avif, .jxl. Icons and HEIF (.heic .heif\n"
    ".hif) are read only. The output is written plain unless an option asks otherwise;\n"
    "pictures a format cannot hold are converted (more than 256 colours for GIF through\n"
    "the halftone palette, 15/16 bits to 24 bits).\n"
    "  --quality N             JPEG, WebP, AVIF and JPEG XL quality 1..100 (default 100,\n"
    "                          or the quality read from IN); for PNG the deflate\n"
    "                          effort: up to 25 stored, 26..50 fast, 51..75 normal,\n"
    "                          above (the default 100) the smallest file\n"
    "  --progressive           progressive JPEG (the same as --compression 22)\n"
    "  --interlaced            interlaced GIF\n"
    "  --webp-method N         WebP effort 0..6 (default 4)\n"
    "  --avif-speed N          AVIF encoder speed 0..10 (default 6)\n"
    "  --jxl-effort N          JPEG XL effort 1..9 (default 6)\n"
    "  --metadata keep|strip|none  what of IN's Exif, XMP and colour profile OUT carries:\n"
    "                          everything (default), the colour profile only, or nothing\n"
    "  --compression N         the format's variant (0, the default: stored as is):\n"
    "                          BMP 1 RLE4 (4-bit), 2 RLE8 (8-bit); TGA 3 run-length;\n"
    "                          SGI 5 run-length; JPEG 21 baseline, 22 progressive;\n"
    "                          GIF 24 GIF87a (otherwise GIF89a); TIFF 13 PackBits,\n"
    "                          14 CCITT Huffman, 16 fax T4, 17 fax T4 2-D, 18 fax T6\n"
    "                          (fax for 1-bit pictures), 19 LZW; PBM/PGM/PPM 6 P1, 7 P4,\n"
    "                          10 P2, 11 P5, 8 P3, 9 P6 (default: binary). BMP, TIFF and\n"
    "                          PBM/PGM/PPM refuse a variant they do not have or that does\n"
    "                          not fit the picture; the other formats ignore it (PNG is\n"
    "                          always deflated, PCX always run-length).\n"
    "  --max-pixels N          refuse pictures of more than N megapixels (default 200)\n";

// The usage line comes first, then any text kept for the command. Converters and batch-report get
// the usage line alone, because none of the branches below matches them.
void PrintCommandHelp(const Command& c) {
  std::cout << "Usage: pelmora-cli " << c.usage << '\n';
  const std::string name = c.name;
  if (name == "info") std::cout << kInfoHelp;
  if (name == "compare") std::cout << kCompareHelp;
  if (name == "convert") std::cout << kConvertHelp;
  if (name == "batch")
    std::cout << "  --shard K/N             only shard K of N (0-based)\n"
                 "  --shard auto            the shard from SLURM_ARRAY_TASK_ID and\n"
                 "                          SLURM_ARRAY_TASK_COUNT, or JOB_COMPLETION_INDEX\n"
                 "  --shards N              the shard count for --shard auto\n"
                 "  --wait                  wait while another run does the same shard\n"
                 "                          (otherwise that is an error)\n"
                 "Every batch keeps a journal in OUTPUT/.pelmora-batch/: a rerun passes over the\n"
                 "files it finished and never takes its own results for inputs. Remove that\n"
                 "folder to start afresh.\n";
  // This comes after batch's own shard and journal text, so batch help lists those options before
  // the shared analysis options.
  if (name == "analyze" || name == "batch") std::cout << pelmora::cli::AnalysisOptionsHelp();
}

}  // namespace

int main(int argc, char** argv) {
  // The handlers are installed before anything else, so an interruption during any command gets
  // the clean-up.
  pelmora::cli::InstallInterruptionHandlers();
  // Without a command word the general usage goes to stderr with the usage status.
  if (argc < 2) {
    PrintUsage(std::cerr);
    return pelmora::cli::kExitUsage;
  }
  const std::string name = argv[1];
  // General help is recognised only as the first word; after a command word, --help is given to
  // that command's own help.
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return pelmora::cli::kExitOk;
  }
  // The version line is followed by the text of the program folders in use.
  if (name == "--version") {
    std::cout << "pelmora-cli " << pelmora::kProgramVersion << '\n'
              << pelmora::ProgramFoldersText(pelmora::ProgramFoldersInUse());
    return pelmora::cli::kExitOk;
  }
  // The words after the command name are passed unchanged. The help check runs first, so a command
  // sees --help or -h only after "--".
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    if (AsksForHelp(args)) {
      PrintCommandHelp(c);
      return pelmora::cli::kExitOk;
    }
    return c.run(args);
  }
  // No table entry matched, so the unknown word is reported and the usage follows on stderr.
  pelmora::cli::PrintError("unknown command \"" + name + "\"");
  PrintUsage(std::cerr);
  return pelmora::cli::kExitUsage;
}
