/*
 * Runs a form that is either a window of its own or the content of an MDI sub-window, and offers a
 * cache of forms and helpers that align controls. PlacementWindow picks the window whose position
 * and state count; WatchPlacementWindow follows it when the parent changes, and TrackPlacement
 * records its normal rectangle and minimised position. ApplyPlacement restores the stored values
 * once the form is loaded, and BeforeSaveToFile writes them back. Cached forms are listed by class
 * and deleted by a shutdown step that InitFormCache registers.
 */
#include "controls/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

#include "controls/alignsupport.h"
#include "controls/flatinit.h"
#include "core/components/language.h"

using core::CallEvent;
using core::IsLoading;

namespace controls {

using gui::CWidget;

CForm::CForm(QWidget* owner) : CWidget(owner) {
  // Without the window flag a form with an owner would be embedded in it as a child.
  if (owner) setWindowFlags(Qt::Window);
  WatchPlacementWindow();
}

CForm::~CForm() { core::UnRegisterTexts(this); }

void CForm::SetFontName(const QString& name) {
  QFont f = font();
  f.setFamily(name);
  f.setPointSize(8);
  setFont(f);
}

void CForm::SetGrouping(bool grouping) {
  FGrouping = grouping;
  AlignIfNeed();
}

void CForm::SetTransparent(bool transparent) {
  FTransparent = transparent;
  setAttribute(Qt::WA_OpaquePaintEvent, FLoaded && FTransparent);
}

void CForm::SetLanguage(const QString& language) {
  if (language == FLanguage) return;
  FLanguage = language;
  core::RegisterTexts(this, language.toStdString());
}

// Inside an MDI area the sub-window carries position and state, so placement code must go through
// here rather than use the form's own geometry.
QWidget* CForm::PlacementWindow() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
  return const_cast<CForm*>(this);
}

CForm::CWindowState CForm::GetWindowState() const {
  const Qt::WindowStates state = PlacementWindow()->windowState();
  return state & Qt::WindowMinimized   ? CWindowState::wsMinimized
         : state & Qt::WindowMaximized ? CWindowState::wsMaximized
                                       : CWindowState::wsNormal;
}

void CForm::SetWindowState(CWindowState state) {
  FWindowState = state;
  FWindowStateSet = true;
  // While loading, the state is only remembered; ApplyPlacement applies it later, after the normal
  // rectangle.
  if (IsLoading(this)) return;
  QWidget* w = PlacementWindow();
  const Qt::WindowStates others = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  w->setWindowState(others | (state == CWindowState::wsMinimized   ? Qt::WindowMinimized
                              : state == CWindowState::wsMaximized ? Qt::WindowMaximized
                                                                   : Qt::WindowNoState));
}

// While minimised or maximised, the window's own geometry is not the normal one, so the rectangle
// recorded by TrackPlacement is used, unless none was recorded yet.
QRect CForm::NormalRect() const {
  const QWidget* w = PlacementWindow();
  if (!(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) || FNormalRect.isNull()) return w->geometry();
  return FNormalRect;
}

// Four zeros mean that no rectangle is stored, and the geometry is left alone. The right and
// bottom values are exclusive: left 100 and right 500 give a width of 400.
void CForm::ApplyPlacement() {
  QWidget* w = PlacementWindow();
  if (SaveNormalLeft || SaveNormalTop || SaveNormalRight || SaveNormalBottom) {
    // The normal rectangle is set in the normal state, so that a later restore returns to it.
    const CWindowState state = FWindowStateSet ? FWindowState : GetWindowState();
    w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    FNormalRect =
        QRect(SaveNormalLeft, SaveNormalTop, SaveNormalRight - SaveNormalLeft, SaveNormalBottom - SaveNormalTop);
    w->setGeometry(FNormalRect);
    FMinPos = QPoint(SaveMinLeft, SaveMinTop);
    FWindowState = state;
    FWindowStateSet = true;
  }
  if (!FWindowStateSet) return;
  SetWindowState(FWindowState);
  // Comes after the state change, because the position belongs to the minimised window; 0, 0
  // counts as no stored position.
  if (FWindowState == CWindowState::wsMinimized && (SaveMinLeft || SaveMinTop)) w->move(FMinPos);
}

