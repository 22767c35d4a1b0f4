// pelmora-cli batch-report: the journals of a batch merged into one report, the rows
// and the three counters as one batch over the whole folder prints them; with --input, the
// files of the input folder that have no row yet.
#include <iostream>

#include "analysis/information_row.h"
#include "base/user_messages.h"
#include "batch/batch_journal_file.h"
#include "batch/batch_list.h"
#include "batch/batch_report.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "platform/file_util.h"

namespace pelmora::cli {

namespace {

constexpr const char* kUsage =
    "Usage: pelmora-cli batch-report OUTPUT [--json] [--input INPUT] [--filter "
    "all-images|bmp|all]\n";

// Gives an empty string when the journal line records no output; otherwise it builds the path of
// the recorded output name inside the output folder. The JSON branch below calls it only when
// r.output is set.
std::string WrittenPath(const std::string& outputFolder, const BatchJournalLine& line) {
  return line.output ? BatchFilePath(outputFolder, *line.output) : std::string();
}

}  // namespace

// Exits with usage for bad arguments or settings. It exits with failed for a missing --input
// folder, for an output folder with no journal, or when some input files have no row yet.
// Otherwise it exits with ok.
int RunBatchReport(const std::vector<std::string>& words) {
  Arguments args(words, {"--input", "--filter"}, {"--json"});
  if (!args.ok() || args.positional().size() != 1) {
    PrintError(!args.ok() ? args.error() : std::string("batch-report needs the output folder"));
    std::cerr << kUsage;
    return kExitUsage;
  }
  // Of the loaded settings, only the filter index is used here, to pick which input files count.
  const std::optional<Settings> settings = LoadRunSettings(args, kUsage);
  if (!settings) return kExitUsage;
  const std::string output = args.positional()[0];
  const std::optional<std::string> input = args.Value("--input");
  // A missing --input folder stops the command before any journal is read.
  if (input && !DirectoryExists(*input)) {
    PrintError("Input folder " + Quoted(*input) + " is not exists.");
    return kExitFailed;
  }
  const BatchReport report = MakeBatchReport(output, input, settings->batchFilterIndex);
  // Having no journal at all is a failure, not an empty report, so a wrong output folder is not
  // taken for a batch that did nothing.
  if (report.journals == 0) {
    PrintError("no batch journal in " + Quoted(WithTrailingSlash(output) + kBatchJournalFolder) +
               " (pelmora-cli batch writes one)");
    return kExitFailed;
  }
  const std::vector<BatchJournalLine>& rows = report.rows;
  const BatchCounters& counters = report.counters;
  const std::vector<std::string>& withoutRow = report.withoutRow;
  const size_t inputFiles = report.inputFiles;

  if (args.Has("--json")) {
    std::string out = "{\"rows\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
      const BatchJournalLine& r = rows[i];
      out += i ? ",\n  {" : "\n  {";
      // The error member prefers the detail over the short error text. It is null only when both
      // are empty: an error "Can't write" with detail "disk full" gives "disk full".
      out += JsonPathMembers("file", r.file) + ", \"size\": " + std::to_string(r.input.size) +
             ", \"resize\": " + JsonString(r.resize) +
             ", \"converter\": " + JsonString(r.converter) + ", \"sim\": " + JsonString(r.sim) +
             ", \"newSize\": " + JsonString(r.newSize) + ", \"error\": " +
             (!r.errorDetail.empty() ? JsonString(r.errorDetail)
              : r.error.empty()      ? std::string("null")
                                     : JsonString(r.error)) +
             ", " +
             (r.output ? JsonPathMembers("written", WrittenPath(output, r)) : "\"written\": null") +
             "}";
    }
    // With no rows the array closes on the same line as "[", giving "[],"; otherwise the bracket
    // goes on a line of its own after the last row.
    out += rows.empty() ? "],\n" : "\n ],\n";
    out += " \"processed\": " + std::to_string(counters.processed) +
           ", \"optimized\": " + std::to_string(counters.optimized) +
           ", \"savedBytes\": " + std::to_string(counters.savedBytes) +
           ", \"journals\": " + std::to_string(report.journals) +
           ", \"unreadableLines\": " + std::to_string(report.unreadable);
    if (input) {
      out += ",\n \"inputFiles\": " + std::to_string(inputFiles) + ", \"withoutRow\": [";
      for (size_t i = 0; i < withoutRow.size(); ++i)
        out += (i ? ", {" : "{") + JsonPathMembers("file", withoutRow[i]) + "}";
      out += "]";
    }
    std::cout << out << "}\n";
  } else {
    std::vector<std::vector<std::string>> table = {
        {"FileName", "Size,KB", "Resize", "Converter", "Sim", "New size", "Error"}};
    // The size cell comes from the input size recorded in the journal. The error cell joins the
    // error and its detail with ": ", or shows the detail alone when there is no error text.
    for (const BatchJournalLine& r : rows)
      table.push_back({r.file, FormatSizeKB(static_cast<uint64_t>(r.input.size)), r.resize,
                       r.converter, r.sim, r.newSize,
                       r.error.empty() ? r.errorDetail : r.error + ": " + r.errorDetail});
    std::cout << FormatTable(table, {false, true, true, false, false, true, false}) << '\n'
              << counters.ProcessedText() << '\n'
              << counters.OptimizedText() << '\n'
              << counters.SavedText() << '\n';
    if (input) {
      std::cout << "Without a row: " << withoutRow.size() << " of " << inputFiles << " files\n";
      for (const std::string& name : withoutRow) std::cout << "  " << name << '\n';
    }
  }
  // Cut-short lines only warn: they do not change the exit code.
  if (report.unreadable > 0)
    PrintError(std::to_string(report.unreadable) +
               (report.unreadable == 1 ? " journal line was" : " journal lines were") +
               " cut short (a run killed while writing); the next run does those files again");
  // Only files without a row make the exit code failed; the *input below is read only on that
  // path.
  if (withoutRow.empty()) return kExitOk;
  PrintError(std::to_string(withoutRow.size()) + " of " + std::to_string(inputFiles) +
             " files of " + Quoted(*input) + " have no row yet");
  return kExitFailed;
}

}  // namespace pelmora::cli
