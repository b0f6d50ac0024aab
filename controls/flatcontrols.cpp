/*
 * Implements a button strip, a two-state text field and a framed edit box. In the strip nearly
 * every setter stores its value and ends in ReCreate, which lays out buttons and separators and
 * then reapplies hints and styles; clicks go through Clicked, which enforces the groups before it
 * reports an image index. The text field computes font and positions in CalcParams, and painting
 * only uses the results. The edit box draws its own frame from its hot and focus state, and stays
 * registered as a flat control from constructor to destructor.
 */
#include "controls/flatcontrols.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

#include "controls/drawsupport.h"
#include "controls/flatinit.h"
#include "core/formats.h"

using core::CallEvent;
using core::CStrings;
using core::GetDecNumbers;

namespace controls {

using gui::CBufferedPaint;
using gui::CCanvas;
using gui::CSysColor;
using gui::CWidget;
using gui::SysColor;

// ---- CFlatButtons ----

CFlatButtons::CFlatButtons(QWidget* owner) : CWidget(owner) {
  AssignNameIfNeed(this);
  FHints.OnChange = [this](CStrings&) { ApplyHints(); };
}

void CFlatButtons::SetImages(const std::vector<QIcon>& images) {
  // Icons given in code end the link to a list; without the disconnect, the old list's next change
  // would overwrite them.
  disconnect(FImageListChanged);
  FImageList = nullptr;
  FImages = images;
  ReCreate();
}

void CFlatButtons::SetImages(CImageList* images) {
  // Setting the same list again does nothing. That includes null while icons given in code are in
  // use: they stay.
  if (images == FImageList) return;
  disconnect(FImageListChanged);
  FImageList = images;
  if (images) FImageListChanged = connect(images, &CImageList::Changed, this, [this] { TakeListImages(); });
  TakeListImages();
}

void CFlatButtons::TakeListImages() {
  FImages.clear();
  if (FImageList)
    for (int i = 0; i < FImageList->Count(); ++i) FImages.push_back(FImageList->Icon(i));
  ReCreate();
}

void CFlatButtons::SetButtonsCount(int n) {
  n = std::max(0, n);
  while (int(FButtons.size()) > n) {
    // Deleting the button also removes it from its parent and drops its click connection, so the
    // captured pointer is not used afterwards.
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (int(FButtons.size()) < n) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->show();
    connect(b, &QToolButton::clicked, this, [this, b] { Clicked(b); });
    FButtons.push_back(b);
  }
  ReCreate();
}

void CFlatButtons::SetSeparators(const QString& text) {
  FSeparatorsText = text;
  std::vector<int> numbers;
  std::string s = text.toStdString();
  GetDecNumbers(s.c_str(), numbers);
  // Each number is the index of the button after which a separator stands. One frame is kept per
  // number, because ReCreate uses the same index for both vectors.
  FSeparatorPos = numbers;
  while (FSeparators.size() > FSeparatorPos.size()) {
    delete FSeparators.back();
    FSeparators.pop_back();
  }
  while (FSeparators.size() < FSeparatorPos.size()) {
    auto* f = new QFrame(this);
    f->setFrameShape(QFrame::VLine);
    f->setFrameShadow(QFrame::Sunken);
    f->show();
    FSeparators.push_back(f);
  }
  ReCreate();
}

void CFlatButtons::ReCreate() {
  // Nothing is laid out until the images cover every button from FFirstIndex on. Each setter that
  // affects the layout calls this again, so they can be used in any order.
  if (FImages.empty() || int(FImages.size()) < FFirstIndex + int(FButtons.size())) return;
  int x = 0;
  size_t next = 0;
  for (size_t j = 0; j < FButtons.size(); ++j) {
    QToolButton* b = FButtons[j];
    b->setIcon(FImages[size_t(FFirstIndex) + j]);
    b->setGeometry(x, 0, FButtonsWidth, FButtonsHeight);
    x += FButtonsWidth;
    // The positions are walked once alongside the buttons, so they must ascend without repeats;
    // one that is never matched holds back all after it. With buttons 20 wide and a separator
    // after button 1, the buttons start at 0, 20 and 46.
    if (next < FSeparatorPos.size() && FSeparatorPos[next] == int(j)) {
      FSeparators[next]->setGeometry(x, 0, 6, FButtonsHeight);
      x += 6;
      ++next;
    }
  }
  ApplyHints();
  ApplyStyles();
  resize(x, FButtonsHeight);
}

void CFlatButtons::ApplyHints() {
  // Surplus hints are ignored, and buttons beyond the last hint keep the tooltip they have.
  for (int i = 0; i < int(FButtons.size()) && i < FHints.Count(); ++i)
    FButtons[size_t(i)]->setToolTip(QString::fromStdString(FHints.Get(i)));
}

void CFlatButtons::SetButtonsStyles(const QString& styles) {
  FStyles = styles;
  ApplyStyles();
}

void CFlatButtons::ApplyStyles() {
  // Per child: ";" leaves it unchanged; otherwise a group index, a style character ("+"
  // lets every button of the group be up) and a separator character.
  std::string s = FStyles.toStdString();
  // In "1-;1-;;2+" buttons 0 and 1 form group 1, button 2 is left alone and button 3 is in group
  // 2, which may be all up. The style character is required after the number, since the next
  // character is always taken as the style.
  size_t pos = 0;
  for (QToolButton* b : FButtons) {
    if (pos >= s.size()) break;
    if (s[pos] == ';') {
      ++pos;
      continue;
    }
    int group = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') group = group * 10 + (s[pos++] - '0');
    char style = pos < s.size() ? s[pos++] : 0;
    if (pos < s.size()) ++pos;
    // Group 0 makes a plain push button. The two properties are read back by Clicked.
    b->setCheckable(group != 0);
    b->setProperty("GroupIndex", group);
    b->setProperty("AllowAllUp", style == '+');
  }
}

void CFlatButtons::Clicked(QToolButton* button) {
  // The button has already toggled itself when clicked arrives, so isChecked() is the new state.
  // The setChecked calls below do not emit clicked and so do not come back here.
  int group = button->property("GroupIndex").toInt();
  if (group != 0 && button->isChecked()) {
    for (QToolButton* other : FButtons)
      if (other != button && other->property("GroupIndex").toInt() == group) other->setChecked(false);
  } else if (group != 0 && !button->property("AllowAllUp").toBool()) {
    button->setChecked(true);  // one button of a group stays down
  }
  auto it = std::find(FButtons.begin(), FButtons.end(), button);
  // Handlers get the image index, not the position: with FFirstIndex 10 the third button reports
  // 12.
  int index = FFirstIndex + int(it - FButtons.begin());
  update();
  CallEvent(OnButtonClick, static_cast<QObject*>(this), index);
  if (ButtonClicked) ButtonClicked(this, index);
}

// ---- CFlatCheckBox ----

CFlatCheckBox::CFlatCheckBox(QWidget* owner) : CFlatSunken(owner) {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SysColor(CSysColor::clWindow));
  setPalette(pal);
  SetOpaque(true);
  AssignNameIfNeed(this);
}