void CForm::ForgetPlacement() {
  SaveMinLeft = SaveMinTop = 0;
  SaveNormalLeft = SaveNormalTop = SaveNormalRight = SaveNormalBottom = 0;
  FNormalRect = QRect();
  FMinPos = QPoint();
  FWindowState = CWindowState::wsNormal;
  FWindowStateSet = false;
}

bool CForm::LoadIconA(const QString& fileName) {
  QPixmap picture;
  if (!picture.load(fileName)) return false;
  const QIcon icon(picture);
  setWindowIcon(icon);
  // A maximised sub-window shows its icon in the main window's menu bar: it follows.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowIcon(icon);
  return true;
}

void CForm::Loaded() {
  // Set first: SetTransparent and AlignIfNeed both test it.
  FLoaded = true;
  ApplyPlacement();
  SetTransparent(FTransparent);
  AlignIfNeed();
}

void CForm::BeforeSaveToFile() {
  const QRect normal = NormalRect();
  SaveNormalLeft = normal.left();
  SaveNormalTop = normal.top();
  // Not QRect::right(), which is left + width - 1 and would make the form a pixel narrower at each
  // save and load.
  SaveNormalRight = normal.left() + normal.width();
  SaveNormalBottom = normal.top() + normal.height();
  const QWidget* w = PlacementWindow();
  const QPoint min = w->windowState() & Qt::WindowMinimized ? w->pos() : FMinPos;
  SaveMinLeft = min.x();
  SaveMinTop = min.y();
  FWindowState = GetWindowState();
}

void CForm::AfterLoadFromFile() {
  // With a maximised child the caption holds " - [child]" added by the window system: the
  // form's own caption is what comes before it.
  for (QMdiArea* area : findChildren<QMdiArea*>()) {
    QMdiSubWindow* active = area->currentSubWindow();
    if (!active || !active->isMaximized()) continue;
    const QString caption = windowTitle();
    const qsizetype cut = caption.indexOf(QLatin1String(" - ["));
    if (cut >= 0) setWindowTitle(caption.left(cut));
    break;
  }
  AlignChildren();
  AlignIfNeed();
}

void CForm::WatchPlacementWindow() {
  QWidget* w = PlacementWindow();
  if (w == FWatched) return;
  if (FWatched && FWatched != this) FWatched->removeEventFilter(this);
  FWatched = w;
  if (w != this) {
    w->installEventFilter(this);
    auto* sub = static_cast<QMdiSubWindow*>(w);
    // This connection outlives a move to another parent, so the handler checks that the sub-window
    // is still the watched one.
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this, sub](Qt::WindowStates, Qt::WindowStates now) {
      if (sub == FWatched) NCActivated(now & Qt::WindowActive);
    });
  }
  TrackPlacement();
}

// A maximised or full-screen window changes neither record, so the last normal rectangle survives
// for saving.
void CForm::TrackPlacement() {
  QWidget* w = PlacementWindow();
  const Qt::WindowStates state = w->windowState();
  if (state & Qt::WindowMinimized)
    FMinPos = w->pos();
  else if (!(state & (Qt::WindowMaximized | Qt::WindowFullScreen)))
    FNormalRect = w->geometry();
}

// Drops repeated notices, so that OnNCActivate is called only when the state changes.
void CForm::NCActivated(bool active) {
  if (active == FActive) return;
  FActive = active;
  CallEvent(OnNCActivate, static_cast<QObject*>(this), active);
}

