// pelmora-cli batch: the batch run over an input folder into an output folder. Prints the list
// rows with their result cells and the three counters; --json gives the same as one document.
#include <iostream>

#include "analysis/analysis_session.h"
#include "base/user_messages.h"
#include "batch/batch_journal.h"
#include "batch/batch_run.h"
#include "cli/analysis_options.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/memory_tuning.h"
#include "cli/progress_host.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"

namespace pelmora::cli {

namespace {

constexpr const char* kUsage =
    "Usage: pelmora-cli batch INPUT OUTPUT [--json] [--shard K/N|auto [--shards N]] [--wait] "
    "[options]\n";

// The progress bar follows the row being processed. As the run starts, standard error says
// which pictures it reduces and whether memory allows fewer files at once than --jobs asks.
class BatchHost final : public ProgressHost {
 public:
  BatchHost() : ProgressHost("pelmora-cli", /*answerYes=*/true) {}
  void Watch(const BatchRunner* runner) { runner_ = runner; }
  void Notify(HostEvent event, int index) override {
    if (event != HostEvent::BatchListChanged || !runner_ || !runner_->Running()) return;
    if (index < 0) {
      if (!announced_) Announce(runner_->Plan());
      announced_ = true;
      return;
    }
    const auto& rows = runner_->Rows();
    if (static_cast<size_t>(index) < rows.size())
      SetBatchPosition(static_cast<size_t>(index), rows.size(),
                       rows[static_cast<size_t>(index)].fileName);
  }

 private:
  void Announce(const BatchPlan& plan) {
    const std::string reductions = ReductionAnnouncement(plan);
    if (!reductions.empty()) ShowMessage(reductions + " (--no-resize keeps every picture's size)");
    const std::string workers = WorkersAnnouncement(plan);
    if (!workers.empty()) ShowMessage(workers + " (--jobs)");
  }

