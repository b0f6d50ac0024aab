#include "shell/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

#include "controls/commonctrls.h"
#include "controls/dialogs/commondialogs.h"
#include "controls/dialogs/dialogsupport.h"
#include "controls/flatcontrols.h"
#include "controls/flatinit.h"
#include "controls/htmlviewer.h"
#include "controls/indexes.h"
#include "controls/menus.h"
#include "controls/toolwindows.h"
#include "core/components/componentfile.h"
#include "core/components/language.h"
#include "core/logsupport.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "core/strconv.h"
#include "gui/messageboxes.h"
#include "gui/toolkitlanguage.h"
#include "platform/runfiles.h"
#include "project/messages.h"
#include "project/tester/tester.h"
#include "project/tester/testertexts.h"
#include "project/tester/windows/packettesting.h"
#include "project/tester/windows/reportwindow.h"
#include "project/tester/windows/testedit.h"
#include "project/texts.h"
#include "shell/areaplacement.h"
#include "shell/components.h"
#include "shell/config.h"
#include "shell/docksite.h"
#include "shell/mainformparts.h"
#include "shell/splash.h"
#include "shell/systemobject.h"
#include "views/cellviews.h"
#include "views/editor/srcconfig.h"
#include "views/editor/srctexts.h"
#include "views/otherviews.h"
#include "views/viewtexts.h"

using controls::AddMDIChild;
using controls::CDirMenuItem;
using controls::CFileIndex;
using controls::CFlatButtons;
using controls::CFlatToolWindow;
using controls::CFlatTree;
using controls::CFolderIndex;
using controls::CForm;
using controls::CHTMLViewer;
using controls::ConditionConfirmExecute;
using controls::ConditionMessageExecute;
using controls::ControlsContext;
using controls::CPageControl;
using controls::CQtFileDialog;
using controls::CTreeIndex;
using controls::MenuI;
using controls::ShowProgressClose;
using controls::ShowProgressSetPosition;
using controls::ShowProgressSetText;
using controls::ShowProgressShow;
using core::AddLogLine;
using core::BindMethod;
using core::CBaseDir;
using core::ChangeStartPathBase;
using core::ComponentClassName;
using core::ComponentName;
using core::CreateComponent;
using core::CStringList;
using core::CStrings;
using core::CTextList;
using core::FindMethodIndex;
using core::GetAbsolutePath;
using core::GetExt;
using core::GetFileName;
using core::GetFilePath;
using core::IsComponentClassRegistered;
using core::IsFileExists;
using core::LoadFromFile;
using core::OpenSaveFile;
using core::RegisterStartPathHandler;
using core::SafeMethod;
using core::SetStartPath;
using core::SetUniqueNameIfNeed;
using core::UnRegisterStartPathHandler;
using core::UpperCase;

using gui::CAlign;
using gui::CWidget;
using gui::JobMode;
using gui::SetJobMode;

using mainform::DesktopSignature;
using mainform::Format;
using mainform::UnknownException;

namespace {

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  for (char c : line) {
    if (c == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

}  // namespace

CShellPaths CShellPaths::FromExe(const std::string& exePath) {
  CShellPaths p;
  p.Resources = exePath + "/Resources/";
  p.Config = exePath + "/Tarlin.cfg";
  p.LanguageMask = exePath + "/Languages/*.Lng";
  p.Languages = exePath + "/Languages/";
  return p;
}

// ------------------------------------------------------------------ construction

TMainForm::TMainForm(const CContexts& contexts, QWidget* owner)
    : CForm(owner), Context(contexts), Env(Context.App), Paths(CShellPaths::FromExe(Context.App.ExePath)) {
  setObjectName("MainForm");
  setWindowTitle("Tarlin");
  resize(760, 520);
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  FMenuBar = new QMenuBar(this);
  FLayout->setMenuBar(FMenuBar);
  // The button bars' row: its widgets are the window's own children, so a desktop keeps them.
  FTopRow = new QHBoxLayout;
  FTopRow->setContentsMargins(2, 1, 2, 1);
  FTopRow->setSpacing(4);
  FTopRow->addStretch(1);
  FLayout->addLayout(FTopRow);
  // The docks for tool windows line the document area.
  FDockSite = new CDockSite(this);
  FLayout->addWidget(FDockSite, 1);
  FArea = new QMdiArea(FDockSite);
  FArea->setBackground(palette().brush(QPalette::Dark));
  FDockSite->SetArea(FArea);
  KeepNewWindowsInView(FArea);
  for (const char* caption : {"Project", "Processors", "Devices", "Documents", "Description"})
    IndexPageCaptions.Add(caption);
  IndexPageCaptions.OnChange = [this](CStrings&) { RetextIndexPages(); };
  for (const char* caption : {"Open", "New folder", "New folder inside", "Add files...", "Delete", "Read only"})
    ProjectMenuCaptions.Add(caption);
  ProjectMenuCaptions.OnChange = [this](CStrings&) { RetextProjectMenu(); };
  Env.OnProcessorsChanged = [this] {
    RefreshDeviceTrees();
    // Another current processor brings its project, its translators and its devices' help.
    if (DesktopLoaded) FillProjectIndex();
    SafeActions.Call(SafeMethod(this, &TMainForm::RebuildHelpIndex), nullptr, 0);
  };
  BindProjectEvents();
  // Another program may have changed a source while this one was in the background: the
  // next make compares every source's time again.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) Env.ApplicationActivated();
  });
  BuildMenu();
  // The language engine writes the tables in place.
  SetDesktopEnvironment(&Env);
  Env.DesktopFileName = Context.Shell.DesktopFileName;
  Env.OnStatus = [this](const std::string& s) {
    if (CDebuggerState* d = DebuggerComponent()) d->SetStatus(s);
  };
  Env.OnFatal = [this](const std::string& s) { Fatal(s); };
  Env.OnDeviceWindowKey = [this](int& key, int modifiers) { DoKeyDown(this, key, modifiers); };
  Env.OnWarning = [this](const std::string& s) { Warning(s); };
  Env.OnRetry = [this](const std::string& s) { return Retry(s); };
  Env.OnConfirm = [this](const std::string& s) { return Confirmation(s); };
  Env.OnProcessMessages = [] { QCoreApplication::processEvents(); };
  // The projects open and mark the source of a message line themselves.
  Env.OnGoToFileLine = [this](const std::string& file, int line) {
    LastGoTo = file + ":" + std::to_string(line);
    if (OnGoToFileLine) OnGoToFileLine(file, line);
  };
  // The engine opens the files of its messages too (a program that failed to load): only
  // what a translator of the project reads is shown in an editor.
  Env.OnOpenSource = [this](const std::string& device, const std::string& file) -> QWidget* {
    return Env.IsAssociated(file) ? OpenSourceView(device, file) : nullptr;
  };
  Env.OnCreateView = [this](const std::string& className) { return CreateDeviceView(className); };
  Env.OnShowMessages = [this](bool show) { DoShowMessages(this, show); };
  Env.OnShowDisAsm = [this](bool show) { DoShowDisAsm(this, show); };
  Env.OnOpenMessages = [this] {
    // An existing window only comes to the front; the window the user works in stays the
    // active one.
    if (!FMessagesWindow) return false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(FMessagesWindow->parentWidget())) {
      sub->show();
      sub->raise();
    }
    return true;
  };
  RegisterStartPathHandler(this, [this] { StartPathChanged(); });
  if (!Context.Shell.MainForm) Context.Shell.MainForm = this;
}

