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

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* usage;
};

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

void PrintUsage(std::ostream& out) {
  out << "Usage: pelmora-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << '\n';
  out << "\n'pelmora-cli COMMAND --help' describes one command.\n";
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;  // after it, "--help" is a file name
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

void PrintCommandHelp(const Command& c) {
  std::cout << "Usage: pelmora-cli " << c.usage << '\n';
  const std::string name = c.name;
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
  if (name == "analyze" || name == "batch") std::cout << pelmora::cli::AnalysisOptionsHelp();
}

}  // namespace

int main(int argc, char** argv) {
  pelmora::cli::InstallInterruptionHandlers();
  if (argc < 2) {
    PrintUsage(std::cerr);
    return pelmora::cli::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return pelmora::cli::kExitOk;
  }
  if (name == "--version") {
    std::cout << "pelmora-cli " << pelmora::kProgramVersion << '\n'
              << pelmora::ProgramFoldersText(pelmora::ProgramFoldersInUse());
    return pelmora::cli::kExitOk;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands) {
    if (name != c.name) continue;
    if (AsksForHelp(args)) {
      PrintCommandHelp(c);
      return pelmora::cli::kExitOk;
    }
    return c.run(args);
  }
  pelmora::cli::PrintError("unknown command \"" + name + "\"");
  PrintUsage(std::cerr);
  return pelmora::cli::kExitUsage;
}
