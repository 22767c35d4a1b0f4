// The record a batch keeps of itself, in the window and on the command line alike: the journal
// of its shard (a batch that is not split is shard 0 of 1). When a run starts it takes the
// journal's lock, passes over the files the journals of the output folder say are done (see
// batch_journal_index.h) and the files of other shards; each file it finishes gets its line.
// So a run that was stopped, killed or cancelled is started again and finishes without redoing
// a finished file, and a rerun into its own folder leaves its results alone.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/analysis_session.h"
#include "batch/batch_journal_file.h"
#include "batch/batch_run.h"
#include "batch/batch_shard.h"

namespace pelmora {

class BatchJournal {
 public:
  // The folders and the options are the session's settings as each run starts. With `wait`
  // a run waits for another run of the same shard to end instead of doing nothing.
  explicit BatchJournal(const AnalysisSession& session, BatchShard shard = {}, bool wait = false);
  // The hooks that keep the journal of `runner`'s runs; `runner` is asked to stop when the
  // journal cannot be written. They may be called from several threads at once.
  BatchRunHooks Hooks(BatchRunner& runner);

  const BatchShard& shard() const { return shard_; }
  // Of the last run:
  int listed() const { return listed_; }          // files of the folder
  int inShard() const { return inShard_; }        // of them, in this shard
  int doneBefore() const { return doneBefore_; }  // of those, finished by earlier runs
  // Another run of the same shard held the journal: this run did nothing.
  bool busy() const { return busy_; }
  const std::string& path() const { return path_; }
  // Why the journal could not be read or written; empty when it could.
  const std::string& error() const { return error_; }

 private:
  void ChooseRows(std::vector<BatchRow>& rows);
  void RowStarting(const BatchRow& row, const std::string& inputPath);
  void RowFinished(const BatchRow& row, const BatchCounters& counted, BatchRunner& runner);

  const AnalysisSession& session_;
  BatchShard shard_;
  bool wait_ = false;
  // The run's.
  std::string inputFolder_, outputFolder_, options_, path_;
  bool sameFolder_ = false;
  int listed_ = 0, inShard_ = 0, doneBefore_ = 0;
  bool busy_ = false;
  std::mutex mutex_;
  std::map<std::string, BatchFileIdentity> started_;
  BatchJournalWriter writer_;
  std::string error_;
};

}  // namespace pelmora
