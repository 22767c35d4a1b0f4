// The journal of a sharded batch: one JSON line per finished file in
// OUTPUT/.pelmora-batch/shard-K-of-N.jsonl, so that a worker that was killed or cancelled can be
// started again and finish without redoing finished files and without a second copy of any.
//
// A line is appended (and flushed to disk) only once the file's result is renamed into place.
// Every journal of the folder is read when a run starts, so the rows of earlier runs count
// whatever the shard count was then. A line that does not read as a whole record (a worker
// killed while writing it) is ignored, and its file is done again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/settings.h"
#include "batch/batch_run.h"
#include "batch/batch_shard.h"

namespace pelmora::cli {

inline constexpr const char* kBatchJournalFolder = ".pelmora-batch";

struct BatchFileIdentity {
  int64_t size = 0;
  uint32_t crc32 = 0;
  bool operator==(const BatchFileIdentity&) const = default;
};

// What a file's path, size and CRC-32 are now; nothing when it cannot be examined or read.
std::optional<BatchFileIdentity> IdentifyBatchFile(const std::string& path);

struct BatchJournalLine {
  std::string file;  // path relative to the input folder
  BatchFileIdentity input;
  std::string options;                // BatchOptionsFingerprint of the run
  bool inPlace = false;               // the input and output folders were one folder
  std::optional<std::string> output;  // written file, relative to the output folder
  BatchFileIdentity written;          // its size and CRC-32
  // The row's cells, and what the file added to the counters.
  std::string resize, converter, sim, newSize, error, errorDetail;
  BatchCounters counted;
  int64_t time = 0;  // when the line was written, seconds since 1970 (UTC)
};

// One line of text without its line break, and back.
std::string FormatBatchJournalLine(const BatchJournalLine& line);
std::optional<BatchJournalLine> ParseBatchJournalLine(std::string_view text);

// OUTPUT/.pelmora-batch/shard-K-of-N.jsonl.
std::string BatchJournalPath(const std::string& outputFolder, const BatchShard& shard);

// Eight hex digits naming every setting that changes a file's result: the internal coders and
// their qualities, the similarity, the axes, the reduction, the gain and the checked converters.
std::string BatchOptionsFingerprint(const Settings& settings);

struct BatchJournals {
  std::vector<BatchJournalLine> lines;  // journals in name order, each in its order
  int journals = 0;                     // files read
  int unreadable = 0;                   // lines that are not a whole record (a torn last line)
};
// Every journal of the output folder; none when it has none.
BatchJournals ReadBatchJournals(const std::string& outputFolder);

// The journal lines by file, to tell which files are finished.
class BatchJournalIndex {
 public:
  explicit BatchJournalIndex(const std::vector<BatchJournalLine>& lines);
  // The line that finished the file `name` at `path` as it is now: one for the same name, size
  // and CRC (and options, when given); or, when `sameFolder`, one written in place whose result
  // is this very file (so an optimised file that replaced its original is not taken for a new
  // input). Nothing when the file is not finished.
  const BatchJournalLine* FinishedLine(const std::string& name, const std::string& path,
                                       const std::optional<std::string>& options,
                                       bool sameFolder) const;

 private:
  std::multimap<std::string, const BatchJournalLine*, std::less<>> byInput_;
  std::multimap<std::string, const BatchJournalLine*, std::less<>> byOutput_;
};

// The journal a run appends to.
class BatchJournalWriter {
 public:
  BatchJournalWriter() = default;
  ~BatchJournalWriter();
  BatchJournalWriter(const BatchJournalWriter&) = delete;
  BatchJournalWriter& operator=(const BatchJournalWriter&) = delete;
  // Makes the journal folder and opens the file for appending. A file whose last line was torn
  // gets a line break first, so that the next line starts on its own.
  bool Open(const std::string& path, std::string* error);
  // Appends the line with its line break in one write and flushes it to disk.
  bool Append(const BatchJournalLine& line, std::string* error);

 private:
  int fd_ = -1;
  std::string path_;
};

// The sharded batch run: keeps to its shard, passes over finished files and writes the journal.
// Its hooks may be called from several threads at once.
class ShardedBatch {
 public:
  ShardedBatch(std::string inputFolder, std::string outputFolder, BatchShard shard,
               std::string options);
  // `runner` is asked to stop when the journal cannot be written.
  BatchRunHooks Hooks(BatchRunner& runner);

  const BatchShard& shard() const { return shard_; }
  int listed() const { return listed_; }          // files of the folder
  int inShard() const { return inShard_; }        // of them, in this shard
  int doneBefore() const { return doneBefore_; }  // of those, finished by earlier runs
  // Why the journal could not be read or written; empty when it could.
  const std::string& error() const { return error_; }

 private:
  void ChooseRows(std::vector<BatchRow>& rows);
  void RowStarting(const BatchRow& row, const std::string& inputPath);
  void RowFinished(const BatchRow& row, const BatchCounters& counted, BatchRunner& runner);

  std::string inputFolder_, outputFolder_;
  BatchShard shard_;
  std::string options_;
  bool sameFolder_ = false;
  int listed_ = 0, inShard_ = 0, doneBefore_ = 0;
  std::mutex mutex_;
  std::map<std::string, BatchFileIdentity> started_;
  BatchJournalWriter writer_;
  std::string error_;
};

}  // namespace pelmora::cli
