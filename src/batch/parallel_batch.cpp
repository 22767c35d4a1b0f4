#include "batch/parallel_batch.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/analysis_session.h"
#include "analysis/deferred_logs.h"
#include "analysis/log_deferral.h"
#include "analysis/option_checks.h"
#include "base/error_codes.h"
#include "base/user_messages.h"
#include "batch/batch_run.h"
#include "codecs/format_manager.h"
#include "platform/file_util.h"
#include "platform/number_format.h"
#include "platform/worker_pool.h"

namespace pelmora {

namespace {

// The host of one file's session: never pumps, keeps its messages for the commit, and stops
// only when the whole batch is cut short.
class FileHost final : public AnalysisHost {
 public:
  FileHost(const std::atomic<bool>& abort, bool showsImages)
      : abort_(abort), showsImages_(showsImages) {}
  bool StillRunning() override { return !abort_.load(); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  // As the batch's own host: its session takes over what the files' sessions show.
  bool ShowsImages() override { return showsImages_; }
  std::vector<std::string> messages;

 private:
  const std::atomic<bool>& abort_;
  bool showsImages_;
};

// Collects the messages of the option checks made before the workers start.
class CheckHost final : public AnalysisHost {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

enum JobStatus : int { kWaiting, kStarted, kFinished };

struct FileJob {
  size_t index = 0;
  std::string inputPath;
  std::atomic<int> status{kWaiting};

