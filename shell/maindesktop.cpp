// The main window's desktops: what a desktop file holds of the window and how it is
// loaded, saved, cleared and prepared.
#include "project/texts.h"
#include "shell/mainform.h"

#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include "controls/dialogs/commondialogs.h"
#include "controls/flatcontrols.h"
#include "controls/flatinit.h"
#include "controls/toolwindows.h"
#include "shell/areaplacement.h"
#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "core/logsupport.h"
#include "shell/components.h"
#include "shell/docksite.h"
#include "shell/mainformparts.h"
#include "shell/systemobject.h"

using controls::CFlatDock;
using controls::CFlatToolWindow;
using controls::CForm;
using controls::ControlsContext;
using controls::SelectDesktopExecute;
using core::AddLogLine;
using core::ComponentClassName;
using core::CTextList;
using core::GetAbsolutePath;
using core::GetFilePath;
using core::IsComponentClassRegistered;
using core::IsFileExists;
using core::IsNameMissing;
using core::IsPathExists;
using core::LoadFromFile;
using core::MakeFileList;
using core::SafeWriteExtraResFile;
using core::SaveToFile;

using mainform::DesktopSignature;
using mainform::Format;
using mainform::UnknownException;

// ------------------------------------------------------------------ streaming

std::vector<QObject*> TMainForm::StreamedChildren() const {
  std::vector<QObject*> children;
  for (CFlatDock* dock : FDockSite->Docks())
    if (!dock->objectName().isEmpty()) children.push_back(dock);
  for (QObject* c : this->children())
    if (!c->objectName().isEmpty() && c != FArea && c != FMenuBar && IsComponentClassRegistered(ComponentClassName(c)))
      children.push_back(c);
  // A device library's window is kept as its library's component (COutsideWindowState), not as
  // a window: it is made again once its library is loaded.
  for (QMdiSubWindow* sub : FArea->subWindowList())
    if (QWidget* w = sub->widget(); w && !w->objectName().isEmpty() && !w->property("Transient").toBool())
      children.push_back(w);
  return children;
}

void TMainForm::InsertStreamedChild(QObject* child) {
  if (auto* dock = qobject_cast<CFlatDock*>(child)) {
    FDockSite->Adopt(dock);
  } else if (auto* form = qobject_cast<CForm*>(child)) {
    // Until it finds its place in the document area the window is a plain child of the main
    // window: a stored "visible" would otherwise put it on the screen as a window of its own.
    form->setParent(this, Qt::Widget);
    FPendingForms.push_back(form);
  } else if (auto* w = qobject_cast<QWidget*>(child)) {
    w->setParent(this);
  } else {
    child->setParent(this);
  }
}

void TMainForm::Loaded() {
  CForm::Loaded();
  AttachButtonBars();
  for (const QPointer<CForm>& f : FPendingForms)
    if (f) {
      PlaceInArea(f);
      KeepStoredPlace(f->parentWidget());
    }
  FPendingForms.clear();
}

void TMainForm::EnsureDesktopComponents() {
  if (!findChild<CDevicesState*>("DevicesManager", Qt::FindDirectChildrenOnly))
    (new CDevicesState(this))->setObjectName("DevicesManager");
  if (!DebuggerComponent()) (new CDebuggerState(this))->setObjectName("Debugger");
  if (!findChild<CMessagesManagerState*>("MessagesManager", Qt::FindDirectChildrenOnly))
    (new CMessagesManagerState(this))->setObjectName("MessagesManager");
  if (!TesterComponent())
    (new CTesterState(this))->setObjectName("Tester");
  EnsureDocks();
}

void TMainForm::BuildDefaultLayout() {
  EnsureDesktopComponents();
  if (!FStatus) ToggleStatusBar();
  if (!FMessagesWindow) ToggleMessages();
  // The messages window along the bottom of the document area.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(FMessagesWindow->parentWidget())) sub->setGeometry(0, 330, 720, 160);
  DesktopLoaded = true;
}

void TMainForm::CollectEngineState() {
  EnsureDesktopComponents();
  auto* devices = findChild<CDevicesState*>("DevicesManager", Qt::FindDirectChildrenOnly);
  CDebuggerState* d = DebuggerComponent();
  Env.Save(devices->State);
  d->AnimateDelay = devices->State.AnimateDelay;
  d->AnimatePass = devices->State.AnimatePass;
  d->MainPriority = devices->State.MainPriority;
  d->ExecutePriority = devices->State.ExecutePriority;
  d->OpenOnlyCurrent = devices->State.OpenOnlyCurrent;
  d->OpenSources = devices->State.OpenSources;
  CTesterState* tester = TesterComponent();
  tester->Tests.Clear();
  tester->Tests.AddStrings(TestsDescribe);
  tester->Packet = Packet;
  CollectOutsideState();
}

