/*
 * Draws a GraphModel into a Qt chart view and handles zooming, panning, label placement and
 * tooltips on it. ShowGraph rebuilds every series, the point list used for tooltips and the label
 * items, then computes the data range and shows it unless zoomed. Every range change goes through
 * ApplyRange, which sets the axes, recomputes the tick steps and places the labels again.
 * dataRange_ holds the fitted data, shownRange_ what the axes display, and zoomed_ decides whether
 * a redraw keeps shownRange_. The mouse handlers turn left drags into ZoomTo or UndoZoom and right
 * drags into MoveBy, and the title is a QLabel kept above the chart by a viewport margin.
 */
#include "app/graph_chart.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QRubberBand>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>

#include "analysis/graph_model.h"
#include "app/color_convert.h"
#include "app/graph_point_tip.h"

namespace pelmora {

namespace {

constexpr int kMarkArrowLength = 5;  // pixels between a point and its label
constexpr int kMinimumDrag = 4;      // a smaller drag is a click, not a zoom
constexpr int kMarkerReach = 4;      // half the size of a point's marker, in pixels
constexpr int kTipReach = 8;         // how near the pointer must be to a point for its tooltip
// Room for a tick label: an interval per this many pixels at most.
constexpr int kPixelsPerXInterval = 80;
constexpr int kPixelsPerYInterval = 40;

// Each title line becomes a span coloured from its BGR colour, with its text HTML-escaped so that
// characters such as < or & show literally; the lines are joined by <br> for the rich-text title
// label.
QString TitleHtmlOf(const GraphModel& model) {
  QStringList lines;
  for (const TitleLine& line : model.TitleLines()) {
    lines << QString("<span style=\"color:%1\">%2</span>")
                 .arg(ColorFromBgr(line.color).name(),
                      QString::fromStdString(line.text).toHtmlEscaped());
  }
  return lines.join("<br>");
}

// The spread of the points along one axis; nothing when there are none.
struct Extent {
  bool any = false;
  double min = 0;
  double max = 0;
  // The first value sets both ends and later values widen them, so min and max mean something only
  // once any is true.
  void Add(double v) {
    min = any ? std::min(min, v) : v;
    max = any ? std::max(max, v) : v;
    any = true;
  }
};

AxisRange RangeOf(const Extent& extent, const AxisLimits& limits) {
  if (extent.any) return FittedRange(extent.min, extent.max, limits);
  // An empty graph shows what its quantity can be, or 0..100.
  const double low = std::isfinite(limits.lowest) ? limits.lowest : 0;
  // Example: size limits 0..infinity give 0..100, and fully unbounded limits also give 0..100.
  const double high = std::isfinite(limits.highest) ? limits.highest : low + 100;
  return {low, high};
}

// Ticks are anchored at 0, so they fall on whole multiples of the step, and the printf-style label
// format carries as many decimals as the step needs: step 2.5 gives "%.1f".
void SetTicks(QValueAxis* axis, double span, int maxIntervals) {
  const double step = NiceStep(span, maxIntervals);
  if (axis->tickType() != QValueAxis::TicksDynamic) axis->setTickType(QValueAxis::TicksDynamic);
  if (axis->tickAnchor() != 0) axis->setTickAnchor(0);
  if (axis->tickInterval() != step) axis->setTickInterval(step);
  const QString format = QString("%.%1f").arg(StepDecimals(step));
  if (axis->labelFormat() != format) axis->setLabelFormat(format);
}

}  // namespace

// The chart is handed over at construction: a chart set later would leave the view's own first
// chart behind, removed from the scene but never deleted.
GraphChart::GraphChart(QWidget* parent) : QChartView(new QChart, parent) {
  chart_ = chart();
  chart_->legend()->hide();
  chart_->setBackgroundBrush(Qt::white);
  chart_->setBackgroundRoundness(0);
  // The plot takes the room: the chart's own margins are small, and the title stands above it.
  chart_->setMargins(QMargins(2, 4, 10, 2));
  chart_->layout()->setContentsMargins(0, 0, 0, 0);
  setFrameShape(QFrame::NoFrame);
  axisX_ = new QValueAxis;
  axisY_ = new QValueAxis;
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  // The view's own rubber band is off; band_ is shown and sized by the mouse handlers here, so a
  // drag can also undo the zoom and a zoom is cut to the axis limits.
  band_ = new QRubberBand(QRubberBand::Rectangle, this);

  title_ = new QLabel(this);
  title_->setObjectName("LabelChartTitle");
  title_->setWordWrap(true);
  title_->setAlignment(Qt::AlignCenter);
  title_->setTextFormat(Qt::RichText);
  title_->setAutoFillBackground(true);
  QPalette titleColours = title_->palette();
  titleColours.setColor(QPalette::Window, Qt::white);
  title_->setPalette(titleColours);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  title_->setFont(titleFont);

  // Labels are placed in pixels, so each change of the plot area places them again; placing_ in
  // PlaceLabels stops a call made while placing from re-entering.
  connect(chart_, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
  // Before any graph is shown, both axes run 0..100.
  dataRange_ = shownRange_ = QRectF(QPointF(0, 0), QPointF(100, 100));
  ApplyRange();
}

void GraphChart::SetAxisLimits(const AxisLimits& x, const AxisLimits& y) {
  limitsX_ = x;
  limitsY_ = y;
}

void GraphChart::ShowGraph(const GraphModel& model) {
  // A new clear count drops the zoom, so data that follows a clearing of the model is shown whole.
  if (model.ClearCount() != clearCount_) {
    clearCount_ = model.ClearCount();
    zoomed_ = false;
  }
  // Deleting a box also deletes its text item, which is its child; removeAllSeries deletes the
  // series that points_ and labels_ pointed to, so both lists are emptied here first.
  for (Label& label : labels_) delete label.box;  // the text is the box's child
  labels_.clear();
  points_.clear();
  chart_->removeAllSeries();
  pointColors_.clear();

  Extent xs, ys;
  const auto& all = model.Series();
  for (size_t index = 0; index < all.size(); ++index) {
    const GraphSeries& source = all[index];
    QXYSeries* series = nullptr;
    QList<QColor> colors;
    // Single results share one scatter series whose markers take each point's own colour; a line
    // series uses the series colour for both line and markers.
    if (source.kind == GraphSeries::Kind::Points) {
      auto* points = new QScatterSeries;
      points->setMarkerShape(QScatterSeries::MarkerShapeRotatedRectangle);
      points->setMarkerSize(9);
      points->setPen(QPen(Qt::black, 0.5));
      series = points;
    } else {
      auto* line = new QLineSeries;
      line->setPen(QPen(ColorFromBgr(source.color), 1.5));
      line->setPointsVisible(true);
      line->setMarkerSize(5);
      series = line;
    }
    series->setColor(ColorFromBgr(source.color));
    int pointIndex = 0;
    for (const GraphPoint& p : source.points) {
      series->append(p.x, p.y);
      colors << ColorFromBgr(p.color);
      xs.Add(p.x);
      ys.Add(p.y);
      // points_ keeps each point's series and index within it, its value and, when present, its
      // result record, so tooltips and ViewportPointOf can find it later.
      points_.push_back({static_cast<int>(index), pointIndex++, QPointF(p.x, p.y), series, p.result,
                         QString::fromStdString(p.label)});
    }
    // Per-point colours are applied once the points exist in the series, addressed by their index.
    if (source.kind == GraphSeries::Kind::Points) {
      for (int i = 0; i < colors.size(); ++i)
        series->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, colors[i]);
    }
    chart_->addSeries(series);
    // A series must already be added to the chart before it can be attached to an axis.
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    // One colour list per series, in series order, so SeriesPointColors(i) matches the chart's
    // series i.
    pointColors_.push_back(colors);

    // Labels exist only for series with marks on and points with a non-empty label; their position
    // and visibility are set by PlaceLabels, which ApplyRange runs at the end of this method.
    if (!source.marksVisible) continue;
    for (const GraphPoint& p : source.points) {
      if (p.label.empty()) continue;
      Label label;
      label.series = static_cast<int>(index);
      label.value = QPointF(p.x, p.y);
      label.owner = series;
      label.box = new QGraphicsRectItem(chart_);
      label.box->setBrush(QColor(0xC0, 0xC0, 0xC0));
      label.box->setPen(Qt::NoPen);
      label.box->setZValue(10);
      label.text = new QGraphicsSimpleTextItem(QString::fromStdString(p.label), label.box);
      labels_.push_back(label);
    }
  }

  axisX_->setTitleText(QString::fromStdString(model.XTitle()));
  axisY_->setTitleText(QString::fromStdString(model.YTitle()));
  title_->setText(TitleHtmlOf(model));
  // The title's height follows its text and sets the viewport margin and thus the chart's size, so
  // it is placed before ApplyRange counts ticks from that size.
  PlaceTitle();

  // Example: y values 40..90 on a 0..100 axis give 37.5..92.5; a single size value 0 gives -1..1,
  // cut to 0..1.
  const AxisRange x = RangeOf(xs, limitsX_);
  const AxisRange y = RangeOf(ys, limitsY_);
  dataRange_ = QRectF(QPointF(x.min, y.min), QPointF(x.max, y.max));
  // A zoomed view keeps its range across redraws, and only dataRange_ follows the new points.
  if (!zoomed_) shownRange_ = dataRange_;
  ApplyRange();
}

void GraphChart::ApplyRange() {
  axisX_->setRange(shownRange_.left(), shownRange_.right());
  // shownRange_ keeps y's minimum as top and its maximum as bottom, so top()..bottom() is the
  // ascending axis range.
  axisY_->setRange(shownRange_.top(), shownRange_.bottom());
  ApplyTicks();
  PlaceLabels();
}

// The number of intervals follows the chart's size (not its plot area, which changes with the
// labels' widths and would feed back).
void GraphChart::ApplyTicks() {
  const QSizeF size = chart_->size();
  // The chart's width less 70 and its height less 50 pixels are divided by the pixels per
  // interval; example: a 600x400 chart gives 530/80 = 6 x intervals and 350/40 = 8 y intervals,
  // both within 2..10.
  const int plotWidth = std::max(0, static_cast<int>(size.width()) - 70);
  const int plotHeight = std::max(0, static_cast<int>(size.height()) - 50);
  SetTicks(axisX_, shownRange_.width(), std::clamp(plotWidth / kPixelsPerXInterval, 2, 10));
  SetTicks(axisY_, shownRange_.height(), std::clamp(plotHeight / kPixelsPerYInterval, 2, 10));
}

// Each label goes above its point if it covers no other label and no point there; otherwise
// below, right, left or diagonally beside it; a label with no free place is left out. Labels
// of single results are placed first, the quality labels of the lines after them.
void GraphChart::PlaceLabels() {
  // A call that arrives while labels are being placed returns at once, so the plotAreaChanged
  // connection cannot recurse into it.
  if (placing_) return;
  placing_ = true;
  const QRectF plot = chart_->plotArea();
  std::vector<QRectF> markers;
  // Markers of points that lie in the plot are obstacles a label may not cover; points outside the
  // plot are ignored.
  for (const Point& point : points_) {
    const QPointF at = chart_->mapToPosition(point.value, point.owner);
    if (plot.contains(at))
      markers.emplace_back(at.x() - kMarkerReach, at.y() - kMarkerReach, 2 * kMarkerReach,
                           2 * kMarkerReach);
  }
  std::vector<size_t> order(labels_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The stable sort keeps the model's order within each group while putting labels of point series
  // before labels of line series.
  std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
    const bool aLine = labels_[a].owner->type() == QAbstractSeries::SeriesTypeLine;
    const bool bLine = labels_[b].owner->type() == QAbstractSeries::SeriesTypeLine;
    return !aLine && bLine;
  });
  std::vector<QRectF> placed;
  for (const size_t i : order) {
    Label& label = labels_[i];
    const QPointF at = chart_->mapToPosition(label.value, label.owner);
    // The box is the text's bounds widened by 2 pixels on the left and right and 1 above and
    // below, with the text set at 2,1 inside it. Every label is hidden first, so one outside the
    // plot or without a free place stays hidden.
    const QRectF textBox = label.text->boundingRect().adjusted(-2, -1, 2, 1);
    const double w = textBox.width(), h = textBox.height();
    label.box->setRect(QRectF(QPointF(0, 0), textBox.size()));
    label.text->setPos(2, 1);
    label.box->setVisible(false);
    if (!plot.contains(at)) continue;
    const double gap = kMarkArrowLength;
    // Top-left corners of the eight candidate boxes, tried in order until one lies in the plot and
    // keeps a pixel clear of placed labels and markers; example: a 40x16 label at (200,100) tries
    // (180,79) first.
    const QPointF corners[] = {
        {at.x() - w / 2, at.y() - gap - h},  // above
        {at.x() - w / 2, at.y() + gap},      // below
        {at.x() + gap, at.y() - h / 2},      // right
        {at.x() - gap - w, at.y() - h / 2},  // left
        {at.x() + gap, at.y() - gap - h},    // above right
        {at.x() - gap - w, at.y() - gap - h}, {at.x() + gap, at.y() + gap},
        {at.x() - gap - w, at.y() + gap},
    };
    for (const QPointF& corner : corners) {
      const QRectF box(corner, QSizeF(w, h));
      if (!plot.contains(box)) continue;
      // A pixel of room between a label and anything else.
      const QRectF room = box.adjusted(-1, -1, 1, 1);
      const auto covers = [&room](const QRectF& other) { return room.intersects(other); };
      if (std::any_of(placed.begin(), placed.end(), covers) ||
          std::any_of(markers.begin(), markers.end(), covers))
        continue;
      label.box->setPos(corner);
      label.box->setVisible(true);
      placed.push_back(box);
      break;
    }
  }
  placing_ = false;
}

