// What every GUI test needs: a program folder of its own (with a settings file), image files
// with known pixels, the window shown on the offscreen screen, and its controls by name.
#pragma once

#include <memory>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "app/main_window.h"
#include "scripted_dialogs.h"

class QAbstractButton;
class QListWidget;
class QTextBrowser;

namespace pelmora {

// A settings file without external converters: analyses stay inside the program.
inline constexpr const char* kNoConverters = "[Converters]\nConvertersCount=0\n";

// PELMORA_HOME points at a fresh folder holding "Pelmora.ini" with `ini` (none when empty).
class AppHome {
 public:
  explicit AppHome(const QString& ini = kNoConverters);
  // Removes the folder by its bytes: Qt cannot remove names that are not valid UTF-8.
  ~AppHome();
  QString Path(const QString& name = {}) const;

 private:
  QTemporaryDir dir_;
};

void WriteText(const QString& path, const QString& text);
QString ReadText(const QString& path);

// 24-bit BMP files: one colour, or a smooth pattern that the JPEG coder keeps above 99 %.
bool WriteSolidBmp(const QString& path, int width, int height, const QColor& color);
bool WritePatternBmp(const QString& path, int width, int height);

// Renames the file or folder at `path` to a name holding the byte 0xE9, which is not valid
// UTF-8 (before the extension), and returns the new path as Qt decodes it: with U+FFFD there.
QString GiveNonUtf8Name(const QString& path);

// The window, built (start-up included), shown and laid out.
std::unique_ptr<TForm1> OpenWindow(ScriptedDialogs& dialogs, const QStringList& arguments = {});

// A control by its name; the test stops when it is missing.
template <typename T>
T* Child(QWidget* root, const char* name) {
  T* widget = root->findChild<T*>(QString::fromLatin1(name));
  if (!widget) qFatal("no control named %s", name);
  return widget;
}

// The text browser of one of the window's viewers ("HelpWindow", "ErrorsLogWindow"), which
// must be shown; and the line at the top of what it shows.
QTextBrowser* ShownViewer(QWidget* window, const char* name);
QString TopLine(QTextBrowser* browser);

// Mouse clicks as the user makes them.
void Click(QAbstractButton* button);
void ClickItem(QListWidget* list, int row);

}  // namespace pelmora