  // Written by the worker, read by the batch's thread once status is kFinished.
  std::unique_ptr<FileHost> host;
  std::unique_ptr<AnalysisSession> session;
  bool opened = false;
  std::string readReason;        // why it could not be opened, or was read only in part
  ErrorCode partError = ecNone;  // why it was read only in part (not analysed then)
  bool cutShort = false;         // the batch was cut short while it was analysed
  std::vector<DeferredLogEntry> logs;
  FormatManagerState managerState;
};

void AnalyseFile(FileJob& job, const Settings& settings, const GraphModel& graph, int candidateJobs,
                 const FormatManagerSettings& managerSettings, const std::atomic<bool>& abort,
                 bool showsImages) {
  // A read leaves in the manager every setting a write takes from it, so a fresh manager
  // gives this file what the serial run's shared one gives it once the file is loaded.
  TpelImageFileMgr manager;
  managerSettings.ApplyTo(manager);
  ThreadFormatManager scope(manager);
  LogDeferral logs;
  job.host = std::make_unique<FileHost>(abort, showsImages);
  job.session = std::make_unique<AnalysisSession>(*job.host);
  Settings fileSettings = settings;
  fileSettings.jobs = candidateJobs;
  job.session->UseSettingsAndGraph(std::move(fileSettings), graph);
  job.session->SetBatchMode(true);
  job.opened = job.session->LoadImage1(job.inputPath);
  if (!job.opened) {
    job.readReason = job.session->LastReadReason();
  } else if (job.session->Image1ReadError() != ecNone) {
    job.partError = job.session->Image1ReadError();
    job.readReason = job.session->LastReadReason();
  } else {
    // The pictures stay until the commit when the batch's session shows them then; the row
    // itself needs the results, not the pictures.
    job.session->Analyze();
    job.cutShort = abort.load();
    if (!showsImages) {
      job.session->ClearImage1();
      job.session->ClearImage2();
    }
  }
  job.logs = logs.Take();
  job.managerState = manager.State();
}

}  // namespace

void ParallelBatch::Run(BatchRunner& runner, const std::string& inputFolder,
                        const std::string& outputFolder, bool sameFolder, int workers) {
  AnalysisHost& host = runner.host_;
  AnalysisSession& mainSession = runner.session_;
  std::vector<BatchRow>& rows = runner.rows_;
  // Each file is loaded in a session of its own; the window's Image 1 is emptied as before
  // every file of the serial run, and shows each file once it is committed.
  mainSession.ClearImage1();
  GraphModel graph = mainSession.Graph();
  graph.Clear();

  // The checks every analysis makes of its option texts, made once: the files' sessions get
  // the checked texts, and the messages wait for the first file that opens.
  CheckHost checks;
  Settings settings = CheckedOptions(mainSession.settings(), checks);
  bool checksShown = checks.messages.empty();
  // Each file's candidates run one after the other: the files are the work. Only the last
  // files, which would leave workers idle while they finish, spread their candidates over the
  // workers no other file will need (the results are the same for any count).
  settings.jobs = 1;

  const FormatManagerSettings managerSettings = FormatManagerSettings::Of(ImageFileManager());

  std::vector<std::unique_ptr<FileJob>> jobs;
  for (size_t i = 0; i < rows.size(); ++i) {
    jobs.push_back(std::make_unique<FileJob>());
    jobs.back()->index = i;
    jobs.back()->inputPath = BatchFilePath(inputFolder, rows[i].fileName);
  }

  const bool showsImages = host.ShowsImages();
  std::atomic<bool> abort{false};
  CompletionSignal finished;
  const std::string title = host.Title();
  bool lastCommitted = false;
  FormatManagerState lastState;
  auto finishedFiles = [&jobs] {
    size_t done = 0;
    for (const std::unique_ptr<FileJob>& job : jobs)
      if (job->status.load() == kFinished) ++done;
    return done;
  };
  size_t reported = 0;  // the batch runner reported none finished
  {
    WorkerPool pool(workers);
    size_t started = 0, committed = 0;
    bool noMoreStarts = false;
    size_t seen = 0;
    for (;;) {
      if (!abort.load() && !host.StillRunning()) abort.store(true);
      if (runner.stopRequested_ || abort.load()) noMoreStarts = true;
      // Start files while a worker is free; finished files wait for their commit, but never
      // more than one round of workers, so that memory stays bounded.
      size_t running = 0;
      for (size_t i = committed; i < started; ++i)
        if (jobs[i]->status.load() != kFinished) ++running;
      while (!noMoreStarts && started < jobs.size() && running < static_cast<size_t>(workers) &&
             started < committed + 2 * static_cast<size_t>(workers)) {
        FileJob* job = jobs[started].get();
        job->status.store(kStarted);
        const size_t filesAfter = jobs.size() - started - 1;
        const int candidateJobs =
            filesAfter < static_cast<size_t>(workers) ? workers - static_cast<int>(filesAfter) : 1;
        pool.Submit([job, candidateJobs, showsImages, &settings, &graph, &managerSettings, &abort,
                     &finished] {
          AnalyseFile(*job, settings, graph, candidateJobs, managerSettings, abort, showsImages);
          job->status.store(kFinished);
          finished.Post();
        });
        ++started;
        ++running;
      }

      // Commit in list order as far as the finished files reach.
      bool cutShort = false;
      while (committed < started && jobs[committed]->status.load() == kFinished) {
        FileJob& job = *jobs[committed];
        runner.current_ = static_cast<int>(job.index);
        BatchRow& row = rows[job.index];
        ClearResultCells(row);
        if (job.opened && !checksShown) {
          for (const std::string& message : checks.messages) host.ShowMessage(message);
          CopyCheckedFields(settings, mainSession.settings());
          host.Notify(HostEvent::OptionsChanged);
          checksShown = true;
        }
        for (const std::string& message : job.host->messages) host.ShowMessage(message);
        WriteDeferredLogs(job.logs);
        lastState = job.managerState;
        lastCommitted = true;
        if (job.cutShort) {
          // Cut short: no answer for this file, and the files after it are not touched.
          runner.Notify(HostEvent::BatchListChanged, runner.current_);
          cutShort = true;
          break;
        }
        // Nothing of this file has been written yet: the journal may read the input now.
        runner.RowStarting(row, job.inputPath);
        const BatchCounters before = runner.counters_;
        if (!job.opened) {
          row.done = true;
          row.converter = kCantOpen;
          row.errorDetail = "cannot read " + Quoted(job.inputPath) + ": " + job.readReason;
          runner.RowFinished(row, before);
        } else if (job.partError != ecNone) {
          BatchRunner::MarkReadInPart(row, job.inputPath, job.readReason);
          runner.RowFinished(row, before);
        } else if (runner.PlaceResult(row, *job.session, job.inputPath, outputFolder, sameFolder)) {
          runner.RowFinished(row, before);
        }
        // What the serial run shows after this file, the last file shown at the end.
        if (showsImages) mainSession.TakeBatchFile(*job.session);
        runner.Notify(HostEvent::BatchListChanged, runner.current_);
        runner.Notify(HostEvent::BatchCountersChanged);
        job.session.reset();  // its work folder goes now
        job.host.reset();
        ++committed;
      }
      if (cutShort) {
        abort.store(true);
        break;
      }
      if (committed == started && (noMoreStarts || started == jobs.size())) break;

      const size_t done = finishedFiles();
      if (done != reported) {
        reported = done;
        host.Progress(static_cast<int>(done), static_cast<int>(jobs.size()));
      }
      host.SetTitle(title + ": analyzing " + rows[committed].fileName + " (" +
                    std::to_string(done) + " of " + std::to_string(jobs.size()) +
                    " files done)...");
      seen = finished.WaitFor(seen, std::chrono::milliseconds(10));
      host.ProcessEvents();
    }
    pool.DropPending();
  }
  if (finishedFiles() != reported)
    host.Progress(static_cast<int>(finishedFiles()), static_cast<int>(jobs.size()));
  host.SetTitle(title);
  // The program's manager ends as the last file's analysis left its own.
  if (lastCommitted) ImageFileManager().SetState(lastState);
}

}  // namespace pelmora