// The plain-C libraries and their device windows are kept as the main window's components,
// written afresh each time from what is loaded now.
void TMainForm::CollectOutsideState() {
  for (QObject* c : findChildren<COutsideDevicesState*>(Qt::FindDirectChildrenOnly)) delete c;
  for (QObject* c : findChildren<COutsideWindowState*>(Qt::FindDirectChildrenOnly)) delete c;
  int n = 0;
  for (const CEnvironment::COutsideLibrary& library : Env.OutsideLibraries()) {
    auto* c = new COutsideDevicesState(this);
    c->setObjectName(QStringLiteral("OutsideDevices%1").arg(++n));
    c->Library = library;
  }
  n = 0;
  for (const CEnvironment::COutsideWindow& window : Env.OutsideWindows()) {
    auto* c = new COutsideWindowState(this);
    c->setObjectName(QStringLiteral("DeviceWindow%1").arg(++n));
    c->Window = window;
    c->State.AddStrings(window.DeviceState);
  }
}

// Libraries first, then their windows (each gets its stored state as it comes up), then the
// links whose ends name those windows.
void TMainForm::RestoreOutsideState() {
  const QList<COutsideDevicesState*> libraries = findChildren<COutsideDevicesState*>(Qt::FindDirectChildrenOnly);
  const QList<COutsideWindowState*> windows = findChildren<COutsideWindowState*>(Qt::FindDirectChildrenOnly);
  if (libraries.isEmpty()) return;
  for (COutsideDevicesState* c : libraries) Env.LoadOutsideLibrary(c->Library);
  for (COutsideWindowState* c : windows) {
    CEnvironment::COutsideWindow stored = c->Window;
    stored.DeviceState = c->State.ToVector();
    HostDeviceWindow([&](QWidget* host) { return Env.RestoreDeviceWindow(host, stored); });
  }
  Env.RelinkOutside();
}

void TMainForm::ApplyEngineState() {
  EnsureDesktopComponents();
  auto* devices = findChild<CDevicesState*>("DevicesManager", Qt::FindDirectChildrenOnly);
  CDebuggerState* d = DebuggerComponent();
  CEngineState& s = devices->State;
  s.AnimateDelay = d->AnimateDelay;
  s.AnimatePass = d->AnimatePass;
  s.MainPriority = d->MainPriority;
  s.ExecutePriority = d->ExecutePriority;
  s.OpenOnlyCurrent = d->OpenOnlyCurrent;
  s.OpenSources = d->OpenSources;
  Env.Load(s);
  // A desktop without the tester's component (an older one) gets the defaults, not what the
  // desktop before it held.
  const CTesterState* tester = TesterComponent();
  TestsDescribe = tester->Tests.ToVector();
  Packet = tester->Packet;
}

void TMainForm::EnsureDocks() {
  for (const CDockPlace& place : DockPlaces()) {
    if (Dock(place.Name)) continue;
    auto* dock = new CFlatDock(FDockSite);
    dock->setObjectName(place.Name);
    dock->SetAlign(place.Align);
    dock->SetGrouping(true);
    // An empty dock takes no room; it grows with the windows docked in it.
    dock->SetLoaded();
    FDockSite->Adopt(dock);
  }
}

CFlatDock* TMainForm::Dock(const char* name) const {
  for (CFlatDock* dock : FDockSite->Docks())
    if (dock->objectName() == name) return dock;
  return nullptr;
}

// ------------------------------------------------------------------ desktops

void TMainForm::CloseDesktopWindows() {
  for (CForm* f : ViewWindows()) delete f;
  for (CFlatToolWindow* t : DeviceToolWindows()) delete t;
  delete FMessagesWindow.data();
  delete FStatus.data();
}

void TMainForm::TearDownStep(const char* step, const std::function<void()>& body) {
  // A desktop is cleared before another loads and on exit: one failing step must not leave
  // the rest of the old desktop behind, but it is not hidden either.
  try {
    body();
  } catch (const std::exception& e) {
    AddLogLine("Exception while clearing the desktop (%s): %s", step, e.what());
    if (Context.Controls.FlatSystemObject) Context.Controls.FlatSystemObject->DoException(qApp, e);
  } catch (...) {
    AddLogLine("Exception while clearing the desktop (%s)", step);
    if (Context.Controls.FlatSystemObject)
      Context.Controls.FlatSystemObject->DoException(qApp, std::runtime_error(UnknownException));
  }
}

