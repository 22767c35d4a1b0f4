// AnalysisSession: the engine behind the main window. It owns the two image slots with their
// information rows, the settings the options are bound to, the graph model, the best choice
// (BestSize, BestData, BestExtension and the best file), Image1FileSize and ResizeFactor, and
// what the window shows of them (AnalysisDisplay). The window is a thin host: it reads its
// controls into settings(), calls one operation per command, and redraws from the data here
// when the host is notified. The command line and the tests drive the same object.
//
// The session and its host are used from one thread: long operations pump the host's events,
// and a second Analyze while one runs is the Stop command. The candidates' encoding, converting
// and measuring may run on worker threads (analysis/parallel_candidates.h); their results are
// taken on the session's thread in the fixed candidate order. Commands that would change the images
// under a running analysis (loading, clearing, Compare, Adapt 2, Save) are refused while it runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_display.h"
#include "analysis/best_choice.h"
#include "analysis/candidate_record.h"
#include "analysis/compare.h"
#include "analysis/graph_model.h"
#include "analysis/information_row.h"
#include "analysis/parallel_candidates.h"
#include "analysis/settings.h"
#include "base/analysis_host.h"
#include "imaging/image.h"
#include "platform/work_folder.h"

namespace pelmora {

// The error label after a file that no reader could read: "Not an image: " + the reader's
// reason, with the quoted path and the reason as its hint.
inline constexpr const char* kNotAnImage = "Not an image: ";
LabelText NotAnImageText(const std::string& path, ErrorCode error);
LabelText NotAnImageText(const std::string& path, const std::string& reason);
// The error label after a file that a reader could read only in part (a truncated or damaged
// file: the picture holds what came before the fault): "Read only in part: " + the reason.
inline constexpr const char* kReadOnlyInPart = "Read only in part: ";
LabelText ReadOnlyInPartText(const std::string& path, const std::string& reason);
// An animation is analysed by its first frame, and every candidate holds that frame only: the
// error label after its run, and what Save says instead of writing.
LabelText AnimatedImageText(int frames);
std::string AnimatedNotSavedMessage(int frames);

enum class SaveOutcome {
  Saved,
  NothingToSave,  // Save is disabled ("Original", "Not analyzed", "Image 2", or a run going on)
  Canceled,       // the overwrite question was answered No: "Saving canceled!"
  Failed,         // the message names the file and the reason
};

class AnalysisSession {
 public:
  explicit AnalysisSession(AnalysisHost& host);
  AnalysisSession(const AnalysisSession&) = delete;
  AnalysisSession& operator=(const AnalysisSession&) = delete;

  // ---- settings and graph series ----
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  // What the converter list calls to make a converter's line series on this graph.
  AddSeriesFunction SeriesMaker();
  // Start-up: reads the settings file at path (converter series made as the list is read,
  // then the point series of single results) and applies the label options.
  void LoadSettingsFile(const std::string& path);
  // The same for settings made elsewhere (the command line's overrides): the converters that
  // have "<Quality>" get line series of this graph, then the point series is made.
  void UseSettings(Settings settings);
  // "JPEG labels" / "Other labels" as the settings say.
  void ApplyLabelOptions();
  // "To defaults" of the Analysis tab: step "4", X "Size, %", Y "Similarity, %", user
  // similarity "99" (SSIM threshold 0.98), the RGB criterion, JPEG labels off, other labels on.
  // The graph keeps its points.
  void AnalysisTabToDefaults();

  // ---- image slots ----
  TpelImage& Image1() { return *image1_; }
  TpelImage& Image2() { return *image2_; }
  const ListRow& Row1() const { return row1_; }
  const ListRow& Row2() const { return row2_; }
  const std::string& Image1Crc32Text() const { return row1Crc_; }
  // Why Image 1's file was read only in part (ecNone when it was read whole, or is empty).
  ErrorCode Image1ReadError() const { return image1ReadError_; }
  // Why the last LoadImage1 or LoadImage2 could not read its file, or read Image 1 only in part
  // (the reader's reason, with the declared size for a picture the memory budget refused);
  // empty after a whole read.
  const std::string& LastReadReason() const { return lastReadReason_; }
  // The frames of Image 1's animation; 1 for a still picture. Above 1, no result is saved.
  int Image1Frames() const;

  // Resets the graph and the best choice, then reads the file into a fresh Image 1 (through the
  // host's RunWork). False when nothing could be read (row "1" becomes "Not loaded...", the
  // error label "Not an image: ..."). On success Image 2 is cleared when
  // "Clear Image 2 after Image 1 is loaded" is on, the error label says "No errors", and the
  // Images tab is asked for (not in batch mode).
  bool LoadImage1(const std::string& path);
  // Reads the file into a fresh Image 2 ("Not loaded" and "Not an image: ..." on failure);
  // nothing else is reset.
  bool LoadImage2(const std::string& path);
  // Image 1 emptied and shown empty (the batch run does this before each file).
  void ClearImage1();
  // "Clear 2".
  void ClearImage2();
  // Adapt 2: Image 2 resampled to Image 1's size when they differ; the best choice's bytes are
  // dropped then and Save is disabled. True when Image 2 changed.
  bool Adapt2();
  // Compare: Adapt 2, the measure with progress, the similarity boxes and size line, and a gray
  // point labelled with Image 2's file name when "Add point to graph after comparing images" is
  // on and the axes have a place for it.
  CompareOutcome Compare();

