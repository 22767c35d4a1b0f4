#include "analysis/parallel_candidates.h"

#include <atomic>
#include <memory>
#include <utility>

#include "analysis/candidate_work.h"
#include "analysis/image2_candidate.h"
#include "analysis/quality_sequence.h"
#include "codecs/format_manager.h"
#include "converters/converter_runner.h"
#include "platform/exit_cleanup.h"
#include "platform/file_util.h"
#include "platform/worker_pool.h"

namespace pelmora {

namespace {

enum TaskStatus : int { kPending, kRunning, kDone, kSkipped };

struct Task {
  CandidateKind kind = CandidateKind::Jpeg;
  int quality = 0;
  const TConverterInfo* converter = nullptr;
  size_t converterIndex = 0;
  const LibraryFormat* library = nullptr;
  std::vector<CandidateOutcome> libraryOutcomes;
  std::string passFolder;  // a converter pass's own folder inside the work folder

  FormatManagerState input;  // the state the serial order is predicted to hand the job

  // Written by the job, read by the run's thread once status is kDone.
  CandidateOutcome outcome;
  FormatManagerState output;
  uint32_t written = 0;
  std::vector<std::string> messages;
  // A converter pass's decoded output, shown as Image 2 when the pass is committed (as the
  // serial run shows each output while it measures it); kept only while few are waiting.
  std::unique_ptr<Dib> shown;

  std::atomic<int> status{kPending};
  std::atomic<bool> cancel{false};
  // Run's thread only: a pass after a pass of the same converter that gave up.
  bool dropped = false;
  bool cleaned = false;
};

// The host a job sees: it is still running until the run stops or the job is cancelled, and
// the messages it gets are kept for the run's thread to show in candidate order.
class JobHost final : public AnalysisHost {
 public:
  JobHost(const std::atomic<bool>& stop, const std::atomic<bool>& cancel,
          std::vector<std::string>& messages)
      : stop_(stop), cancel_(cancel), messages_(messages) {}
  bool StillRunning() override { return !stop_.load() && !cancel_.load(); }
  void ShowMessage(const std::string& text) override { messages_.push_back(text); }

