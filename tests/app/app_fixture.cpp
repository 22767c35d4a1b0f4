/*
 * Support code for the GUI tests. AppHome gives each test its own program folder through
 * PELMORA_HOME and deletes it on destruction. The BMP writers fill a 24-bit bitmap pixel by pixel
 * from a colour callback and save it through TpelImage. The remaining helpers open the window,
 * find controls by name and click them as a user would. Failures that would make a test
 * meaningless end it with qFatal; softer problems only print a warning.
 */
#include "app_fixture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QAbstractButton>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include "imaging/image.h"
#include "platform/dib.h"

namespace pelmora {

AppHome::AppHome(const QString& ini) {
  // The variable is set before any window is built, so the window reads its settings from this
  // folder.
  qputenv("PELMORA_HOME", dir_.path().toUtf8());
  if (!ini.isEmpty()) WriteText(Path("Pelmora.ini"), ini);
}

AppHome::~AppHome() {
  std::error_code ignored;
  std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
}

QString AppHome::Path(const QString& name) const {
  // An empty name gives the folder itself.
  return name.isEmpty() ? dir_.path() : dir_.filePath(name);
}

void WriteText(const QString& path, const QString& text) {
  QFile file(path);
  // Truncate replaces any earlier content.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a test file");
  file.write(text.toUtf8());
}

QString ReadText(const QString& path) {
  QFile file(path);
  // An unreadable file and an empty one both give an empty string.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

namespace {

template <typename PixelOf>
bool WriteBmp(const QString& path, int width, int height, PixelOf pixel) {
  std::unique_ptr<Dib> dib = Dib::Create(width, height, 24);
  if (!dib) return false;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib->RowFromTop(y);
    for (int x = 0; x < width; ++x) {
      const QColor c = pixel(x, y);
      // Each pixel takes three bytes, stored in the order blue, green, red.
      row[3 * x] = static_cast<uint8_t>(c.blue());
      row[3 * x + 1] = static_cast<uint8_t>(c.green());
      row[3 * x + 2] = static_cast<uint8_t>(c.red());
    }
  }
  TpelImage image;
  image.AttachHandle(std::move(dib));
  // SaveToFile reports success with 0.
  return image.SaveToFile(path.toStdString()) == 0;
}

}  // namespace

bool WriteSolidBmp(const QString& path, int width, int height, const QColor& color) {
  return WriteBmp(path, width, height, [&](int, int) { return color; });
}

bool WritePatternBmp(const QString& path, int width, int height) {
  return WriteBmp(path, width, height, [&](int x, int y) {
    // Because x stays below width, no channel reaches 255. For a 96 x 64 picture at (48, 32), red
    // is 127, green is 127 and blue is 160 * 127 / 160 + 64 ... more exactly 80 * 127 / 160 + 64 =
    // 127.
    return QColor(x * 255 / width, y * 255 / height, (x + y) * 127 / (width + height) + 64);
  });
}

QString GiveNonUtf8Name(const QString& path) {
  const QByteArray old = QFile::encodeName(path);
  QByteArray renamed = old;
  const qsizetype dot = renamed.lastIndexOf('.');
  // The byte goes before the last dot only when that dot lies after the last slash. For "/d/a.b/c"
  // it is appended instead. With no dot, -1 is not greater than -1, so it is appended as well.
  renamed.insert(dot > renamed.lastIndexOf('/') ? dot : renamed.size(), '\xE9');
  if (std::rename(old.constData(), renamed.constData()) != 0) qFatal("cannot rename a test file");
  return QFile::decodeName(renamed);
}

std::unique_ptr<TForm1> OpenWindow(ScriptedDialogs& dialogs, const QStringList& arguments) {
  auto window = std::make_unique<TForm1>(dialogs, arguments);
  window->show();
  // The window is returned even when it was never exposed.
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the window was not exposed");
  return window;
}

QTextBrowser* ShownViewer(QWidget* window, const char* name) {
  auto* viewer = Child<QWidget>(window, name);
  if (!viewer->isVisible()) qWarning("the viewer %s is not shown", name);
  // When the viewer is hidden, the result is nullptr and the test decides what to do.
  return viewer->isVisible() ? Child<QTextBrowser>(viewer, "TextBrowser") : nullptr;
}

QString TopLine(QTextBrowser* browser) {
  // The point is in viewport coordinates, just inside the top-left corner.
  return browser->cursorForPosition(QPoint(8, 8)).block().text().trimmed();
}

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

void ClickItem(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  if (!item) qFatal("no list row %d", row);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

}  // namespace pelmora