TMainForm::~TMainForm() {
  UnRegisterStartPathHandler(this);
  Clearing = true;
  // The engine no longer reaches the window while it goes.
  Env.OnProcessorsChanged = nullptr;
  Env.OnProjectAddFile = nullptr;
  Env.OnProjectTreeChanged = nullptr;
  Env.OnTranslatorsChanged = nullptr;
  QObject::disconnect(FArea, nullptr, this, nullptr);
  // Windows and their views go before the engine they show; the bars while the window is whole.
  CloseDesktopWindows();
  for (int bar = 0; bar < 3; ++bar) delete ButtonBar(bar);
  if (Context.App.GlobalLanguage) Context.App.GlobalLanguage->UnRegister(this);
  if (DesktopEnvironment() == &Env) SetDesktopEnvironment(nullptr);
  if (Context.Shell.MainForm == this) Context.Shell.MainForm = nullptr;
}

// ------------------------------------------------------------------ menus

void TMainForm::BuildMenu() {
  const std::vector<CMenuCommand>& commands = MenuCommands();
  for (const CTopMenu& top : TopMenus()) {
    FMenus.push_back(FMenuBar->addMenu(QString::fromUtf8(top.Title)));
    FMenus.back()->setObjectName(QString::fromLatin1(top.Name));
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const CMenuCommand& c = commands[i];
    QAction* a = FMenus[size_t(c.Menu)]->addAction(QString::fromUtf8(c.Caption));
    a->setObjectName(QString::fromStdString(CommandItemName(c)));
    if (*c.Shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(c.Shortcut)));
    a->setCheckable(c.Checkable);
    const std::string handler = c.Handler;
    QObject::connect(a, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
    FActions[handler] = a;
  }
  // The language files of the program's folder, by name. The item belongs to its menu, not
  // to the window: a desktop neither keeps nor clears it.
  auto* languages = new CDirMenuItem(FMenus[6]);
  languages->setObjectName("LanguageMI");
  languages->setTitle("Language");
  languages->Path = "Languages";
  languages->Extension = "Lng";
  languages->BaseDir = CBaseDir::bdExePath;
  languages->DeleteExtension = true;
  languages->OnFileClick = [this](CDirMenuItem*, const std::string& language) { SetLanguage(language); };
  FLanguageMenu = languages;
  FMenus[6]->addMenu(languages);
  languages->Loaded();
  QObject::connect(languages, &QMenu::aboutToShow, this, [this, languages] {
    if (languages->actions().isEmpty()) languages->Loaded();
    CheckLanguageMenu();
  });
}

// The language engine gives the items their captions by name; what shows a command's caption
// elsewhere follows.
void TMainForm::FollowCaptions() {
  RetitleMessages();
  HintButtonBars();
}

QAction* TMainForm::CommandAction(const std::string& handler) const {
  auto it = FActions.find(handler);
  return it == FActions.end() ? nullptr : it->second;
}

void TMainForm::CheckLanguageMenu() {
  if (!FLanguageMenu) return;
  // One mark, on the current language.
  for (QAction* item : FLanguageMenu->actions())
    item->setChecked(item->text().compare(QString::fromStdString(CurrentLanguage), Qt::CaseInsensitive) == 0);
}

// ------------------------------------------------------------------ boxes

void TMainForm::Fatal(const std::string& text) {
  if (Context.Shell.TarlinSystemObject) Context.Shell.TarlinSystemObject->Fatal(text);
}
bool TMainForm::Retry(const std::string& text) {
  return Context.Controls.FlatSystemObject && Context.Controls.FlatSystemObject->Retry(text);
}
void TMainForm::Warning(const std::string& text) {
  if (Context.Shell.TarlinSystemObject) Context.Shell.TarlinSystemObject->Warning(text);
}
bool TMainForm::Confirmation(const std::string& text) {
  return Context.Shell.TarlinSystemObject && Context.Shell.TarlinSystemObject->Confirmation(text);
}

// ------------------------------------------------------------------ windows

std::vector<CForm*> TMainForm::ViewWindows() const {
  std::vector<CForm*> forms;
  for (QMdiSubWindow* sub : FArea->subWindowList())
    if (auto* f = qobject_cast<CForm*>(sub->widget()); f && f != FMessagesWindow) forms.push_back(f);
  return forms;
}

void TMainForm::PlaceInArea(CForm* form) {
  if (!form || qobject_cast<QMdiSubWindow*>(form->parentWidget())) return;
  AddMDIChild(FArea, form);
}

CForm* TMainForm::CreateWindowFromTemplate(const std::string& templ, bool show) {
  auto* form = new CForm(this);
  form->hide();
  // Not a window of its own while it is read: it goes into the document area.
  form->setParent(this, Qt::Widget);
  QObject* component = form;
  LoadFromFile(Paths.Template(templ), component, DesktopSignature, 0, nullptr);
  PlaceInArea(form);
  if (show) form->show();
  return form;
}

namespace {
// The view a window of the document area shows, or null.
QWidget* WindowView(const CForm* form) {
  for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->inherits("CDeviceView") || w->inherits("CSrcView")) return w;
  return nullptr;
}

// A view that ends (not ready, or its device deleted or given new settings) takes its
// window with it: an empty window would be kept and written with the desktop.
void CloseWithView(CForm* form, QObject* view) {
  QPointer<QWidget> frame = qobject_cast<QMdiSubWindow*>(form->parentWidget());
  if (!frame) frame = form;
  // Deleted from the event queue, once the view's own deletion is over.
  QObject::connect(view, &QObject::destroyed, frame, [frame] {
    QMetaObject::invokeMethod(
        qApp, [frame] { delete frame.data(); }, Qt::QueuedConnection);
  });
}

// A view that does not align itself fills its window through a layout.
void FillWindow(CForm* form, QWidget* view) {
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
}
}  // namespace

CForm* TMainForm::CreateViewWindow(const std::string& className, const std::string& caption, QObject*& view) {
  view = nullptr;
  if (!IsComponentClassRegistered(className)) return nullptr;
  const std::string templ = className.substr(1) + ".Res";
  CForm* form = nullptr;
  if (IsFileExists(Paths.Template(templ))) {
    form = CreateWindowFromTemplate(templ, false);
    view = form->WinControls(0);
    // A view that does not align itself gets its window's layout, which a template does not keep.
    if (auto* w = qobject_cast<QWidget*>(view); w && !qobject_cast<CWidget*>(view) && !form->layout()) {
      FillWindow(form, w);
      w->setVisible(true);
    }
    if (form->windowTitle().isEmpty()) form->setWindowTitle(QString::fromStdString(caption));
    SizeFrame(form);
  } else {
    form = new CForm(this);
    form->hide();
    form->setWindowTitle(QString::fromStdString(caption));
    view = CreateComponent(className, form);
    if (auto* c = qobject_cast<CWidget*>(view))
      c->SetAlign(CAlign::alClient);
    else if (auto* w = qobject_cast<QWidget*>(view))
      FillWindow(form, w);
    PlaceInArea(form);
    // The sub-window takes the form's size only once it is shown: give the frame its size.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
      sub->resize(360, 260);
    else
      form->resize(360, 260);
  }
  if (!view) {
    delete form;
    return nullptr;
  }
  CloseWithView(form, view);
  return form;
}

