// ImagesPage (the "Images" tab): the information list of both slots, the tool bar, and the two
// image views side by side or one at a time, fitted, unscaled or zoomed (Ctrl and the wheel);
// side by side the two views zoom and scroll together. The keyboard commands of the tab; and
// the colour readout under the mouse.
#pragma once

#include <QList>
#include <QWidget>

class QFrame;
class QKeyEvent;
class QLabel;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace pelmora {

struct Settings;
class TpelImageCtrl;
class WindowContext;

class ImagesPage final : public QWidget {
  Q_OBJECT

 public:
  explicit ImagesPage(WindowContext& context, QWidget* parent = nullptr);

  void ShowSettings(const Settings& settings);
  void ReadControls(Settings& settings) const;

  void ToolButtonSingularClick();
  void ToolButtonIm1Click();
  void ToolButtonIm2Click();
  void ToolButtonFitClick();
  // "100%": both views unscaled, one image pixel per screen pixel.
  void ToolButtonActualSizeClick();
  // Ctrl and the wheel over `view`: both views zoom by `factor` about the pointer.
  void ZoomViews(double factor, const QPoint& anchor);
  void ToolButtonAdapt2Click();
  void ToolButtonClear2Click();
  void ShowImage1Only();
  void ShowImage2Only();
  void TabSheet1Resize();
  // The tab's keyboard commands; true when the key was one of them and acted.
  bool FormKeyDown(QKeyEvent* event);
  void pelImageCtrl1MouseMove(int x, int y);
  // The pointer left the views: the colour readout is cleared.
  void FormMouseMove();

  void ShowImageRow(int row);
  void ShowImage(int slot);
  // Slot `slot` was loaded from a file: a singular view showing the other image shows both.
  void ImageLoaded(int slot);
  // Adapt 2 and Clear 2 are disabled while a long operation runs.
  void EnableCommands(bool idle);
  QList<QWidget*> KeyForwardingControls() const;
  // "127%": the views' scale, for the window's status bar.
  QLabel* ZoomLabel() const { return labelZoom_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The Fit and 100% buttons and the zoom label follow the views.
  void ShowZoomState();
  void FollowScrolling(TpelImageCtrl* from, TpelImageCtrl* to);

  WindowContext& context_;
  QTreeWidget* listView1_ = nullptr;
  QToolBar* toolBarFit_ = nullptr;
  QToolButton* toolButtonSingular_ = nullptr;
  QToolButton* toolButtonIm1_ = nullptr;
  QToolButton* toolButtonIm2_ = nullptr;
  QToolButton* toolButtonFit_ = nullptr;
  QToolButton* toolButtonActualSize_ = nullptr;
  QLabel* labelZoom_ = nullptr;
  QToolButton* toolButtonAdapt2_ = nullptr;
  QToolButton* toolButtonClear2_ = nullptr;
  QFrame* panelColor1_ = nullptr;
  QFrame* panelColor2_ = nullptr;
  QFrame* panelColorDifference_ = nullptr;
  QLabel* labelR_ = nullptr;
  QLabel* labelG_ = nullptr;
  QLabel* labelB_ = nullptr;
  QWidget* viewArea_ = nullptr;
  TpelImageCtrl* view1_ = nullptr;
  TpelImageCtrl* view2_ = nullptr;
  int view1Width_ = 0;  // view 1's width beside view 2: half the tab's width minus its border
};

}  // namespace pelmora
