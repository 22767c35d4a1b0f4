// AnalysisSession::Analyze: the frame of the analysis run. The checks, the reduction of Image 1,
// the reference bitmap, then the candidates in their fixed order (internal JPEG, GIF, PNG, the
// library formats, Image 2, each checked converter), then the best choice and its display.
#include <memory>

#include "analysis/analysis_session.h"
#include "analysis/candidate_work.h"
#include "analysis/converter_inputs.h"
#include "analysis/converter_stage.h"
#include "analysis/image2_candidate.h"
#include "analysis/image_resample.h"
#include "analysis/internal_candidates.h"
#include "analysis/library_candidates.h"
#include "analysis/option_checks.h"
#include "analysis/parallel_candidates.h"
#include "analysis/quality_sequence.h"
#include "analysis/reduction.h"
#include "analysis/run_context.h"
#include "analysis/similarity.h"
#include "platform/bitmap_convert.h"
#include "platform/file_util.h"
#include "platform/program_folder.h"
#include "platform/worker_pool.h"

namespace pelmora {

namespace {

// The host as the run's stages see it: everything goes to the session's host, and the run is
// still going until that host says stop or the Analyze button was pressed again.
class RunHost final : public AnalysisHost {
 public:
  RunHost(AnalysisHost& outer, const bool& stopRequested)
      : outer_(outer), stopRequested_(stopRequested) {}
  void ProcessEvents() override { outer_.ProcessEvents(); }
  bool StillRunning() override { return !stopRequested_ && outer_.StillRunning(); }
  void ShowMessage(const std::string& text) override { outer_.ShowMessage(text); }
  std::string Title() override { return outer_.Title(); }
  void SetTitle(const std::string& title) override { outer_.SetTitle(title); }
  void Progress(int done, int total) override { outer_.Progress(done, total); }
  bool ShowsImages() override { return outer_.ShowsImages(); }
  bool AskYesNo(const std::string& question) override { return outer_.AskYesNo(question); }
  void Notify(HostEvent event, int index) override { outer_.Notify(event, index); }
  void RunWork(const std::function<void()>& work) override { outer_.RunWork(work); }