void CFlatCheckBox::SetChecked(bool checked) {
  // The state is stored before the handlers run, so they read the new value from GetChecked.
  FChecked = checked;
  update();
  CallEvent(OnChange, static_cast<QObject*>(this), checked);
  if (Changed) Changed(this, checked);
}

void CFlatCheckBox::CalcParams() {
  // A width of at least 3 leaves one pixel or more for text between the one-pixel side margins.
  if (!parentWidget() || ClientWidth() < 3 || ClientHeight() <= 0) return;
  QFont f = font();
  // The search starts at the client height and steps down a pixel at a time. At MinFontPixels it
  // stops even if a text is still too wide. Both texts share the font, so toggling does not change
  // its size.
  int pixels = std::max(MinFontPixels, ClientHeight());
  auto wider = [&](const QFont& font) {
    QFontMetrics fm(font);
    return fm.horizontalAdvance(FFalse) > ClientWidth() - 2 || fm.horizontalAdvance(FTrue) > ClientWidth() - 2;
  };
  f.setPixelSize(pixels);
  while (pixels > MinFontPixels && wider(f)) f.setPixelSize(--pixels);
  setFont(f);
  QFontMetrics fm(f);
  auto place = [&](const QString& s) {
    // In a client 40 wide a text of 20 starts at 10. The y may turn negative when the font's line
    // height exceeds the client height, which keeps the text centred.
    return QPoint(((ClientWidth() - 2 - fm.horizontalAdvance(s)) >> 1) + 1, (ClientHeight() - fm.height()) >> 1);
  };
  FFalsePos = place(FFalse);
  FTruePos = place(FTrue);
  update();
}

