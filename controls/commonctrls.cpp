/*
 * Thin widgets over Qt's own, where the main work is laying out tabs. A change of sheets or
 * images, or a resize at fixed width, leads to CPageControl::SetWidths, which stores one tab
 * width; the tab bar reads it for its size hints, and the sheets then fit their captions to it
 * through BoundCaption. Icons have to be set before the widths, because an icon takes room from
 * the caption. A stored width of 0 means that tabs keep their natural size.
 */
#include "controls/commonctrls.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"

namespace controls {

CGroupBox::CGroupBox(QWidget* owner) : QGroupBox(owner) { AssignNameIfNeed(this); }

CTabSheet::CTabSheet(QWidget* owner) : QWidget(owner) { AssignNameIfNeed(this); }

// Walks up all the parents, because QTabWidget keeps its pages in an inner stack and so is not
// their direct parent. Null for a sheet outside a page control.
CPageControl* CTabSheet::PageControl() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* pc = qobject_cast<CPageControl*>(w)) return pc;
  return nullptr;
}

void CTabSheet::SetCaption(const QString& caption) {
  FCaption = caption;
  BoundCaption();
}

void CTabSheet::SetImageIndex(int index) {
  FImageIndex = index;
  if (CPageControl* pc = PageControl()) pc->SetImageIndexes();
}

// The full text stays in FCaption, so each call shortens it afresh and a widened tab gets its
// letters back. A sheet that is not yet a tab is left alone; AddSheet calls again once it is.
void CTabSheet::BoundCaption() {
  CPageControl* pc = PageControl();
  if (!pc) return;
  int index = pc->indexOf(this);
  if (index < 0) return;
  QString text = FCaption;
  if (pc->GetFixedWidth() && pc->TabWidth() > 0) {
    int room = pc->CaptionRoom();
    // The icon and a gap of 4 take their share: a tab 100 wide, in a style with 24 of tab spacing,
    // has room for 68, or 48 with an icon 16 wide.
    if (!pc->tabIcon(index).isNull()) room -= pc->iconSize().width() + 4;
    text = ShortenText(QFontMetrics(pc->tabBar()->font()), FCaption, room);
  }
  pc->setTabText(index, text);
  pc->setTabToolTip(index, text != FCaption ? FCaption : QString());
}

namespace {
// Tabs of one fixed width when the page control asks for it.
class CFixedTabBar : public QTabBar {
 public:
  explicit CFixedTabBar(CPageControl* pages) : QTabBar(pages), FPages(pages) {}

 protected:
  QSize tabSizeHint(int index) const override {
    QSize s = QTabBar::tabSizeHint(index);
    if (FPages->GetFixedWidth() && FPages->TabWidth() > 0) s.setWidth(FPages->TabWidth());
    return s;
  }
  // With the minimum equal to the hint, the bar cannot squeeze tabs below the fixed width when
  // room is short.
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

 private:
  CPageControl* FPages;
};
}  // namespace

CPageControl::CPageControl(QWidget* owner) : QTabWidget(owner) {
  setTabBar(new CFixedTabBar(this));
  AssignNameIfNeed(this);
}

int CPageControl::CaptionRoom() const {
  return FTabWidth - style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabBar()) - 8;
}

void CPageControl::AddSheet(CTabSheet* sheet) {
  if (indexOf(sheet) < 0) addTab(sheet, sheet->GetCaption());
  SetImageIndexes();
  sheet->BoundCaption();
}

void CPageControl::SetImages(CImageList* images) {
  if (images == FImages) return;
  // The old list must be let go first, or its changes would go on refreshing these tabs.
  disconnect(FImagesChanged);
  FImages = images;
  if (images) FImagesChanged = connect(images, &CImageList::Changed, this, [this] { SetImageIndexes(); });
  SetImageIndexes();
}

