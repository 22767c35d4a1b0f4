// Keys and mouse moves that the window handles for its controls: the keyboard commands of the
// Images tab (FormKeyDown) reach it from the controls that forward their keys, the mouse
// readout is cleared when the pointer leaves the views, the error label and the colour panel
// are clickable, and the views follow the Images tab's size.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolBar>
#include <QTreeWidget>

#include "app/main_window.h"

namespace pelmora {

void TForm1::ForwardKeysAndMouse() {
  const QList<QWidget*> keyed = {
      button1_, button2_, buttonCompare_, buttonAnalyze_, buttonSave_, edit1_, edit2_,
      listView1_, listView2_, comboBoxX_, comboBoxY_, comboBoxStep_, editUserSimilarity_,
      checkBoxLabels_, checkBoxOtherLabels_, checkBoxJPG_, radioButtonVar_, radioButtonFix_,
      trackBar1_, checkBoxGIF_, checkBoxPNG_, checkBoxImage2_, checkListBox1_, buttonRefresh_,
      buttonClearList_, buttonProcess_};
  for (QWidget* widget : keyed) {
    keyForwarders_.insert(widget);
    widget->installEventFilter(this);
  }
  const QList<QWidget*> moused = {centralWidget(), tabSheets_[0], toolBarFit_,
                                  listView1_->viewport(), panelColor1_, panelColor2_,
                                  panelColorDifference_};
  for (QWidget* widget : moused) {
    mouseForwarders_.insert(widget);
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
  setMouseTracking(true);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      // A key the command uses is taken here; any other goes on to the control.
      if (keyForwarders_.contains(watched) && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
      break;
    case QEvent::MouseMove:
      if (mouseForwarders_.contains(watched)) FormMouseMove();
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == labelLastError_) LabelLastErrorClick();
        if (watched == panelColor_) PanelColorClick();
      }
      break;
    case QEvent::Resize:
      if (watched == tabSheets_[0] || watched == viewArea_) TabSheet1Resize();
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event)) QMainWindow::keyPressEvent(event);
}

}  // namespace pelmora
