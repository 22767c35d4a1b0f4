#include "app/image_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/dib_qimage.h"
#include "imaging/image.h"

namespace pelmora {

TpelImageCtrl::TpelImageCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setMouseTracking(true);
  setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TpelImageCtrl::ShowImage(const TpelImage& image) {
  image_ = image.IsEmpty() ? QImage() : QImageFromDib(*image.DibHandle());
  scaled_ = QPixmap();
  UpdateScrollBars();
  viewport()->update();
}

void TpelImageCtrl::SetScaleToFit(bool fit) {
  if (fit_ == fit) return;
  fit_ = fit;
  scaled_ = QPixmap();
  UpdateScrollBars();
  viewport()->update();
}

void TpelImageCtrl::SetScale(double scale) {
  if (scale <= 0) return;
  scale_ = scale;
  scaled_ = QPixmap();
  UpdateScrollBars();
  viewport()->update();
}

double TpelImageCtrl::Scale() const {
  if (!fit_ || image_.isNull()) return scale_;
  const QSize area = viewport()->size();
  const double sx = static_cast<double>(area.width()) / image_.width();
  const double sy = static_cast<double>(area.height()) / image_.height();
  const double s = std::min(sx, sy);
  return s > 0 ? s : scale_;
}

QSize TpelImageCtrl::ShownSize() const {
  if (image_.isNull()) return {};
  const double s = Scale();
  return {std::max(1, static_cast<int>(std::lround(image_.width() * s))),
          std::max(1, static_cast<int>(std::lround(image_.height() * s)))};
}

QPoint TpelImageCtrl::Origin() const {
  const QSize shown = ShownSize();
  const QSize area = viewport()->size();
  // Centred while it fits, scrolled otherwise.
  const int x = shown.width() < area.width() ? (area.width() - shown.width()) / 2
                                             : -horizontalScrollBar()->value();
  const int y = shown.height() < area.height() ? (area.height() - shown.height()) / 2
                                               : -verticalScrollBar()->value();
  return {x, y};
}

QPoint TpelImageCtrl::ViewportPointOf(int x, int y) const {
  const double s = Scale();
  return Origin() + QPoint(static_cast<int>((x + 0.5) * s), static_cast<int>((y + 0.5) * s));
}

void TpelImageCtrl::UpdateScrollBars() {
  const QSize shown = fit_ ? QSize() : ShownSize();
  const QSize area = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - area.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - area.height()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setPageStep(area.height());
}

void TpelImageCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  if (image_.isNull()) return;
  const QSize shown = ShownSize();
  if (scaled_.size() != shown) {
    scaled_ = shown == image_.size()
                  ? QPixmap::fromImage(image_)
                  : QPixmap::fromImage(image_.scaled(shown, Qt::IgnoreAspectRatio,
                                                     Qt::FastTransformation));
  }
  painter.drawPixmap(Origin(), scaled_);
}

void TpelImageCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TpelImageCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint() - Origin();
  emit MouseMovedInImage(at.x(), at.y());
  // Taken here: the window's own mouse-move handler would clear the readout.
  event->accept();
}

void TpelImageCtrl::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace pelmora