namespace {
void SetRegisterLists(CRegView& view, const std::string& text) {
  CStringList regs, flags;
  CStringList* into = &regs;
  for (std::size_t from = 1; from <= text.size();) {
    std::size_t bar = text.find('|', from);
    if (bar == std::string::npos) bar = text.size();
    const std::string name = text.substr(from, bar - from);
    if (name == "/")
      into = &flags;
    else if (!name.empty())
      into->Add(name);
    from = bar + 1;
  }
  view.SetListRegs(&regs);
  view.SetListFlgs(&flags);
}
}  // namespace

CForm* TMainForm::OpenView(const std::string& className, const std::string& device, const std::string& file,
                           const std::function<void(QObject* view)>& prepare) {
  QObject* view = nullptr;
  CForm* form = CreateViewWindow(className, device.empty() ? className : device, view);
  if (!form) return nullptr;
  // A view names its processor or device and, for a source view, its file; then it starts.
  // A register view is given its registers, then "/" and its flags, in place of the file:
  // "|r16|r17|SREG|/|C|Z".
  if (auto* regs = qobject_cast<CRegView*>(view); regs && !file.empty() && file[0] == '|')
    SetRegisterLists(*regs, file);
  else if (!file.empty())
    view->setProperty("FileName", QString::fromStdString(file));
  view->setProperty("DeviceName", QString::fromStdString(device));
  if (prepare) prepare(view);
  if (!StartView(view, device)) {
    delete form;
    return nullptr;
  }
  form->show();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->show();
  return form;
}

namespace {
// Tells a view the size of its window whenever the window is resized.
class CViewSizer : public QObject {
 public:
  CViewSizer(QWidget* window, QWidget* view, CEnvironment& env) : QObject(window), View(view), Env(env) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && View) {
      QSize size = static_cast<QWidget*>(watched)->size();
      Env.FitView(View, size.rwidth(), size.rheight());
    }
    return false;
  }

 private:
  QPointer<QWidget> View;
  CEnvironment& Env;
};
}  // namespace

bool TMainForm::StartView(QObject* view, const std::string& device) {
  // Every view the user has open offers its settings on a right click.
  if (view->metaObject()->indexOfProperty("PopupEnabled") >= 0) view->setProperty("PopupEnabled", true);
  if (!Env.BindView(view, device)) return false;
  if (FindMethodIndex(view->metaObject(), "Init") >= 0) QMetaObject::invokeMethod(view, "Init");
  bool bad = false;
  if (FindMethodIndex(view->metaObject(), "IsBadView") >= 0)
    QMetaObject::invokeMethod(view, "IsBadView", Q_RETURN_ARG(bool, bad));
  else if (view->metaObject()->indexOfProperty("Ready") >= 0)
    bad = !view->property("Ready").toBool();
  if (bad) return false;
  auto* widget = qobject_cast<QWidget*>(view);
  if (QWidget* window = widget ? widget->parentWidget() : nullptr) {
    QSize size = window->size();
    Env.FitView(widget, size.rwidth(), size.rheight());
    new CViewSizer(window, widget, Env);
  }
  return true;
}

QObject* TMainForm::CreateDeviceView(const std::string& className) {
  QObject* view = nullptr;
  CForm* form = CreateViewWindow(className, className, view);
  if (!form) return nullptr;
  if (!view->inherits("CDeviceView")) {
    delete form;
    return nullptr;
  }
  if (auto* widget = qobject_cast<QWidget*>(view)) new CViewSizer(form, widget, Env);
  return view;
}

// Views read with a desktop are bound once the desktop's processors and devices exist; a
// view that cannot start goes with its window.
void TMainForm::StartLoadedViews() {
  for (CForm* f : ViewWindows()) {
    QWidget* w = WindowView(f);
    if (!w) continue;
    // The stream gives the view back, not the layout that made it fill its window.
    if (!qobject_cast<CWidget*>(w) && !f->layout()) FillWindow(f, w);
    CloseWithView(f, w);
    if (!StartView(w, w->property("DeviceName").toString().toStdString())) f->deleteLater();
  }
}

// Every window of the document area is written under a name of its own among the main
// window's components (a reader puts a window whose name is taken into the one that has
// it), and so is its view (an unnamed component is not written at all).
void TMainForm::NameViewWindows() {
  CTextList taken;
  for (QObject* c : children())
    if (!c->objectName().isEmpty()) taken.push_back(ComponentName(c));
  if (FMessagesWindow) taken.push_back(ComponentName(FMessagesWindow));
  for (CForm* f : ViewWindows()) {
    std::string name = ComponentName(f);
    if (name.empty() || std::find(taken.begin(), taken.end(), name) != taken.end()) {
      name.clear();
      SetUniqueNameIfNeed(name, ComponentClassName(f), taken);
      f->setObjectName(QString::fromStdString(name));
    }
    taken.push_back(name);
    if (QWidget* view = WindowView(f); view && view->objectName().isEmpty()) SetUniqueNameIfNeed(view);
  }
}

// A source window of a processor's file: an open one comes to the front.
QWidget* TMainForm::OpenSourceView(const std::string& device, const std::string& file) {
  for (CForm* f : ViewWindows())
    if (QWidget* w = WindowView(f); w && w->inherits("CSrcView") &&
                                    w->property("FileName").toString().toStdString() == file &&
                                    w->property("DeviceName").toString().toStdString() == device) {
      ShowInArea(f);
      return f;
    }
  CForm* form = OpenView("CSrcView", device, file);
  if (form) ShowInArea(form);  // a window opened for the user is the one in front
  return form;
}