// Takes p in sub-window coordinates. With the form at 4, 28 and 300 high, border is 4 and corner
// 28: the whole left and top edges match, and at the bottom any x below 28 with y from 328.
bool CForm::IsLeftTopEdge(const QPoint& p) const {
  // The frame is what the sub-window leaves around the form: its left width is the border,
  // and a corner reaches as far as the caption is high.
  const int border = std::max(1, x());
  const int corner = std::max(border, y());
  if (p.x() < border || p.y() < border) return true;
  return p.x() < corner && p.y() >= y() + height();  // the bottom-left corner
}

bool CForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange: WatchPlacementWindow(); break;
    // clang-format off
    case QEvent::Move: if (FWatched == this) TrackPlacement(); break;
    case QEvent::WindowActivate: if (isWindow()) NCActivated(true); break;
    case QEvent::WindowDeactivate: if (isWindow()) NCActivated(false); break;
    // clang-format on
    default: break;
  }
  return CWidget::event(event);
}

// Returning true keeps the event from the sub-window. Presses on the left and top edges are
// swallowed unless LeftTopMove is set, so they cannot start a resize there.
bool CForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FWatched && watched != this) {
    auto* window = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange: TrackPlacement(); break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (!LeftTopMove && !window->isMaximized() &&
            IsLeftTopEdge(static_cast<QMouseEvent*>(event)->position().toPoint()))
          return true;
        break;
      case QEvent::MouseMove:
        // Only moves without a button are held back, so a drag already begun elsewhere goes on;
        // the arrow replaces the resize cursor the sub-window would show.
        if (!LeftTopMove && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton &&
            IsLeftTopEdge(static_cast<QMouseEvent*>(event)->position().toPoint())) {
          window->setCursor(Qt::ArrowCursor);
          return true;
        }
        break;
      default: break;
    }
  }
  return CWidget::eventFilter(watched, event);
}

void CForm::AlignIfNeed() {
  if (FLoaded && FGrouping) AlignGroup(this);
}

// Counts direct child widgets only, in children() order. Owned windows are left out, and an index
// out of range gives null.
QWidget* CForm::WinControls(int i) const {
  std::vector<QWidget*> kids;
  for (QObject* o : children())
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) kids.push_back(static_cast<QWidget*>(o));
  return i >= 0 && size_t(i) < kids.size() ? kids[i] : nullptr;
}

void CForm::resizeEvent(QResizeEvent* event) {
  CWidget::resizeEvent(event);
  if (FWatched == this) TrackPlacement();
  QWidget* window = PlacementWindow();
  if (window->isMinimized()) return;
  QSize client(ClientWidth(), ClientHeight());
  // A size change while a mouse button is held is the user dragging a border: the sizing
  // event may correct it first.
  if ((QApplication::mouseButtons() & Qt::LeftButton) &&
      FSizeCorrection.Resized(window, client, OnSizing, SizingHandler))
    client = QSize(ClientWidth(), ClientHeight());
  FSizeCorrection.Resized(window, client, OnSize, SizeHandler);
}

void CForm::changeEvent(QEvent* event) {
  CWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  QWidget* w = parentWidget() && qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
  int state = w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0;
  // A state event can also come for other flags, so the last reported value is compared: 0 normal,
  // 1 minimised, 2 maximised.
  if (state != FLastState) {
    FLastState = state;
    CallEvent(OnWindowStateChanged, static_cast<QObject*>(this), state);
  }
}

void CForm::closeEvent(QCloseEvent* event) {
  // Closing a form always destroys it.
  setAttribute(Qt::WA_DeleteOnClose, true);
  CWidget::closeEvent(event);
}

QMdiSubWindow* AddMDIChild(QMdiArea* area, CForm* form) {
  QMdiSubWindow* sub = area->addSubWindow(form);
  sub->setAttribute(Qt::WA_DeleteOnClose, true);
  if (ControlsContext().FlatSystemObject) ControlsContext().FlatSystemObject->RetextWindowMenu(sub);
  // A form loaded earlier applied its placement to itself; now the sub-window is its placement
  // window, so it is applied again.
  if (form->IsLoaded()) form->ApplyPlacement();
  return sub;
}