  // ---- analysis ----
  // The Analyze button: the whole analysis run, or Stop when one is running. True when a run
  // took place (false: "First image required", "Incorrect X & Y axis", or the Stop command).
  bool Analyze();
  bool AnalysisRunning() const { return running_; }
  // The results of the last run, in run order, and its reference image.
  const std::vector<CandidateRecord>& Candidates() const { return candidates_; }
  const ReferenceReport& Reference() const { return reference_; }
  // What the last run's workers did (all zero after a serial run).
  const ParallelRunReport& LastParallelReport() const { return lastParallelReport_; }

  // Save: chosenName gets BestExtension as its extension; an existing file is overwritten only
  // after Yes to "The file "<name>" already exists. Overwrite?". BestData is written, or the
  // best file is moved ("Can't rename file "<best>" to "<name>"" when that fails). *savedAs
  // receives the name used. For an animated Image 1 nothing is written: Failed, with
  // AnimatedNotSavedMessage.
  SaveOutcome SaveBest(const std::string& chosenName, std::string* savedAs = nullptr);

  // ---- a file of a parallel batch ----
  // Sets up a session that loads and analyses one file of the batch: `settings` as they stand,
  // and `graph` (the batch's session's graph, emptied), so that the converters' series keep
  // their indexes and the file's results can be taken over.
  void UseSettingsAndGraph(Settings settings, GraphModel graph);
  // What loading and analysing the file leaves in this session in a serial batch, taken from
  // `file` (set up as above, its LoadImage1 and Analyze done): Image 1 and row "1", the error
  // label, or the results of its analysis (graph, best choice and its file, display, and
  // Image 2 as the run left it). `file` keeps nothing worth showing.
  void TakeBatchFile(AnalysisSession& file);

  // ---- state the window and the batch read ----
  const AnalysisDisplay& Display() const { return display_; }
  const BestChoice& Best() const { return best_; }
  const GraphModel& Graph() const { return graph_; }
  uint64_t Image1FileSize() const { return image1FileSize_; }
  double ResizeFactor() const { return resizeFactor_; }
  // The session's own folder inside "TmpImg" (with a trailing '/'), made by the first Analyze
  // and removed with the session: the converters' outputs "Tmp<q>.<ext>", "TmpResize.bmp" and
  // the best file "Best.<ext>" live there, so sessions sharing a program folder never meet.
  const std::string& WorkFolderPath() const { return workFolder_.Path(); }
  // True while the batch runs: loading Image 1 does not bring the Images tab forward, and
  // Image 2 is never a candidate.
  bool BatchMode() const { return batchMode_; }
  void SetBatchMode(bool on) { batchMode_ = on; }

 private:
  void Notify(HostEvent event, int index = -1) { host_.Notify(event, index); }
  struct LoadedFile {
    std::unique_ptr<TpelImage> image;
    ErrorCode error = ecNone;
    std::string reason;  // the error's text for the user; empty without an error
    InformationRow row;
  };
  // A new image read from the file, with its information row, through the host's RunWork.
  LoadedFile ReadImageFile(const std::string& path);
  // The interpolation of the options, "Bilinear" when the stored index names none.
  int Interpolation() const;
  // The final display of a run: "BestStat.log", the labels, Save, storing into Image 2.
  void ShowBestChoice(bool wasResized, double resizeLoss);
  void StoreBestInImage2();
  // Makes the work folder when there is none (or it was removed since).
  void PrepareWorkFolder();
  // What a new Image 1 leaves of the last results: an empty graph and best choice, the result
  // boxes reset, Save disabled.
  void DropResults();

  AnalysisHost& host_;
  WorkFolder workFolder_;
  Settings settings_;
  GraphModel graph_;
  std::unique_ptr<TpelImage> image1_;
  std::unique_ptr<TpelImage> image2_;
  ListRow row1_{kNotLoadedImage1};
  ListRow row2_{kNotLoadedImage1};
  std::string row1Crc_;
  ErrorCode image1ReadError_ = ecNone;
  std::string lastReadReason_;
  BestChoice best_;
  AnalysisDisplay display_;
  uint64_t image1FileSize_ = 1;
  double resizeFactor_ = 1.0;
  bool batchMode_ = false;
  bool running_ = false;
  bool stopRequested_ = false;
  std::vector<CandidateRecord> candidates_;
  ReferenceReport reference_;
  ParallelRunReport lastParallelReport_;
};

}  // namespace pelmora