void CPageControl::SetImageIndexes() {
  if (FImages) setIconSize(QSize(FImages->GetWidth(), FImages->GetHeight()));
  for (int i = 0; i < count(); ++i) {
    auto* sheet = qobject_cast<CTabSheet*>(widget(i));
    if (sheet) setTabIcon(i, FImages ? FImages->Icon(sheet->GetImageIndex()) : QIcon());
  }
  SetWidths();
  updateGeometry();
}

void CPageControl::SetActivePage(CTabSheet* sheet) {
  if (sheet && indexOf(sheet) >= 0) setCurrentWidget(sheet);
}

std::vector<QObject*> CPageControl::StreamedChildren() const {
  // The tab bar and the page stack are the control's own; the sheets in tab order and any
  // other named child are streamed.
  std::vector<QObject*> list;
  // Sheets are children of the inner stack and not of this control, so this loop misses them and
  // the tabs supply them below.
  for (QObject* child : children())
    if (child != tabBar() && !qobject_cast<QStackedWidget*>(child)) list.push_back(child);
  for (int i = 0; i < count(); ++i) list.push_back(widget(i));
  return list;
}

void CPageControl::InsertStreamedChild(QObject* child) {
  if (auto* sheet = qobject_cast<CTabSheet*>(child)) AddSheet(sheet);
}

void CPageControl::Loaded() { SetImageIndexes(); }

void CPageControl::SetButtons(bool buttons) {
  FButtons = buttons;
  setDocumentMode(buttons);
  tabBar()->setDrawBase(!buttons);
}

void CPageControl::SetFixedWidth(bool fixed) {
  FFixedWidth = fixed;
  SetWidths();
}

void CPageControl::SetWidths() {
  VisibleCount = unsigned(count());
  if (!FFixedWidth || VisibleCount == 0) {
    FTabWidth = 0;
  } else {
    int n = int(VisibleCount);
    // Four tabs in a width of 400 get (400 - 12 + 3) / 4 - 2 = 95 each. A control too narrow for
    // its tabs gives 0, which BoundCaption and the tab bar take as no fixed width.
    FTabWidth = std::max(0, (width() - 3 * n + 3) / n - 2);
    tabBar()->setExpanding(false);
    tabBar()->setElideMode(Qt::ElideNone);
    tabBar()->setUsesScrollButtons(false);
  }
  for (int i = 0; i < count(); ++i)
    if (auto* sheet = qobject_cast<CTabSheet*>(widget(i))) sheet->BoundCaption();
}

void CPageControl::resizeEvent(QResizeEvent* event) {
  QTabWidget::resizeEvent(event);
  if (FFixedWidth) SetWidths();
}

CCheckBox::CCheckBox(QWidget* owner) : QCheckBox(owner) { AssignNameIfNeed(this); }

void CCheckBox::SetTransparent(bool transparent) {
  FTransparent = transparent;
  setAutoFillBackground(!transparent);
  setAttribute(Qt::WA_NoSystemBackground, transparent);
}

CButton::CButton(QWidget* owner) : QPushButton(owner) { AssignNameIfNeed(this); }

void CButton::SetBackColor(const QColor& color) {
  FBackColor = color;
  QPalette pal = palette();
  pal.setColor(QPalette::Button, color);
  setPalette(pal);
}

CTrackBar::CTrackBar(QWidget* owner) : QSlider(Qt::Horizontal, owner) {
  AssignNameIfNeed(this);
  setTickPosition(QSlider::TicksBelow);
}

void CTrackBar::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  if (!SelectRange || SelEnd <= SelStart || maximum() <= minimum()) return;
  // The selection range: a bar under the groove between the two positions.
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  auto at = [&](int v) {
    return groove.left() + QStyle::sliderPositionFromValue(minimum(), maximum(), v, groove.width());
  };
  QPainter p(this);
  // In a groove 200 wide with values from 0 to 100, a selection of 25 to 75 starts 50 pixels in
  // and is 100 wide.
  p.fillRect(QRect(at(SelStart), groove.center().y() - 2, at(SelEnd) - at(SelStart), 4), palette().highlight());
}

}  // namespace controls