// "class device [file]"; a device's own view takes its settings lines in place of the file,
// joined by "|" ("CCustomView Indicator |24|5|2|clLime|clBlack").
void TMainForm::OpenRequestedViews() {
  // The desktop names what each view shows: a view takes its defaults instead of asking.
  struct CDefaults {
    bool Job = JobMode();
    CDefaults() { SetJobMode(true); }
    ~CDefaults() { SetJobMode(Job); }
  } defaults;
  for (int i = 0; i < OpenViews.Count();) {
    const std::vector<std::string> parts = SplitWords(OpenViews[i]);
    const std::string extra = parts.size() > 2 ? parts[2] : "";
    const bool custom = !parts.empty() && parts[0] == "CCustomView";
    // A device view takes its settings before it starts, so that it starts with them.
    auto settings = [&](QObject* object) {
      auto* view = qobject_cast<CCustomView*>(object);
      if (!view || !custom || extra.empty()) return;
      CStringList lines;
      for (std::size_t from = 0;;) {
        const std::size_t bar = extra.find('|', from);
        lines.Add(extra.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      view->SetLoaded(true);  // made here, not read from a stream: it takes its settings at once
      view->SetConfig(&lines);
    };
    CForm* form =
        parts.empty() ? nullptr : OpenView(parts[0], parts.size() > 1 ? parts[1] : "", custom ? "" : extra, settings);
    if (form)
      OpenViews.Delete(i);
    else
      ++i;
  }
}

// The messages window takes the caption of its menu command.
void TMainForm::RetitleMessages() {
  if (!FMessagesWindow) return;
  if (QAction* a = CommandAction("MessagesMIClick")) FMessagesWindow->setWindowTitle(a->text().remove('&'));
}

CMessages* TMainForm::MessagesPane() const {
  return FMessagesWindow ? FMessagesWindow->findChild<CMessages*>() : nullptr;
}

CDebuggerState* TMainForm::DebuggerComponent() const {
  return findChild<CDebuggerState*>("Debugger", Qt::FindDirectChildrenOnly);
}

CTesterState* TMainForm::TesterComponent() const {
  return findChild<CTesterState*>("Tester", Qt::FindDirectChildrenOnly);
}

void TMainForm::BindStatusBar() {
  if (FStatus) {
    FLayout->addWidget(FStatus);
    if (CDebuggerState* d = DebuggerComponent()) FStatus->SetDebugger(d);
    FStatus->show();
  }
  if (QAction* a = CommandAction("StatusBarMIClick")) a->setChecked(FStatus != nullptr);
  RetitleMessages();
  if (QAction* a = CommandAction("MessagesMIClick")) a->setChecked(FMessagesWindow != nullptr);
}

void TMainForm::ToggleStatusBar() {
  if (FStatus) {
    delete FStatus.data();
  } else {
    FStatus = new CStatusBar(this);
    FStatus->setObjectName("ProgramStatus");
    const std::string templ = Paths.Template("ProgramStatus.Res");
    if (IsFileExists(templ)) {
      QObject* c = FStatus.data();
      LoadFromFile(templ, c, DesktopSignature, 0, nullptr);
    }
    FStatus->OnDestroy = BindMethod(this, "DoDestroy");
  }
  BindStatusBar();
}

namespace {
// One glyph per command index of the button bars.
std::vector<QIcon> ButtonImages(const QStyle* style) {
  std::vector<QIcon> icons(static_cast<size_t>(ButtonCount()));
  for (const CMenuCommand& c : MenuCommands())
    if (c.Button >= 0) icons[size_t(c.Button)] = style->standardIcon(c.Glyph);
  return icons;
}
}  // namespace

CFlatButtons* TMainForm::ButtonBar(int bar) const {
  if (bar < 0 || size_t(bar) >= ButtonBars().size()) return nullptr;
  return findChild<CFlatButtons*>(ButtonBars()[size_t(bar)].Name, Qt::FindDirectChildrenOnly);
}

void TMainForm::ToggleButtonBar(int bar) {
  if (bar < 0 || size_t(bar) >= ButtonBars().size()) return;
  if (CFlatButtons* existing = ButtonBar(bar)) {
    delete existing;
    return;
  }
  const CButtonBar& b = ButtonBars()[size_t(bar)];
  auto* buttons = new CFlatButtons(this);
  buttons->setObjectName(b.Name);
  buttons->SetFirstIndex(b.First);
  buttons->SetButtonsCount(b.Count);
  // The bar's template, when the resources folder has one, gives its buttons.
  if (const std::string templ = Paths.Template(std::string(b.Name) + ".Res"); IsFileExists(templ)) {
    QObject* component = buttons;
    LoadFromFile(templ, component, DesktopSignature, 0, nullptr);
  }
  AttachButtonBars();
}

void TMainForm::AttachButtonBars() {
  const std::vector<QIcon> images = ButtonImages(style());
  int position = 0;
  for (const CButtonBar& b : ButtonBars()) {
    auto* bar = findChild<CFlatButtons*>(b.Name, Qt::FindDirectChildrenOnly);
    if (QAction* a = CommandAction(b.Handler)) a->setChecked(bar != nullptr);
    if (!bar) continue;
    FTopRow->insertWidget(position++, bar);
    if (bar->property("TarlinBound").toBool()) continue;
    bar->setProperty("TarlinBound", true);
    bar->SetButtonsWidth(26);
    bar->SetButtonsHeight(24);
    bar->setFixedHeight(24);
    bar->SetImages(images);
    bar->setMinimumWidth(bar->width());
    bar->ButtonClicked = [this](CFlatButtons* sender, int index) { DoButtonClick(sender, index); };
    const std::string handler = b.Handler;
    QObject::connect(bar, &QObject::destroyed, this, [this, handler] {
      // A desktop being cleared keeps the marks of the desktop that follows.
      if (Clearing) return;
      if (QAction* a = CommandAction(handler)) a->setChecked(false);
    });
    bar->setVisible(!FullWindow);
  }
  HintButtonBars();
}

void TMainForm::HintButtonBars() {
  for (const CButtonBar& b : ButtonBars()) {
    auto* bar = findChild<CFlatButtons*>(b.Name, Qt::FindDirectChildrenOnly);
    if (!bar) continue;
    // The hints are the commands' menu captions without their accelerator marks.
    CStringList hints;
    for (int i = 0; i < bar->GetButtonsCount(); ++i) {
      const char* handler = ButtonCommand(bar->GetFirstIndex() + i);
      QAction* a = handler ? CommandAction(handler) : nullptr;
      hints.Add(a ? a->text().remove('&').toStdString() : std::string());
    }
    bar->SetButtonsHints(&hints);
  }
}

CFlatToolWindow* TMainForm::OpenDeviceWindow() {
  return HostDeviceWindow([this](QWidget* host) { return Env.OpenDeviceWindow(host); });
}

// A device library's window floats over the document area in a tool window of its own,
// which the user may resize (the library answers each size) and which goes when the
// device's window does. It is not a window of the document area: the desktop keeps it as
// its library's component and makes it again.
CFlatToolWindow* TMainForm::HostDeviceWindow(const std::function<QWidget*(QWidget*)>& make) {
  const size_t placed = DeviceToolWindows().size();
  auto* tool = new CFlatToolWindow(FArea);
  tool->hide();
  tool->ReSizable = true;
  QWidget* window = make(tool);
  if (!window) {
    delete tool;
    return nullptr;
  }
  tool->SetClientSize(window->width(), window->height());
  const int step = 8 + 24 * int(placed % 8);
  tool->move(step, step);
  tool->show();
  tool->raise();
  QPointer<CFlatToolWindow> frame = tool;
  QObject::connect(window, &QObject::destroyed, tool, [frame] {
    QMetaObject::invokeMethod(
        qApp, [frame] { delete frame.data(); }, Qt::QueuedConnection);
  });
  return tool;
}

std::vector<CFlatToolWindow*> TMainForm::DeviceToolWindows() const {
  const QList<CFlatToolWindow*> list = FArea->findChildren<CFlatToolWindow*>(Qt::FindDirectChildrenOnly);
  return {list.begin(), list.end()};
}

void TMainForm::ToggleMessages() {
  if (FMessagesWindow) {
    delete FMessagesWindow.data();
  } else {
    const std::string templ = Paths.Template("Messages.Res");
    CForm* form;
    if (IsFileExists(templ)) {
      form = CreateWindowFromTemplate("Messages.Res", false);
    } else {
      form = new CForm(this);
      form->setWindowTitle("Messages");
      auto* pane = new CMessages(form);
      pane->setObjectName("Messages");
      form->resize(420, 140);
      PlaceInArea(form);
    }
    form->setObjectName("MessagesWindow");
    FMessagesWindow = form;
    if (CMessages* pane = MessagesPane()) pane->SetMessagesManager(&Env.Messages());
    form->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) sub->show();
    CloseMessages = false;
  }
  BindStatusBar();
}

void TMainForm::DoOpenItem(QObject* sender, const QString& item, bool readOnly) {
  const std::string text = item.toStdString();
  const std::string file = text.substr(0, text.find('#'));
  const std::string ext = UpperCase(GetExt(file));
  if (ext == "HTM" || ext == "HTML") {
    if (!FHelp) {
      bool fromTemplate = false;
      FHelp = TemplateOrNewWindow("HTMLViewer.Res", fromTemplate);
      if (!fromTemplate) {
        BuildHelpWindow(FHelp);
        PlaceInArea(FHelp);
      }
      FitHelpWindow(FHelp);
      SizeFrame(FHelp);
      FHelp->setObjectName("HTMLHelpViewer");
      BindHelpIndexes();
    }
    FHelp->setWindowTitle(QString::fromStdString(GetFileName(file)));
    if (auto* viewer = FHelp->findChild<CHTMLViewer*>()) viewer->SetFileName(text);
    ShowInArea(FHelp);
  } else if (Env.IsAssociated(file)) {
    if (!DoOpenSource(file, readOnly)) AddFileStep(file, readOnly);
  } else {
    // A file of the project lies in the start folder; the help's documents beside the program.
    const bool project = sender && sender->objectName() == "ProjectIndex";
    OpenDocument(GetAbsolutePath(project ? Context.App.StartPath : Context.App.ExePath, file));
  }
}

void TMainForm::ShowIndexWindow(int page) {
  if (!FIndexes) {
    bool fromTemplate = false;
    FIndexes = TemplateOrNewWindow("Indexes.Res", fromTemplate);
    if (!fromTemplate) {
      BuildIndexWindow(FIndexes);
      PlaceInArea(FIndexes);
    }
    FitIndexWindow(FIndexes);
    SizeFrame(FIndexes);
    FIndexes->setObjectName("Indexes");
    RetextIndexPages();
  }
  BindProjectIndex();
  FillProjectIndex();
  BindDeviceTrees();
  RefreshDeviceTrees();
  BindHelpIndexes();
  if (auto* help = FIndexes->findChild<CFileIndex*>("HelpIndex")) {
    const CHTMLViewer* viewer = FHelp ? FHelp->findChild<CHTMLViewer*>() : nullptr;
    if (viewer && !viewer->FileName().empty())
      DoHTMLChanged(viewer->FileName());
    else
      help->SetCurrent(0);
  }
  if (auto* pages = FIndexes->findChild<CPageControl*>(); pages && page < pages->count()) pages->setCurrentIndex(page);
  ShowInArea(FIndexes);
}

namespace {
// A popup menu's item of the table: named, so that the language file reaches its caption.
QAction* IndexMenuItem(const CIndexMenuItem& item, std::function<void()> onClick, QMenu* menu) {
  QAction* a = MenuI(std::move(onClick), QString::fromUtf8(item.Caption), QString::fromLatin1(item.Shortcut), menu);
  a->setObjectName(QString::fromLatin1(item.Name));
  menu->addAction(a);
  return a;
}

// The menu takes its captions from its block of the language file, now and at every change of
// language, for as long as it lives.
void RegisterMenuTexts(QMenu* menu, const char* section, core::CConfiguration* language) {
  if (!language) return;
  language->Register(menu, section);
  QObject::connect(menu, &QObject::destroyed, [watched = QPointer<core::CConfiguration>(language)](QObject* gone) {
    if (watched) watched->UnRegister(gone);
  });
}
}  // namespace

void TMainForm::BindDeviceTrees() {
  if (!FIndexes) return;
  auto* processors = FIndexes->findChild<CFolderIndex*>("ProcessorsIndex");
  if (processors && !FProcessorsMenu) {
    processors->SetDefaultPopup(false);
    processors->OnOpenItem = [this](QObject* sender, const std::string& item, bool readOnly) {
      DoActivateProcessor(sender, QString::fromStdString(item), readOnly);
    };
    processors->OnSelectionChanged = [this](CTreeIndex*, const std::string& item) {
      DoProcessorSelectionChanged(item);
    };
    FProcessorsMenu = new QMenu(processors);
    FProcessorsMenu->setObjectName("PopupMenu");
    auto name = [this] { return FProcessorsName; };
    auto processor = [this] { return FProcessorName; };
    // What each item of the table does, by its place.
    const std::function<void()> actions[] = {
        [this, processor] { Env.SetCurrentProcessor(processor()); },
        [this, processor] { Env.DeviceCommand("SelectPlatform", processor()); },
        [this, name] { Env.DeviceCommand("Delete", name()); },
        nullptr,  // the views sub-menu
        [this, name] { Env.DeviceCommand("Parameters", name()); },
        [this, processor] {
          if (!processor().empty()) Env.DeviceCommand("ProjectOptions", processor());
        },
        [this, name] {
          if (!name().empty()) Env.DeviceCommand("Properties", name());
        }};
    static_assert(std::size(actions) == std::size(CProcessorsMenuState{}.Enabled));
    const std::span<const CIndexMenuItem> items = ProcessorsMenuItems();
    for (size_t i = 0; i < items.size(); ++i) {
      if (actions[i]) {
        IndexMenuItem(items[i], actions[i], FProcessorsMenu);
        continue;
      }
      FViewsMenu = FProcessorsMenu->addMenu(QString::fromUtf8(items[i].Caption));
      FViewsMenu->setObjectName("ViewsMenu");
      FViewsMenu->menuAction()->setObjectName(QString::fromLatin1(items[i].Name));
      for (const CIndexMenuItem& view : ViewsMenuItems()) {
        const char* cls = view.View;
        IndexMenuItem(view, [this, name, cls] { Guarded("View", [&] { OpenView(cls, name()); }); }, FViewsMenu);
      }
    }
    RegisterMenuTexts(FProcessorsMenu, ProcessorsMenuSection, Context.App.GlobalLanguage);
    CFlatTree* tree = processors->Tree();
    if (tree)
      QObject::connect(tree, &QWidget::customContextMenuRequested, FProcessorsMenu, [this, tree](const QPoint& p) {
        if (QTreeWidgetItem* item = tree->itemAt(p)) tree->setCurrentItem(item);
        if (QMenu* menu = PrepareProcessorsMenu()) menu->popup(tree->viewport()->mapToGlobal(p));
      });
  }
  auto* types = FIndexes->findChild<CFolderIndex*>("DevicesIndex");
  if (types && !FDevicesMenu) {
    types->SetDefaultPopup(false);
    types->OnOpenItem = [this](QObject* sender, const std::string& item, bool readOnly) {
      DoAddDevice(sender, QString::fromStdString(item), readOnly);
    };
    FDevicesMenu = new QMenu(types);
    FDevicesMenu->setObjectName("PopupMenu");
    QAction* add = IndexMenuItem(
        DevicesMenuItems()[0], [this] { DoAddDevice(this, QString::fromStdString(FDevicesName), false); }, FDevicesMenu);
    FDevicesMenu->setDefaultAction(add);
    RegisterMenuTexts(FDevicesMenu, DevicesMenuSection, Context.App.GlobalLanguage);
    CFlatTree* tree = types->Tree();
    if (tree)
      QObject::connect(tree, &QWidget::customContextMenuRequested, FDevicesMenu, [this, tree](const QPoint& p) {
        if (QTreeWidgetItem* item = tree->itemAt(p)) tree->setCurrentItem(item);
        if (QMenu* menu = PrepareDevicesMenu()) menu->popup(tree->viewport()->mapToGlobal(p));
      });
  }
}

QMenu* TMainForm::PrepareProcessorsMenu() {
  auto* tree = FIndexes ? FIndexes->findChild<CFolderIndex*>("ProcessorsIndex") : nullptr;
  if (!tree || !FProcessorsMenu) return nullptr;
  FProcessorsName = tree->GetSelectedItem();
  const bool isProcessor = !FProcessorsName.empty() && Env.HasProcessor(FProcessorsName);
  FProcessorName = isProcessor ? FProcessorsName : std::string();
  const CProcessorsMenuState state =
      ProcessorsMenuState(FProcessorsName, isProcessor, isProcessor && FProcessorName == Env.CurrentProcessor(),
                          Env.DeviceFeatures(FProcessorsName));
  const QList<QAction*> items = FProcessorsMenu->actions();
  for (int i = 0; i < items.size() && i < 7; ++i) items[i]->setEnabled(state.Enabled[i]);
  FProcessorsMenu->setDefaultAction(state.Default >= 0 && state.Default < items.size() ? items[state.Default]
                                                                                       : nullptr);
  if (FViewsMenu) {
    const QList<QAction*> viewItems = FViewsMenu->actions();
    for (int i = 0; i < viewItems.size() && i < 6; ++i) viewItems[i]->setEnabled(state.Views[i]);
  }
  return FProcessorsMenu;
}

QMenu* TMainForm::PrepareDevicesMenu() {
  auto* tree = FIndexes ? FIndexes->findChild<CFolderIndex*>("DevicesIndex") : nullptr;
  if (!tree || !FDevicesMenu) return nullptr;
  FDevicesName = tree->GetSelectedItem();
  if (!FDevicesMenu->actions().isEmpty()) FDevicesMenu->actions().front()->setEnabled(!FDevicesName.empty());
  return FDevicesMenu;
}

void TMainForm::RefreshDeviceTrees() {
  if (!FIndexes || FRefreshingTrees) return;
  FRefreshingTrees = true;
  struct CEnd {
    bool& Flag;
    ~CEnd() { Flag = false; }
  } end{FRefreshingTrees};
  CStringList lines;
  if (auto* index = FIndexes->findChild<CFolderIndex*>("ProcessorsIndex")) {
    Env.GetProcessorsTree(lines);
    index->SetIndex(&lines);
    if (const std::string current = Env.CurrentProcessor(); !current.empty()) index->BoldItem(current);
    if (const std::string device = Env.CurrentDevice(); !device.empty()) index->SelectItem(device);
  }
  if (auto* index = FIndexes->findChild<CFolderIndex*>("DevicesIndex")) {
    Env.GetDeviceTypesTree(lines);
    index->SetIndex(&lines);
  }
}

void TMainForm::DoActivateProcessor(QObject*, const QString& name, bool) {
  const std::string n = name.toStdString();
  if (n.empty()) return;
  // clang-format off
  if (!Env.HasProcessor(n)) Env.DeviceCommand("Properties", n);
  else if (n == Env.CurrentProcessor()) Env.DeviceCommand("ProjectOptions", n);
  else Env.SetCurrentProcessor(n);
  // clang-format on
}

void TMainForm::DoAddDevice(QObject*, const QString& type, bool) {
  if (type.isEmpty()) return;
  bool processor = false;
  const std::string name = Env.AddDeviceOfType(type.toStdString(), processor);
  if (name.empty()) return;
  if (processor)
    Env.DeviceCommand("SelectPlatform", name);
  else
    Env.DeviceCommand("Properties", name);
}

void TMainForm::DoProcessorSelectionChanged(const std::string& item) {
  // Selecting another processor changes nothing; a device or the current processor becomes
  // the current device.
  if (item.empty() || FRefreshingTrees) return;
  if (!Env.HasProcessor(item) || item == Env.CurrentProcessor()) Env.SetCurrentDevice(item);
}

// A window placed in the document area before it was shown: its frame takes the window's
// size (the frame would otherwise open collapsed to its title bar).
void TMainForm::SizeFrame(CForm* form) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
    sub->resize(form->width() + 8, form->height() + 30);
}

