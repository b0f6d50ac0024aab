/*
 * Places an inner widget and a scroll bar side by side and passes the scroll position between
 * them. The bar's offset goes out through ScrollTo, while the line count and top line come back
 * through DoOpenCountChanged and DoTopItemChanged. SetBounds and resizeEvent share Layout, and
 * FInLayout stops the size and bar changes made there from starting another pass.
 */
#include "controls/scrolledcontrol.h"

#include <QResizeEvent>

namespace controls {

using gui::CWidget;

CScrolledControl::CScrolledControl(QWidget* owner) : CTransparentControl(owner) {
  FBar = new CFlatScrollBar(this);
  FBar->hide();
  FBar->SetSafeVisible(false);
  FBar->SetMinOfs(0);
  FBar->SetLineSize(1);
  FBar->Model().OnChangeOffset = [this](int offset) { ScrollTo(offset); };
  FBar->VisibleChanged = [this](CFlatSunken*, bool) { DoChangeScroll(); };
  FBar->SetLoaded(true);
}

CScrolledControl::~CScrolledControl() {
  // The bar goes first and its pointer is cleared, so reports arriving while the inner control is
  // destroyed find no bar and do nothing.
  delete FBar;
  FBar = nullptr;
  delete FInner;
  FInner = nullptr;
}

void CScrolledControl::SetInner(QWidget* inner) {
  FInner = inner;
  if (FInner) FInner->setParent(this);
}

int CScrolledControl::InnerFrameHeight() const {
  if (auto* w = qobject_cast<CWidget*>(FInner)) return w->NonClient().top() + w->NonClient().bottom();
  return FInner ? FInner->contentsMargins().top() + FInner->contentsMargins().bottom() : 0;
}

void CScrolledControl::Layout(int width, int& height) {
  int innerWidth = width - FBar->Width();
  FInLayout = true;
  const int h = GetAlignHeight();
  if (h > 1 && FInner) {
    // The inner client height rounded down to whole lines, never below one line.
    const int clientH = height - InnerFrameHeight();
    // With 16-pixel lines, a frame of 4 and height 110, the client height is 106, or 6 whole
    // lines: 110 + 96 - 106 = 100.
    if (h < clientH)
      height += (clientH / h) * h;
    else
      height += h;
    height -= clientH;
  }
  if (FInner) FInner->setGeometry(0, 0, innerWidth, height);
  // Asked only after the inner control has its new height, since a subclass may count its lines
  // from it. The bar's width follows from the page, so the inner width may need a second pass.
  const int page = GetPageSize();
  const int w = FBar->GetWidthByHeightLinePage(height, 1, page);
  if (w != FBar->Width()) {
    innerWidth = width - w;
    if (FInner) FInner->setGeometry(0, 0, innerWidth, height);
  }
  FBar->move(innerWidth, 0);
  FBar->SetHeightLinePage(height, 1, page);
  FInLayout = false;
}

void CScrolledControl::SetBounds(int left, int top, int width, int height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  Layout(width, height);
  FInLayout = true;  // the resize below is this layout's
  CTransparentControl::SetBounds(left, top, width, height);
  FInLayout = false;
}

void CScrolledControl::resizeEvent(QResizeEvent* event) {
  CTransparentControl::resizeEvent(event);
  if (FInLayout) return;
  // Resized by a layout of the parent: the parts follow without snapping the window.
  int height = Height();
  Layout(Width(), height);
}

void CScrolledControl::SetLinesCount(int n) {
  // Six lines of 16 with a frame of 4 give 100, a height that Layout's snapping leaves unchanged.
  SetBounds(Left(), Top(), Width(), n * GetAlignHeight() + InnerFrameHeight());
}

void CScrolledControl::DoChangeScroll() {
  if (FInLayout || !FInner) return;
  const int innerWidth = ClientWidth() - FBar->Width();
  FInner->resize(innerWidth, FInner->height());
  FBar->move(innerWidth, 0);
}

void CScrolledControl::DoOpenCountChanged(int count) {
  if (!FBar) return;  // being destroyed
  // Offsets are line indexes from 0, so ten open lines end at 9.
  FBar->SetMaxOfs(count - 1);
  DoChangeScroll();
}

void CScrolledControl::DoTopItemChanged(int top) {
  if (FBar) FBar->SetOffset(top);
}

void CScrolledControl::focusInEvent(QFocusEvent* event) {
  if (FInner && FInner->focusPolicy() != Qt::NoFocus)
    FInner->setFocus();
  else
    CTransparentControl::focusInEvent(event);
}

}  // namespace controls
