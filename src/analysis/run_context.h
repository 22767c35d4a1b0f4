// The state the stages of one analysis share: the reference bitmap, the options as checked at
// the start, the graph, the best choice, and the list of results so far.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_display.h"
#include "analysis/best_choice.h"
#include "analysis/candidate_record.h"
#include "analysis/error_log.h"
#include "analysis/graph_model.h"
#include "analysis/settings.h"
#include "base/analysis_host.h"
#include "base/picture_metadata.h"
#include "codecs/jpeg/jpeg_forward_plan.h"
#include "platform/dib.h"

namespace pelmora {

struct RunContext {
  RunContext(AnalysisHost& runHost, Settings& runSettings, GraphModel& runGraph,
             BestChoice& runBest, AnalysisDisplay& runDisplay)
      : host(runHost), settings(runSettings), graph(runGraph), best(runBest), display(runDisplay) {}

  AnalysisHost& host;  // answers StillRunning() with the run's own Stop
  Settings& settings;
  GraphModel& graph;
  BestChoice& best;
  AnalysisDisplay& display;

  const Dib* reference = nullptr;  // 24 bits: Image 1 or its reduction
  std::string title;               // the window title when the run started
  std::string workFolder;          // the session's own folder, with its trailing '/'
  // The reference's JPEG transform, made once for all the internal JPEG qualities (null when
  // there is only one, or memory ran out); it lives until the candidates are done.
  std::shared_ptr<const JpegForwardPlan> jpegPlan;
  int xAxis = 3;
  int yAxis = 1;
  bool similarityAxis = true;
  double userSimilarity = 99;
  int step = 4;
  int startQuality = 40;
  uint64_t image1FileSize = 1;
  ErrorLogImage image1;            // what "Errors.log" says of Image 1
  PictureMetadata image1Metadata;  // Image 1's Exif, XMP and colour profile
  bool image1HasAlpha = false;     // Image 1 has transparency
  std::vector<CandidateRecord> candidates;
  // The candidates finished of those the run measures (a converter's passes after one that gave
  // up are not among them), for the host's progress count. A batch counts files instead.
  bool reportProgress = true;
  int candidatesDone = 0;
  int candidatesTotal = 0;

  bool StillRunning() { return host.StillRunning(); }
  void Pump() { host.ProcessEvents(); }
  void SetTitle(const std::string& phrase) { host.SetTitle(title + phrase); }
  void ReportProgress() {
    if (reportProgress) host.Progress(candidatesDone, candidatesTotal);
  }
  void CandidateFinished() {
    ++candidatesDone;
    ReportProgress();
  }
  double SizePercent(uint64_t size) const {
    return static_cast<double>(size) * 100.0 / static_cast<double>(image1FileSize);
  }

  // Plots and tells the host; true when the point found a place on the graph. The point keeps
  // a copy of the result's record.
  bool PlotQuality(int series, int quality, double similarity, uint64_t size,
                   const CandidateRecord& record) {
    const bool placed = graph.PlotQualityPoint(series, quality, similarity, size, xAxis, yAxis,
                                               image1FileSize, &record);
    if (placed) host.Notify(HostEvent::GraphChanged, series);
    return placed;
  }
  bool PlotSingle(const std::string& label, uint32_t color, double similarity, uint64_t size,
                  const CandidateRecord& record) {
    const bool placed = graph.PlotSinglePoint(label, color, similarity, size, xAxis, yAxis,
                                              image1FileSize, &record);
    if (placed) host.Notify(HostEvent::GraphChanged, graph.OtherPointsSeries());
    return placed;
  }
};

}  // namespace pelmora
