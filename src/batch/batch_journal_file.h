// The journal files of a batch: OUTPUT/.pelmora-batch/shard-K-of-N.jsonl, one per shard (a batch
// that is not split is shard 0 of 1), read all together and appended to by one run at a time.
//
// A line is appended (and flushed to disk) only once the file's result is in place. Every
// journal of the folder is read when a run starts, so the lines of earlier runs count whatever
// the shard count was then. A line that does not read as a whole record (a run killed while
// writing it) is ignored, and its file is done again.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_journal_line.h"
#include "batch/batch_shard.h"

namespace pelmora {

inline constexpr const char* kBatchJournalFolder = ".pelmora-batch";

// Flushes a folder, so that names made or renamed in it survive a crash.
void SyncBatchFolder(const std::string& folder);

// OUTPUT/.pelmora-batch/shard-K-of-N.jsonl.
std::string BatchJournalPath(const std::string& outputFolder, const BatchShard& shard);

struct BatchJournalRecords {
  std::vector<BatchJournalLine> lines;  // journals in name order, each in its order
  int journals = 0;                     // files read
  int unreadable = 0;                   // lines that are not a whole record (a torn last line)
};
// Every journal of the output folder; none when it has none.
BatchJournalRecords ReadBatchJournals(const std::string& outputFolder);

// The journal a run appends to. While it is open the run holds the file's lock, so that two
// runs of one shard never work at once.
class BatchJournalWriter {
 public:
  enum class OpenResult { kOpen, kBusy, kFailed };

  BatchJournalWriter() = default;
  ~BatchJournalWriter() { Close(); }
  BatchJournalWriter(const BatchJournalWriter&) = delete;
  BatchJournalWriter& operator=(const BatchJournalWriter&) = delete;
  // Makes the journal folder, opens the file for appending and takes its lock: kBusy when
  // another run holds it and `wait` is false; with `wait`, once that run lets it go. A file
  // whose last line was torn gets a line break first, so that the next line starts on its own.
  OpenResult Open(const std::string& path, bool wait, std::string* error);
  // Appends the line with its line break in one write and flushes it to disk.
  bool Append(const BatchJournalLine& line, std::string* error);
  // Lets the lock go.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace pelmora
