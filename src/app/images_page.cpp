/*
 * Builds the Images tab and keeps its parts in step with the session and with each other. The
 * session's data comes in through ShowImageRow and ShowImage. Settings are applied by
 * ShowSettings, which sets the buttons and runs their handlers, and are read back by ReadControls.
 * The two views share one scale through ZoomViews and the Fit handlers, and one scroll position
 * through scroll bars joined both ways. An event filter lays out the views when their area
 * resizes, fits the list's columns, and clears the colour readout when the mouse moves over any
 * part that is not a view. The views' MouseMovedInImage signals drive the per-pixel readout.
 */
#include "app/images_page.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "analysis/analysis_session.h"
#include "analysis/settings.h"
#include "app/color_convert.h"
#include "app/image_view.h"
#include "app/list_columns.h"
#include "app/window_context.h"

namespace pelmora {

namespace {

// A text button of the tool bar with a narrow margin: the whole bar, colour readout included,
// stays in sight at the first-start size.
class CompactToolButton final : public QToolButton {
 public:
  QSize sizeHint() const override {
    // The hint is never wider than the style's own; it only narrows to the text plus 12 pixels.
    const QSize usual = QToolButton::sizeHint();
    return {std::min(usual.width(), fontMetrics().horizontalAdvance(text()) + 12), usual.height()};
  }
  // Also the minimum, so the layout does not squeeze a button below its text.
  QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* MakeToolButton(QToolBar* bar, const char* name, const char* caption, const char* hint,
                            bool checkable) {
  auto* button = new CompactToolButton;
  button->setObjectName(name);
  button->setText(caption);
  button->setToolTip(hint);
  button->setCheckable(checkable);
  button->setAutoRaise(true);
  // The buttons never take keyboard focus, so a click leaves the focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(button);
  return button;
}

// A sunken panel filled with its palette's window colour. It paints the colour itself: a
// background filled by the style is not drawn for every widget of a tool bar.
class ColorPanel final : public QFrame {
 public:
  ColorPanel() { setFrameStyle(QFrame::Panel | QFrame::Sunken); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      painter.fillRect(contentsRect(), palette().color(QPalette::Window));
    }
    QFrame::paintEvent(event);
  }
};

QFrame* MakeColorPanel(const char* name) {
  auto* panel = new ColorPanel;
  panel->setObjectName(name);
  // Fixed size, so the panel keeps its place in the bar whatever colour it shows.
  panel->setFixedSize(22, 20);
  return panel;
}

void PaintPanel(QFrame* panel, const QColor& color) {
  QPalette colours = panel->palette();
  // ColorPanel paints this Window colour itself.
  colours.setColor(QPalette::Window, color);
  panel->setPalette(colours);
}

}  // namespace

ImagesPage::ImagesPage(WindowContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);

  listView1_ = new QTreeWidget;
  listView1_->setObjectName("ListView1");
  // Columns 1 to 7 are filled from the session's rows by ShowImageRow; column 0 keeps the slot
  // number.
  listView1_->setColumnCount(8);
  listView1_->setHeaderLabels({"N", "FileName", "Size,KB", "X", "Y", "Bit", "Used", "CRC32"});
  listView1_->setRootIsDecorated(false);
  listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
  listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listView1_->setUniformRowHeights(true);
  listView1_->header()->setStretchLastSection(true);
  listView1_->header()->setSectionsMovable(false);
  // Two rows in a fixed height: the columns fit the width instead of scrolling.
  listView1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (const char* caption : {"1", "2"}) {
    // Each row starts with its slot number and "Not loaded..." until the session fills it.
    auto* row = new QTreeWidgetItem(QStringList{caption, "Not loaded..."});
    for (int column = 2; column < 8; ++column) row->setTextAlignment(column, Qt::AlignRight);
    listView1_->addTopLevelItem(row);
  }
  // Captions stand over their numbers.
  for (int column = 2; column < 8; ++column)
    listView1_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  // The header, two rows and 8 pixels of frame: exactly the two rows, with nothing to scroll.
  listView1_->setFixedHeight(listView1_->header()->sizeHint().height() +
                             2 * listView1_->sizeHintForRow(0) + 8);
  layout->addWidget(listView1_);

