#include "batch/batch_run.h"

#include <cmath>

#include "analysis/option_checks.h"
#include "base/error_codes.h"
#include "base/user_messages.h"
#include "batch/batch_names.h"
#include "batch/parallel_batch.h"
#include "codecs/format_manager.h"
#include "platform/exit_cleanup.h"
#include "platform/file_util.h"
#include "platform/number_format.h"
#include "platform/safe_write.h"
#include "platform/text_case.h"
#include "platform/worker_pool.h"

namespace pelmora {

void ClearResultCells(BatchRow& row) {
  BatchRow cleared;
  cleared.fileName = std::move(row.fileName);
  cleared.sizeKB = std::move(row.sizeKB);
  cleared.sameStemAs = std::move(row.sameStemAs);
  row = std::move(cleared);
}

std::string NewSizeCell(const std::string& sizeLine) {
  const size_t comma = sizeLine.find(',');
  return comma == std::string::npos ? std::string() : sizeLine.substr(0, comma);
}

BatchRowFiles BatchRowPaths(const std::string& inputFolder, const std::string& outputFolder,
                            const BatchRow& row) {
  BatchRowFiles files;
  files.image1 = BatchFilePath(inputFolder, row.fileName);
  // A renamed output is not where the guess below looks (that name may be another row's).
  if (!row.renamed.empty() && FileExists(row.written)) {
    files.image2 = row.written;
    return files;
  }
  if (row.done && !row.converter.empty()) {
    const size_t space = row.converter.find(' ');
    const size_t from = space == std::string::npos ? 0 : space + 1;
    const std::string extension =
        "." + row.converter.substr(std::min(from, row.converter.size()), 3);
    // The guess is upper case ("Int JPG_85" gives ".JPG"); names here are case-sensitive, so
    // the lower-case spelling the results are written with is tried too.
    for (const std::string& ext : {extension, AsciiLower(extension)}) {
      const std::string target = BatchFilePath(outputFolder, ChangeFileExt(row.fileName, ext));
      if (FileExists(target)) {
        files.image2 = target;
        break;
      }
    }
    // Three characters cut a longer extension short (".WEB" of "cwebp WEBP_80", ".AVI" of
    // "avifenc AVIF_60"): the file the row wrote, when its extension begins with them.
    if (!files.image2 && !row.written.empty() && FileExists(row.written)) {
      const size_t dot = row.written.find_last_of("./");
      const std::string written =
          dot != std::string::npos && row.written[dot] == '.' ? row.written.substr(dot) : "";
      if (written.size() > extension.size() &&
          EqualsIgnoringCase(written.substr(0, extension.size()), extension))
        files.image2 = row.written;
    }
  }
  return files;
}

BatchRunner::BatchRunner(AnalysisSession& session, AnalysisHost& host)
    : session_(session), host_(host), writer_(DefaultBatchFileWriter()) {}

bool BatchRunner::Refresh() {
  if (running_) return false;
  const Settings& s = session_.settings();
  BatchRefreshResult result =
      RefreshBatchList(s.inputFolder, s.outputFolder, s.batchFilterIndex, host_);
  if (!result.listed) return false;
  rows_.clear();
  skipped_ = std::move(result.skipped);
  for (BatchListRow& listed : result.rows) {
    BatchRow row;
    row.fileName = std::move(listed.fileName);
    row.sizeKB = std::move(listed.sizeKB);
    rows_.push_back(std::move(row));
  }
  counters_ = BatchCounters{};
  plan_ = BatchPlan{};
  current_ = -1;
  Notify(HostEvent::BatchListChanged);
  Notify(HostEvent::BatchCountersChanged);
  return result.outputFolderExists;
}

void BatchRunner::ClearList() {
  if (running_) return;
  rows_.clear();
  current_ = -1;
  Notify(HostEvent::BatchListChanged);
}

void BatchRunner::Process() {
  const Settings& s = session_.settings();
  const std::string input = s.inputFolder;
  const std::string output = s.outputFolder;
  if (!running_) {
    // The refresh has already named a missing input folder and asked about the output folder;
    // the same message or question a second time would only repeat itself.
    if (!Refresh()) return;
    // Output names are decided on the whole list, whichever of its files this run works on.
    std::vector<std::string> names;
    for (const BatchRow& row : rows_) names.push_back(row.fileName);
    const std::vector<std::string> earlier = EarlierSameStem(names);
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].sameStemAs = earlier[i];
    if (hooks_.chooseRows) hooks_.chooseRows(rows_);
  } else {
    if (!DirectoryExists(input)) {
      host_.ShowMessage("Input folder " + Quoted(input) + " is not exists.");
      return;
    }
    if (!EnsureBatchOutputFolder(output, host_)) return;
  }
  if (running_) {
    RequestStop();
    return;
  }

