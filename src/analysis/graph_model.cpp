/*
 * Holds the graph's series, points and titles. The constructor makes series 0, the sorted gray
 * JPEG line. Converter, library-format and single-result series are appended later and keep their
 * indexes, since Clear empties points only. Plotting maps quality, similarity and size onto the
 * chosen axis pair and inserts the point, in X order on sorted series. clearCount_ tells a view
 * about each reset.
 */
#include "analysis/graph_model.h"

#include <algorithm>
#include <utility>

#include "analysis/option_checks.h"
#include "analysis/option_lists.h"

namespace pelmora {

namespace {

bool IsSizeAxis(int axis) { return axis == axSizeKB || axis == axSizePercent; }

}  // namespace

GraphModel::GraphModel() {
  GraphSeries jpeg;
  jpeg.kind = GraphSeries::Kind::Line;
  jpeg.color = kGray;
  jpeg.sortedByX = true;
  series_.push_back(jpeg);
  title_ = {{kZoomHint, kSilver}};
}

// Not sorted by X: points stay in the order they are plotted.
uint16_t GraphModel::AddConverterSeries(uint32_t color) {
  GraphSeries line;
  line.kind = GraphSeries::Kind::Line;
  line.color = color;
  line.marksVisible = labels_;
  series_.push_back(line);
  return static_cast<uint16_t>(series_.size() - 1);
}

// Made once per format; later calls return the stored index and ignore the colour passed.
int GraphModel::FormatSeries(int format, uint32_t color) {
  const auto known = formatSeries_.find(format);
  if (known != formatSeries_.end()) return known->second;
  GraphSeries line;
  line.kind = GraphSeries::Kind::Line;
  line.color = color;
  line.marksVisible = labels_;
  line.sortedByX = true;
  series_.push_back(line);
  const int index = static_cast<int>(series_.size() - 1);
  formatSeries_.emplace(format, index);
  return index;
}

int GraphModel::OtherPointsSeries() {
  // Created lazily; -1 means it does not exist yet.
  if (otherPoints_ < 0) {
    GraphSeries points;
    points.kind = GraphSeries::Kind::Points;
    points.color = kGray;
    points.marksVisible = otherLabels_;
    series_.push_back(points);
    otherPoints_ = static_cast<int>(series_.size() - 1);
  }
  return otherPoints_;
}

void GraphModel::Clear() {
  // The series themselves stay, so indexes held by converters and formatSeries_ remain valid.
  for (GraphSeries& s : series_) s.points.clear();
  title_ = {{kZoomHint, kSilver}};
  ++clearCount_;
}

void GraphModel::TakeDrawing(GraphModel drawn) {
  // The count comes from this graph, not from `drawn`, and rises by one, so a view sees a change
  // even though the copy carries an older count.
  const int clears = clearCount_;
  *this = std::move(drawn);
  clearCount_ = clears + 1;
}

void GraphModel::SetAxisTitles(int xAxis, int yAxis, SimilarityCriterion criterion) {
  auto text = [criterion](int axis) {
    // Axis choice 1, the similarity axis in the plotting pairs, is retitled under SSIM; choices
    // outside the item list get an empty title.
    if (axis == 1 && criterion == SimilarityCriterion::Ssim) return std::string(kSsimAxisTitle);
    return axis >= 0 && axis < static_cast<int>(kAxisItems.size()) ? std::string(kAxisItems[axis])
                                                                   : std::string();
  };
  xTitle_ = text(xAxis);
  yTitle_ = text(yAxis);
}

void GraphModel::ApplyLabelOptions(bool labels, bool otherLabels) {
  labels_ = labels;
  otherLabels_ = otherLabels;
  // The point series follows otherLabels, every other series follows labels.
  for (size_t i = 0; i < series_.size(); ++i)
    series_[i].marksVisible = static_cast<int>(i) == otherPoints_ ? otherLabels : labels;
}

double GraphModel::AxisSizeValue(uint64_t bytes, int xAxis, int yAxis, uint64_t image1FileSize) {
  double value = 0;
  // The percent test runs second and overrides; an Image 1 size of 0 divides by 1. Example: 51200
  // bytes on "Size, KB" gives 50.
  if (xAxis == axSizeKB || yAxis == axSizeKB) value = bytes / 1024.0;
  if (xAxis == axSizePercent || yAxis == axSizePercent)
    value = bytes * 100.0 / (image1FileSize == 0 ? 1.0 : image1FileSize);
  return value;
}

void GraphModel::Add(int series, GraphPoint point) {
  std::vector<GraphPoint>& points = series_[static_cast<size_t>(series)].points;
  // Example: x = 50 inserted into X values 40, 50, 60 lands after the existing 50, at position 2.
  if (series_[static_cast<size_t>(series)].sortedByX) {
    // After every point with an equal or smaller X, as a sorted value list inserts.
    const auto at = std::upper_bound(points.begin(), points.end(), point.x,
                                     [](double x, const GraphPoint& p) { return x < p.x; });
    points.insert(at, std::move(point));
  } else {
    points.push_back(std::move(point));
  }
}

bool GraphModel::PlotQualityPoint(int series, int quality, double similarity, uint64_t bytes,
                                  int xAxis, int yAxis, uint64_t image1FileSize,
                                  const CandidateRecord* result) {
  // The point series is refused; single results go through PlotSinglePoint.
  if (series < 0 || series >= static_cast<int>(series_.size()) || series == otherPoints_)
    return false;
  const double s = AxisSizeValue(bytes, xAxis, yAxis, image1FileSize);
  const double q = quality;
  GraphPoint p;
  p.color = series_[static_cast<size_t>(series)].color;
  if (result) p.result = *result;
  // The pair is encoded as xAxis x 10 + yAxis, with choices 2 and 3 both placing the size s.
  // Example: X choice 2 and Y choice 1 give 21, so size goes on X, similarity on Y, and the label
  // is the quality. Equal axes fall to default.
  switch (xAxis * 10 + yAxis) {
    case 1: p.x = q, p.y = similarity; break;
    case 2:
    case 3: p.x = q, p.y = s; break;
    case 10: p.x = similarity, p.y = q; break;
    case 12:
    case 13: p.x = similarity, p.y = s, p.label = std::to_string(quality); break;
    case 20:
    case 30: p.x = s, p.y = q; break;
    case 21:
    case 31: p.x = s, p.y = similarity, p.label = std::to_string(quality); break;
    default: return false;
  }
  Add(series, std::move(p));
  return true;
}

bool GraphModel::PlotSinglePoint(const std::string& label, uint32_t color, double similarity,
                                 uint64_t bytes, int xAxis, int yAxis, uint64_t image1FileSize,
                                 const CandidateRecord* result) {
  // Without a quality only a similarity axis against a size axis gives the point a place.
  const bool placed =
      (xAxis == axSimilarity && IsSizeAxis(yAxis)) || (yAxis == axSimilarity && IsSizeAxis(xAxis));
  if (!placed) return false;
  const double s = AxisSizeValue(bytes, xAxis, yAxis, image1FileSize);
  GraphPoint p;
  p.label = label;
  p.color = color;
  if (result) p.result = *result;
  if (xAxis == axSimilarity)
    p.x = similarity, p.y = s;
  else
    p.x = s, p.y = similarity;
  // OtherPointsSeries creates the point series on first use.
  Add(OtherPointsSeries(), std::move(p));
  return true;
}

}  // namespace pelmora
