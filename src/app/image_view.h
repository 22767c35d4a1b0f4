// TpelImageCtrl: the view of one image slot. It shows the picture fitted into the view or at a
// fixed scale (1.0 = one image pixel per screen pixel, scroll bars when it does not fit),
// centred, inside an etched border, and reports the mouse position relative to the picture.
// The wheel with Ctrl asks for a zoom about the pointer; the page applies it to both views.
// On a high-density screen the picture is scaled to device pixels, so it stays sharp.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>

namespace pelmora {

class TpelImage;

class TpelImageCtrl final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TpelImageCtrl(QWidget* parent = nullptr);

  // Shows a copy of the image's pixels; an empty image shows nothing.
  void ShowImage(const TpelImage& image);
  bool HasImage() const { return !image_.isNull(); }
  QSize ImageSize() const { return image_.size(); }
  // The picture as shown (unscaled), for tests and screenshots.
  const QImage& Picture() const { return image_; }

  // Where the centre of picture pixel (x, y) lies in the viewport, at the current scale.
  QPoint ViewportPointOf(int x, int y) const;
  // The picture point (in picture pixels, fractional) under a viewport point.
  QPointF PicturePointAt(const QPoint& viewportPoint) const;

  bool ScaleToFit() const { return fit_; }
  void SetScaleToFit(bool fit);
  // The current display factor: the fitted one while fitting, else the fixed scale.
  double Scale() const;
  void SetScale(double scale);
  // A fixed scale with the picture point under `anchor` (viewport pixels) kept where it is.
  void ZoomAbout(double scale, const QPoint& anchor);
  static constexpr double kMinimumScale = 1.0 / 64;
  static constexpr double kMaximumScale = 32;

 signals:
  // The pointer moved over the view; x and y are view pixels from the picture's top-left corner
  // (negative or beyond the picture when the pointer is outside it).
  void MouseMovedInImage(int x, int y);
  // The wheel turned with Ctrl held: zoom by `factor` about `anchor` (viewport pixels).
  void ZoomRequested(double factor, const QPoint& anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QSize ShownSize() const;
  QPoint Origin() const;
  void UpdateScrollBars();

  QImage image_;
  QPixmap scaled_;  // the picture at the shown size, made on first paint after a change
  bool fit_ = true;
  double scale_ = 1.0;
};

}  // namespace pelmora
