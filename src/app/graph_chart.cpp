#include "app/graph_chart.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QChart>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QRubberBand>
#include <QScatterSeries>
#include <QValueAxis>

#include "analysis/graph_model.h"
#include "app/color_convert.h"

namespace pelmora {

namespace {

constexpr int kMarkArrowLength = 5;  // pixels between a point and the bottom of its label
constexpr int kMinimumDrag = 4;      // a smaller drag is a click, not a zoom

// The bounding box of every point, widened so that no point sits on the frame.
QRectF DataRange(const GraphModel& model) {
  bool any = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (const GraphSeries& series : model.Series()) {
    for (const GraphPoint& p : series.points) {
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  }
  if (!any) return QRectF(QPointF(0, 0), QPointF(100, 100));
  const double padX = x1 > x0 ? (x1 - x0) * 0.05 : std::max(1.0, std::fabs(x0) * 0.05);
  const double padY = y1 > y0 ? (y1 - y0) * 0.05 : std::max(1.0, std::fabs(y0) * 0.05);
  return QRectF(QPointF(x0 - padX, y0 - padY), QPointF(x1 + padX, y1 + padY));
}

QString TitleHtmlOf(const GraphModel& model) {
  QStringList lines;
  for (const TitleLine& line : model.TitleLines()) {
    lines << QString("<span style=\"color:%1\">%2</span>")
                 .arg(ColorFromBgr(line.color).name(),
                      QString::fromStdString(line.text).toHtmlEscaped());
  }
  return lines.join("<br>");
}

}  // namespace

// The chart is handed over at construction: a chart set later would leave the view's own first
// chart behind, removed from the scene but never deleted.
GraphChart::GraphChart(QWidget* parent) : QChartView(new QChart, parent) {
  chart_ = chart();
  chart_->legend()->hide();
  chart_->setBackgroundBrush(Qt::white);
  QFont titleFont = chart_->titleFont();
  titleFont.setBold(true);
  chart_->setTitleFont(titleFont);
  axisX_ = new QValueAxis;
  axisY_ = new QValueAxis;
  axisX_->setLabelFormat("%g");
  axisY_->setLabelFormat("%g");
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::NoRubberBand);
  band_ = new QRubberBand(QRubberBand::Rectangle, this);
  connect(chart_, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
  dataRange_ = shownRange_ = QRectF(QPointF(0, 0), QPointF(100, 100));
  ApplyRange();
}

void GraphChart::ShowGraph(const GraphModel& model) {
  if (model.ClearCount() != clearCount_) {
    clearCount_ = model.ClearCount();
    zoomed_ = false;
  }
  for (Label& label : labels_) delete label.box;  // the text is the box's child
  labels_.clear();
  chart_->removeAllSeries();
  pointColors_.clear();

  const auto& all = model.Series();
  for (size_t index = 0; index < all.size(); ++index) {
    const GraphSeries& source = all[index];
    QXYSeries* series = nullptr;
    QList<QColor> colors;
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
    for (const GraphPoint& p : source.points) {
      series->append(p.x, p.y);
      colors << ColorFromBgr(p.color);
    }
    if (source.kind == GraphSeries::Kind::Points) {
      for (int i = 0; i < colors.size(); ++i)
        series->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, colors[i]);
    }
    chart_->addSeries(series);
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    pointColors_.push_back(colors);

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
  chart_->setTitle(TitleHtmlOf(model));

  dataRange_ = DataRange(model);
  if (!zoomed_) shownRange_ = dataRange_;
  ApplyRange();
}

void GraphChart::ApplyRange() {
  axisX_->setRange(shownRange_.left(), shownRange_.right());
  axisY_->setRange(shownRange_.top(), shownRange_.bottom());
  if (!zoomed_) {
    axisX_->applyNiceNumbers();
    axisY_->applyNiceNumbers();
    shownRange_ = QRectF(QPointF(axisX_->min(), axisY_->min()), QPointF(axisX_->max(), axisY_->max()));
  }
  PlaceLabels();
}

void GraphChart::PlaceLabels() {
  const QRectF plot = chart_->plotArea();
  for (Label& label : labels_) {
    const QPointF at = chart_->mapToPosition(label.value, label.owner);
    const QRectF textBox = label.text->boundingRect().adjusted(-2, -1, 2, 1);
    label.box->setRect(QRectF(QPointF(0, 0), textBox.size()));
    label.text->setPos(2, 1);
    label.box->setPos(at.x() - textBox.width() / 2, at.y() - kMarkArrowLength - textBox.height());
    label.box->setVisible(plot.contains(at));
  }
}

void GraphChart::UndoZoom() {
  zoomed_ = false;
  shownRange_ = dataRange_;
  ApplyRange();
}

QRectF GraphChart::ShownRange() const { return shownRange_; }

void GraphChart::ZoomTo(const QRectF& values) {
  const QRectF r = values.normalized();
  if (r.width() <= 0 || r.height() <= 0) return;
  zoomed_ = true;
  shownRange_ = r;
  ApplyRange();
}

void GraphChart::MoveBy(const QPointF& pixels) {
  const QRectF plot = chart_->plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const double dx = pixels.x() * shownRange_.width() / plot.width();
  const double dy = pixels.y() * shownRange_.height() / plot.height();
  // Dragging right shows smaller x values; dragging down shows larger y values.
  shownRange_.translate(-dx, dy);
  zoomed_ = true;
  ApplyRange();
}

QPointF GraphChart::ValueAt(const QPoint& viewPoint) const {
  const QPointF scene = mapToScene(viewPoint);
  return chart_->mapToValue(chart_->mapFromScene(scene));
}

void GraphChart::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    zooming_ = true;
    dragStart_ = event->position().toPoint();
    band_->setGeometry(QRect(dragStart_, QSize()));
    band_->show();
  } else if (event->button() == Qt::RightButton) {
    moving_ = true;
    lastMove_ = event->position().toPoint();
  }
  event->accept();
}

void GraphChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (zooming_) band_->setGeometry(QRect(dragStart_, at).normalized());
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
  QChartView::resizeEvent(event);
  PlaceLabels();
}

int GraphChart::SeriesCount() const { return static_cast<int>(chart_->series().size()); }

QList<QPointF> GraphChart::SeriesPoints(int series) const {
  const auto all = chart_->series();
  if (series < 0 || series >= all.size()) return {};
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

QString GraphChart::TitleHtml() const { return chart_->title(); }

}  // namespace pelmora