void TMainForm::ClearDesktop() {
  TearDownStep("stop", [this] { Env.StopAll(); });
  Clearing = true;
  TearDownStep("windows", [this] { CloseDesktopWindows(); });
  TearDownStep("components", [this] {
    std::vector<QPointer<QObject>> owned;
    for (QObject* c : children())
      if (c != FArea && c != FMenuBar && c != FLayout && !c->objectName().isEmpty()) owned.emplace_back(c);
    for (CFlatDock* dock : FDockSite->Docks()) owned.emplace_back(dock);
    for (const QPointer<QObject>& c : owned) delete c.data();
  });
  TearDownStep("engine", [this] { Env.Clear(); });
  FPendingForms.clear();
  OpenViews.Clear();
  ActiveSource.clear();
  DesktopLanguage.clear();
  // The next desktop names the window and gives its state; nothing of this one is kept.
  setObjectName(QString());
  ForgetPlacement();
  if (Context.App.GlobalLanguage) Context.App.GlobalLanguage->UnRegister(this);
  Busy = Clearing = DesktopLoaded = false;
  BindStatusBar();
}

void TMainForm::ClearOnExit() {
  if (DesktopLoaded || !ViewWindows().empty() || FStatus || FMessagesWindow) ClearDesktop();
}

uint8_t TMainForm::GetDesktopOptions() const {
  return uint8_t((ShowSaveConfirm ? 1 : 0) | (ExitSaveDesktop ? 2 : 0) | (FullWindowTipFlag ? 4 : 0) |
                 (AskAddFileMode ? 8 : 0) | ((AddFileMode & 3) << 4));
}

void TMainForm::SetDesktopOptionsByte(uint8_t options) {
  DesktopOptions = options;
  ShowSaveConfirm = options & 1;
  ExitSaveDesktop = options & 2;
  FullWindowTipFlag = options & 4;
  AskAddFileMode = options & 8;
  AddFileMode = (options >> 4) & 3;
}

void TMainForm::ReadDesktop(const std::string& file) {
  hide();
  ClearDesktop();
  DesktopOptions = 0;
  uint8_t options = 0;
  QObject* root = this;
  Env.DesktopFileName = Context.Shell.DesktopFileName;
  LoadFromFile(file, root, DesktopSignature, 1, &options, [this](QObject* object) {
    // A view that could not be bound goes with its window.
    if (auto* w = qobject_cast<QWidget*>(object);
        w && qobject_cast<CForm*>(w->window()) && w->window() != Context.Shell.MainForm && w->window() != w)
      w->window()->deleteLater();
    else
      delete object;
  });
  ApplyEngineState();
  StartLoadedViews();
  RestoreOutsideState();
  SetDesktopOptionsByte(options);
  FStatus = findChild<CStatusBar*>("ProgramStatus", Qt::FindDirectChildrenOnly);
  for (QMdiSubWindow* sub : FArea->subWindowList()) {
    if (sub->widget()) sub->widget()->show();
    sub->show();
  }
  for (CForm* f : ViewWindows()) {
    if (f->objectName() == "MessagesWindow") FMessagesWindow = f;
    if (f->objectName() == "HTMLHelpViewer") FHelp = f;
    if (f->objectName() == "Indexes") FIndexes = f;
  }
  if (CMessages* pane = MessagesPane()) pane->SetMessagesManager(&Env.Messages());
  if (!DesktopLanguage.empty() && DesktopLanguage != CurrentLanguage) {
    const std::string lng = Paths.Languages + DesktopLanguage + ".Lng";
    if (!IsFileExists(lng)) {
      Fatal(Format(Context.Controls.FlatSystemObject
                       ? Context.Controls.FlatSystemObject->CantLoadLanguageFor.toStdString()
                       : std::string("Can't load language \"%s\" for \"%s\"."),
                   DesktopLanguage, Context.Shell.DesktopFileName));
      throw std::runtime_error("Corrupted installation.");
    }
    // The desktop's own texts (those the program made in the language it was saved in) are
    // replaced by the current language's.
    const std::string current = CurrentLanguage;
    LoadLanguage(DesktopLanguage);
    LoadLanguage(current);
  }
  if (Context.App.GlobalLanguage) Context.App.GlobalLanguage->Register(this, "TMainForm");
  FollowCaptions();
  Env.DebugCommand("ReadyStatus");
  DesktopLoaded = true;
  BindStatusBar();
  OpenRequestedViews();
  CheckLanguageMenu();
  if (!JobModeOn) show();
}

void TMainForm::LoadDefaultDesktop() { ReadDesktop(Paths.Template("DefaultMainForm.Res")); }

// A bare frame at the top left: no views, bars, indexes, status line, messages or help.
void TMainForm::PrepareDesktop() {
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  move(0, 0);
  resize(SMCXMin, SMCYMin);                 // the layout keeps what the menu needs
  for (CForm* f : ViewWindows()) delete f;  // the index and help windows among them
  delete FMessagesWindow.data();
  delete FIndexes.data();
  delete FHelp.data();
  delete FStatus.data();
  for (int bar = 0; bar < 3; ++bar) delete ButtonBar(bar);
  SwitchFullWindow();
}