 private:
  AnalysisHost& outer_;
  const bool& stopRequested_;
};

// The candidates a whole run measures, in the serial order.
int CandidateCount(const RunContext& context, bool image2Candidate) {
  const Settings& s = context.settings;
  size_t count = 0;
  if (s.jpgCheck) count += QualitySequence(context.startQuality, context.step, !s.jpgVar).size();
  if (s.gifCheck) ++count;
  if (s.pngCheck) ++count;
  count += CheckedLibraryFormats(s).size();
  if (image2Candidate) ++count;
  for (const TConverterInfo& converter : s.converters.CheckedConverters())
    count += ConverterQualities(converter, context.startQuality, context.step).size();
  return static_cast<int>(count);
}

}  // namespace

void AnalysisSession::PrepareWorkFolder() {
  if (!workFolder_.Exists() || !DirectoryExists(workFolder_.Path())) {
    workFolder_.Create(TmpImgFolder());
    best_.SetFolder(workFolder_.Path());
  }
}

bool AnalysisSession::Analyze() {
  if (image1_->IsEmpty()) {
    host_.ShowMessage(kFirstImageRequired);
    return false;
  }
  if (running_) {
    // Stop: the caption turns back at once; the run winds down at its next check.
    stopRequested_ = true;
    display_.analyzeCaption = "Analyze";
    Notify(HostEvent::DisplayChanged);
    return false;
  }
  Settings& s = settings_;
  if (!AxesAllowed(s.xAxisIndex, s.yAxisIndex)) {
    host_.ShowMessage(kIncorrectAxes);
    return false;
  }
  if (!batchMode_ && s.switchTo2) Notify(HostEvent::ShowAnalysisPage);
  PrepareWorkFolder();
  const std::string tmpResize = workFolder_.Path() + "TmpResize.bmp";
  running_ = true;
  stopRequested_ = false;
  lastParallelReport_ = {};
  // A run that stops before its reference is made leaves none of an earlier run's behind.
  reference_ = {};
  display_.analyzeCaption = "Stop";
  graph_.SetAxisTitles(s.xAxisIndex, s.yAxisIndex, s.criterion);

  RunHost runHost(host_, stopRequested_);
  RunContext context(runHost, s, graph_, best_, display_);
  context.title = host_.Title();
  context.workFolder = workFolder_.Path();
  context.xAxis = s.xAxisIndex;
  context.yAxis = s.yAxisIndex;
  context.similarityAxis = SimilarityOnAxis(s.xAxisIndex, s.yAxisIndex);
  // The batch's host counts files, not the candidates of each file.
  context.reportProgress = !batchMode_;
  display_.ResetResults();
  Notify(HostEvent::DisplayChanged);
  context.Pump();

  CheckFileSizeGain(s, host_);
  CheckSizeEdits(s, host_);

  // The threads the candidates get; the reduction and the JPEG plan use them too.
  const int workers = WorkerCountFor(s.jobs);

  // Reduction of Image 1 (its copy on disk is what converters read).
  const Dib& full = *image1_->DibHandle();
  const ReductionPlan plan = PlanReduction(full.Width(), full.Height(), s);
  resizeFactor_ = 1.0;
  std::unique_ptr<TpelImage> reduced;
  const int interpolation = Interpolation();
  if (plan.reduce) {
    context.SetTitle(": resizing Image 1...");
    context.Pump();
    best_.DropData();
    display_.saveEnabled = false;
    // Image 1 cannot change while the run is on; the work reads it and makes the new image.
    runHost.RunWork([&] {
      reduced = ResampledCopy(full, plan.width, plan.height, interpolation, nullptr, workers);
      if (reduced) reduced->SaveToFile(tmpResize);
    });
    if (!reduced) {
      // Going on at full size would take the memory the reduction exists to spare: the run
      // stops and says why.
      RemoveFile(tmpResize);
      display_.lastError = ReductionFailedText(plan.width, plan.height);
      host_.ShowMessage(display_.lastError.hint);
      host_.SetTitle(context.title);
      running_ = false;
      stopRequested_ = false;
      display_.analyzeCaption = "Analyze";
      Notify(HostEvent::DisplayChanged);
      return false;
    }
    resizeFactor_ = plan.factor;
  }
  const bool wasResized = reduced != nullptr;

  image1FileSize_ = image1_->ImageInfo().FileSize == 0 ? 1 : image1_->ImageInfo().FileSize;
  best_.DropData();
  display_.saveEnabled = false;
  graph_.Clear();
  Notify(HostEvent::GraphCleared);

  // The reference bitmap: the reduction, or Image 1 itself in 24 bits.
  double resizeLoss = 0;
  std::unique_ptr<Dib> converted;
  if (wasResized) {
    graph_.SetTitle({});
    runHost.RunWork([&] {
      const std::unique_ptr<TpelImage> restored = ResampledCopy(
          *reduced->DibHandle(), full.Width(), full.Height(), interpolation, nullptr, workers);
      double gray = 0;
      // No host inside the work: the sizes are equal, so the measure has nothing to report.
      if (restored)
        resizeLoss = 100 - MeasureSimilarityOnThreads(full, *restored->DibHandle(), &gray, workers);
    });
    graph_.SetTitle({{ReductionTitle(resizeFactor_, resizeLoss), kGreen}});
    context.reference = reduced->DibHandle();
  } else if (full.BitCount() == 24) {
    context.reference = &full;
  } else {
    converted = ConvertTo24Bits(full);
    context.reference = converted ? converted.get() : &full;
  }
  Notify(HostEvent::GraphChanged);
  reference_ = {context.reference->Width(), context.reference->Height(), wasResized, resizeFactor_,
                resizeLoss};
  reference_.image1Width = full.Width();
  reference_.image1Height = full.Height();
  reference_.image1Frames = Image1Frames();

  context.step = QualityStepFromIndex(s.stepIndex);
  context.startQuality = StartQuality(s.jpgUserQuality);
  context.image1FileSize = image1FileSize_;
  context.image1 = {image1_->ImageInfo().FileName, full.Width(), full.Height(),
                    image1_->BitCount()};
  context.image1Metadata = image1_->ImageInfo().Metadata;
  context.image1HasAlpha = image1_->ImageInfo().HasAlpha;
  best_.StartRun(s.criterion);
  context.Pump();
  context.userSimilarity = CheckUserSimilarity(s, host_);

  // Every internal JPEG quality writes the same reference: its colour conversion and transform
  // are done once, by as many threads as the candidates get. Without memory for the plan, each
  // write does them itself.
  if (s.jpgCheck && QualitySequence(context.startQuality, context.step, !s.jpgVar).size() > 1) {
    runHost.RunWork([&] { context.jpegPlan = JpegForwardPlan::Make(*context.reference, workers); });
  }

  const std::string converterInput = wasResized ? tmpResize : image1_->ImageInfo().FileName;
  const std::chrono::milliseconds timeout{int64_t{s.converterTimeout} * 1000};
  // A file whose orientation turned Image 1 on loading is sideways for the converters.
  const bool image1Turned = !wasResized && image1_->TurnedOnLoading();
  ConverterInputs inputs(context.workFolder, *context.reference, converterInput, image1Turned);
  const bool image2Candidate = !batchMode_ && s.im2Check && !image2_->IsEmpty();
  if (workers <= 1) {
    context.candidatesTotal = CandidateCount(context, image2Candidate);
    context.ReportProgress();
    if (s.jpgCheck) RunInternalJpeg(context);
    if (s.gifCheck && context.StillRunning()) RunInternalGif(context);
    if (s.pngCheck && context.StillRunning()) RunInternalPng(context);
    for (const LibraryFormat& format : CheckedLibraryFormats(s))
      if (context.StillRunning()) RunLibraryFormat(context, format);
    if (image2Candidate && context.StillRunning()) {
      RunImage2Candidate(context, *image2_);
      context.CandidateFinished();
    }
    for (const TConverterInfo& converter : s.converters.CheckedConverters())
      RunConverterStage(context, converter, inputs.PathFor(converter.Input), *image2_, timeout);
  } else {
    CandidatePlan candidates;
    candidates.jpeg = s.jpgCheck;
    candidates.gif = s.gifCheck;
    candidates.png = s.pngCheck;
    candidates.libraryFormats = CheckedLibraryFormats(s);
    candidates.image2 = image2Candidate;
    candidates.converters = s.converters.CheckedConverters();
    candidates.inputs = &inputs;
    candidates.timeout = timeout;
    lastParallelReport_ = RunCandidatesInParallel(context, candidates, *image2_, workers);
  }
  context.jpegPlan.reset();

  RemoveFile(tmpResize);
  best_.Decide(context.similarityAxis, context.userSimilarity, ParsedFloatOr(s.fileSizeGain, 0),
               image1FileSize_);
  candidates_ = std::move(context.candidates);
  host_.SetTitle(context.title);
  ShowBestChoice(wasResized, resizeLoss);
  running_ = false;
  stopRequested_ = false;
  display_.analyzeCaption = "Analyze";
  Notify(HostEvent::DisplayChanged);
  return true;
}

}  // namespace pelmora
