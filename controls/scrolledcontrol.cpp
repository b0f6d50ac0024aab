#include "controls/scrolledcontrol.h"

#include <QStyle>

CScrolledControl::CScrolledControl(QWidget* owner) : CTransparentControl(owner) {
  FBar = new QScrollBar(Qt::Vertical, this);
  FBar->hide();
  FBar->setMinimum(0);
  FBar->setSingleStep(1);
  connect(FBar, &QScrollBar::valueChanged, this, [this](int offset) { ScrollTo(offset); });
}

CScrolledControl::~CScrolledControl() {
  delete FBar;
  FBar = nullptr;
  delete FInner;
  FInner = nullptr;
}

void CScrolledControl::SetInner(QWidget* inner) {
  FInner = inner;
  if (FInner) FInner->setParent(this);
}

int CScrolledControl::InnerFrameHeight(int, int) const {
  if (auto* w = qobject_cast<CWidget*>(FInner)) return w->NonClient().top() + w->NonClient().bottom();
  return FInner ? FInner->contentsMargins().top() + FInner->contentsMargins().bottom() : 0;
}

void CScrolledControl::SetBounds(int left, int top, int width, int height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  int barWidth = !FBar->isHidden() ? FBar->sizeHint().width() : 0;
  int innerWidth = width - barWidth;
  FInLayout = true;
  const int h = GetAlignHeight();
  if (h > 1 && FInner) {
    // The inner client height rounded down to whole lines, never below one line.
    int frame = InnerFrameHeight(innerWidth, height);
    int clientH = height - frame;
    if (h < clientH)
      height += (clientH / h) * h;
    else
      height += h;
    height -= clientH;
  }
  if (FInner) FInner->setGeometry(0, 0, innerWidth, height);
  const int page = GetPageSize();
  bool needBar = FBar->maximum() > 0 && FBar->maximum() + 1 > page;
  FBar->setPageStep(page);
  int w = needBar ? FBar->sizeHint().width() : 0;
  if (w != barWidth) innerWidth = width - w;
  if (FInner) FInner->setGeometry(0, 0, innerWidth, height);
  FBar->setGeometry(innerWidth, 0, w, height);
  FBar->setVisible(needBar);
  FInLayout = false;
  CTransparentControl::SetBounds(left, top, width, height);
}

void CScrolledControl::SetLinesCount(int n) {
  int frame = InnerFrameHeight(FInner ? FInner->width() : 0, FInner ? FInner->height() : 0);
  SetBounds(Left(), Top(), Width(), n * GetAlignHeight() + frame);
}

void CScrolledControl::BarVisibilityChanged() {
  if (FInLayout || !FInner) return;
  int barWidth = !FBar->isHidden() ? FBar->width() : 0;
  FInner->resize(ClientWidth() - barWidth, FInner->height());
  FBar->move(FInner->width(), 0);
}

void CScrolledControl::DoOpenCountChanged(int count) {
  bool wasVisible = !FBar->isHidden();
  FBar->setMaximum(std::max(0, count - 1));
  bool needBar = count > GetPageSize();
  if (needBar != wasVisible) {
    if (needBar) FBar->resize(FBar->sizeHint().width(), height());
    FBar->setVisible(needBar);
    BarVisibilityChanged();
  }
}

void CScrolledControl::DoTopItemChanged(int top) { FBar->setValue(top); }

void CScrolledControl::focusInEvent(QFocusEvent* event) {
  if (FInner && FInner->focusPolicy() != Qt::NoFocus)
    FInner->setFocus();
  else
    CTransparentControl::focusInEvent(event);
}
