/*
 * Turns one image into a scrollable, zoomable picture. ShowImage converts the image's pixels to a
 * QImage, and every change of picture, fit or scale drops the cached pixmap, resets the scroll
 * ranges and asks for a repaint. Scale and Origin hold the shared geometry: painting, the mouse
 * readout and both coordinate conversions go through them, so the picture is centred on any axis
 * where it fits and follows the scroll bars on the others. Ctrl and the wheel only emit a zoom
 * request, and the receiver applies it, for example through ZoomAbout.
 */
#include "app/image_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/dib_qimage.h"
#include "imaging/image.h"

namespace pelmora {

TpelImageCtrl::TpelImageCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Tracking reports moves with no button held, so the colour readout follows the bare pointer.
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
  // Zero or negative factors are ignored; this setter does not clamp, ZoomAbout does.
  if (scale <= 0) return;
  scale_ = scale;
  scaled_ = QPixmap();
  UpdateScrollBars();
  viewport()->update();
}

void TpelImageCtrl::ZoomAbout(double scale, const QPoint& anchor) {
  scale = std::clamp(scale, kMinimumScale, kMaximumScale);
  // Taken before the scale changes, because PicturePointAt uses the current scale and origin.
  const QPointF picturePoint = PicturePointAt(anchor);
  // Fit is cleared before SetScale, so its UpdateScrollBars sets ranges for the new fixed size;
  // the setValue calls below are clamped to those ranges.
  fit_ = false;
  SetScale(scale);
  // Scrolled so that the same picture point lies under the anchor again (centred pictures
  // that fit have nothing to scroll).
  const QPointF wanted = picturePoint * scale - QPointF(anchor);
  // Example: picture point (100, 50) wanted under anchor (200, 100) at scale 3 gives scroll values
  // 300 - 200 = 100 and 150 - 100 = 50.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(wanted.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(wanted.y())));
}

double TpelImageCtrl::Scale() const {
  if (!fit_ || image_.isNull()) return scale_;
  const QSize area = viewport()->size();
  const double sx = static_cast<double>(area.width()) / image_.width();
  const double sy = static_cast<double>(area.height()) / image_.height();
  // Example: a 400 x 300 viewport and an 800 x 400 image give 0.5 and 0.75; the smaller, 0.5,
  // keeps the whole picture inside.
  const double s = std::min(sx, sy);
  // A zero-sized viewport gives 0, and the fixed scale is used instead.
  return s > 0 ? s : scale_;
}

QSize TpelImageCtrl::ShownSize() const {
  if (image_.isNull()) return {};
  const double s = Scale();
  // At least one pixel each way, so even a tiny scale shows something.
  return {std::max(1, static_cast<int>(std::lround(image_.width() * s))),
          std::max(1, static_cast<int>(std::lround(image_.height() * s)))};
}

QPoint TpelImageCtrl::Origin() const {
  const QSize shown = ShownSize();
  const QSize area = viewport()->size();
  // Centred while it fits, scrolled otherwise.
  const int x = shown.width() < area.width() ? (area.width() - shown.width()) / 2
                                             : -horizontalScrollBar()->value();
  // Example: a picture 300 high in a view 400 high starts at y = 50; one 800 high scrolled to 120
  // starts at y = -120.
  const int y = shown.height() < area.height() ? (area.height() - shown.height()) / 2
                                               : -verticalScrollBar()->value();
  return {x, y};
}

QPoint TpelImageCtrl::ViewportPointOf(int x, int y) const {
  const double s = Scale();
  // The pixel's centre: at scale 2, pixel (3, 0) lies 7 viewport pixels right of the origin.
  return Origin() + QPoint(static_cast<int>((x + 0.5) * s), static_cast<int>((y + 0.5) * s));
}

QPointF TpelImageCtrl::PicturePointAt(const QPoint& viewportPoint) const {
  return QPointF(viewportPoint - Origin()) / Scale();
}

void TpelImageCtrl::UpdateScrollBars() {
  // While fitting, the picture counts as empty, so both ranges become zero and nothing scrolls.
  const QSize shown = fit_ ? QSize() : ShownSize();
  const QSize area = viewport()->size();
  // Example: a picture 1000 wide in a viewport 400 wide scrolls from 0 to 600.
  horizontalScrollBar()->setRange(0, std::max(0, shown.width() - area.width()));
  verticalScrollBar()->setRange(0, std::max(0, shown.height() - area.height()));
  horizontalScrollBar()->setPageStep(area.width());
  verticalScrollBar()->setPageStep(area.height());
}

// The picture is scaled once per shown size, to device pixels: smoothly when it shrinks, pixel
// by pixel when it grows, so that enlarged pixels stay sharp squares.
void TpelImageCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().window());
  if (image_.isNull()) return;
  const QSize shown = ShownSize();
  const qreal ratio = viewport()->devicePixelRatioF();
  const QSize device(static_cast<int>(std::lround(shown.width() * ratio)),
                     static_cast<int>(std::lround(shown.height() * ratio)));
  // Rebuilt only when the device size differs; the setters empty scaled_ to force a rebuild after
  // any change.
  if (scaled_.size() != device) {
    // Smaller on either axis counts as shrinking and takes the smooth filter.
    const bool shrinks = device.width() < image_.width() || device.height() < image_.height();
    scaled_ = device == image_.size()
                  ? QPixmap::fromImage(image_)
                  : QPixmap::fromImage(
                        image_.scaled(device, Qt::IgnoreAspectRatio,
                                      shrinks ? Qt::SmoothTransformation : Qt::FastTransformation));
    // With the ratio set, the painter draws the pixmap at its logical shown size.
    scaled_.setDevicePixelRatio(ratio);
  }
  painter.drawPixmap(Origin(), scaled_);
}

void TpelImageCtrl::resizeEvent(QResizeEvent* event) {
  // The base class first; then the ranges follow the new viewport size.
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TpelImageCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint() - Origin();
  emit MouseMovedInImage(at.x(), at.y());
  // Taken here: the window's own mouse-move handler would clear the readout.
  event->accept();
}

// Painting places the picture from the scroll values itself, so the whole viewport is redrawn
// instead of shifting its old pixels.
void TpelImageCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void TpelImageCtrl::wheelEvent(QWheelEvent* event) {
  // Without Ctrl, or with no picture, the wheel scrolls as usual.
  if (!(event->modifiers() & Qt::ControlModifier) || image_.isNull()) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  const int steps = event->angleDelta().y();
  // One notch (120) asks for a factor of 1.25, two notches 1.5625, one notch back 0.8.
  if (steps != 0) emit ZoomRequested(std::pow(1.25, steps / 120.0), event->position().toPoint());
  event->accept();
}

}  // namespace pelmora