CForm* TMainForm::TemplateOrNewWindow(const std::string& templ, bool& fromTemplate) {
  fromTemplate = IsFileExists(Paths.Template(templ));
  if (fromTemplate) return CreateWindowFromTemplate(templ, false);
  auto* form = new CForm(this);
  form->hide();
  return form;
}

void TMainForm::ShowInArea(CForm* form) {
  form->show();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
    sub->show();
    FArea->setActiveSubWindow(sub);
    sub->raise();
  }
}

void TMainForm::DoShowMessages(QObject*, bool show) {
  if (show) {
    if (FMessagesWindow) {
      ShowInArea(FMessagesWindow);
      return;
    }
    ToggleMessages();
    CloseMessages = true;
  } else if (FMessagesWindow && CloseMessages) {
    ToggleMessages();
  }
}

void TMainForm::DoDestroy(QObject* control) {
  if (Clearing) return;
  if (control == FStatus) FStatus = nullptr;
  if (control == FMessagesWindow) FMessagesWindow = nullptr;
  if (QAction* a = CommandAction("StatusBarMIClick"); a && control == FStatus) a->setChecked(false);
}

void TMainForm::SwitchFullWindow() {
  FullWindow = !FullWindow;
  if (QAction* a = CommandAction("FullWindowMIClick")) a->setChecked(FullWindow);
  FMenuBar->setVisible(!FullWindow);
  FDockSite->SetDocksVisible(!FullWindow);
  for (int bar = 0; bar < 3; ++bar)
    if (CFlatButtons* b = ButtonBar(bar)) b->setVisible(!FullWindow);
  if (FStatus) {
    FStatus->setVisible(!FullWindow);
    if (!FullWindow) FLayout->addWidget(FStatus);  // under the document area again
  }
  if (FullWindow && FullWindowTipFlag) {
    bool showAgain = true;
    ConditionMessageExecute(TipName.toStdString(), FullWindowTip.toStdString(), showAgain);
    FullWindowTipFlag = showAgain;
  }
}

