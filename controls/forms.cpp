#include "controls/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

#include "controls/alignsupport.h"
#include "controls/flatinit.h"
#include "core/components/language.h"

CForm::CForm(QWidget* owner) : CWidget(owner) {
  if (owner) setWindowFlags(Qt::Window);
}

CForm::~CForm() {
  if (GlobalLanguage) GlobalLanguage->UnRegister(this);
}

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
  if (GlobalLanguage) GlobalLanguage->Register(this, language.toStdString());
}

void CForm::Loaded() {
  if (SaveNormalLeft || SaveNormalTop || SaveNormalRight || SaveNormalBottom)
    setGeometry(SaveNormalLeft, SaveNormalTop, SaveNormalRight - SaveNormalLeft, SaveNormalBottom - SaveNormalTop);
  FLoaded = true;
  SetTransparent(FTransparent);
  AlignIfNeed();
}

void CForm::AlignIfNeed() {
  if (FLoaded && FGrouping) AlignGroup(this);
}

QWidget* CForm::WinControls(int i) const {
  std::vector<QWidget*> kids;
  for (QObject* o : children())
    if (o->isWidgetType() && !static_cast<QWidget*>(o)->isWindow()) kids.push_back(static_cast<QWidget*>(o));
  return i >= 0 && size_t(i) < kids.size() ? kids[i] : nullptr;
}

void CForm::resizeEvent(QResizeEvent* event) {
  CWidget::resizeEvent(event);
  if (FInSize || (!OnSize.IsAssigned() && !SizeHandler)) return;
  QSize reported(ClientWidth(), ClientHeight());
  QSize s = reported;
  if (SizeHandler) SizeHandler(s);
  CallEvent(OnSize, s);
  if (s != reported) {
    // The handler corrected the size: the window follows at once.
    FInSize = true;
    resize(width() + s.width() - reported.width(), height() + s.height() - reported.height());
    FInSize = false;
  }
}

void CForm::changeEvent(QEvent* event) {
  CWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  QWidget* w = parentWidget() && qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
  int state = w->isMinimized() ? 1 : w->isMaximized() ? 2 : 0;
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
  return sub;
}

// ---- dialog cache ----

namespace {
struct CFormInfo {
  QPointer<QWidget> Form;
  const QMetaObject* Class;
};
std::vector<CFormInfo> FormCache;  // most recently found first
}  // namespace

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
  std::vector<CFormInfo> forms;
  forms.swap(FormCache);
  for (auto& f : forms) delete f.Form.data();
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

int AlignToCurrentGrid(QWidget* parent, bool snapEnd, const CControlFilter& filter) {
  const int gw = std::max(1, AlignParameters::GridWidth), gh = std::max(1, AlignParameters::GridHeight);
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