// The title stands in a band above the plot, as tall as its wrapped lines need.
void GraphChart::PlaceTitle() {
  // The title spans the widget inside its frame, as high as the wrapped text plus 4 pixels or 0
  // with no text, and the viewport's top margin reserves that band.
  const int width = std::max(0, this->width() - 2 * frameWidth());
  const int height = title_->text().isEmpty() ? 0 : title_->heightForWidth(width) + 4;
  title_->setGeometry(frameWidth(), frameWidth(), width, height);
  setViewportMargins(0, height, 0, 0);
  FitChartToViewport();
}

// The chart view sizes its chart to the whole widget; the band of the title is not the chart's.
void GraphChart::FitChartToViewport() {
  const QSize room = viewport()->size();
  // Nothing happens while the viewport has no size or the chart already fits it; otherwise the
  // scene rect follows the chart's new geometry.
  if (room.isEmpty() || chart_->size().toSize() == room) return;
  chart_->resize(room);
  setSceneRect(chart_->geometry());
}

void GraphChart::UndoZoom() {
  zoomed_ = false;
  shownRange_ = dataRange_;
  ApplyRange();
}

QRectF GraphChart::ShownRange() const { return shownRange_; }

void GraphChart::ZoomTo(const QRectF& values) {
  // normalized() accepts the two corners in either order, and an empty rectangle changes nothing;
  // each axis is cut to its limits, keeping the request where the cut would leave nothing.
  const QRectF r = values.normalized();
  if (r.width() <= 0 || r.height() <= 0) return;
  const AxisRange x = ClampedRange({r.left(), r.right()}, limitsX_);
  const AxisRange y = ClampedRange({r.top(), r.bottom()}, limitsY_);
  zoomed_ = true;
  shownRange_ = QRectF(QPointF(x.min, y.min), QPointF(x.max, y.max));
  ApplyRange();
}