// ------------------------------------------------------------------ languages

bool TMainForm::IsLanguageLoaded() const {
  return Context.App.GlobalLanguage && Context.App.GlobalLanguage->IsLoaded();
}

void TMainForm::LoadLanguage(const std::string& name) {
  if (name == CurrentLanguage && IsLanguageLoaded()) return;
  auto load = [this](const std::string& n) {
    if (!Context.App.GlobalLanguage) return;
    try {
      Context.App.GlobalLanguage->LoadFromFile(Paths.Languages + n + ".Lng", true);
    } catch (const std::exception& e) {
      AddLogLine("%s", e.what());
    }
  };
  const std::string path = Paths.Languages + name + ".Lng";
  if (!name.empty() && IsFileExists(path)) {
    const CCaptionWords before = CViewTexts::Get().CaptionWords();
    const std::vector<std::string> statusBefore = Env.StatusName;
    load(name);
    if (IsLanguageLoaded()) {
      CurrentLanguage = name;
      gui::SetToolkitLanguage(name);
      ApplyTexts();
      FollowCaptions();
      FollowLanguage(before);
      // The status shown now ("Ready") in the new language.
      if (CDebuggerState* d = DebuggerComponent(); d && !d->StatusText().empty())
        for (std::size_t i = 0; i < statusBefore.size() && i < Env.StatusName.size(); ++i)
          if (statusBefore[i] == d->StatusText()) {
            d->SetStatus(Env.StatusName[i]);
            break;
          }
      return;
    }
  }
  if (!CurrentLanguage.empty()) load(CurrentLanguage);
}

