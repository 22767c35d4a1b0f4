// The batch run: every file of the batch list through LoadImage1 and the whole analysis, one
// after the other, each best result written into the output folder (or the input copied there
// when nothing better was found), with the result cells of the list and the three counters.
// The same button starts the run and asks it to stop after the current file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_session.h"
#include "base/analysis_host.h"
#include "batch/batch_counters.h"
#include "batch/batch_list.h"
#include "batch/batch_output.h"
#include "batch/batch_plan.h"
#include "platform/available_memory.h"

namespace pelmora {

inline constexpr const char* kCantOpen = "Can't open";
inline constexpr const char* kBatchError = "Error";
// The note of an animated input: its results hold one frame, so the input is kept as it is.
inline constexpr const char* kAnimatedKept = "animated: kept";

struct BatchRow {
  std::string fileName;  // the list caption
  std::string sizeKB;
  // The first earlier file of the list with the same name before the extension (batch_names.h):
  // this file's output is renamed. Decided from the whole list before the run.
  std::string sameStemAs;
  // Result cells, filled when the file was processed.
  bool done = false;
  std::string resize;     // round(ResizeFactor x 100) + "%"
  std::string converter;  // the best choice label, or "Can't open"
  std::string sim;        // the RGB similarity box
  std::string ssim;       // the SSIM box
  std::string newSize;    // the size line up to its first comma ("23 %")
  // "Error" when the result could not be written, or was written but the input it replaces
  // (equal folders) could not be removed.
  std::string error;
  std::string errorDetail;  // why: the system's text; for "Can't open", the reader's
  std::string written;      // the file written into the output folder (empty: none)
  // What was written there: the journal records the file only while it holds these bytes.
  BatchFileIdentity writtenBytes;
  // Why the output was written under the renamed name (batch_names.h); empty when it was not.
  std::string renamed;
  // What else befell the file (kAnimatedKept); empty for most.
  std::string note;
  // The file was read only in part (truncated, damaged): "Can't open", nothing written.
  bool readInPart = false;
  // The picture's size and the size it was analysed and written at, when it was reduced.
  std::optional<ImageDimensions> reducedFrom, reducedTo;
};

// The row as listed: its result cells emptied, the list's own fields kept.
void ClearResultCells(BatchRow& row);

// What a double click on a processed row opens: the input as Image 1, and as Image 2 the
// output named with "." + the three characters after the first space of the "Converter" cell
// (the cell's start when it has no space), when that file exists (in that spelling or in lower
// case); for a longer extension those three characters begin, the file the row wrote.
struct BatchRowFiles {
  std::string image1;
  std::optional<std::string> image2;
};
BatchRowFiles BatchRowPaths(const std::string& inputFolder, const std::string& outputFolder,
                            const BatchRow& row);

// "New size": the size line up to, not including, its first comma; empty without a comma.
std::string NewSizeCell(const std::string& sizeLine);

// What a run that keeps a journal adds (BatchJournal). Each may be empty.
struct BatchRunHooks {
  // After the list is rebuilt, before the first file: narrows the rows to the files this run
  // works on, in their order.
  std::function<void(std::vector<BatchRow>& rows)> chooseRows;
  // A file is taken up, before it is read and before anything is written for it.
  std::function<void(const BatchRow& row, const std::string& inputPath)> rowStarting;
  // A file is finished and whatever it gave is in place: its result written or copied (also
  // when the input it replaces could not be removed), nothing to write, or a file that could
  // not be read. `counted` is what the file added to the counters. Not called for a result
  // that could not be written nor for an analysis cut short: those files are not finished.
  std::function<void(const BatchRow& row, const BatchCounters& counted)> rowFinished;
  // The run that chooseRows began is over.
  std::function<void()> runEnded;
};

class BatchRunner {
 public:
  // The folders and the filter are the session's settings (inputFolder, outputFolder,
  // batchFilterIndex), read when a command runs.
  BatchRunner(AnalysisSession& session, AnalysisHost& host);

  // "Refresh" (not while running): the list rebuilt with its messages and the question about
  // the output folder. True when both folders exist afterwards.
  bool Refresh();
  // "Clear list".
  void ClearList();
  // "Process": refreshes, checks the folders and runs; while running, asks the run to stop
  // after the current file. The run also ends when the host's StillRunning turns false (the
  // window closing): the file being analysed then had its analysis cut short, so nothing is
  // written for it, and the files after it are not touched.
  void Process();
  // What Stop does, without the folder checks of Process: the run ends after the current file.
  void RequestStop();
  // A double click on row `index` (nothing while the batch runs).
  void OpenRow(size_t index);

  bool Running() const { return running_; }
  // "Process" when idle, "Stop" while running; disabled between a stop request and the
  // loop's next check.
  const std::string& ProcessCaption() const { return caption_; }
  bool ProcessEnabled() const { return enabled_; }
  const std::vector<BatchRow>& Rows() const { return rows_; }
  const BatchCounters& Counters() const { return counters_; }
  // The regular files of the input folder the filter left out, at the last refresh.
  const std::vector<std::string>& Skipped() const { return skipped_; }
  // What the run announces before its first file (reductions, files at once); made when the
  // run starts, for the rows it works on.
  const BatchPlan& Plan() const { return plan_; }
  // The row being processed (selected), -1 when none.
  int CurrentRow() const { return current_; }

  // How results are written (tests put in a writer that fails).
  void SetWriter(BatchFileWriter writer) { writer_ = std::move(writer); }
  void SetHooks(BatchRunHooks hooks) { hooks_ = std::move(hooks); }
  // What the plan takes as the machine's available memory (tests put in a small machine).
  void SetMemoryProbe(std::function<std::optional<uint64_t>()> probe) {
    memoryProbe_ = std::move(probe);
  }

 private:
  friend class ParallelBatch;  // the same run with several files analysed at once
  // The folders as they were when the run started.
  void ProcessRow(size_t index, const std::string& inputFolder, const std::string& outputFolder,
                  bool sameFolder);
  // The result cells of an analysed row, its output placed and counted. True when the file is
  // finished: its result is in place, or there was nothing to write.
  bool PlaceResult(BatchRow& row, const AnalysisSession& session, const std::string& inputPath,
                   const std::string& outputFolder, bool sameFolder);
  // The journal's hooks around one file; `before` is the counters as the file was taken up.
  void RowStarting(const BatchRow& row, const std::string& inputPath);
  void RowFinished(const BatchRow& row, const BatchCounters& before);
  // A file read only in part: its row, like one that could not be read.
  static void MarkReadInPart(BatchRow& row, const std::string& inputPath,
                             const std::string& reason);
  void Notify(HostEvent event, int index = -1) { host_.Notify(event, index); }

  AnalysisSession& session_;
  AnalysisHost& host_;
  BatchFileWriter writer_;
  BatchRunHooks hooks_;
  std::vector<BatchRow> rows_;
  std::vector<std::string> skipped_;
  BatchPlan plan_;
  BatchWrittenFiles written_;  // the outputs of the current run
  std::function<std::optional<uint64_t>()> memoryProbe_ = AvailableMemory;
  BatchCounters counters_;
  std::string caption_ = "Process";
  bool enabled_ = true;
  bool running_ = false;
  bool stopRequested_ = false;
  int current_ = -1;
};

}  // namespace pelmora