  // Scratch folders of writes that a killed run left in the output folder.
  RemoveAbandonedScratchFolders(output);
  written_.Clear();
  {
    AnalysisHost quiet;  // each analysis shows the checks' messages itself
    std::vector<std::string> names;
    for (const BatchRow& row : rows_) names.push_back(row.fileName);
    // The sizes are read under the same limit as the files themselves.
    ImageFileManager().MaxPixels = MaxPixelsOf(s);
    plan_ =
        PlanBatch(input, names, CheckedOptions(s, quiet), WorkerCountFor(s.jobs), memoryProbe_());
  }
  counters_ = BatchCounters{};
  counters_.shown = true;
  caption_ = "Stop";
  running_ = true;
  stopRequested_ = false;
  session_.SetBatchMode(true);
  Notify(HostEvent::BatchListChanged);
  host_.Progress(0, static_cast<int>(rows_.size()));
  const bool sameFolder = SameBatchFolder(input, output);
  const int workers = plan_.workers;
  if (workers > 1 && rows_.size() > 1) {
    ParallelBatch::Run(*this, input, output, sameFolder, workers);
  } else {
    // Memory for one file only: its candidates too are made one after the other (the results
    // are the same for any number of threads).
    const int jobsSetting = s.jobs;
    if (plan_.CappedByMemory()) session_.settings().jobs = 1;
    for (size_t i = 0; i < rows_.size(); ++i) {
      // The host stopping (the window closing) ends the run like Stop: later files are not
      // touched, instead of being "analysed" by runs that measure nothing.
      if (stopRequested_ || !host_.StillRunning()) break;
      ProcessRow(i, input, output, sameFolder);
      host_.Progress(static_cast<int>(i + 1), static_cast<int>(rows_.size()));
      Notify(HostEvent::BatchCountersChanged);
      host_.ProcessEvents();
    }
    session_.settings().jobs = jobsSetting;
  }
  enabled_ = true;
  caption_ = "Process";
  running_ = false;
  stopRequested_ = false;
  session_.SetBatchMode(false);
  if (hooks_.runEnded) hooks_.runEnded();
  Notify(HostEvent::BatchListChanged);
}

void BatchRunner::RequestStop() {
  if (!running_) return;
  stopRequested_ = true;
  caption_ = "Process";
  enabled_ = false;
  Notify(HostEvent::BatchListChanged);
}

void BatchRunner::ProcessRow(size_t index, const std::string& inputFolder,
                             const std::string& outputFolder, bool sameFolder) {
  current_ = static_cast<int>(index);
  Notify(HostEvent::BatchListChanged, current_);
  BatchRow& row = rows_[index];
  const std::string inputPath = BatchFilePath(inputFolder, row.fileName);
  session_.ClearImage1();
  ClearResultCells(row);
  RowStarting(row, inputPath);
  const BatchCounters before = counters_;
  if (!session_.LoadImage1(inputPath)) {
    row.done = true;
    row.converter = kCantOpen;
    row.errorDetail = "cannot read " + Quoted(inputPath) + ": " + session_.LastReadReason();
    RowFinished(row, before);
    Notify(HostEvent::BatchListChanged, current_);
    return;
  }
  // What a truncated file gives is not the picture: nothing is made of it, nothing copied.
  if (session_.Image1ReadError() != ecNone) {
    MarkReadInPart(row, inputPath, session_.LastReadReason());
    RowFinished(row, before);
    Notify(HostEvent::BatchListChanged, current_);
    return;
  }
  session_.Analyze();
  // An analysis the host cut short found no answer for this file: nothing is written for it.
  if (!host_.StillRunning()) {
    Notify(HostEvent::BatchListChanged, current_);
    return;
  }
  if (PlaceResult(row, session_, inputPath, outputFolder, sameFolder)) RowFinished(row, before);
  Notify(HostEvent::BatchListChanged, current_);
}

