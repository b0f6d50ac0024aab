/*
 * Hosts a viewer object created by a library that is loaded at run time, and keeps the control's
 * file name in step with it. A new name goes through LoadHTML to the viewer; what the viewer then
 * reports comes back through the event handler and DoHistoryChange, which rebuilds the name and
 * notifies the owner. Link clicks and keys take the same way from the handler to the control. If
 * no viewer could be created, FViewer stays null and the loading and resizing code does nothing.
 */
#include "controls/htmlviewer.h"

#include <QApplication>
#include <QKeyEvent>

#include <dlfcn.h>

#include "controls/forms.h"
#include "core/components/language.h"
#include "core/dllsupport.h"
#include "core/textforms.h"
#include "htmlview/htmlviewapi.h"

using core::CallEvent;
using core::CBaseDir;
using core::CStrings;
using core::FileTargetToString;
using core::GetAbsolutePath;
using core::GetBasePath;
using core::GetCurrentDir;
using core::GetDynamicLib;
using core::GetRelativePath;
using core::StringToFileTarget;

namespace controls {

namespace {

int32_t Binder(IHTMLViewer** viewer);
// Points at the binder until the library was found; then straight at its entry point.
CCreateHTMLViewer Entry = &Binder;

int32_t Binder(IHTMLViewer** viewer) {
  void* lib = GetDynamicLib(ControlsContext().HTMLViewerLibrary);
  auto create = lib ? reinterpret_cast<CCreateHTMLViewer>(::dlsym(lib, "CreateHTMLViewer")) : nullptr;
  // Without the library the next control tries again.
  if (!create) return htmlview::E_Fail;
  // Later controls call the library directly and skip the lookup.
  Entry = create;
  return create(viewer);
}

}  // namespace

// Adapter between the viewer's events and the control. It is reference counted and can outlive the
// control while the viewer still holds it, so each event tests FHost first.
class CHTMLViewer::CHTMLViewerEventHandler final : public CHTMLViewObject<IHTMLViewerEvents> {
 public:
  explicit CHTMLViewerEventHandler(CHTMLViewer* host) : FHost(host) {}
  int32_t HistoryChanged() override {
    if (FHost) FHost->DoHistoryChange();
    return 0;
  }
  int32_t HotSpotClick(const char* link, int32_t* handled) override {
    // The flag is copied into a real bool and written back afterwards; a null pointer from the
    // viewer counts as not handled.
    bool h = handled && *handled;
    if (FHost) FHost->DoHotSpotClick(link ? link : "", h);
    if (handled) *handled = h;
    return 0;
  }
  int32_t KeyDown(uintptr_t key, intptr_t modifiers) override {
    if (FHost) FHost->DoKeyDown(int(key), int(modifiers));
    return 0;
  }
  CHTMLViewer* FHost;
};

CHTMLViewer::CHTMLViewer(QWidget* owner) : CTransparentControl(owner) {
  SetOpaque(false);
  IHTMLViewer* viewer = nullptr;
  if (Entry(&viewer) == htmlview::S_Ok && viewer) {
    FViewer = viewer;
    FHandler = new CHTMLViewerEventHandler(this);
    FViewer->SetEventHandler(FHandler);
    FViewer->SetParentWindow(static_cast<QWidget*>(this));
    FViewer->SetBounds(0, 0, width(), height());
  }
}

CHTMLViewer::~CHTMLViewer() {
  core::UnRegisterTexts(this);
  // Order matters: the viewer is detached from the handler first, then the handler loses its host,
  // and only then are both references released. An event raised during the teardown thus cannot
  // reach a half-destroyed control.
  if (FViewer) FViewer->SetEventHandler(nullptr);
  if (FHandler) {
    FHandler->FHost = nullptr;
    FHandler->Release();
  }
  if (FViewer) FViewer->Release();
}

void CHTMLViewer::SetLanguage(const QString& name) {
  if (name == FLanguage) return;
  FLanguage = name;
  core::RegisterTexts(this, name.toStdString());
}

void CHTMLViewer::resizeEvent(QResizeEvent* event) {
  CTransparentControl::resizeEvent(event);
  if (FViewer) FViewer->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

void CHTMLViewer::Loaded() {
  CTransparentControl::Loaded();
  LoadHTML();
}

void CHTMLViewer::SetFileName(const std::string& name) {
  if (CStrings::SameIC(name, FFileName)) return;
  FFileName = name;
  // While the form is still being read, only the name is stored; Loaded() starts the load once the
  // other properties, such as BaseDir, have been set.
  if (IsLoaded()) LoadHTML();
}

std::string CHTMLViewer::BasePath() const {
  // With bdNone the current directory is asked for on every call, so relative names follow a
  // change of that directory.
  return BaseDir == CBaseDir::bdNone ? GetCurrentDir() : GetBasePath(BaseDir);
}

void CHTMLViewer::LoadHTML() {
  if (FFileName.empty() || !FViewer) return;
  std::string target;
  const std::string file = StringToFileTarget(FFileName, target);
  // The page is loaded only when the file part changes. Going from "a.html#x" to "a.html#y" keeps
  // the page and just jumps to y.
  if (!CStrings::SameIC(file, FFile)) {
    FFile = file;
    FViewer->LoadFile(GetAbsolutePath(BasePath(), file).c_str());
  }
  FViewer->GoToTarget(target.c_str());
  DoHistoryChange();
}

void CHTMLViewer::DoHistoryChange() {
  if (!FViewer) return;
  char buffer[htmlview::BufferSize];
  // The page title becomes the caption only if the form is the direct parent; a viewer nested in a
  // panel leaves the caption alone.
  if (auto* form = qobject_cast<CForm*>(parentWidget()))
    if (FViewer->GetTitle(buffer, sizeof buffer) == htmlview::S_Ok) form->setWindowTitle(QString::fromUtf8(buffer));
  // On failure or an empty answer the previous file is kept.
  if (FViewer->GetCurrentFile(buffer, sizeof buffer) == htmlview::S_Ok && *buffer)
    FFile = GetRelativePath(BasePath(), buffer);
  std::string target;
  if (FViewer->GetTarget(buffer, sizeof buffer) == htmlview::S_Ok) target = buffer;
  // The name is put together from what the viewer shows, so after a followed link FileName differs
  // from the one that was set.
  FFileName = FileTargetToString(FFile, target);
  if (OnHTMLChanged) OnHTMLChanged(FFileName);
  CallEvent(OnHTMLChangedRef, QString::fromStdString(FFileName));
}

void CHTMLViewer::DoHotSpotClick(const std::string& link, bool& handled) {
  if (OnHotSpotClick) OnHotSpotClick(this, link, handled);
  // Runs after the C++ callback and gets a pointer to the same flag, so it can see and override
  // that decision. The direct connection keeps the call synchronous, which the pointer to the
  // caller's variable requires.
  if (OnHotSpotClickRef.IsAssigned()) {
    QMetaObject::invokeMethod(OnHotSpotClickRef.Object.data(), OnHotSpotClickRef.Name.constData(), Qt::DirectConnection,
                              Q_ARG(QObject*, this), Q_ARG(QString, QString::fromStdString(link)),
                              Q_ARG(bool*, &handled));
  }
}

void CHTMLViewer::DoKeyDown(int key, int modifiers) {
  // Only a window that previews keys gets the viewer's unused keys.
  QWidget* form = window();
  // A viewer without a parent is its own window; sending the key there would give it back to this
  // control.
  if (!form || form == this || !form->property("KeyPreview").toBool()) return;
  // sendEvent delivers synchronously and takes no ownership, so the event may live on the stack.
  QKeyEvent e(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
  QApplication::sendEvent(form, &e);
}

}  // namespace controls