void TMainForm::SetLanguage(const std::string& name) {
  LoadLanguage(name);
  CheckLanguageMenu();
}

// The engine's copies of the application-wide tables follow the language.
void TMainForm::ApplyTexts() {
  if (!Context.Shell.TarlinSystemObject) return;
  auto lines = [](const CStrings& t) {
    std::vector<std::string> v;
    for (int i = 0; i < t.Count(); ++i) v.push_back(t[i]);
    return v;
  };
  Env.StatusName = lines(Context.Shell.TarlinSystemObject->StatusName);
  Env.DebuggerMessages = lines(Context.Shell.TarlinSystemObject->DebuggerMessages);
  Env.DebugLoaderMessages = lines(Context.Shell.TarlinSystemObject->DebugLoaderMessages);
  Env.ApplicationMessages = lines(Context.Shell.TarlinSystemObject->ApplicationMessages);
  Env.ProjectMessages = lines(Context.Shell.TarlinSystemObject->ProjectMessages);
  Env.EmptyProject = lines(Context.Shell.TarlinSystemObject->EmptyProject);
  Env.TestMessages = lines(Context.Shell.TarlinSystemObject->TestMessages);
  Env.PacketReports = lines(Context.Shell.TarlinSystemObject->PacketReports);
  Env.SourcesName = Context.Shell.TarlinSystemObject->SourcesName.toStdString();
  Env.IncludesName = Context.Shell.TarlinSystemObject->IncludesName.toStdString();
  Env.DependenceName = Context.Shell.TarlinSystemObject->DependenceName.toStdString();
  Env.PlatformsName = Context.Shell.TarlinSystemObject->PlatformsName.toStdString();
  Env.DevicesLibraryName = Context.Shell.TarlinSystemObject->DevicesLibraryName.toStdString();
  Env.DeviceParamsDescribe = lines(Context.Shell.TarlinSystemObject->DeviceParamsDescribe);
  Env.Language = CurrentLanguage;
  Env.ApplyTables();
  // The source view's warnings are the application's messages 6 and 7.
  if (const std::string m = Context.Shell.TarlinSystemObject->AppMessage(CProjectTexts::amNoLineInfo); !m.empty())
    SrcTexts().NoLineInfo = QString::fromStdString(m);
  if (const std::string m = Context.Shell.TarlinSystemObject->AppMessage(CProjectTexts::amNoCodeOnLine); !m.empty())
    SrcTexts().NoCodeOnLine = QString::fromStdString(m);
  // The views name their windows and counters with the application's words.
  CViewTexts& v = CViewTexts::Get();
  const CTarlinSystemObject& t = *Context.Shell.TarlinSystemObject;
  // clang-format off
  for (auto [to, from] : {std::pair{&v.DumpName, &t.DumpName}, {&v.DisAsmName, &t.DisAsmName}, {&v.VarsName, &t.VarsName},
                          {&v.BitsName, &t.BitsName}, {&v.RegsName, &t.RegsName}, {&v.PinsName, &t.PinsName},
                          {&v.StatsName, &t.StatsName}, {&v.ExpsName, &t.ExpsName}, {&v.StackName, &t.StackName},
                          // clang-format on
                          {&v.AddressName, &t.AddressName}})
    if (!from->isEmpty()) *to = *from;
  if (t.StatsLabels.Count() >= 2) {
    v.TicksLabel = QString::fromStdString(t.StatsLabels[0]);
    v.InstructionsLabel = QString::fromStdString(t.StatsLabels[1]);
  }
  // The description of the environment in the new language.
  BindHelpIndexes();
}

// The views' captions and labels that the program made follow the language; what the user
// typed stays.
void TMainForm::FollowLanguage(const CCaptionWords& before) {
  for (CForm* f : ViewWindows())
    for (CDeviceView* view : f->findChildren<CDeviceView*>()) {
      view->FollowLanguage(before);
      if (view->metaObject()->indexOfMethod("AfterLanguageChanged()") >= 0)
        QMetaObject::invokeMethod(view, "AfterLanguageChanged");
    }
}

// ------------------------------------------------------------------ configuration

void TMainForm::ReadConfig() {
  CConfigFile config;
  if (config.Read(Paths.Config)) {
    LastDesktop = config.LastDesktop;
    LoadLanguage(config.Language);
    // The source editor's key bindings and histories (its defaults unless the file has them).
    CStringList editor;
    for (const std::string& line : config.EditorLines) editor.Add(line);
    LoadSrcConfig(editor, 0);
  } else {
    LastDesktop.clear();
    LoadLanguage("English");
  }
}

void TMainForm::WriteConfig() {
  CConfigFile config;
  CStringList editor;
  SaveSrcConfig(editor);
  config.EditorLines = editor.ToVector();
  config.Write(Paths.Config, Context.Shell.DesktopFileName, CurrentLanguage);
}

// ------------------------------------------------------------------ files and the start folder

void TMainForm::OpenFileCommand(const std::string& action) {
  if (!Env.CheckProcessors()) return;
  // Titled by its command (File > New is no "Open").
  QAction* command = CommandAction(action + "MIClick");
  QString caption = command ? command->text().remove('&') : QString();
  if (caption.endsWith("...")) caption.chop(3);
  const std::string title = caption.toStdString();
  CQtFileDialog dialog(CQtFileDialog::CKind::fdOpen, title, "All files|*", "", action == "Load");
  if (!OpenSaveFile(dialog, Context.App.StartPath)) return;
  const std::string file = dialog.FileName;
  if (action == "OpenAsProject") {
    Env.SetProject(file);
    OpenSourceView(Env.CurrentProcessor(), file);
  } else if (IsProgramFile(file)) {
    // Load puts the program into the current processor first; a program that does not
    // load is not offered to the project.
    if (action == "Load" && !Env.LoadProgram(file)) return;
    OpenProgram(file, false);
  } else {
    AddFileStep(file, false);
    OpenSourceView(Env.CurrentProcessor(), file);
  }
}

void TMainForm::OpenProgram(const std::string& file, bool readOnly) {
  if (Env.HasProject() && !Env.IsBelong(file)) AddFileByMode(file, readOnly);
}