void BatchRunner::MarkReadInPart(BatchRow& row, const std::string& inputPath,
                                 const std::string& reason) {
  row.done = true;
  row.converter = kCantOpen;
  row.readInPart = true;
  row.errorDetail = ReadOnlyInPartText(inputPath, reason).text;
}

void BatchRunner::RowStarting(const BatchRow& row, const std::string& inputPath) {
  if (hooks_.rowStarting) hooks_.rowStarting(row, inputPath);
}

void BatchRunner::RowFinished(const BatchRow& row, const BatchCounters& before) {
  if (!hooks_.rowFinished) return;
  BatchCounters counted;
  counted.processed = counters_.processed - before.processed;
  counted.optimized = counters_.optimized - before.optimized;
  counted.savedBytes = counters_.savedBytes - before.savedBytes;
  hooks_.rowFinished(row, counted);
}

bool BatchRunner::PlaceResult(BatchRow& row, const AnalysisSession& session,
                              const std::string& inputPath, const std::string& outputFolder,
                              bool sameFolder) {
  ++counters_.processed;
  const AnalysisDisplay& display = session.Display();
  row.done = true;
  row.resize = ShortestDecimal(std::nearbyint(session.ResizeFactor() * 100)) + "%";
  row.converter = display.bestChoice.text;
  row.sim = display.rgb.text;
  row.ssim = display.ssim.text;
  row.newSize = NewSizeCell(display.size);
  const ReferenceReport& reference = session.Reference();
  if (reference.resized) {
    row.reducedFrom = ImageDimensions{reference.image1Width, reference.image1Height};
    row.reducedTo = ImageDimensions{reference.width, reference.height};
  }

  const BestChoice& best = session.Best();
  BatchOutputRequest request;
  request.inputPath = inputPath;
  request.sameFolder = sameFolder;
  request.target = BatchFilePath(outputFolder, row.fileName);
  request.sameStemAs = row.sameStemAs;
  request.written = &written_;
  // Save stays off for an animation, so its input is kept like an "Original" one.
  if (session.Reference().image1Frames > 1) row.note = kAnimatedKept;
  const bool better = display.saveEnabled;
  request.renamedTarget = BatchFilePath(
      outputFolder,
      BatchOutputName(row.fileName, better ? best.BestExtension : ExtractFileExt(row.fileName),
                      /*renamed=*/true));
  if (better) {
    request.target = ChangeFileExt(request.target, best.BestExtension);
    if (!best.BestData.empty()) {
      request.bytes = std::string_view(reinterpret_cast<const char*>(best.BestData.data()),
                                       best.BestData.size());
    } else {
      request.sourcePath = best.BestFilePath();
      request.moveSource = true;
    }
  } else if (sameFolder) {
    // Nothing better, and the input is already where its result would go.
    return true;
  } else {
    request.sourcePath = inputPath;
  }
  // Ctrl-C or a scheduler's cancel waits until the result and its record are both in place.
  const InterruptionDeferral keepTogether;
  const BatchOutputResult placed = PlaceBatchOutput(request, writer_);
  row.renamed = placed.renamed;
  if (placed.written) {
    row.written = placed.target;
    row.writtenBytes = placed.placed;
    if (better) {
      ++counters_.optimized;
      counters_.savedBytes +=
          static_cast<int64_t>(session.Image1FileSize()) - static_cast<int64_t>(best.BestSize);
    }
  }
  // Not written, or written while the input it replaces could not be removed.
  if (!placed.written || !placed.detail.empty()) row.error = kBatchError;
  row.errorDetail = placed.detail;
  return placed.written;
}

void BatchRunner::OpenRow(size_t index) {
  if (running_ || index >= rows_.size()) return;
  const Settings& s = session_.settings();
  const BatchRowFiles files = BatchRowPaths(s.inputFolder, s.outputFolder, rows_[index]);
  if (FileExists(files.image1)) {
    session_.LoadImage1(files.image1);
  } else {
    host_.ShowMessage(FileNotExistsMessage(files.image1));
    session_.ClearImage1();
  }
  if (files.image2) session_.LoadImage2(*files.image2);
}

}  // namespace pelmora
