// On a screen of twice the density the window is scaled as a whole, and the image views draw
// pictures with the screen's own pixels: a fitted picture keeps all its detail instead of being
// scaled to half the resolution and stretched.
#include <QPushButton>
#include <QTest>

#include "app/image_view.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

// Columns of one pixel, alternately black and white.
bool WriteStripes(const QString& path, int width, int height) {
  QImage stripes(width, height, QImage::Format_RGB888);
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  return stripes.save(path, "BMP");
}

}  // namespace

class HighDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void picturesUseTheScreensPixels();
};

void HighDpiTest::picturesUseTheScreensPixels() {
  AppHome home;
  const QString image = home.Path("stripes.bmp");
  QVERIFY(WriteStripes(image, 400, 100));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  QCOMPARE(window->devicePixelRatioF(), 2.0);
  window->resize(900, 700);
  dialogs.openAnswers << image;
  Click(Child<QPushButton>(window.get(), "Button1"));
  auto* view = Child<TpelImageCtrl>(window.get(), "pelImageCtrl1");
  QTRY_VERIFY(view->width() > 300);
  // Fitted into about 330 logical pixels: more than 400 device pixels, so every stripe of the
  // picture shows as a change of colour along a row of the screen.
  const double shown = 400 * view->Scale();
  QVERIFY(shown < 400 && shown * 2 > 400);
  const QImage screen = view->viewport()->grab().toImage();
  QCOMPARE(screen.devicePixelRatio(), 2.0);
  const QPoint middle = view->ViewportPointOf(200, 50) * 2;
  int changes = 0;
  for (int x = 1; x < screen.width(); ++x)
    if (screen.pixelColor(x, middle.y()) != screen.pixelColor(x - 1, middle.y())) ++changes;
  QVERIFY2(changes >= 398, qPrintable(QString::number(changes)));
}

int main(int argc, char* argv[]) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  HighDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_high_dpi.moc"