 private:
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& cancel_;
  std::vector<std::string>& messages_;
};

struct RunShared {
  CandidateOptions options;
  const CandidatePlan* plan = nullptr;
  FormatManagerSettings settings{};
  // The outputs kept for showing (Task::shown) and how many may wait at once: one a worker.
  std::atomic<int>* shownCount = nullptr;
  int shownLimit = 0;
};

void DropShown(Task& task, const RunShared& shared) {
  if (!task.shown) return;
  task.shown.reset();
  shared.shownCount->fetch_sub(1);
}

// The work of one job on the calling thread, with a manager of its own started from `input`.
void DoWork(Task& task, const RunShared& shared, const FormatManagerState& input,
            const std::atomic<bool>& stop) {
  TpelImageFileMgr manager;
  shared.settings.ApplyTo(manager);
  manager.SetState(input);
  ThreadFormatManager scope(manager);
  task.messages.clear();
  JobHost host(stop, task.cancel, task.messages);
  switch (task.kind) {
    case CandidateKind::Jpeg:
      task.outcome = WorkInternalJpeg(shared.options, task.quality, &host);
      break;
    case CandidateKind::Gif: task.outcome = WorkInternalGif(shared.options, &host); break;
    case CandidateKind::Png: task.outcome = WorkInternalPng(shared.options, &host); break;
    case CandidateKind::Library:
      task.libraryOutcomes = WorkLibraryFormat(shared.options, *task.library, &host);
      break;
    case CandidateKind::Converter: {
      TpelImage slot;
      const std::string out =
          ConverterTempOutputPath(task.passFolder, task.quality, task.converter->Extension);
      task.outcome = WorkConverterPass(shared.options, *task.converter,
                                       shared.plan->inputs->PathFor(task.converter->Input), out,
                                       task.quality, shared.plan->timeout, slot, &host);
      if (!slot.IsEmpty() && shared.shownCount) {
        if (shared.shownCount->fetch_add(1) < shared.shownLimit) task.shown = slot.ReleaseHandle();
        if (!task.shown) shared.shownCount->fetch_sub(1);
      }
      break;
    }
  }
  task.output = manager.State();
  task.written = manager.WrittenParts();
}

// The state each coder job is handed: the serial order's, found by doing the same work on a
// tiny picture. What a write takes from the manager and what a read leaves there (encoder
// settings, the information record) come from the file's headers, not from its pixels.
void PredictStates(std::vector<std::unique_ptr<Task>>& tasks, const RunShared& shared,
                   const FormatManagerState& start) {
  const std::unique_ptr<Dib> tiny = Dib::Create(16, 16, 24);
  if (tiny) std::fill(tiny->bits.begin(), tiny->bits.end(), uint8_t{128});
  RunShared probe = shared;
  probe.options.reference = tiny.get();
  probe.options.jpegPlan.reset();
  const std::atomic<bool> never{false};
  FormatManagerState state = start;
  for (std::unique_ptr<Task>& task : tasks) {
    task->input = state;
    if (task->kind == CandidateKind::Converter || task->kind == CandidateKind::Library || !tiny)
      continue;
    Task scratch;
    scratch.kind = task->kind;
    scratch.quality = task->quality;
    DoWork(scratch, probe, state, never);
    state = MergeWrittenParts(state, scratch.output, scratch.written);
  }
}

void RemovePassFolder(Task& task) {
  if (task.cleaned || task.passFolder.empty()) return;
  RemoveFolderTree(task.passFolder.c_str());
  task.cleaned = true;
}

}  // namespace

ParallelRunReport RunCandidatesInParallel(RunContext& context, const CandidatePlan& plan,
                                          TpelImage& image2, int workers) {
  ParallelRunReport report;
  // Stopped before the candidates (during the reduction): the serial run measures none.
  if (!context.StillRunning()) return report;
  RunShared shared;
  shared.options = OptionsOf(context);
  shared.plan = &plan;
  std::atomic<int> shownCount{0};
  if (context.host.ShowsImages()) shared.shownCount = &shownCount;
  shared.shownLimit = workers;
  TpelImageFileMgr& programManager = ImageFileManager();
  shared.settings = FormatManagerSettings::Of(programManager);

  // The candidates in their fixed order; Image 2 is measured by this thread before the
  // converters.
  std::vector<std::unique_ptr<Task>> tasks;
  auto add = [&](CandidateKind kind, int quality) {
    tasks.push_back(std::make_unique<Task>());
    tasks.back()->kind = kind;
    tasks.back()->quality = quality;
    return tasks.back().get();
  };
  if (plan.jpeg)
    for (const int q :
         QualitySequence(context.startQuality, context.step, !context.settings.jpgVar))
      add(CandidateKind::Jpeg, q);
  if (plan.gif) add(CandidateKind::Gif, 0);
  if (plan.png) add(CandidateKind::Png, 0);
  for (const LibraryFormat& format : plan.libraryFormats)
    add(CandidateKind::Library, 0)->library = &format;
  const size_t image2Position = tasks.size();
  for (size_t c = 0; c < plan.converters.size(); ++c) {
    for (const int q : ConverterQualities(plan.converters[c], context.startQuality, context.step)) {
      Task* task = add(CandidateKind::Converter, q);
      task->converter = &plan.converters[c];
      task->converterIndex = c;
      task->passFolder = context.workFolder + "pass" + std::to_string(tasks.size()) + "/";
    }
  }
  report.jobs = static_cast<int>(tasks.size());

  const FormatManagerState start = programManager.State();
  PredictStates(tasks, shared, start);

  std::atomic<bool> stop{false};
  CompletionSignal finished;
  FormatManagerState chain = start;
  bool image2Done = !plan.image2;
  bool image2Shows = false;  // a pass's output is shown there
  bool ended = false;
  size_t next = 0;
  std::string shownTitle;
  // The jobs finished, of those not dropped.
  auto finishedOfTotal = [&tasks] {
    std::pair<int, int> count{0, 0};
    for (std::unique_ptr<Task>& t : tasks) {
      if (t->dropped) continue;
      ++count.second;
      if (t->status.load() == kDone) ++count.first;
    }
    return count;
  };
  // The host's count takes in Image 2, measured by this thread in its turn.
  const int image2Count = plan.image2 ? 1 : 0;
  auto reportProgress = [&](int done, int total) {
    done += image2Done && plan.image2 ? 1 : 0;
    total += image2Count;
    if (done == context.candidatesDone && total == context.candidatesTotal) return;
    context.candidatesDone = done;
    context.candidatesTotal = total;
    context.ReportProgress();
  };
  context.candidatesDone = -1;
  {
    WorkerPool pool(workers);
    // The longest jobs first, so that they do not end the run alone on one worker.
    std::vector<Task*> submitted;
    for (std::unique_ptr<Task>& owned : tasks)
      if (owned->kind == CandidateKind::Library) submitted.push_back(owned.get());
    for (std::unique_ptr<Task>& owned : tasks)
      if (owned->kind != CandidateKind::Library) submitted.push_back(owned.get());
    for (Task* task : submitted) {
      pool.Submit([task, &shared, &stop, &finished] {
        int expected = kPending;
        if (!task->status.compare_exchange_strong(expected, kRunning)) return;
        if (stop.load() || task->cancel.load()) {
          task->status.store(kSkipped);
          finished.Post();
          return;
        }
        if (task->kind == CandidateKind::Converter) CreateFolder(task->passFolder);
        DoWork(*task, shared, task->input, stop);
        task->status.store(kDone);
        finished.Post();
      });
    }

    // Every pass after one that gave up is cancelled: the serial run never starts it.
    auto dropPassesAfter = [&](const Task& gaveUp) {
      bool after = false;
      for (std::unique_ptr<Task>& t : tasks) {
        if (t.get() == &gaveUp) {
          after = true;
          continue;
        }
        if (!after || t->kind != CandidateKind::Converter ||
            t->converterIndex != gaveUp.converterIndex || t->dropped)
          continue;
        t->dropped = true;
        t->cancel.store(true);
        int expected = kPending;
        t->status.compare_exchange_strong(expected, kSkipped);
      }
    };

    size_t seen = 0;
    for (;;) {
      if (!stop.load() && !context.StillRunning()) {
        stop.store(true);
        pool.DropPending();
        for (std::unique_ptr<Task>& t : tasks) {
          int expected = kPending;
          t->status.compare_exchange_strong(expected, kSkipped);
        }
      }
      for (std::unique_ptr<Task>& t : tasks)
        if (!t->dropped && t->status.load() == kDone && t->outcome.gaveUp) dropPassesAfter(*t);

      // Commit in order as far as the finished jobs reach.
      while (!ended) {
        if (next == image2Position && !image2Done) {
          if (stop.load()) {
            ended = true;
            break;
          }
          RunImage2Candidate(context, image2);
          image2Done = true;
          continue;
        }
        if (next == tasks.size()) break;
        Task& task = *tasks[next];
        const int status = task.status.load();
        if (task.dropped) {
          if (status == kPending || status == kRunning) break;  // its files are still in use
          RemovePassFolder(task);
          DropShown(task, shared);
          ++next;
          continue;
        }
        if (status == kPending || status == kRunning) break;
        if (status == kSkipped) {
          ended = true;
          break;
        }
        if (task.kind == CandidateKind::Converter) {
          for (const std::string& message : task.messages) context.host.ShowMessage(message);
          // Image 2 is the slot every pass reads into: it shows this pass's output, and it ends
          // the run empty once one ran.
          if (task.shown) {
            image2.AttachHandle(std::move(task.shown));
            shownCount.fetch_sub(1);  // the run's Image 2 holds it now
            image2Shows = true;
            context.host.Notify(HostEvent::Image2Changed);
            context.Pump();  // each output is seen, also when several passes commit at once
          } else if (!image2.IsEmpty()) {
            image2.Clear();
            context.host.Notify(HostEvent::Image2Changed);
          }
          if (task.outcome.stopped) {
            RemovePassFolder(task);
            ended = true;
            break;
          }
          chain = MergeWrittenParts(chain, task.output, task.written);
          CommitConverterPass(context, *task.converter, task.quality, task.outcome);
          RemovePassFolder(task);
          if (task.outcome.gaveUp) dropPassesAfter(task);
        } else if (task.kind == CandidateKind::Library) {
          for (const std::string& message : task.messages) context.host.ShowMessage(message);
          CommitLibraryFormat(context, *task.library, task.libraryOutcomes);
          task.libraryOutcomes = {};
        } else {
          if (!SameCodecInputs(task.input, chain) ||
              !(task.written & FormatManagerState::kLastError)) {
            // The prediction missed (or the job read an error it never set): do the work
            // again here, from the state the committed candidates left.
            const std::atomic<bool> never{false};
            DoWork(task, shared, chain, never);
            ++report.redone;
          }
          for (const std::string& message : task.messages) context.host.ShowMessage(message);
          chain = MergeWrittenParts(chain, task.output, task.written);
          switch (task.kind) {
            case CandidateKind::Jpeg:
              CommitInternalJpeg(context, task.quality, task.outcome);
              break;
            case CandidateKind::Gif: CommitInternalGif(context, task.outcome); break;
            default: CommitInternalPng(context, task.outcome); break;
          }
        }
        task.outcome.bytes = {};
        ++next;
      }
      if (ended || (next == tasks.size() && image2Done)) break;

      // Progress: the candidate the run waits for, and how many are finished.
      const auto [done, total] = finishedOfTotal();
      std::string phrase = ": analyzing Image 2...";
      if (next < tasks.size() && !(next == image2Position && !image2Done))
        phrase = tasks[next]->library ? LibraryFormatPhrase(*tasks[next]->library)
                                      : CandidatePhrase(tasks[next]->kind, tasks[next]->quality,
                                                        tasks[next]->converter);
      const std::string title =
          phrase + " (" + std::to_string(done) + " of " + std::to_string(total) + " done)";
      if (title != shownTitle) {
        context.SetTitle(title);
        shownTitle = title;
      }
      reportProgress(done, total);
      seen = finished.WaitFor(seen, std::chrono::milliseconds(10));
      context.Pump();
    }
    // Whatever still runs after a stop is abandoned (conversions) or finishes (coders); the
    // pool waits for it before the work's inputs go away.
    stop.store(true);
    pool.DropPending();
  }
  for (std::unique_ptr<Task>& t : tasks) RemovePassFolder(*t);
  if (image2Shows && !image2.IsEmpty()) {
    image2.Clear();
    context.host.Notify(HostEvent::Image2Changed);
  }
  const auto [done, total] = finishedOfTotal();
  reportProgress(done, total);
  programManager.SetState(chain);
  return report;
}

}  // namespace pelmora