// A move stops at what the quantities can be, keeping the shown size.
void GraphChart::MoveBy(const QPointF& pixels) {
  const QRectF plot = chart_->plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  // Pixels become values by the shown span per plot pixel; example: a 10 pixel drag right on a 500
  // pixel plot showing 0..100 moves by 2 to -2..98, which the limits push back to 0..100.
  const double dx = pixels.x() * shownRange_.width() / plot.width();
  const double dy = pixels.y() * shownRange_.height() / plot.height();
  // Dragging right shows smaller x values; dragging down shows larger y values.
  QRectF moved = shownRange_.translated(-dx, dy);
  const auto keepInside = [](double low, double high, const AxisLimits& limits) {
    if (low < limits.lowest) return limits.lowest - low;
    if (high > limits.highest) return limits.highest - high;
    return 0.0;
  };
  const double backX = keepInside(moved.left(), moved.right(), limitsX_);
  const double backY = keepInside(moved.top(), moved.bottom(), limitsY_);
  // The push back is skipped when the shown span is wider than the limits allow, since no position
  // would fit; infinite limits always allow it.
  if (moved.width() <= limitsX_.highest - limitsX_.lowest) moved.translate(backX, 0);
  if (moved.height() <= limitsY_.highest - limitsY_.lowest) moved.translate(0, backY);
  shownRange_ = moved;
  zoomed_ = true;
  ApplyRange();
}

