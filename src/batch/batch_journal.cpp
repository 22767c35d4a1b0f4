#include "batch/batch_journal.h"

#include <ctime>

#include "batch/batch_journal_index.h"
#include "batch/batch_list.h"
#include "batch/batch_options_fingerprint.h"
#include "platform/file_util.h"

namespace pelmora {

namespace {

// A path below `folder`, relative to it; the name alone otherwise.
std::string RelativeTo(const std::string& folder, const std::string& path) {
  const std::string prefix = WithTrailingSlash(folder);
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0)
    return path.substr(prefix.size());
  return std::string(ExtractFileName(path));
}

}  // namespace

BatchJournal::BatchJournal(const AnalysisSession& session, BatchShard shard, bool wait)
    : session_(session), shard_(shard), wait_(wait) {}

BatchRunHooks BatchJournal::Hooks(BatchRunner& runner) {
  BatchRunHooks hooks;
  hooks.chooseRows = [this](std::vector<BatchRow>& rows) { ChooseRows(rows); };
  hooks.rowStarting = [this](const BatchRow& row, const std::string& inputPath) {
    RowStarting(row, inputPath);
  };
  hooks.rowFinished = [this, &runner](const BatchRow& row, const BatchCounters& counted) {
    RowFinished(row, counted, runner);
  };
  hooks.runEnded = [this] { writer_.Close(); };
  return hooks;
}

void BatchJournal::ChooseRows(std::vector<BatchRow>& rows) {
  const Settings& s = session_.settings();
  inputFolder_ = s.inputFolder;
  outputFolder_ = s.outputFolder;
  options_ = BatchOptionsFingerprint(s);
  path_ = BatchJournalPath(outputFolder_, shard_);
  sameFolder_ = SameBatchFolder(inputFolder_, outputFolder_);
  listed_ = static_cast<int>(rows.size());
  inShard_ = doneBefore_ = 0;
  busy_ = false;
  started_.clear();
  error_.clear();
  const BatchJournalWriter::OpenResult opened = writer_.Open(path_, wait_, &error_);
  if (opened != BatchJournalWriter::OpenResult::kOpen) {
    busy_ = opened == BatchJournalWriter::OpenResult::kBusy;
    rows.clear();
    return;
  }
  // Read under the lock: a run that waited sees every line of the run it waited for.
  const BatchJournalRecords journals = ReadBatchJournals(outputFolder_);
  const BatchJournalIndex index(journals.lines, outputFolder_);
  std::vector<BatchRow> chosen;
  for (BatchRow& row : rows) {
    if (BatchShardOf(row.fileName, shard_.count) != shard_.index) continue;
    ++inShard_;
    if (index.FinishedLine(row.fileName, BatchFilePath(inputFolder_, row.fileName), options_,
                           sameFolder_)) {
      ++doneBefore_;
      continue;
    }
    chosen.push_back(std::move(row));
  }
  rows = std::move(chosen);
}

void BatchJournal::RowStarting(const BatchRow& row, const std::string& inputPath) {
  // Read before anything is written: with equal folders the result may replace the input.
  const std::optional<BatchFileIdentity> identity = IdentifyBatchFile(inputPath);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (identity)
    started_[row.fileName] = *identity;
  else
    started_.erase(row.fileName);
}

void BatchJournal::RowFinished(const BatchRow& row, const BatchCounters& counted,
                               BatchRunner& runner) {
  BatchJournalLine line;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = started_.find(row.fileName);
    // An input that could not be read to its end has no identity to record: it is done again.
    if (it == started_.end()) return;
    line.input = it->second;
    started_.erase(it);
  }
  // A damaged input is left as it was and fails again on every run, never passed over quietly.
  if (row.readInPart) return;
  line.file = row.fileName;
  line.options = options_;
  line.inPlace = sameFolder_;
  if (!row.written.empty()) {
    // The line names the file that is in place now, and only when it holds what this run
    // wrote: a file another run put there since (another input of the same name) is not ours
    // to record, and this input is done again next time.
    const std::optional<BatchFileIdentity> written = IdentifyBatchFile(row.written);
    if (!written || *written != row.writtenBytes) return;
    line.output = RelativeTo(outputFolder_, row.written);
    line.written = *written;
    // The rename (and the removal of a replaced input) reaches the disk before the line does.
    SyncBatchFolder(outputFolder_);
  }
  line.resize = row.resize;
  line.converter = row.converter;
  line.sim = row.sim;
  line.newSize = row.newSize;
  line.error = row.error;
  line.errorDetail = row.errorDetail;
  line.counted = counted;
  line.time = static_cast<int64_t>(std::time(nullptr));
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!error_.empty()) return;
  if (!writer_.Append(line, &error_)) runner.RequestStop();
}

}  // namespace pelmora
