// The analysis graph as a reader sees it: axes fitted to the data and to what the quantities
// can be, round ticks at every zoom, a tooltip that says what a point stands for, labels that
// neither cover each other nor the points, and a title that fits at the first-start size.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "analysis/analysis_session.h"
#include "analysis/graph_model.h"
#include "app/graph_axes.h"
#include "app/graph_chart.h"
#include "app/graph_point_tip.h"
#include "app_fixture.h"

using namespace pelmora;

namespace {

// Qualities 40 to 100 by 4, and the GIF.
const char* kJpegAndGif =
    "[Converters]\nConvertersCount=0\n[Analyze]\nWebPCheck=0\nAVIFCheck=0\nJXLCheck="
    "0\nJpgUserQuality=40\nGifCheck=1\nPngCheck=0\n";

void OpenAndAnalyze(TForm1& window, ScriptedDialogs& dialogs, const QString& path) {
  dialogs.openAnswers << path;
  Click(Child<QPushButton>(&window, "Button1"));
  Click(Child<QPushButton>(&window, "ButtonAnalyze"));
}

// A round step is 1, 2, 2.5 or 5 times a power of ten.
bool IsRoundStep(double step) {
  const double power = std::pow(10.0, std::floor(std::log10(step)));
  const double mantissa = step / power;
  for (double m : {1.0, 2.0, 2.5, 5.0})
    if (std::fabs(mantissa - m) < 1e-9) return true;
  return false;
}

// Every tick label is a multiple of the step, written with no more decimals than the step has.
void VerifyTicks(const GraphChart& chart, Qt::Orientation axis) {
  const double step = chart.TickStep(axis);
  QVERIFY2(IsRoundStep(step), qPrintable(QString::number(step)));
  const QStringList labels = chart.TickLabels(axis);
  QVERIFY(labels.size() >= 2);
  const int decimals = StepDecimals(step);
  for (const QString& label : labels) {
    const int dot = label.indexOf('.');
    QVERIFY2((dot < 0 ? 0 : label.size() - dot - 1) <= decimals, qPrintable(label));
    const double multiple = label.toDouble() / step;
    QVERIFY2(std::fabs(multiple - std::round(multiple)) < 1e-6, qPrintable(label));
  }
}

QString Decimal(double value) { return QString::number(value, 'g', 15); }

}  // namespace

class GraphTest : public QObject {
  Q_OBJECT

 private slots:
  void roundSteps_data();
  void roundSteps();
  void fittedAndClampedRanges_data();
  void fittedAndClampedRanges();
  void axesAfterAnalysisAndZoom();
  void qualityAndSizeAxesStayPossible();
  void tooltipSaysWhatAPointIs();
  void labelsCoverNeitherLabelsNorPoints();
  void titleWrapsAndThePlotFillsTheFirstStartSize();
};

void GraphTest::roundSteps_data() {
  QTest::addColumn<double>("span");
  QTest::addColumn<int>("intervals");
  QTest::addColumn<double>("step");
  QTest::addColumn<int>("decimals");
  QTest::newRow("10 in 5") << 10.0 << 5 << 2.0 << 0;
  QTest::newRow("7.3 in 5") << 7.3 << 5 << 2.0 << 0;
  QTest::newRow("3 in 6") << 3.0 << 6 << 0.5 << 1;
  QTest::newRow("1.2 in 5") << 1.2 << 5 << 0.25 << 2;
  QTest::newRow("0.37 in 4") << 0.37 << 4 << 0.1 << 1;
  QTest::newRow("99 in 10") << 99.0 << 10 << 10.0 << 0;
  QTest::newRow("22 in 2") << 22.0 << 2 << 20.0 << 0;
  QTest::newRow("exactly 4 steps of 2.5") << 10.0 << 4 << 2.5 << 1;
  QTest::newRow("0.0123 in 5") << 0.0123 << 5 << 0.0025 << 4;
  QTest::newRow("empty span") << 0.0 << 5 << 1.0 << 0;
}

void GraphTest::roundSteps() {
  QFETCH(double, span);
  QFETCH(int, intervals);
  QFETCH(double, step);
  QFETCH(int, decimals);
  QCOMPARE(NiceStep(span, intervals), step);
  QCOMPARE(StepDecimals(step), decimals);
}

