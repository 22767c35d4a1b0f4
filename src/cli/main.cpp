// pelmora-cli: the program's work without a window, for scripts, tests and benchmarks.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"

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
    {"batch", pelmora::cli::RunBatch, "batch INPUT OUTPUT [--json] [options]"},
    {"converters", pelmora::cli::RunConverters, "converters [--json]"},
};

void PrintUsage(std::ostream& out) {
  out << "Usage: pelmora-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(std::cerr);
    return pelmora::cli::kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(std::cout);
    return pelmora::cli::kExitOk;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : kCommands)
    if (name == c.name) return c.run(args);
  pelmora::cli::PrintError("unknown command \"" + name + "\"");
  PrintUsage(std::cerr);
  return pelmora::cli::kExitUsage;
}