double GraphChart::TickStep(Qt::Orientation axis) const {
  return (axis == Qt::Horizontal ? axisX_ : axisY_)->tickInterval();
}

QStringList GraphChart::TickLabels(Qt::Orientation axis) const {
  const QValueAxis* shown = axis == Qt::Horizontal ? axisX_ : axisY_;
  const double step = shown->tickInterval();
  QStringList labels;
  if (!(step > 0)) return labels;
  // Ticks lie at anchor + k * step; k starts at the first tick at or above the axis minimum, with
  // a tolerance so that a minimum a rounding error above a tick still counts it, and the loop
  // stops past the maximum or after 101 labels.
  const double first = std::ceil((shown->min() - shown->tickAnchor()) / step - 1e-9);
  for (double k = first;; ++k) {
    const double value = shown->tickAnchor() + k * step;
    if (value > shown->max() + step * 1e-9 || labels.size() > 100) break;
    // Each text is formatted with the axis' printf-style label format set by SetTicks.
    labels << QString::asprintf(qPrintable(shown->labelFormat()), value);
  }
  return labels;
}

QPointF GraphChart::ViewportPositionOf(const Point& point) const {
  // The value goes to a chart position, then to the scene, then through the view's transform to
  // viewport pixels.
  const QPointF inChart = chart_->mapToPosition(point.value, point.owner);
  return viewportTransform().map(chart_->mapToScene(inChart));
}