void TMainForm::DoShowDisAsm(QObject*, bool show) {
  if (show) {
    if (QWidget* view = Env.DisAsmView()) {
      if (auto* form = qobject_cast<CForm*>(view->parentWidget())) ShowInArea(form);
      return;
    }
    if (Env.CheckProcessors()) OpenView("CDisAsmView", Env.CurrentProcessor());
    return;
  }
  // Every window that holds the processor's disassembly view goes (a source view's pane is
  // the view's own to close).
  for (QWidget* view = Env.DisAsmView(); view;) {
    auto* form = qobject_cast<CForm*>(view->parentWidget());
    if (!form || WindowView(form) != view) break;
    delete form;
    QWidget* next = Env.DisAsmView();
    if (next == view) break;
    view = next;
  }
}

bool TMainForm::AddFileStep(const std::string& file, bool readOnly) {
  (void)readOnly;
  if (!Env.HasProject() || Env.IsRefered(file)) return false;
  if (StudentMode) {
    Env.SetProject(file);
    SetStartPath(GetFilePath(GetAbsolutePath(Context.App.StartPath, file)));
    WriteDesktop();
    return true;
  }
  return AddFileByMode(file, readOnly);
}

bool TMainForm::AddFileByMode(const std::string& file, bool readOnly) {
  (void)readOnly;
  if (AskAddFileMode && !AskAddFileModeDialog(AddFileMode, AskAddFileMode))
    AddFileMode = 2;  // a cancelled question does nothing now and later
  switch (AddFileMode) {
    case 0: Env.SetProject(file); return true;
    case 1: return Env.AddProjectFile(file);
    default: return false;  // mode 2 and the unused mode 3 do nothing
  }
}

void TMainForm::StartPathChanged() {
  if (!Env.HasProject()) return;
  CStringList tree;
  Env.GetProjectTree(tree);
  for (int i = tree.Count() - 1; i >= 0; --i) {
    const std::string line = tree[i];
    const size_t bar = line.rfind(" | ");
    if (bar == std::string::npos) continue;  // no file part
    tree.Put(i, line.substr(0, bar + 3) + ChangeStartPathBase(line.substr(bar + 3)));
  }
  Env.SetProjectTree(tree);
  FillProjectIndex();
}

// ------------------------------------------------------------------ job mode and progress

void TMainForm::StartJobMode() {
  if (JobModeOn) return;
  hide();
  JobModeOn = true;
  SetJobMode(true);
  TrayTipText = "Tarlin";
  // Where the desktop has no tray (or no display at all) the icon is simply not there.
  if (QGuiApplication::platformName() != "offscreen" && QSystemTrayIcon::isSystemTrayAvailable()) {
    FTray = new QSystemTrayIcon(windowIcon(), this);
    FTray->setToolTip(QString::fromStdString(TrayTipText));
    FTray->show();
  }
}

void TMainForm::setVisible(bool visible) {
  if (visible && JobModeOn) return;
  CForm::setVisible(visible);
}

void TMainForm::EndJobMode() {
  if (!JobModeOn) return;
  JobModeOn = false;
  TrayTipText.clear();
  delete FTray.data();
}

void TMainForm::SetTrayTip(const std::string& text) {
  if (!JobModeOn) return;
  TrayTipText = TrayTip(text);
  if (FTray) FTray->setToolTip(QString::fromStdString(TrayTipText));
}

void TMainForm::DoProgressCmd(int command, int data, const QString& text) {
  switch (command) {
    case 1:
      Progress.Begin(data);
      LastPercent = 0;
      LastProgressText.clear();
      if (JobModeOn)
        SetTrayTip("0%");
      else
        ShowProgressShow(0, 0x7FFFFFFF);
      break;
    case 2: Progress.BeginNested(data); break;
    case 3:
      Progress.Step(data);
      LastPercent = Progress.Percent();
      if (JobModeOn)
        SetTrayTip(std::to_string(LastPercent) + "% - " + LastProgressText);
      else
        ShowProgressSetPosition(Progress.Position(), LastPercent);
      break;
    case 4:
      LastProgressText = text.toStdString();
      if (JobModeOn)
        SetTrayTip(std::to_string(LastPercent) + "% - " + LastProgressText);
      else
        ShowProgressSetText(LastProgressText);
      break;
    case 5:
      if (JobModeOn)
        SetTrayTip("100%");
      else
        ShowProgressClose();
      break;
    default: break;
  }
}

// A run whose description shows no report window tells its outcome in the messages list,
// with the report file it wrote, and the list comes to the front.
void TMainForm::ReportTestRun(const CTester& tester, bool passed) {
  if (JobModeOn || tester.ShowReport || tester.WatchReport) return;
  std::string text = TestMessage(Env.TestMessages, passed ? testmsg::Passed : testmsg::TestFailed);
  if (tester.ReportEnabled && !tester.ReportFile.empty())
    text += ": " + GetAbsolutePath(tester.RunBaseDir, tester.ReportFile);
  CMessagesManager& messages = Env.Messages();
  // Each failure says which test and which check, with what was expected and found.
  for (const std::string& error : tester.Errors) messages.DoAdd(mtError, error);
  messages.DoAdd(text);
  messages.SelectLast();
  DoShowMessages(this, true);
}

// The packet report, named relative to the start folder; one that is not there, or no name
// at all, is said so.
void TMainForm::ShowPacketReport() {
  if (Packet.ReportName.empty()) {
    Warning(PacketReportText(Env.PacketReports, pktmsg::NoReportName));
    return;
  }
  const std::string file = GetAbsolutePath(Context.App.StartPath, Packet.ReportName);
  if (!IsFileExists(file)) {
    Warning(Format(Context.Controls.FlatSystemObject ? Context.Controls.FlatSystemObject->FileNotExists.toStdString()
                                                     : std::string("File \"%s\" not exists."),
                   file));
    return;
  }
  ShowFileExecute(file);
}

std::unique_ptr<CPacketTester> TMainForm::NewPacketRun() {
  auto run = std::make_unique<CPacketTester>(Env.PacketTarget());
  run->Settings = Packet;
  run->StartDir = Context.App.StartPath;
  run->Reports = Env.PacketReports;
  if (Env.ProjectMessages.size() > CProjectTexts::pmFolderMissing &&
      !Env.ProjectMessages[CProjectTexts::pmFolderMissing].empty())
    run->FolderMissing = Env.ProjectMessages[CProjectTexts::pmFolderMissing];
  run->OnProgressCmd = [this](int cmd, int data, const std::string& text) {
    DoProgressCmd(cmd, data, QString::fromStdString(text));
  };
  return run;
}

// ------------------------------------------------------------------ closing

bool TMainForm::CloseQuery() {
  bool canClose = true;
  if (ShowSaveConfirm) {
    bool save = ExitSaveDesktop, again = true;
    const std::string text =
        Format(SaveConfirm.toStdString(), GetAbsolutePath(Context.App.StartPath, Context.Shell.DesktopFileName));
    canClose =
        ConditionConfirmExecute(Context.Controls.FlatSystemObject
                                    ? CTarlinSystemObject::Line(Context.Controls.FlatSystemObject->MessageCaption, 4)
                                    : std::string(),
                                text, save, again);
    ExitSaveDesktop = save;
    ShowSaveConfirm = again;
  }
  if (canClose) {
    Env.StopAll();
    canClose = !Env.IsRunning();
  }
  return canClose;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (CloseQuery())
    event->accept();
  else
    event->ignore();
}
