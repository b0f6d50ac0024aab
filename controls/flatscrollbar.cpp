/*
 * Turns a range, a line size and a page size into an offset and a thumb, and lets the mouse drive
 * them. The model does the arithmetic; two callbacks set in the widget's constructor carry its
 * changes back, one moving the thumb, the other rerunning CalcParams for geometry and visibility.
 * A left press becomes a drag, paging or a held button, and the last two repeat through one shared
 * timer. Dragging bypasses the first callback, so the mouse handler places the thumb itself.
 */
#include "controls/flatscrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

#include "controls/flatinit.h"
#include "gui/canvas.h"
#include "gui/events.h"

namespace controls {

using gui::CCanvas;
using gui::CEdgeKind;
using gui::CSysColor;
using gui::CTimer;
using gui::SysColor;

// ---- CScrollModel ----

void CScrollModel::Clamp() {
  // The upper limit goes first so that FMinOfs wins when a page is larger than the range and
  // FMaxTop falls below FMinOfs.
  if (FOffset > FMaxTop) FOffset = FMaxTop;
  if (FOffset < FMinOfs) FOffset = FMinOfs;
}

void CScrollModel::Recalc() {
  FPageStep = FLineSize * FPageSize;
  // With offsets 0 to 99, a line size of 1 and a page size of 10, FMaxTop is 99 + 1 - 10 = 90: the
  // last page shows 90 to 99.
  FMaxTop = FMaxOfs + 1 - FPageStep;
  Clamp();
  if (ParamsChanged) ParamsChanged();
}

void CScrollModel::SetOffset(int v) {
  v = std::max(std::min(v, FMaxTop), FMinOfs);
  if (v == FOffset) return;
  if (OnBeforeChangeOffset) OnBeforeChangeOffset(v);
  // The handler gets v by reference and can veto the change by setting it back to the current
  // offset.
  if (v == FOffset) return;
  FOffset = v;
  if (OffsetChanged) OffsetChanged();
  if (OnChangeOffset) OnChangeOffset(v);
}

void CScrollModel::SetMinOfs(int v) {
  FMinOfs = v;
  if (FOffset < v) FOffset = v;
  if (ParamsChanged) ParamsChanged();
}

void CScrollModel::SetMaxOfs(int v) {
  FMaxOfs = v;
  Recalc();
}

void CScrollModel::SetLineSize(int v) {
  FLineSize = v;
  Recalc();
}

void CScrollModel::SetPageSize(int v) {
  FPageSize = v;
  Recalc();
}

void CScrollModel::SetLinePage(int line, int page) {
  FLineSize = line;
  FPageSize = page;
  Recalc();
}

// The handler works on a copy of the offset; its result still goes through SetOffset and is
// reported like a built-in step.
void CScrollModel::CallOffsetHandler(const std::function<void(int&)>& handler) {
  int v = FOffset;
  handler(v);
  SetOffset(v);
}

void CScrollModel::DoLineUp() {
  if (OnLineUp)
    CallOffsetHandler(OnLineUp);
  else
    SetOffset(FOffset - FLineSize);
}

void CScrollModel::DoLineDown() {
  if (OnLineDown)
    CallOffsetHandler(OnLineDown);
  else
    SetOffset(FOffset + FLineSize);
}

void CScrollModel::DoPageUp() {
  if (OnPageUp)
    CallOffsetHandler(OnPageUp);
  else
    SetOffset(FOffset - FPageStep);
}

void CScrollModel::DoPageDown() {
  if (OnPageDown)
    CallOffsetHandler(OnPageDown);
  else
    SetOffset(FOffset + FPageStep);
}

void CScrollModel::Wheel(int delta) {
  // The division drops partial notches: a delta of 60 gives 0 and moves nothing, -120 gives two
  // steps down and 240 three steps up.
  const int n = delta / 120;
  if (n < 0)
    for (int i = 0; i < -n + 1; ++i) DoLineDown();
  else if (n > 0)
    for (int i = 0; i < n + 1; ++i) DoLineUp();
}

void CScrollModel::CalcThumb(int h, int minThumb, int& pos, int& size, int& track) const {
  const int64_t range = int64_t(FMaxOfs) - FMinOfs + 1;
  pos = 0;
  size = 0;
  track = 0;
  if (FPageStep == 0 || range == 0) return;
  // For h = 100, 100 offsets and a page step of 10 the thumb is 10 pixels (if minThumb is no
  // larger) and the track 90. A page step of 200 gives a track of -100, which makes CalcParams
  // hide the bar. The 64-bit product keeps large ranges from overflowing.
  size = int(std::max<int64_t>(int64_t(h) * FPageStep / range, minThumb));
  track = h - size;
  pos = ThumbPosFor(FOffset, track);
}

int CScrollModel::ThumbPosFor(int offset, int track) const {
  if (FMaxTop == FMinOfs || track <= 0) return 0;
  return int(int64_t(track) * (int64_t(offset) - FMinOfs) / (int64_t(FMaxTop) - FMinOfs));
}

int CScrollModel::OffsetForThumb(int p, int track) const {
  if (track <= 0) return FMinOfs;
  // The reverse of ThumbPosFor: with offsets 0 to 90 and a track of 45, p = 20 gives 40, and p =
  // 50 gives 100, which is cut to 90.
  int64_t o = FMinOfs + int64_t(p) * (int64_t(FMaxTop) - FMinOfs) / track;
  o = std::min<int64_t>(o, FMaxTop);
  o = std::max<int64_t>(o, FMinOfs);
  return int(o);
}

// Does not clamp, so the caller passes a result of OffsetForThumb. OffsetChanged is not called:
// mouseMoveEvent sets the thumb itself.
void CScrollModel::DragTo(int offset) {
  if (offset == FOffset) return;
  FOffset = offset;
  if (OnChangeOffset) OnChangeOffset(offset);
}

int CScrollModel::WidthFor(int clientHeight, int line, int page, int minOfs, int maxOfs, int button, int barWidth) {
  const int64_t step = int64_t(line) * page, range = int64_t(maxOfs) - minOfs + 1;
  if (step == 0 || range == 0) return 0;
  const int h = clientHeight - 2 * button;
  // The formula and the smallest thumb match CalcParams: with h = 100 and 100 offsets a step of 10
  // shows the bar, a step of 100 gives 0.
  const int64_t thumb = std::max<int64_t>(step * h / range, button / 2 + 2);
  return thumb < h ? barWidth : 0;
}

// ---- CFlatScrollBar ----

namespace {
// One auto-repeat for the whole program: a press on another bar takes it over.
CTimer RepeatTimer;
QPointer<CFlatScrollBar> RepeatBar;
bool RepeatPage = false;
}  // namespace

int CFlatScrollBar::ButtonSize() {
  // Measured once at the first call, so later font changes have no effect.
  static const int size = [] {
    QFont f = QApplication::font();
    f.setPointSize(6);
    QFontMetrics fm(f);
    return std::max(fm.horizontalAdvance(QLatin1Char('t')), fm.height()) + 2;
  }();
  return size;
}

CFlatScrollBar::CFlatScrollBar(QWidget* owner) : CFlatSunken(owner) {
  AssignNameIfNeed(this);
  SetOpaque(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SysColor(CSysColor::clBtnFace));
  setPalette(pal);
  FModel.OffsetChanged = [this] { SetThumbPosSize(FModel.ThumbPosFor(FModel.Offset(), FTrack), FThumbSize); };
  FModel.ParamsChanged = [this] { CalcParams(); };
  // SetBounds ignores its width argument while the lock is on, so it is lifted to give the bar its
  // first width.
  FWidthLock = false;
  SetBounds(Left(), Top(), BarWidth(), Height());
  FWidthLock = true;
}

CFlatScrollBar::~CFlatScrollBar() {
  FModel.OffsetChanged = nullptr;
  FModel.ParamsChanged = nullptr;
  // The timer may already serve another bar, which must go on repeating.
  if (RepeatBar == this) RepeatTimer.Stop();
}

void CFlatScrollBar::SetBounds(int left, int top, int width, int height) {
  if (FWidthLock) width = Width();
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  CFlatSunken::SetBounds(left, top, width, height);
}

void CFlatScrollBar::resizeEvent(QResizeEvent* event) {
  const bool heightChanged = event->size().height() != event->oldSize().height();
  CFlatSunken::resizeEvent(event);
  // CalcParams itself changes the width, so only a new height calls for another run.
  if (heightChanged) CalcParams();
}

void CFlatScrollBar::SetHeightLinePage(int height, int line, int page) {
  // The callback is set aside so that SetLinePage does not run CalcParams with the old height,
  // which could switch the visibility for nothing.
  auto params = std::move(FModel.ParamsChanged);
  FModel.SetLinePage(line, page);
  FModel.ParamsChanged = std::move(params);
  // A hidden bar gets its resize event only when shown: the thumb is computed here.
  if (height != Height()) SetBounds(Left(), Top(), Width(), height);
  CalcParams();
}

int CFlatScrollBar::GetWidthByHeightLinePage(int height, int line, int page) const {
  int w = 0, h = height;
  SizeToClient(w, h);
  return CScrollModel::WidthFor(h, line, page, FModel.MinOfs(), FModel.MaxOfs(), ButtonSize(), BarWidth());
}

void CFlatScrollBar::CalcParams() {
  const int b = ButtonSize();
  int pos, size, track;
  FModel.CalcThumb(ClientHeight() - 2 * b, b / 2 + 2, pos, size, track);
  FTrack = track;
  SetThumbPosSize(pos, size);
  const bool lock = FWidthLock;
  FWidthLock = false;
  if (FTrack <= 0) {
    if (Width() != 0 || GetSafeVisible()) {
      SetBounds(Left(), Top(), 0, Height());
      SetSafeVisible(false);
    }
  } else if (Width() == 0 || !GetSafeVisible()) {
    SetBounds(Left(), Top(), BarWidth(), Height());
    SetSafeVisible(true);
  }
  FWidthLock = lock;
  update();
}

void CFlatScrollBar::SetThumbPosSize(int pos, int size) {
  if (pos == FThumbPos && size == FThumbSize) return;
  FThumbPos = pos;
  FThumbSize = size;
  update();
}

// Returns 0 for the up button, 1 for the down button and -1 elsewhere. With buttons of 10 and a
// client height of 100 these are rows 0 to 9 and 90 to 99.
int CFlatScrollBar::ButtonAt(const QPoint& c) const {
  const int b = ButtonSize();
  if (c.x() < 0 || c.x() >= ClientWidth()) return -1;
  if (c.y() >= 0 && c.y() < b) return 0;
  if (c.y() >= ClientHeight() - b && c.y() < ClientHeight()) return 1;
  return -1;
}

void CFlatScrollBar::PaintClient(QPainter& p) {
  const int b = ButtonSize(), w = ClientWidth(), h = ClientHeight();
  p.fillRect(QRect(0, 0, w, h), SysColor(CSysColor::clBtnFace));
  // The track is a shade lighter than the buttons, so the thumb stands out.
  if (FTrack > 0) {
    QColor track = SysColor(CSysColor::clBtnFace).lighter(108);
    p.fillRect(QRect(0, b, w, h - 2 * b), track);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(SysColor(CSysColor::clBtnText));
  const qreal half = b / 4.0 + 0.5, cx = w / 2.0;
  const qreal upY = b / 2.0, downY = h - b / 2.0;
  const QPointF up[] = {{cx - half, upY + half / 2}, {cx + half, upY + half / 2}, {cx, upY - half / 2}};
  const QPointF down[] = {{cx - half, downY - half / 2}, {cx + half, downY - half / 2}, {cx, downY + half / 2}};
  p.drawPolygon(up, 3);
  p.drawPolygon(down, 3);
  p.setRenderHint(QPainter::Antialiasing, false);
  CCanvas canvas(p);
  auto buttonRect = [&](int i) { return i == 0 ? QRect(0, 0, w, b) : QRect(0, h - b, w, b); };
  if (FHot >= 0) {
    QRect r = buttonRect(FHot);
    canvas.DrawEdge(r, FButtonDown && FPressed == FHot ? CEdgeKind::edSunkenInner : CEdgeKind::edRaisedInner, false);
  }
  if (FTrack > 0 && FThumbSize > 0) {
    p.fillRect(QRect(0, b + FThumbPos, w, FThumbSize), SysColor(CSysColor::clBtnFace));
    QRect r(0, b + FThumbPos, w, FThumbSize);
    canvas.DrawEdge(r, CEdgeKind::edRaisedOuter, true);
    canvas.DrawEdge(r, CEdgeKind::edRaisedInner, false);
  }
}

void CFlatScrollBar::StartRepeat(bool page) {
  RepeatBar = this;
  RepeatPage = page;
  // The callback captures nothing and reads the globals on each tick, so it can outlive the bar
  // that started it.
  RepeatTimer.Start(FlatMetrics().RepeatInterval(), [] {
    if (!RepeatBar) {
      RepeatTimer.Stop();
      return;
    }
    if (RepeatPage)
      RepeatBar->DoMovePage();
    else
      RepeatBar->DoMoveLine();
  });
}

void CFlatScrollBar::DoMoveLine() {
  if (!FMouseOver) return;
  // mouseMoveEvent clears FHot while the pointer is off the held button, so the repeat pauses
  // there and resumes on return.
  if (FHot == 0)
    FModel.DoLineUp();
  else if (FHot == 1)
    FModel.DoLineDown();
}

void CFlatScrollBar::DoMovePage() {
  const int b = ButtonSize(), y = FMouse.y();
  if (!FMouseOver || y < b || y >= ClientHeight() - b) return;
  // The direction stays as it was at the press, and paging stops once the thumb reaches the
  // pointer; otherwise it would swing back and forth. With b = 10, a thumb at 20 of size 10 covers
  // rows 30 to 39, so y = 60 pages down.
  if (FPageUp) {
    if (y < b + FThumbPos) FModel.DoPageUp();
  } else if (y >= b + FThumbPos + FThumbSize) {
    FModel.DoPageDown();
  }
}

void CFlatScrollBar::mousePressEvent(QMouseEvent* event) {
  CFlatSunken::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const int b = ButtonSize();
  FMouse = event->position().toPoint() - ClientRect().topLeft();
  FMouseOver = true;
  const int y = FMouse.y();
  FHot = ButtonAt(FMouse);
  if (FTrack > 0 && y >= b + FThumbPos && y < b + FThumbPos + FThumbSize && FHot < 0) {
    FDragging = true;
    FLastY = y;
    // Keeps the grabbed point under the pointer: b = 10, a thumb at 20 and y = 35 give 15, so a
    // move to y = 40 puts the thumb at 25.
    FGrab = y - FThumbPos;
  } else if (FHot < 0) {
    FPaging = true;
    FPageUp = y < b + FThumbPos;
    DoMovePage();
    StartRepeat(true);
  } else {
    FButtonDown = true;
    FPressed = FHot;
    update();
    DoMoveLine();
    StartRepeat(false);
  }
}

void CFlatScrollBar::mouseMoveEvent(QMouseEvent* event) {
  CFlatSunken::mouseMoveEvent(event);
  FMouse = event->position().toPoint() - ClientRect().topLeft();
  FMouseOver = rect().contains(event->position().toPoint());
  if (FDragging) {
    if (FMouse.y() == FLastY) return;
    FLastY = FMouse.y();
    const int p = FMouse.y() - FGrab;
    FModel.DragTo(FModel.OffsetForThumb(p, FTrack));
    // The thumb follows the pointer by pixels instead of snapping to the rounded offset. FTrack
    // can be negative, and std::clamp needs ordered bounds.
    SetThumbPosSize(std::clamp(p, 0, std::max(0, FTrack)), FThumbSize);
    return;
  }
  if (FPaging) return;
  const int hot = FMouseOver ? ButtonAt(FMouse) : -1;
  // While a button is held, only that button can be hot.
  const int next = FButtonDown && hot != FPressed ? -1 : hot;
  if (next != FHot) {
    FHot = next;
    update();
  }
}

void CFlatScrollBar::EndPress() {
  if (FButtonDown || FPaging)
    if (RepeatBar == this) RepeatTimer.Stop();
  FDragging = false;
  FPaging = false;
  FButtonDown = false;
  FPressed = -1;
  update();
}

void CFlatScrollBar::MouseReleased(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  EndPress();
}

bool CFlatScrollBar::IsMouseInside(const QPoint& screenPoint) {
  const bool inside = CFlatSunken::IsMouseInside(screenPoint);
  // The release may never arrive once the application is inactive, so the press is ended here.
  if (!ApplicationActive() && (FDragging || FPaging || FButtonDown)) EndPress();
  if (FHot >= 0 && (!inside || ButtonAt(mapFromGlobal(screenPoint) - ClientRect().topLeft()) != FHot)) {
    FHot = -1;
    update();
  }
  if (!inside) FMouseOver = false;
  return inside;
}

void CFlatScrollBar::wheelEvent(QWheelEvent* event) {
  FModel.Wheel(event->angleDelta().y());
  event->accept();
}

}  // namespace controls