void GraphTest::fittedAndClampedRanges_data() {
  QTest::addColumn<int>("axis");  // the axis choice 0..3
  QTest::addColumn<double>("low");
  QTest::addColumn<double>("high");
  QTest::addColumn<bool>("zoom");  // a zoom's range instead of data
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::newRow("similarities keep a margin") << 1 << 97.3 << 99.7 << false << 97.18 << 99.82;
  QTest::newRow("similarity never above 100") << 1 << 98.0 << 100.0 << false << 97.9 << 100.0;
  QTest::newRow("one similarity of 100") << 1 << 100.0 << 100.0 << false << 95.0 << 100.0;
  QTest::newRow("sizes keep a margin") << 3 << 2.0 << 34.0 << false << 0.4 << 35.6;
  QTest::newRow("size never below 0") << 2 << 0.5 << 10.5 << false << 0.0 << 11.0;
  QTest::newRow("one size") << 3 << 50.0 << 50.0 << false << 47.5 << 52.5;
  QTest::newRow("quality within 0..100") << 0 << 40.0 << 100.0 << false << 37.0 << 100.0;
  QTest::newRow("zoom cut at 0") << 3 << -10.0 << 50.0 << true << 0.0 << 50.0;
  QTest::newRow("zoom cut at 100") << 1 << 99.0 << 101.0 << true << 99.0 << 100.0;
  QTest::newRow("zoom wholly beyond stays") << 1 << 120.0 << 130.0 << true << 120.0 << 130.0;
}

void GraphTest::fittedAndClampedRanges() {
  QFETCH(int, axis);
  QFETCH(double, low);
  QFETCH(double, high);
  QFETCH(bool, zoom);
  QFETCH(double, min);
  QFETCH(double, max);
  const AxisLimits limits = LimitsOfAxis(axis);
  const AxisRange range = zoom ? ClampedRange({low, high}, limits) : FittedRange(low, high, limits);
  QVERIFY2(std::fabs(range.min - min) < 1e-9, qPrintable(QString::number(range.min, 'g', 17)));
  QVERIFY2(std::fabs(range.max - max) < 1e-9, qPrintable(QString::number(range.max, 'g', 17)));
}

void GraphTest::axesAfterAnalysisAndZoom() {
  AppHome home(kJpegAndGif);
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->resize(1300, 900);
  OpenAndAnalyze(*window, dialogs, image);
  GraphChart& chart = window->Chart();

  // The data with a small margin: no negative size, no similarity above 100.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (int series = 0; series < chart.SeriesCount(); ++series) {
    for (const QPointF& p : chart.SeriesPoints(series)) {
      x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
      y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
  }
  const QRectF shown = chart.ShownRange();
  QVERIFY(shown.left() >= 0 && shown.left() < x0);
  QVERIFY(shown.right() > x1 && shown.right() - x1 <= 0.06 * (x1 - x0));
  QVERIFY(shown.top() < y0 && y0 - shown.top() <= 0.06 * (y1 - y0));
  QVERIFY(shown.bottom() <= 100 && shown.bottom() > y1);
  VerifyTicks(chart, Qt::Horizontal);
  VerifyTicks(chart, Qt::Vertical);

  // A zoom to an odd rectangle still has round ticks; one reaching past 100 % stops there.
  const QList<QRectF> zooms = {QRectF(QPointF(5.16378, 98.9744), QPointF(7.91, 99.3137)),
                               QRectF(QPointF(x0, 99.0), QPointF(x1, 103.0)),
                               QRectF(QPointF(1.0001, 97.00003), QPointF(1.0479, 97.0022))};
  for (const QRectF& zoom : zooms) {
    chart.ZoomTo(zoom);
    QVERIFY(chart.Zoomed());
    QVERIFY(chart.ShownRange().bottom() <= 100);
    VerifyTicks(chart, Qt::Horizontal);
    VerifyTicks(chart, Qt::Vertical);
  }
  // Moving the graph stops at 100 % too, keeping the shown height.
  chart.ZoomTo(QRectF(QPointF(x0, 99.0), QPointF(x1, 99.9)));
  chart.MoveBy(QPointF(0, 400));
  QVERIFY(std::fabs(chart.ShownRange().bottom() - 100) < 1e-9);
  QVERIFY(std::fabs(chart.ShownRange().height() - 0.9) < 1e-9);
  chart.UndoZoom();
  QCOMPARE(chart.ShownRange(), shown);
}