  toolBarFit_ = new QToolBar;
  toolBarFit_->setObjectName("ToolBarFit");
  // Fixed in its place and without gaps, so that the colour readout is in sight at the
  // first-start size.
  toolBarFit_->setMovable(false);
  toolBarFit_->layout()->setSpacing(0);
  toolBarFit_->layout()->setContentsMargins(0, 0, 0, 0);
  toolButtonSingular_ = MakeToolButton(toolBarFit_, "ToolButtonSingular", "Singular",
                                       "Turn to one image mode (Num 3)", true);
  toolButtonIm1_ = MakeToolButton(toolBarFit_, "ToolButtonIm1", "1",
                                  "Set image 1 visible (Num 1, PageUp)", true);
  toolButtonIm2_ = MakeToolButton(toolBarFit_, "ToolButtonIm2", "2",
                                  "Set image 2 visible (Num 2, PageDown)", true);
  toolButtonFit_ =
      MakeToolButton(toolBarFit_, "ToolButtonFit", "Fit",
                     "Fit images in to it's windows (Num *) / Original size (Num /)", true);
  toolButtonActualSize_ =
      MakeToolButton(toolBarFit_, "ToolButtonActualSize", "100%",
                     "One image pixel per screen pixel (Ctrl and the wheel zoom)", true);
  toolButtonAdapt2_ = MakeToolButton(toolBarFit_, "ToolButtonAdapt2", "Adapt 2",
                                     "Resize image 2 to the size of image 1", false);
  toolButtonClear2_ =
      MakeToolButton(toolBarFit_, "ToolButtonClear2", "Clear 2", "Clear image 2", false);
  // "1" and "2" work only in singular mode; ToolButtonSingularClick enables them.
  toolButtonIm1_->setEnabled(false);
  toolButtonIm2_->setEnabled(false);
  // The views start fitted, matching their own initial fit state.
  toolButtonFit_->setChecked(true);
  connect(toolButtonSingular_, &QToolButton::clicked, this, &ImagesPage::ToolButtonSingularClick);
  connect(toolButtonIm1_, &QToolButton::clicked, this, &ImagesPage::ToolButtonIm1Click);
  connect(toolButtonIm2_, &QToolButton::clicked, this, &ImagesPage::ToolButtonIm2Click);
  connect(toolButtonFit_, &QToolButton::clicked, this, &ImagesPage::ToolButtonFitClick);
  connect(toolButtonActualSize_, &QToolButton::clicked, this,
          &ImagesPage::ToolButtonActualSizeClick);
  connect(toolButtonAdapt2_, &QToolButton::clicked, this, &ImagesPage::ToolButtonAdapt2Click);
  connect(toolButtonClear2_, &QToolButton::clicked, this, &ImagesPage::ToolButtonClear2Click);

