#include "app/text_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace pelmora {

TextViewer::TextViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser;
  browser_->setObjectName("TextBrowser");
  // Links inside the manual move within it; others go to the desktop's browser.
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  resize(760, 620);
}

void TextViewer::ShowManual(const QUrl& url) {
  // Shown first, so that the page is laid out at the window's width before it is scrolled.
  Present();
  if (!QFileInfo::exists(url.toLocalFile())) {
    browser_->setPlainText("The manual was not found at \"" + url.toLocalFile() + "\".");
    return;
  }
  // The same page with another section only scrolls.
  browser_->setSource(url, QTextDocument::HtmlResource);
}

void TextViewer::ShowTextFile(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    browser_->setPlainText(QString::fromUtf8(file.readAll()));
  else
    browser_->setPlainText("The file \"" + path + "\" cannot be read.");
  Present();
  browser_->verticalScrollBar()->setValue(browser_->verticalScrollBar()->maximum());
}

void TextViewer::Present() {
  show();
  raise();
  activateWindow();
}

}  // namespace pelmora
