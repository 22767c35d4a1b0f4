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
#include "platform/program_folder.h"

namespace pelmora::cli {

namespace {

constexpr const char* kUsage =
    "Usage: pelmora-cli batch INPUT OUTPUT [--json] [--shard K/N|auto [--shards N]] [--wait] "
    "[options]\n";

// The progress bar follows the row being processed.
class BatchHost final : public ProgressHost {
 public:
  BatchHost() : ProgressHost("pelmora-cli", /*answerYes=*/true) {}
  void Watch(const BatchRunner* runner) { runner_ = runner; }
  void Notify(HostEvent event, int index) override {
    if (event != HostEvent::BatchListChanged || !runner_ || !runner_->Running() || index < 0)
      return;
    const auto& rows = runner_->Rows();
    if (static_cast<size_t>(index) < rows.size())
      SetBatchPosition(static_cast<size_t>(index), rows.size(),
                       rows[static_cast<size_t>(index)].fileName);
  }

 private:
  const BatchRunner* runner_ = nullptr;
};

// The row's error for --json: the reason when there is one, null for a row that went well.
std::string ErrorJson(const BatchRow& row) {
  if (!row.errorDetail.empty()) return JsonString(row.errorDetail);
  return row.error.empty() ? "null" : JsonString(row.error);
}

// How many rows failed, by what failed.
struct Failures {
  int read = 0;       // "Can't open"
  int written = 0;    // the result could not be written
  int inputKept = 0;  // written, but the input it replaces could not be removed
  int Total() const { return read + written + inputKept; }
  std::string Summary(size_t files) const {
    std::string parts;
    auto add = [&](int n, const std::string& what) {
      if (n == 0) return;
      parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(read, "could not be read");
    add(written, "could not be written");
    add(inputKept, inputKept == 1 ? "input could not be removed" : "inputs could not be removed");
    return std::to_string(Total()) + " of " + std::to_string(files) + " files failed: " + parts;
  }
};

Failures CountFailures(const std::vector<BatchRow>& rows) {
  Failures f;
  for (const BatchRow& row : rows) {
    if (row.done && row.converter == kCantOpen)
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
             (r.written.empty() ? "\"written\": null" : JsonPathMembers("written", r.written)) +
             "}";
    }
    out += rows.empty() ? "],\n" : "\n ],\n";
    out += " \"processed\": " + std::to_string(counters.processed) +
           ", \"optimized\": " + std::to_string(counters.optimized) +
           ", \"savedBytes\": " + std::to_string(counters.savedBytes);
    if (sharded)
      out += ", \"shard\": " + JsonString(sharded->shard().Text()) +
             ", \"shardFiles\": " + std::to_string(sharded->inShard()) +
             ", \"doneBefore\": " + std::to_string(sharded->doneBefore());
    out += "}\n";
    std::cout << out;
  } else {
    std::vector<std::vector<std::string>> table = {
        {"FileName", "Size,KB", "Resize", "Converter", "Sim", "New size", "SSIM", "Error"}};
    for (const BatchRow& r : runner.Rows())
      table.push_back({r.fileName, r.sizeKB, r.resize, r.converter, r.sim, r.newSize, r.ssim,
                       r.error.empty() ? r.errorDetail : r.error + ": " + r.errorDetail});
    std::cout << FormatTable(table, {false, true, true, false, false, true, true, false}) << '\n'
              << counters.ProcessedText() << '\n'
              << counters.OptimizedText() << '\n'
              << counters.SavedText() << '\n';
    if (sharded) std::cout << shardSummary << '\n';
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