  const BatchRunner* runner_ = nullptr;
  bool announced_ = false;
};

// "WxH".
std::string SizeText(const ImageDimensions& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// What the table's Notes column says of a row: its output's other name, its reduction, its note.
std::string RowNotes(const BatchRow& row) {
  std::string notes;
  // A renamed output that could not be placed: its error names the target.
  if (!row.renamed.empty())
    notes =
        "renamed" +
        (row.written.empty() ? std::string() : " " + std::string(ExtractFileName(row.written))) +
        ": " + row.renamed;
  if (row.reducedFrom && row.reducedTo)
    notes += (notes.empty() ? "" : "; ") + std::string("reduced from ") +
             SizeText(*row.reducedFrom) + " to " + SizeText(*row.reducedTo);
  if (!row.note.empty()) notes += (notes.empty() ? "" : "; ") + row.note;
  return notes;
}

// "Skipped: 2 files that are not images of the filter (--filter all tries every file)".
std::string SkippedLine(size_t count) {
  return "Skipped: " + std::to_string(count) +
         (count == 1 ? " file that is not an image" : " files that are not images") +
         " of the filter (--filter all tries every file)";
}

// The row's error for --json: the reason when there is one, null for a row that went well.
std::string ErrorJson(const BatchRow& row) {
  if (!row.errorDetail.empty()) return JsonString(row.errorDetail);
  return row.error.empty() ? "null" : JsonString(row.error);
}

// How many rows failed, by what failed.
struct Failures {
  int read = 0;       // "Can't open"
  int partial = 0;    // read only in part (truncated, damaged)
  int written = 0;    // the result could not be written
  int inputKept = 0;  // written, but the input it replaces could not be removed
  int Total() const { return read + partial + written + inputKept; }
  std::string Summary(size_t files) const {
    std::string parts;
    auto add = [&](int n, const std::string& what) {
      if (n == 0) return;
      parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(read, "could not be read");
    add(partial, partial == 1 ? "was read only in part" : "were read only in part");
    add(written, "could not be written");
    add(inputKept, inputKept == 1 ? "input could not be removed" : "inputs could not be removed");
    return std::to_string(Total()) + " of " + std::to_string(files) + " files failed: " + parts;
  }
};

Failures CountFailures(const std::vector<BatchRow>& rows) {
  Failures f;
  for (const BatchRow& row : rows) {
    if (row.readInPart)
      ++f.partial;
    else if (row.done && row.converter == kCantOpen)
      ++f.read;
    else if (!row.error.empty() && row.written.empty())
      ++f.written;
    else if (!row.error.empty())
      ++f.inputKept;
  }
  return f;
}

// --shard K/N, or --shard auto (with --shards N) from the scheduler's environment. Nothing
// without --shard; an error text for a malformed or missing value.
std::optional<BatchShard> ChooseShard(Arguments& args, std::string* error) {
  const std::optional<std::string> text = args.Value("--shard");
  const std::optional<int> shards = args.IntValue("--shards", 1, kMaxBatchShards);
  if (!args.ok()) {
    *error = args.error();
    return std::nullopt;
  }
  if (!text) {
    if (shards) *error = "--shards goes with --shard auto";
    return std::nullopt;
  }
  BatchShardChoice choice;
  if (*text == "auto") {
    choice = BatchShardFromEnvironment(ProcessEnvironment(), shards);
  } else if (shards) {
    choice.error = "--shards goes with --shard auto (--shard K/N names the count itself)";
  } else {
    choice = ParseBatchShard(*text);
  }
  *error = choice.error;
  return choice.shard;
}

}  // namespace

int RunBatch(const std::vector<std::string>& words) {
  std::vector<std::string> flags = AnalysisFlagOptions();
  flags.insert(flags.end(), {"--json", "--wait"});
  std::vector<std::string> values = AnalysisValueOptions();
  values.insert(values.end(), {"--shard", "--shards"});
  Arguments args(words, values, flags);
  if (!args.ok() || args.positional().size() != 2 || args.Has("--image2")) {
    PrintError(!args.ok()             ? args.error()
               : args.Has("--image2") ? std::string("--image2 is not used by batch")
                                      : std::string("batch needs an input and an output folder"));
    std::cerr << kUsage << AnalysisOptionsHelp();
    return kExitUsage;
  }
  KeepFreedMemory();
  BatchHost host;
  AnalysisSession session(host);
  CreateTmpImgFolder();
  std::string shardError;
  const std::optional<BatchShard> shard = ChooseShard(args, &shardError);
  if (!shardError.empty()) {
    PrintError(shardError);
    std::cerr << kUsage;
    return kExitUsage;
  }
  std::optional<Settings> settings = LoadRunSettings(args, kUsage);
  if (!settings) return kExitUsage;
  settings->inputFolder = args.positional()[0];
  settings->outputFolder = args.positional()[1];
  session.UseSettings(std::move(*settings));
  // Every run keeps the journal of its shard (one not split is shard 0 of 1) and passes over
  // the files the journals record as done.
  BatchJournal journal(session, shard.value_or(BatchShard{}), args.Has("--wait"));
  const BatchJournal* sharded = shard ? &journal : nullptr;

  BatchRunner runner(session, host);
  host.Watch(&runner);
  runner.SetHooks(journal.Hooks(runner));
  runner.Process();
  host.Finish();
  const BatchCounters& counters = runner.Counters();
  if (!counters.shown) return kExitFailed;  // a folder was missing: the message said which
  if (journal.busy()) {
    PrintError("shard " + journal.shard().Text() + " is busy: another run holds its journal " +
               Quoted(journal.path()) + " (--wait waits for it)");
    return kExitFailed;
  }
  std::string shardSummary;
  if (sharded) {
    shardSummary = "Shard " + sharded->shard().Text() + ": " + std::to_string(sharded->inShard()) +
                   " of " + std::to_string(sharded->listed()) + " files, " +
                   std::to_string(sharded->doneBefore()) + " done before";
  }

  const Failures failures = CountFailures(runner.Rows());
  if (args.Has("--json")) {
    std::string out = "{\"rows\": [";
    const auto& rows = runner.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const BatchRow& r = rows[i];
      out += i ? ",\n  {" : "\n  {";
      out += JsonPathMembers("file", r.fileName) + ", \"resize\": " + JsonString(r.resize) +
             ", \"converter\": " + JsonString(r.converter) + ", \"sim\": " + JsonString(r.sim) +
             ", \"ssim\": " + JsonString(r.ssim) + ", \"newSize\": " + JsonString(r.newSize) +
             ", \"error\": " + ErrorJson(r) + ", " +
             (r.written.empty() ? "\"written\": null" : JsonPathMembers("written", r.written));
      if (!r.renamed.empty()) out += ", \"renamed\": " + JsonString(r.renamed);
      if (!r.note.empty()) out += ", \"note\": " + JsonString(r.note);
      if (r.reducedFrom && r.reducedTo)
        out += ", \"resized\": {\"from\": [" + std::to_string(r.reducedFrom->width) + ", " +
               std::to_string(r.reducedFrom->height) + "], \"to\": [" +
               std::to_string(r.reducedTo->width) + ", " + std::to_string(r.reducedTo->height) +
               "]}";
      out += "}";
    }
    out += rows.empty() ? "],\n" : "\n ],\n";
    out += " \"processed\": " + std::to_string(counters.processed) +
           ", \"optimized\": " + std::to_string(counters.optimized) +
           ", \"savedBytes\": " + std::to_string(counters.savedBytes);
    out += ",\n \"skipped\": [";
    const std::vector<std::string>& skipped = runner.Skipped();
    for (size_t i = 0; i < skipped.size(); ++i)
      out += (i ? ", {" : "{") + JsonPathMembers("file", skipped[i]) + "}";
    out += "]";
    if (sharded)
      out += ", \"shard\": " + JsonString(sharded->shard().Text()) +
             ", \"shardFiles\": " + std::to_string(sharded->inShard()) +
             ", \"doneBefore\": " + std::to_string(sharded->doneBefore());
    out += "}\n";
    std::cout << out;
  } else {
    std::vector<std::vector<std::string>> table = {
        {"FileName", "Size,KB", "Resize", "Converter", "Sim", "New size", "SSIM", "Error"}};
    bool notes = false;
    for (const BatchRow& r : runner.Rows()) {
      table.push_back({r.fileName, r.sizeKB, r.resize, r.converter, r.sim, r.newSize, r.ssim,
                       r.error.empty() ? r.errorDetail : r.error + ": " + r.errorDetail});
      const std::string rowNotes = RowNotes(r);
      if (!rowNotes.empty()) table.back().push_back(rowNotes);
      notes = notes || !rowNotes.empty();
    }
    // The Notes column only when a row has one, so that other runs print as they did.
    if (notes) table[0].push_back("Notes");
    std::cout << FormatTable(table, {false, true, true, false, false, true, true, false}) << '\n'
              << counters.ProcessedText() << '\n'
              << counters.OptimizedText() << '\n'
              << counters.SavedText() << '\n';
    if (sharded) std::cout << shardSummary << '\n';
    if (!runner.Skipped().empty()) std::cout << SkippedLine(runner.Skipped().size()) << '\n';
  }
  if (!journal.error().empty()) {
    // Without its journal a run cannot be resumed: it stopped at the first line it could not write.
    PrintError(journal.error());
    return kExitFailed;
  }
  // Every file handled (optimised, copied, or left as it was): 0. Any file that could not be
  // read, or whose result could not be put in place: 1, with the count on standard error.
  if (failures.Total() == 0) return kExitOk;
  PrintError(failures.Summary(runner.Rows().size()));
  return kExitFailed;
}

}  // namespace pelmora::cli
