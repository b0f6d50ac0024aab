/*
 * Couples a text grid with a scroll bar at its right edge and keeps their sizes and offset in
 * step. Line, page and offset requests of the grid go to the bar, whose model reports the change
 * back so that the owner can refill the rows. Sizes flow either from a grid size outwards
 * (LayoutFor) or from a window size inwards (AdjustSize). FSyncSize and FInLayout keep one
 * direction from setting off the other.
 */
#include "controls/flatlistbox.h"

#include <QResizeEvent>

#include "controls/flatinit.h"

namespace controls {

CFlatListBox::CFlatListBox(QWidget* owner) : CTransparentControl(owner) {
  AssignNameIfNeed(this);
  FText = new CFlatText(this);
  FBar = new CFlatScrollBar(this);
  FBar->hide();
  FBar->SetSafeVisible(false);
  CTextGrid& g = FText->Grid();
  g.OnLineUp = [this](CTextGrid&) { FBar->DoLineUp(); };
  g.OnLineDown = [this](CTextGrid&) { FBar->DoLineDown(); };
  g.OnPageUp = [this](CTextGrid&) { FBar->DoPageUp(); };
  g.OnPageDown = [this](CTextGrid&) { FBar->DoPageDown(); };
  g.OnSetFirstOffset = [this](CTextGrid&, int ofs) { FBar->SetOffset(ofs); };
  CScrollModel& m = FBar->Model();
  m.OnBeforeChangeOffset = [this](int&) {
    if (Grid().Focused()) Grid().DoApplyChanges();
  };
  // The owner writes the new page first; a backup taken earlier would still hold the old rows.
  m.OnChangeOffset = [this](int ofs) {
    if (OnChangeOffset) OnChangeOffset(this, ofs);
    if (Grid().Focused()) Grid().DoGetBackUpText();
  };
  FBar->VisibleChanged = [this](CFlatSunken*, bool) { DoVisibleChanged(); };
  FText->SetLoaded(true);
  FBar->SetLoaded(true);
  FText->move(0, 0);
  FText->show();
}

CFlatListBox::~CFlatListBox() {
  delete FBar;
  FBar = nullptr;
  delete FText;
  FText = nullptr;
}

void CFlatListBox::GetPageSize(int w, int h, int& sx, int& sy, int& dx, int& dy) {
  if (OnGetPageSize) {
    OnGetPageSize(this, w, h, sx, sy, dx, dy);
    return;
  }
  sx = 1;
  sy = 1;
  dx = w;
  dy = h;
}

// The grid is sized first because the bar's height and page come from the result. FSyncSize is off
// during SetBounds, which could otherwise fit the grid again through AdjustSize.
void CFlatListBox::LayoutFor(bool client, int a, int b) {
  FInLayout = true;
  if (client)
    Grid().SetClientGridSize(a, b);
  else
    Grid().SetGridSize(a, b);
  FBar->move(FText->Width(), 0);
  int sx, sy, dx, dy;
  GetPageSize(Grid().ClientDX(), Grid().ClientDY(), sx, sy, dx, dy);
  FBar->SetHeightLinePage(FText->Height(), sy, dy);
  FSyncSize = false;
  SetBounds(Left(), Top(), FText->Width() + FBar->Width(), FText->Height());
  FSyncSize = true;
  FInLayout = false;
}

void CFlatListBox::SetGridSize(int cols, int rows) { LayoutFor(false, cols, rows); }

void CFlatListBox::SetClientGridSize(int dx, int dy) { LayoutFor(true, dx, dy); }

// barWidth is a guess, taken off the width before the page is known. With width 200 and a guess of
// 16 the grid is tried at 184; if that page needs a bar of width 0, the second pass tries 200 and
// accepts, so the recursion is at most one call deep.
void CFlatListBox::AdjustSize(int width, int height, int barWidth, bool accept) {
  int w = width - barWidth, h = height;
  int cdx = w, cdy = h;
  Grid().WindowSizeToClientGridSize(cdx, cdy);
  int sx, sy, dx, dy;
  GetPageSize(cdx, cdy, sx, sy, dx, dy);
  Grid().AdjustWindowSize(w, h);
  const int newBar = FBar->GetWidthByHeightLinePage(h, sy, dy);
  if (accept || newBar == barWidth) {
    const bool inLayout = FInLayout;
    FInLayout = true;
    FBar->SetHeightLinePage(h, sy, dy);
    FText->SetBounds(FText->Left(), FText->Top(), w, h);
    FBar->move(FText->Width(), 0);
    FInLayout = inLayout;
    return;
  }
  AdjustSize(width, height, newBar, true);
}

void CFlatListBox::SetBounds(int left, int top, int width, int height) {
  if (FSyncSize && (width != Width() || height != Height())) {
    AdjustSize(width, height, FBar->Width(), false);
    height = FText->Height();
    width = FText->Width() + FBar->Width();
  }
  // Recorded before the base call, so that resizeEvent recognises a resize made here and does not
  // fit the parts twice.
  FBoundsSize = QSize(std::max(0, width), std::max(0, height));
  CTransparentControl::SetBounds(left, top, width, height);
}

void CFlatListBox::resizeEvent(QResizeEvent* event) {
  CTransparentControl::resizeEvent(event);
  if (!FSyncSize || FInLayout || event->size() == FBoundsSize) return;
  // Resized by a layout of the parent: grid and bar fill the new size.
  AdjustSize(width(), height(), FBar->Width(), false);
}

// With AutoSizeX the control's width follows grid and bar; otherwise the control keeps its width
// and the grid takes what the bar leaves.
void CFlatListBox::DoVisibleChanged() {
  if (FInLayout) return;
  if (Grid().AutoSizeX()) {
    FSyncSize = false;
    SetClientSize(FText->Width() + FBar->Width(), ClientHeight());
    FSyncSize = true;
  } else {
    FText->SetBounds(FText->Left(), FText->Top(), ClientWidth() - FBar->Width(), FText->Height());
    FBar->move(FText->Width(), 0);
  }
}

void CFlatListBox::BeginUpdate() {
  FUpdating = true;
  FText->BeginUpdate();
  FBar->BeginUpdate();
}

void CFlatListBox::EndUpdate() {
  FText->EndUpdate();
  FBar->EndUpdate();
  if (Grid().SimpleMode()) FBar->repaint();
  FUpdating = false;
}

}  // namespace controls
