// TextViewer: a window of the program that shows a document, the user manual (HTML, opened at
// a section) or a text file such as "Errors.log" (scrolled to its last line). Each use shows
// the file as it is now and brings the window forward.
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace pelmora {

class TextViewer final : public QWidget {
  Q_OBJECT

 public:
  explicit TextViewer(QWidget* parent = nullptr);

  // An HTML file, scrolled to the url's fragment ("#batch") when it has one.
  void ShowManual(const QUrl& url);
  void ShowTextFile(const QString& path);
  QTextBrowser* Browser() const { return browser_; }

 private:
  void Present();

  QTextBrowser* browser_ = nullptr;
};

}  // namespace pelmora