// A null point is returned when no point has that series and index.
QPoint GraphChart::ViewportPointOf(int series, int index) const {
  for (const Point& point : points_)
    if (point.series == series && point.index == index) return ViewportPositionOf(point).toPoint();
  return {};
}

QString GraphChart::PointTipAt(const QPoint& viewportPoint) const {
  const QRectF plot = PlotRect();
  const Point* nearest = nullptr;
  // best starts just above the squared reach, so only points within 8 pixels qualify; the nearest
  // such point inside the plot, with a pixel of slack, gives the tip.
  double best = kTipReach * kTipReach + 1;
  for (const Point& point : points_) {
    const QPointF at = ViewportPositionOf(point);
    if (!plot.adjusted(-1, -1, 1, 1).contains(at)) continue;
    const QPointF d = at - QPointF(viewportPoint);
    const double distance = d.x() * d.x() + d.y() * d.y();
    if (distance < best) {
      best = distance;
      nearest = &point;
    }
  }
  if (!nearest) return {};
  // A single result shows its whole record; a point without one shows its label text, which may be
  // empty.
  if (nearest->result) return PointTipText(PointTipOf(*nearest->result));
  return nearest->label;
}

QRect GraphChart::PlotRect() const {
  return viewportTransform().mapRect(chart_->mapRectToScene(chart_->plotArea())).toRect();
}