// ---- dialog cache ----

namespace {
// The QPointer turns null when the form is destroyed elsewhere, which FindCachedForm and
// DeleteForms rely on.
struct CFormInfo {
  QPointer<QWidget> Form;
  const QMetaObject* Class;
};
std::vector<CFormInfo> FormCache;  // most recently found first
}  // namespace

// Matches the exact class, not its descendants. A hit moves to the front and the others keep their
// order: A B C becomes C A B when C is found.
QWidget* FindCachedForm(const QMetaObject* cls) {
  auto it = std::find_if(FormCache.begin(), FormCache.end(), [cls](const CFormInfo& i) { return i.Class == cls; });
  if (it == FormCache.end()) return nullptr;
  if (!it->Form) {
    FormCache.erase(it);
    return nullptr;
  }
  std::rotate(FormCache.begin(), it, it + 1);
  return FormCache.front().Form;
}

void AddCachedForm(QWidget* form, const QMetaObject* cls) { FormCache.insert(FormCache.begin(), CFormInfo{form, cls}); }
int CachedFormCount() { return int(FormCache.size()); }

void DeleteForms() {
  // The cache is emptied first, so code run by a form's destructor cannot change the list being
  // walked. A form deleted along with another leaves a null pointer, which delete ignores.
  std::vector<CFormInfo> forms;
  forms.swap(FormCache);
  for (auto& f : forms) delete f.Form.data();
}

void InitFormCache() {
  AddShutdownStep("~forms", [] { DeleteForms(); });
}

void UpdateForms() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) w->repaint();
}

// ---- grid ----

namespace {
std::vector<QWidget*> Accepted(QWidget* parent, const CControlFilter& filter) {
  std::vector<QWidget*> result;
  for (QObject* o : parent->children())
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow() && (!filter || filter(static_cast<QWidget*>(o))))
      result.push_back(static_cast<QWidget*>(o));
  return result;
}
}  // namespace

// Rounds positions down. On a grid of 8, a control from 13 to 43 starts at 8 and, as its right
// edge is kept, becomes 35 wide; with snapEnd the right edge goes to 40 and the width is 32.
int AlignToCurrentGrid(QWidget* parent, bool snapEnd, const CControlFilter& filter) {
  const int gw = std::max(1, ControlsContext().GridWidth), gh = std::max(1, ControlsContext().GridHeight);
  auto kids = Accepted(parent, filter);
  for (QWidget* c : kids) {
    int left = c->x() / gw * gw, top = c->y() / gh * gh;
    int right = c->x() + c->width(), bottom = c->y() + c->height();
    if (snapEnd) {
      right = right / gw * gw;
      bottom = bottom / gh * gh;
    }
    c->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
  }
  return int(kids.size());
}

// A size of -1 keeps each control's own, -2 takes the smallest and -3 the largest; other values
// are used directly. Widths 40, 60 and 50 become 40 with -2 and 60 with -3.
void AlignSizes(QWidget* parent, int width, int height, const CControlFilter& filter) {
  auto kids = Accepted(parent, filter);
  auto pick = [&](int wanted, auto get) {
    if (wanted == -2) {
      int v = 100000;
      for (QWidget* c : kids) v = std::min(v, get(c));
      return v;
    }
    if (wanted == -3) {
      int v = 0;
      for (QWidget* c : kids) v = std::max(v, get(c));
      return v;
    }
    return wanted;
  };
  int w = pick(width, [](QWidget* c) { return c->width(); });
  int h = pick(height, [](QWidget* c) { return c->height(); });
  for (QWidget* c : kids) c->resize(width == -1 ? c->width() : w, height == -1 ? c->height() : h);
}

}  // namespace controls