  toolBarFit_->addSeparator();
  panelColor1_ = MakeColorPanel("PanelColor1");
  panelColor2_ = MakeColorPanel("PanelColor2");
  panelColorDifference_ = new QFrame;
  panelColorDifference_->setObjectName("PanelColorDifference");
  panelColorDifference_->setToolTip("Color difference between 2 and 1");
  auto* differences = new QHBoxLayout(panelColorDifference_);
  differences->setContentsMargins(4, 0, 4, 0);
  QLabel** labels[3] = {&labelR_, &labelG_, &labelB_};
  const char* names[3] = {"LabelR", "LabelG", "LabelB"};
  const char* colours[3] = {"red", "green", "blue"};
  for (int i = 0; i < 3; ++i) {
    *labels[i] = new QLabel("-");
    (*labels[i])->setObjectName(names[i]);
    (*labels[i])->setMinimumWidth(28);
    (*labels[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (*labels[i])->setStyleSheet(QString("color: %1;").arg(colours[i]));
    differences->addWidget(*labels[i]);
  }
  toolBarFit_->addWidget(panelColor1_);
  toolBarFit_->addWidget(panelColor2_);
  toolBarFit_->addWidget(panelColorDifference_);
  // The scale of the views; the window shows it in its status bar, where there is room.
  labelZoom_ = new QLabel;
  labelZoom_->setObjectName("LabelZoom");
  labelZoom_->setToolTip("The scale of the image views (Ctrl and the wheel zoom)");
  // Puts the readout in its cleared state: button-face panels and "-" labels.
  FormMouseMove();
  layout->addWidget(toolBarFit_);

  viewArea_ = new QWidget;
  viewArea_->setObjectName("PanelViews");
  // The views are not in a layout; TabSheet1Resize places them by geometry inside the area.
  view1_ = new TpelImageCtrl(viewArea_);
  view1_->setObjectName("pelImageCtrl1");
  view2_ = new TpelImageCtrl(viewArea_);
  view2_->setObjectName("pelImageCtrl2");
  connect(view1_, &TpelImageCtrl::MouseMovedInImage, this, &ImagesPage::pelImageCtrl1MouseMove);
  // Both views report to one handler, which reads pixels from both images at the same point.
  connect(view2_, &TpelImageCtrl::MouseMovedInImage, this, &ImagesPage::pelImageCtrl1MouseMove);
  connect(view1_, &TpelImageCtrl::ZoomRequested, this, &ImagesPage::ZoomViews);
  connect(view2_, &TpelImageCtrl::ZoomRequested, this, &ImagesPage::ZoomViews);
  // Joined both ways without an endless loop: setValue emits valueChanged only when the value
  // changes, so the echo stops at the second bar.
  FollowScrolling(view1_, view2_);
  FollowScrolling(view2_, view1_);
  // The area's Resize events place the views, see eventFilter.
  viewArea_->installEventFilter(this);
  layout->addWidget(viewArea_, 1);

  // Mouse moves outside the views clear the colour readout; the bar's buttons are the bar's.
  QList<QWidget*> parts = {this,         toolBarFit_,  listView1_->viewport(),
                           panelColor1_, panelColor2_, panelColorDifference_};
  // Added one by one: the filter is not inherited by child widgets.
  for (QToolButton* button : toolBarFit_->findChildren<QToolButton*>()) parts << button;
  for (QWidget* part : parts) {
    part->setMouseTracking(true);
    part->installEventFilter(this);
  }
}

void ImagesPage::ShowImageRow(int row) {
  const ListRow& cells = row == 1 ? context_.session.Row1() : context_.session.Row2();
  // Slot 1 is list row 0 and slot 2 row 1.
  QTreeWidgetItem* item = listView1_->topLevelItem(row - 1);
  for (int column = 1; column < 8; ++column) {
    const size_t cell = static_cast<size_t>(column - 1);
    // Cells fill columns 1 to 7 in order, and any missing cell clears its column; three cells fill
    // columns 1 to 3 and blank 4 to 7.
    item->setText(column, cell < cells.size() ? QString::fromStdString(cells[cell]) : QString());
  }
  SetCellTips(item);
  FitColumns(listView1_, 1);
}

void ImagesPage::ShowImage(int slot) {
  // Any slot other than 1 goes to view 2.
  TpelImageCtrl* view = slot == 1 ? view1_ : view2_;
  view->ShowImage(slot == 1 ? context_.session.Image1() : context_.session.Image2());
  // A new picture can change the shown scale, so the buttons and label follow.
  ShowZoomState();
}

// The views' places: one fills the area in singular mode; otherwise view 1 keeps its width on
// the left and view 2 takes the rest.
void ImagesPage::TabSheet1Resize() {
  // Recomputed only beside each other: a page 1000 wide gives view 1 a width of 492.
  if (!toolButtonSingular_->isChecked()) view1Width_ = width() / 2 - 8;
  const QRect area = viewArea_->rect();
  if (toolButtonSingular_->isChecked()) {
    // Both views get the whole area; ToolButtonSingularClick hides one of them.
    view1_->setGeometry(area);
    view2_->setGeometry(area);
    ShowZoomState();
    return;
  }
  // Clamped to the area, so a narrow area leaves view 2 a width of zero rather than a negative
  // one.
  const int width1 = std::max(0, std::min(view1Width_, area.width()));
  view1_->setGeometry(0, 0, width1, area.height());
  view2_->setGeometry(width1, 0, area.width() - width1, area.height());
  ShowZoomState();
}

void ImagesPage::ToolButtonSingularClick() {
  // The button's checked state has already been toggled by the click, or set by the caller.
  if (toolButtonSingular_->isChecked()) {
    toolButtonIm1_->setEnabled(true);
    toolButtonIm2_->setEnabled(true);
    // Singular mode starts by showing image 1.
    toolButtonIm1_->setChecked(true);
    toolButtonIm2_->setChecked(false);
    view1_->setVisible(true);
    view2_->setVisible(false);
  } else {
    toolButtonIm1_->setEnabled(false);
    toolButtonIm2_->setEnabled(false);
    toolButtonIm1_->setChecked(false);
    toolButtonIm2_->setChecked(false);
    view1_->setVisible(true);
    view2_->setVisible(true);
  }
  // The views are placed again for the new mode, and the mode is stored in the settings.
  TabSheet1Resize();
  context_.session.settings().singularView = toolButtonSingular_->isChecked();
}

void ImagesPage::ShowImage1Only() {
  view1_->setVisible(true);
  view2_->setVisible(false);
  toolButtonIm2_->setChecked(false);
  toolButtonIm1_->setChecked(true);
}

void ImagesPage::ShowImage2Only() {
  view2_->setVisible(true);
  view1_->setVisible(false);
  toolButtonIm1_->setChecked(false);
  toolButtonIm2_->setChecked(true);
}

// "1" and "2" are plain buttons whose pressed look the program sets: a click on the pressed one
// changes nothing.
void ImagesPage::ToolButtonIm1Click() { ShowImage1Only(); }
void ImagesPage::ToolButtonIm2Click() { ShowImage2Only(); }

void ImagesPage::ToolButtonAdapt2Click() {
  context_.ReadControls();
  context_.session.Adapt2();
}

void ImagesPage::ToolButtonClear2Click() { context_.session.ClearImage2(); }

void ImagesPage::ToolButtonFitClick() {
  const bool fit = toolButtonFit_->isChecked();
  view1_->SetScaleToFit(fit);
  view2_->SetScaleToFit(fit);
  if (!fit) {
    // Leaving fit always lands at 100%, whatever zoom came before.
    view1_->SetScale(1.0);
    view2_->SetScale(1.0);
  }
  context_.session.settings().fitSize = fit;
  ShowZoomState();
}

void ImagesPage::ToolButtonActualSizeClick() {
  // Unchecking Fit and running its handler puts both views at scale 1.0.
  toolButtonFit_->setChecked(false);
  ToolButtonFitClick();
}

void ImagesPage::ZoomViews(double factor, const QPoint& anchor) {
  // Called directly there is no sending view; the visible one is used then.
  auto* from = qobject_cast<TpelImageCtrl*>(sender());
  if (!from) from = view1_->isVisible() ? view1_ : view2_;
  // The start is the view's current factor, fitted or fixed: fitted at 0.5 with one notch (1.25)
  // it becomes 0.625, shown as "63%".
  const double scale = std::clamp(from->Scale() * factor, TpelImageCtrl::kMinimumScale,
                                  TpelImageCtrl::kMaximumScale);
  // The other view takes the same scale and, through the scroll bars, the same place.
  TpelImageCtrl* other = from == view1_ ? view2_ : view1_;
  // The other view takes its scale first, so its scroll ranges are already large enough when the
  // scroll values of ZoomAbout are copied to it.
  other->SetScaleToFit(false);
  other->SetScale(scale);
  from->ZoomAbout(scale, anchor);
  toolButtonFit_->setChecked(false);
  context_.session.settings().fitSize = false;
  ShowZoomState();
}

void ImagesPage::FollowScrolling(TpelImageCtrl* from, TpelImageCtrl* to) {
  connect(from->horizontalScrollBar(), &QScrollBar::valueChanged, to->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(from->verticalScrollBar(), &QScrollBar::valueChanged, to->verticalScrollBar(),
          &QScrollBar::setValue);
}

void ImagesPage::ShowZoomState() {
  // View 1's scale is shown unless only view 2 has a picture.
  TpelImageCtrl* shown = view1_->HasImage() || !view2_->HasImage() ? view1_ : view2_;
  const bool fit = toolButtonFit_->isChecked();
  // 100% counts as on only when not fitting and view 1's scale is 1 within rounding.
  toolButtonActualSize_->setChecked(!fit && std::fabs(view1_->Scale() - 1.0) < 1e-9);
  labelZoom_->setText(shown->HasImage() ? QString("%1%").arg(std::lround(shown->Scale() * 100))
                                        : QString());
}

bool ImagesPage::FormKeyDown(QKeyEvent* event) {
  const int key = event->key();
  const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
  // Each command returns false where it does not apply, so the key can still act elsewhere.
  if ((key == Qt::Key_1 && keypad) || key == Qt::Key_PageUp) {
    // Choosing one image makes sense only in singular mode.
    if (!toolButtonSingular_->isChecked()) return false;
    ShowImage1Only();
    return true;
  }
  if ((key == Qt::Key_2 && keypad) || key == Qt::Key_PageDown) {
    if (!toolButtonSingular_->isChecked()) return false;
    ShowImage2Only();
    return true;
  }
  if (key == Qt::Key_3 && keypad) {
    // Num 3 toggles the mode, just as a click would toggle the button.
    toolButtonSingular_->setChecked(!toolButtonSingular_->isChecked());
    ToolButtonSingularClick();
    return true;
  }
  if (key == Qt::Key_Asterisk && keypad) {
    // Num * acts only when not fitted and Num / only when fitted; Num / lands at 100%.
    if (toolButtonFit_->isChecked()) return false;
    toolButtonFit_->setChecked(true);
    ToolButtonFitClick();
    return true;
  }
  if (key == Qt::Key_Slash && keypad) {
    if (!toolButtonFit_->isChecked()) return false;
    toolButtonFit_->setChecked(false);
    ToolButtonFitClick();
    return true;
  }
  return false;
}

void ImagesPage::pelImageCtrl1MouseMove(int x, int y) {
  TpelImage& image1 = context_.session.Image1();
  // No readout during an analysis run or while image 1 is empty.
  if (context_.session.AnalysisRunning() || image1.IsEmpty()) return;
  // Image 1's scale serves both views.
  const double scale = view1_->Scale();
  // Negative positions map to -1 and not to 0: x = -1 at scale 2 gives -0.5, which the cast would
  // truncate to 0, a pixel inside the picture.
  const int px = x < 0 ? -1 : static_cast<int>(x / scale);
  const int py = y < 0 ? -1 : static_cast<int>(y / scale);
  // Only the magnitude of Height is compared with the row.
  if (px < 0 || py < 0 || px >= image1.Width() || py >= std::abs(image1.Height())) {
    const QColor face = palette().color(QPalette::Button);
    PaintPanel(panelColor1_, face);
    PaintPanel(panelColor2_, face);
    for (QLabel* label : {labelR_, labelG_, labelB_}) label->setText("-");
    return;
  }
  const uint32_t color1 = image1.PixelColor(px, py);
  const TpelImage& image2 = context_.session.Image2();
  const bool inside2 = !image2.IsEmpty() && px < image2.Width() && py < std::abs(image2.Height());
  // Outside image 2 the second colour is 0, so the differences show minus image 1's components.
  const uint32_t color2 = inside2 ? image2.PixelColor(px, py) : 0;
  PaintPanel(panelColor1_, ColorFromBgr(color1));
  PaintPanel(panelColor2_, ColorFromBgr(color2));
  // Example: 0x00102030 has red 0x30 (48), green 0x20 (32) and blue 0x10 (16).
  const int shifts[3] = {0, 8, 16};  // red, green, blue in 0x00BBGGRR
  QLabel* labels[3] = {labelR_, labelG_, labelB_};
  for (int i = 0; i < 3; ++i) {
    const int component1 = static_cast<int>((color1 >> shifts[i]) & 0xFF);
    const int component2 = static_cast<int>((color2 >> shifts[i]) & 0xFF);
    // Each label shows image 2 minus image 1: red 64 against red 48 shows 16.
    labels[i]->setText(QString::number(component2 - component1));
  }
}

void ImagesPage::FormMouseMove() {
  // Already cleared: the return spares a palette change on every mouse move.
  if (labelR_->text() == "-" &&
      panelColor1_->palette().color(QPalette::Window) == palette().color(QPalette::Button))
    return;
  const QColor face = palette().color(QPalette::Button);
  PaintPanel(panelColor1_, face);
  PaintPanel(panelColor2_, face);
  for (QLabel* label : {labelR_, labelG_, labelB_}) label->setText("-");
}

void ImagesPage::ImageLoaded(int slot) {
  QToolButton* other = slot == 1 ? toolButtonIm2_ : toolButtonIm1_;
  // If the singular view shows the other image, singular mode is left, so the newly loaded image
  // is in sight.
  if (toolButtonSingular_->isChecked() && other->isChecked()) {
    toolButtonSingular_->setChecked(false);
    ToolButtonSingularClick();
  }
}

void ImagesPage::EnableCommands(bool idle) {
  toolButtonAdapt2_->setEnabled(idle);
  toolButtonClear2_->setEnabled(idle);
}

QList<QWidget*> ImagesPage::KeyForwardingControls() const { return {listView1_}; }

void ImagesPage::ShowSettings(const Settings& settings) {
  // Each button is set and its handler run, so views, scale and settings follow as if clicked.
  toolButtonSingular_->setChecked(settings.singularView);
  ToolButtonSingularClick();
  toolButtonFit_->setChecked(settings.fitSize);
  ToolButtonFitClick();
}

void ImagesPage::ReadControls(Settings& settings) const {
  settings.singularView = toolButtonSingular_->isChecked();
  settings.fitSize = toolButtonFit_->isChecked();
}

bool ImagesPage::eventFilter(QObject* watched, QEvent* event) {
  // The view area is watched for its size only; the views themselves show the readout.
  if (watched == viewArea_) {
    // Resizes of the area place the views; its mouse moves do nothing here.
    if (event->type() == QEvent::Resize) TabSheet1Resize();
  } else if (watched == listView1_->viewport() && event->type() == QEvent::Resize) {
    // A new list width refits the columns.
    FitColumns(listView1_, 1);
  } else if (event->type() == QEvent::MouseMove) {
    FormMouseMove();
  }
  // Events are not consumed; each watched widget still handles them.
  return QWidget::eventFilter(watched, event);
}

void ImagesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // View 1's width beside view 2 depends on the page width, so the views are placed again.
  TabSheet1Resize();
}

}  // namespace pelmora