QPointF GraphChart::ValueAt(const QPoint& viewPoint) const {
  const QPointF scene = mapToScene(viewPoint);
  // A view position goes to the scene, then into the chart's coordinates, then to axis values.
  return chart_->mapToValue(chart_->mapFromScene(scene));
}

void GraphChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    zooming_ = true;
    dragStart_ = event->position().toPoint();
    // The band is a child of the widget, not of the viewport, so the viewport's positions are
    // mapped to widget coordinates.
    band_->setGeometry(QRect(viewport()->mapTo(this, dragStart_), QSize()));
    band_->show();
  } else if (event->button() == Qt::RightButton) {
    moving_ = true;
    lastMove_ = event->position().toPoint();
  }
  // The base view's mouse handling is not called, so these handlers alone decide what a drag does.
  event->accept();
}

void GraphChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (zooming_) {
    band_->setGeometry(
        QRect(viewport()->mapTo(this, dragStart_), viewport()->mapTo(this, at)).normalized());
  }
  if (moving_) {
    MoveBy(at - lastMove_);
    lastMove_ = at;
  }
  event->accept();
}

void GraphChart::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (zooming_ && event->button() == Qt::LeftButton) {
    zooming_ = false;
    band_->hide();
    const QPoint drag = at - dragStart_;
    // Only a drag of more than 4 pixels both right and down zooms; more than 4 pixels left or up
    // undoes the zoom; example: (10,-2) does nothing, (-10,2) undoes the zoom.
    if (drag.x() > kMinimumDrag && drag.y() > kMinimumDrag) {
      ZoomTo(QRectF(ValueAt(dragStart_), ValueAt(at)));
    } else if (drag.x() < -kMinimumDrag || drag.y() < -kMinimumDrag) {
      UndoZoom();
    }
  }
  if (moving_ && event->button() == Qt::RightButton) moving_ = false;
  event->accept();
}

void GraphChart::resizeEvent(QResizeEvent* event) {
  // After the base view has resized, the title band is laid out again and the tick counts and
  // labels follow the new size.
  QChartView::resizeEvent(event);
  PlaceTitle();
  ApplyTicks();
  PlaceLabels();
}

bool GraphChart::viewportEvent(QEvent* event) {
  // Tooltip events are always consumed here; an empty tip hides any shown tooltip, otherwise the
  // tip stays while the pointer is within a 16 pixel square around where it was asked for.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = PointTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(
          help->globalPos(), tip, viewport(),
          QRect(help->pos() - QPoint(kTipReach, kTipReach), QSize(2 * kTipReach, 2 * kTipReach)));
    }
    return true;
  }
  return QChartView::viewportEvent(event);
}

int GraphChart::SeriesCount() const { return static_cast<int>(chart_->series().size()); }

QList<QPointF> GraphChart::SeriesPoints(int series) const {
  const auto all = chart_->series();
  if (series < 0 || series >= all.size()) return {};
  // Every series made by ShowGraph is a scatter or line series, both QXYSeries, which the cast
  // relies on.
  return static_cast<QXYSeries*>(all[series])->points();
}

QList<QColor> GraphChart::SeriesPointColors(int series) const {
  if (series < 0 || series >= static_cast<int>(pointColors_.size())) return {};
  return pointColors_[static_cast<size_t>(series)];
}

QStringList GraphChart::VisibleLabels(int series) const {
  QStringList texts;
  for (const Label& label : labels_)
    if (label.series == series) texts << label.text->text();
  return texts;
}

QList<QRectF> GraphChart::DrawnLabelBoxes() const {
  QList<QRectF> boxes;
  for (const Label& label : labels_) {
    if (!label.box->isVisible()) continue;
    // A box goes from its own coordinates to the chart's, then to the scene and the viewport.
    const QRectF inChart = label.box->mapRectToParent(label.box->rect());
    boxes << viewportTransform().mapRect(chart_->mapRectToScene(inChart));
  }
  return boxes;
}

QString GraphChart::TitleHtml() const { return title_->text(); }

}  // namespace pelmora
