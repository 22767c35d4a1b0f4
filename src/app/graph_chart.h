// Chart1: the analysis graph drawn from the graph model. Line series for quality sequences, one
// point series for single results with a colour per point, the points' labels on a silver
// background (when the series' marks are on), axis titles and the coloured title lines above
// the plot, wrapped to its width. The left button drags a rectangle to zoom in (dragged up and
// to the left it undoes the zoom); the right button moves the graph.
//
// The axes show the data with a small margin, never beyond what their quantity can be, with
// ticks at round values at every zoom. Labels that would cover another label or a point move
// beside their point or are left out. Resting the pointer on a point shows what it stands for.
#pragma once

#include <optional>
#include <vector>

#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <QStringList>

#include "analysis/candidate_record.h"
#include "app/graph_axes.h"

class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QRubberBand;
class QValueAxis;
class QXYSeries;

namespace pelmora {

class GraphModel;

class GraphChart final : public QChartView {
  Q_OBJECT

 public:
  explicit GraphChart(QWidget* parent = nullptr);

  // What the two axes can show (by the axis choices the points were plotted with).
  void SetAxisLimits(const AxisLimits& x, const AxisLimits& y);
  // Draws the model again. The zoom stays unless the model was cleared since the last call.
  void ShowGraph(const GraphModel& model);
  void UndoZoom();
  bool Zoomed() const { return zoomed_; }
  // The shown value range (x: left..right, y: bottom..top).
  QRectF ShownRange() const;
  // Zooms to a rectangle in value coordinates, as a drag of the left button does.
  void ZoomTo(const QRectF& values);
  // Moves the shown range by a number of pixels, as a drag of the right button does.
  void MoveBy(const QPointF& pixels);

  // The tick step of an axis and its labels as drawn, left to right or bottom to top.
  double TickStep(Qt::Orientation axis) const;
  QStringList TickLabels(Qt::Orientation axis) const;
  // The tooltip for the point nearest to a viewport position (within a few pixels), or an
  // empty text.
  QString PointTipAt(const QPoint& viewportPoint) const;
  // Where a point of a series lies in the viewport.
  QPoint ViewportPointOf(int series, int index) const;

  // What is drawn, for the tests.
  int SeriesCount() const;
  QList<QPointF> SeriesPoints(int series) const;
  QList<QColor> SeriesPointColors(int series) const;
  // The labels a series carries (none while its marks are off) ...
  QStringList VisibleLabels(int series) const;
  // ... and the boxes of those drawn, in viewport coordinates (a label that found no free place
  // beside its point is left out).
  QList<QRectF> DrawnLabelBoxes() const;
  QString TitleHtml() const;
  // The plot area in viewport coordinates.
  QRect PlotRect() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Label {
    int series = 0;
    QPointF value;
    QXYSeries* owner = nullptr;
    QGraphicsRectItem* box = nullptr;
    QGraphicsSimpleTextItem* text = nullptr;
  };
  struct Point {
    int series = 0;
    int index = 0;
    QPointF value;
    QXYSeries* owner = nullptr;
    std::optional<CandidateRecord> result;
    QString label;
  };

  void ApplyRange();
  void ApplyTicks();
  void PlaceLabels();
  void PlaceTitle();
  void FitChartToViewport();
  QPointF ValueAt(const QPoint& viewPoint) const;
  QPointF ViewportPositionOf(const Point& point) const;

  QChart* chart_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QLabel* title_ = nullptr;
  std::vector<Label> labels_;
  std::vector<Point> points_;
  std::vector<QList<QColor>> pointColors_;
  AxisLimits limitsX_;
  AxisLimits limitsY_;
  QRectF dataRange_;   // all points, with a margin
  QRectF shownRange_;  // what the axes show
  bool zoomed_ = false;
  int clearCount_ = -1;
  bool placing_ = false;
  QRubberBand* band_ = nullptr;
  QPoint dragStart_;
  bool zooming_ = false;
  bool moving_ = false;
  QPoint lastMove_;
};

}  // namespace pelmora
