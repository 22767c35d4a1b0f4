// Chart1: the analysis graph drawn from the graph model. Line series for quality sequences, one
// point series for single results with a colour per point, the points' labels on a silver
// background (when the series' marks are on), axis titles and coloured title lines. The left
// button drags a rectangle to zoom in (dragged up and to the left it undoes the zoom); the right
// button moves the graph.
#pragma once

#include <vector>

#include <QChartView>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QRubberBand;
class QValueAxis;
class QXYSeries;

namespace pelmora {

class GraphModel;

class GraphChart final : public QChartView {
  Q_OBJECT

 public:
  explicit GraphChart(QWidget* parent = nullptr);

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

  // What is drawn, for the tests.
  int SeriesCount() const;
  QList<QPointF> SeriesPoints(int series) const;
  QList<QColor> SeriesPointColors(int series) const;
  // The labels drawn for a series (none while its marks are off).
  QStringList VisibleLabels(int series) const;
  QString TitleHtml() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Label {
    int series = 0;
    QPointF value;
    QXYSeries* owner = nullptr;
    QGraphicsRectItem* box = nullptr;
    QGraphicsSimpleTextItem* text = nullptr;
  };

  void ApplyRange();
  void PlaceLabels();
  QPointF ValueAt(const QPoint& viewPoint) const;

  QChart* chart_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  std::vector<Label> labels_;
  std::vector<QList<QColor>> pointColors_;
  QRectF dataRange_;   // all points, padded
  QRectF shownRange_;  // what the axes show
  bool zoomed_ = false;
  int clearCount_ = -1;
  QRubberBand* band_ = nullptr;
  QPoint dragStart_;
  bool zooming_ = false;
  bool moving_ = false;
  QPoint lastMove_;
};

}  // namespace pelmora
