// The analysis graph as data: which series exist, which points they hold with their labels and
// colours, the axis titles and the coloured title lines. The window draws it (and zooms and
// pans it); the command line draws it as SVG. Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/candidate_record.h"
#include "analysis/similarity_criterion.h"

namespace pelmora {

inline constexpr uint32_t kGray = 0x808080;
inline constexpr uint32_t kSilver = 0xC0C0C0;
inline constexpr uint32_t kGreen = 0x008000;
inline constexpr uint32_t kBlack = 0x000000;

inline constexpr const char* kZoomHint =
    "Use left mouse button to zoom graph, and right to move it";

struct GraphPoint {
  double x = 0;
  double y = 0;
  std::string label;  // empty: no mark
  uint32_t color = 0;
  // The result the point stands for (a Compare point: Image 2 measured against Image 1), so
  // that a view can tell what the point is when the pointer rests on it.
  std::optional<CandidateRecord> result;
};

struct GraphSeries {
  enum class Kind {
    Line,    // a quality sequence: circular markers 2 x 2 joined by a line
    Points,  // the single results: diamond markers, no line
  };
  Kind kind = Kind::Line;
  uint32_t color = kGray;
  bool marksVisible = false;  // point labels shown on a silver background
  bool sortedByX = false;     // the JPEG line keeps its X values in ascending order
  std::vector<GraphPoint> points;
};

struct TitleLine {
  std::string text;
  uint32_t color = kSilver;
};

class GraphModel {
 public:
  // Series 0, the internal JPEG line (gray, kept in ascending X order).
  GraphModel();

  const std::vector<GraphSeries>& Series() const { return series_; }
  const std::vector<TitleLine>& TitleLines() const { return title_; }
  const std::string& XTitle() const { return xTitle_; }
  const std::string& YTitle() const { return yTitle_; }
  // Increases with every Clear, so a view knows to undo its zoom.
  int ClearCount() const { return clearCount_; }

  // A line series of the given colour with visible markers and the current label setting; its
  // index (a converter's SeriesIndex).
  uint16_t AddConverterSeries(uint32_t color);
  // The line series of a library format (keyed by its format code), made on first use.
  int FormatSeries(int format, uint32_t color);
  // The point series of single results: made at start-up after the converters' series, or on
  // first use.
  int OtherPointsSeries();
  // Its index, -1 before it is made.
  int OtherPointsIndex() const { return otherPoints_; }

  // Every series loses its points, the zoom is undone, the title is the zoom hint in silver.
  void Clear();
  // The series, points and titles of `drawn`, a copy of this graph that a run drew on: its
  // series are this graph's. A view undoes its zoom, as after Clear.
  void TakeDrawing(GraphModel drawn);
  void SetTitle(std::vector<TitleLine> lines) { title_ = std::move(lines); }
  // The axis titles from the two axis choices (0..3); kept until the next analysis. Under the
  // SSIM criterion the similarity axis is titled "SSIM".
  void SetAxisTitles(int xAxis, int yAxis,
                     SimilarityCriterion criterion = SimilarityCriterion::Rgb);
  // "JPEG labels" shows the marks of every series but the point series; "Other labels" those of
  // the point series.
  void ApplyLabelOptions(bool labels, bool otherLabels);

  // The value a size takes on the size axis: bytes / 1024 for "Size, KB", bytes x 100 /
  // image1FileSize for "Size, %" (that test wins). 0 when no axis shows a size.
  static double AxisSizeValue(uint64_t bytes, int xAxis, int yAxis, uint64_t image1FileSize);

  // A result of a quality sequence on a line series, placed and labelled by the axis pair:
  // (q, sim), (q, s), (sim, q), (sim, s) labelled q, (s, q), (s, sim) labelled q. False when the
  // series does not exist or the pair has no place for it.
  bool PlotQualityPoint(int series, int quality, double similarity, uint64_t bytes, int xAxis,
                        int yAxis, uint64_t image1FileSize,
                        const CandidateRecord* result = nullptr);
  // A single result on the point series: (sim, s) when X is "Similarity, %", else (s, sim).
  // Only a similarity axis against a size axis has a place for a result without a quality;
  // with other pairs nothing is plotted (false).
  bool PlotSinglePoint(const std::string& label, uint32_t color, double similarity, uint64_t bytes,
                       int xAxis, int yAxis, uint64_t image1FileSize,
                       const CandidateRecord* result = nullptr);

 private:
  void Add(int series, GraphPoint point);

  std::vector<GraphSeries> series_;
  int otherPoints_ = -1;
  std::map<int, int> formatSeries_;  // library format code -> series index
  bool labels_ = false;
  bool otherLabels_ = true;
  std::vector<TitleLine> title_;
  std::string xTitle_;
  std::string yTitle_;
  int clearCount_ = 0;
};

}  // namespace pelmora