void CFlatCheckBox::resizeEvent(QResizeEvent* event) {
  CFlatSunken::resizeEvent(event);
  CalcParams();
}

void CFlatCheckBox::PaintClient(QPainter& p) {
  CBufferedPaint buffer(p, QRect(0, 0, ClientWidth(), ClientHeight()), false);
  QPainter& bp = buffer.Painter();
  bp.fillRect(QRect(0, 0, ClientWidth(), ClientHeight()), palette().color(QPalette::Window));
  bp.setFont(font());
  CCanvas canvas(bp);
  const QString& text = FChecked ? FTrue : FFalse;
  QPoint at = FChecked ? FTruePos : FFalsePos;
  if (!text.isEmpty()) canvas.TextOut(at.x(), at.y(), text, palette().color(QPalette::WindowText));
}

void CFlatCheckBox::mousePressEvent(QMouseEvent* event) {
  CFlatSunken::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  KillFocus();
  SetChecked(!FChecked);
}

// ---- CFlatEdit ----

CFlatEdit::CFlatEdit(QWidget* owner) : QLineEdit(owner) {
  AssignNameIfNeed(this);
  setFrame(false);
  // Leaves room for the two one-pixel rings that paintEvent draws over the edges.
  setTextMargins(2, 2, 2, 2);
  // Without tracking, moves arrive only while a button is held, and the frame would not turn hot
  // on hovering.
  setMouseTracking(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
  // The callback captures this, so the destructor has to unregister it.
  RegisterFlatControl(this, [this](const QPoint& p) { return IsMouseInside(p); });
}

CFlatEdit::~CFlatEdit() { UnregisterFlatControl(this); }

void CFlatEdit::SetPopupEnabled(bool on) {
  FPopupEnabled = on;
  setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::PreventContextMenu);
}

void CFlatEdit::paintEvent(QPaintEvent* event) {
  // The base class paints first, so that its background does not cover the frame.
  QLineEdit::paintEvent(event);
  QPainter p(this);
  CCanvas canvas(p);
  if (FHot || hasFocus())
    DrawSunkenBorder(canvas, this);
  else
    DrawFlatBorder(canvas, this);
}

bool CFlatEdit::IsMouseInside(const QPoint& screenPoint) {
  if (rect().contains(mapFromGlobal(screenPoint))) return true;
  // Besides answering, this cools the control down: a point outside clears the hot state and
  // repaints the flat frame.
  FHot = false;
  update();
  return false;
}

void CFlatEdit::mouseMoveEvent(QMouseEvent* event) {
  // EnterFlatControl is asked only while the control is not hot, and the frame changes only if it
  // agrees.
  if (!FHot && EnterFlatControl(this)) {
    FHot = true;
    update();
  }
  QLineEdit::mouseMoveEvent(event);
}

void CFlatEdit::mouseDoubleClickEvent(QMouseEvent*) {
  // A double click hands the focus on.
  if (QWidget* p = parentWidget()) p->setFocus(Qt::OtherFocusReason);
}

void CFlatEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && !FPopupEnabled && RightMouseUp)
    RightMouseUp(this, event->position().toPoint());
  QLineEdit::mouseReleaseEvent(event);
}

void CFlatEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The frame depends on hasFocus(), so both focus events request a repaint.
  update();
}

void CFlatEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

}  // namespace controls