void TMainForm::OpenDesktop(bool makeAbsolute) {
  if (Context.Shell.DesktopFileName.empty()) {
    Context.Shell.DesktopFileName = "Tarlin.TKD";
    LoadDefaultDesktop();
  } else {
    if (makeAbsolute) {
      Context.Shell.DesktopFileName = GetAbsolutePath(Context.App.StartPath, Context.Shell.DesktopFileName);
      Context.App.StartPath = GetFilePath(Context.Shell.DesktopFileName);
      while (Context.App.StartPath.size() > 1 && Context.App.StartPath.back() == '/') Context.App.StartPath.pop_back();
    }
    const std::string file = GetAbsolutePath(Context.App.StartPath, Context.Shell.DesktopFileName);
    // A folder of that name is a desktop that cannot be read, not a missing one.
    if (IsNameMissing(file)) {
      // The template opens under the name (a save creates the file), and the user is told.
      Warning(Format(Context.Controls.FlatSystemObject ? Context.Controls.FlatSystemObject->FileNotExists.toStdString()
                                                       : std::string("File \"%s\" not exists."),
                     file));
      LoadDefaultDesktop();
    } else {
      for (;;) {
        try {
          ReadDesktop(file);
          break;
        } catch (const std::exception& e) {
          if (ShowCatch && Context.Controls.FlatSystemObject) Context.Controls.FlatSystemObject->DoException(qApp, e);
          const std::string text = Format(Context.Shell.TarlinSystemObject
                                              ? Context.Shell.TarlinSystemObject->AppMessage(CProjectTexts::amCantLoad)
                                              : std::string("Can't load \"%s\""),
                                          file);
          AddLogLine("%s", text.c_str());
          if (!Retry(text)) {
            // An unattended run must not go on with another desktop than it was given.
            if (JobModeOn) throw;
            LoadDefaultDesktop();
            break;
          }
        }
      }
    }
  }
  if (Context.Controls.FlatSystemObject)
    Context.Controls.FlatSystemObject->DesktopName = QString::fromStdString(Context.Shell.DesktopFileName);
  Env.DesktopFileName = Context.Shell.DesktopFileName;
}

void TMainForm::WriteDesktopAs(const std::string& file) {
  CollectEngineState();
  DesktopOptions = GetDesktopOptions();
  uint8_t options = uint8_t(DesktopOptions);
  NameViewWindows();
  SaveToFile(file, this, DesktopSignature, 1, &options);
}

namespace {

// Writes the desktop file until write succeeds: each failure is logged, and retry asks the
// user with the system's "cannot write" text whether to try again.
void WriteUntilDone(const CTarlinSystemObject* system, const std::string& file, const std::function<void()>& write,
                    const std::function<bool(const std::string&)>& retry) {
  for (;;) {
    try {
      write();
      return;
    } catch (const std::exception& e) {
      AddLogLine("%s", e.what());
      if (!retry(Format(system ? system->AppMessage(CProjectTexts::amCantWrite) : std::string(), file))) return;
    }
  }
}

}  // namespace

void TMainForm::WriteDesktop() {
  const std::string file = GetAbsolutePath(Context.App.StartPath, Context.Shell.DesktopFileName);
  WriteUntilDone(
      Context.Shell.TarlinSystemObject, file, [&] { WriteDesktopAs(file); },
      [this](const std::string& text) { return Retry(text); });
}

void TMainForm::WriteDesktopOptions() {
  const uint8_t options = GetDesktopOptions();
  if (options == uint8_t(DesktopOptions)) return;
  DesktopOptions = options;
  const std::string file = GetAbsolutePath(Context.App.StartPath, Context.Shell.DesktopFileName);
  WriteUntilDone(
      Context.Shell.TarlinSystemObject, file, [&] { SafeWriteExtraResFile(file, DesktopSignature, 1, &options); },
      [this](const std::string& text) { return Retry(text); });
}

void TMainForm::SaveOnExit() {
  if (ExitSaveDesktop)
    WriteDesktop();
  else
    WriteDesktopOptions();
}

std::vector<std::string> TMainForm::Languages() const {
  CTextList list;
  MakeFileList(list, Paths.LanguageMask, false, false);
  return list;
}

bool TMainForm::ChooseDesktop(std::string& file) {
  CTextList languages = Languages();
  return SelectDesktopExecute(file, Context.App.StartPath, "TKD", languages, CurrentLanguage,
                              [this](const std::string& language) {
                                SetLanguage(language);
                                return CurrentLanguage;
                              });
}