void GraphTest::qualityAndSizeAxesStayPossible() {
  AppHome home(kJpegAndGif);
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  Child<QComboBox>(window.get(), "ComboBoxX")->setCurrentIndex(0);  // "Quality, %"
  Child<QComboBox>(window.get(), "ComboBoxY")->setCurrentIndex(2);  // "Size, KB"
  OpenAndAnalyze(*window, dialogs, image);
  const GraphChart& chart = window->Chart();
  QCOMPARE(chart.SeriesPoints(0).size(), 16);
  // Qualities 40 to 100: the axis ends at 100; sizes from a few KB: never below 0.
  QCOMPARE(chart.ShownRange().right(), 100.0);
  QVERIFY(chart.ShownRange().left() > 30);
  QVERIFY(chart.ShownRange().top() >= 0);
  VerifyTicks(chart, Qt::Horizontal);
  VerifyTicks(chart, Qt::Vertical);
}

void GraphTest::tooltipSaysWhatAPointIs() {
  AppHome home(kJpegAndGif);
  const QString image = home.Path("pattern.bmp"), other = home.Path("other.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  QVERIFY(WriteSolidBmp(other, 96, 64, QColor(40, 80, 120)));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  window->resize(1300, 900);
  OpenAndAnalyze(*window, dialogs, image);
  GraphChart& chart = window->Chart();

  // Each JPEG point and the GIF point against the run's own record of it.
  const std::vector<CandidateRecord>& results = window->Session().Candidates();
  const int points = window->Session().Graph().OtherPointsIndex();
  int answered = 0;
  for (const CandidateRecord& record : results) {
    const bool jpeg = record.quality.has_value();
    const QList<QPointF> drawn = chart.SeriesPoints(jpeg ? 0 : points);
    int index = -1;
    for (int i = 0; i < drawn.size(); ++i)
      if (std::fabs(drawn[i].y() - *record.rgb) < 1e-9 &&
          std::fabs(drawn[i].x() - record.sizePercent) < 1e-9)
        index = i;
    QVERIFY2(index >= 0, record.name.c_str());
    QStringList expected{QString::fromStdString(record.name)};
    if (jpeg) expected << QString("Quality: %1").arg(*record.quality);
    expected << QString("Size: %1 bytes (%2 %)")
                    .arg(record.size)
                    .arg(Decimal(std::nearbyint(record.sizePercent * 100) / 100));
    expected << "RGB similarity: " + Decimal(*record.rgb) + " %"
             << "Gray similarity: " + Decimal(*record.gray) + " %";
    if (record.ssim) expected << "SSIM: " + Decimal(std::nearbyint(*record.ssim * 1e6) / 1e6);
    const QPoint at = chart.ViewportPointOf(jpeg ? 0 : points, index);
    // Points of a line may lie close together: the nearest one answers.
    if (chart.PointTipAt(at) == expected.join('\n')) {
      ++answered;
    } else {
      bool crowded = false;
      for (int i = 0; i < drawn.size(); ++i)
        if (i != index && (chart.ViewportPointOf(jpeg ? 0 : points, i) - at).manhattanLength() < 3)
          crowded = true;
      QVERIFY2(crowded, record.name.c_str());
    }
  }
  QCOMPARE(results.size(), size_t{17});
  QVERIFY(answered >= 10);

  // The tooltip event over the GIF point shows the text; away from every point, nothing.
  const QPoint gif = chart.ViewportPointOf(points, 0);
  QHelpEvent over(QEvent::ToolTip, gif + QPoint(2, 1), chart.viewport()->mapToGlobal(gif));
  QApplication::sendEvent(chart.viewport(), &over);
  QVERIFY(QToolTip::isVisible());
  QVERIFY(QToolTip::text().startsWith("Int GIF\nSize: "));
  QVERIFY(!QToolTip::text().contains("Quality"));
  QCOMPARE(chart.PointTipAt(chart.PlotRect().topRight() + QPoint(-2, 2)), QString());

  // A Compare point names Image 2's file.
  dialogs.openAnswers << other;
  Click(Child<QPushButton>(window.get(), "Button2"));
  Click(Child<QPushButton>(window.get(), "ButtonCompare"));
  const QList<QPointF> single = chart.SeriesPoints(points);
  const QString compared = chart.PointTipAt(chart.ViewportPointOf(points, single.size() - 1));
  QVERIFY2(compared.startsWith("other.bmp\nSize: 18486 bytes ("), qPrintable(compared));
  QVERIFY(compared.contains("\nRGB similarity: " + Decimal(single.last().y()) +
                            " %\nGray similarity: "));

  // A measured SSIM is the last line.
  PointTip tip;
  tip.name = "IM WEBP_80";
  tip.quality = 80;
  tip.bytes = 1234;
  tip.sizePercent = 12.347;
  tip.rgb = 99.5;
  tip.gray = 99.75;
  tip.ssim = 0.98765432;
  QCOMPARE(PointTipText(tip), QString("IM WEBP_80\nQuality: 80\nSize: 1234 bytes (12.35 %)\n"
                                      "RGB similarity: 99.5 %\nGray similarity: 99.75 %\n"
                                      "SSIM: 0.987654"));
}

void GraphTest::labelsCoverNeitherLabelsNorPoints() {
  AppHome home(QString(kJpegAndGif) + "StepIndex=0\nLabels=1\n");  // qualities 40 to 100 by 1
  const QString image = home.Path("pattern.bmp");
  QVERIFY(WritePatternBmp(image, 96, 64));
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenAndAnalyze(*window, dialogs, image);
  GraphChart& chart = window->Chart();
  QCOMPARE(chart.VisibleLabels(0).size(), 61);
  const QList<QRectF> boxes = chart.DrawnLabelBoxes();
  // Crowded: some labels are left out, but some are drawn, the GIF's among them.
  QVERIFY(boxes.size() > 3 && boxes.size() < 62);
  QList<QPoint> markers;
  for (int series = 0; series < chart.SeriesCount(); ++series)
    for (int i = 0; i < chart.SeriesPoints(series).size(); ++i)
      markers << chart.ViewportPointOf(series, i);
  for (int i = 0; i < boxes.size(); ++i) {
    QVERIFY(chart.PlotRect().adjusted(-1, -1, 1, 1).contains(boxes[i].toRect()));
    for (int j = i + 1; j < boxes.size(); ++j) QVERIFY(!boxes[i].intersects(boxes[j]));
    for (const QPoint& marker : markers) QVERIFY(!boxes[i].adjusted(1, 1, -1, -1).contains(marker));
  }
}

void GraphTest::titleWrapsAndThePlotFillsTheFirstStartSize() {
  AppHome home(QString(kJpegAndGif) + "[Options]\nAutoResize=1\nUserMaxSizeIndex=1\n");
  const QString image = home.Path("big.bmp");
  QVERIFY(WritePatternBmp(image, 1000, 800));  // reduced: the title is the reduction line
  ScriptedDialogs dialogs;
  auto window = OpenWindow(dialogs);
  OpenAndAnalyze(*window, dialogs, image);
  QCOMPARE(window->size(), window->minimumSize());
  GraphChart& chart = window->Chart();
  auto* title = Child<QLabel>(&chart, "LabelChartTitle");
  QVERIFY(title->text().contains("Image was AutoResized to "));
  // All of the title's lines are in sight, within the graph's width.
  QVERIFY(title->width() <= chart.width());
  QVERIFY(title->height() >= title->heightForWidth(title->width()));
  // The plot takes most of the graph, once the layout the title's new lines started has settled
  // (on a loaded machine its events may still be queued).
  QTRY_VERIFY2(chart.PlotRect().width() >= chart.width() * 0.7,
               qPrintable(QString::number(chart.PlotRect().width())));
  const QRect plot = chart.PlotRect();
  QVERIFY2(plot.height() >= (chart.height() - title->height()) * 0.7,
           qPrintable(QString::number(plot.height())));
  QVERIFY(chart.viewport()->mapTo(&chart, plot.topLeft()).y() > title->geometry().bottom());
}

QTEST_MAIN(GraphTest)
#include "test_graph.moc"
