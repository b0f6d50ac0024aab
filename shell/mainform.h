// The main window: a frame with a document area for the view windows, the menus of the
// command table, the status line and the messages window. Everything inside it comes from
// a desktop (a component stream of the whole window) or from the window templates of the
// resources folder.
#pragma once

#include <QPointer>
#include <QStyle>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/forms.h"
#include "core/components/componentmodel.h"
#include "core/components/safeactions.h"
#include "core/stringlist.h"
#include "project/tester/packet.h"
#include "shell/environment.h"
#include "shell/progress.h"
#include "shell/shellcontext.h"
#include "views/frame/statusbar.h"

class QMdiArea;
class QMenuBar;
class QMenu;
class QAction;
class QVBoxLayout;
class QHBoxLayout;
namespace controls {
class CFlatButtons;
class CFlatToolWindow;
}  // namespace controls
class QSystemTrayIcon;
class CStatusBar;
class CMessages;
namespace controls {
class CFileIndex;
class CFolderIndex;
class CHTMLViewer;
class CFlatDock;
}  // namespace controls
class CDockSite;
class CDevicesState;
class CDebuggerState;
class CTesterState;
class CMessagesManagerState;
class CTester;

// The paths fixed at start-up from the program folder.
struct CShellPaths {
  std::string Resources, Config, LanguageMask, Languages;
  static CShellPaths FromExe(const std::string& exePath);
  std::string Template(const std::string& name) const { return Resources + name; }
};

// The top menus of the window, in their order.
enum EMainMenu : int { mFile, mView, mDebug, mDevices, mProject, mTests, mDesktop, mHelp };
// Each top menu is named, and the language files give its title under that name
// ("FileTopMenu.title = '&File'"); in EMainMenu order.
struct CTopMenu {
  const char* Name;
  const char* Title;  // the English title
};
std::span<const CTopMenu> TopMenus();

// One command of the menus and tool buttons. A row is written as
// Row(handler, log name, menu, shortcut, caption) and what it adds: .Opens(view class),
// .Checked(), .OnButton(index, glyph).
struct CMenuCommand {
  const char* Handler;  // the published handler's name ("RunMIClick")
  const char* Action;   // the name in the log line ("Run"); its item is named Action + "MI",
                        // which keys its caption in the language files ("RunMI.text = ...")
  int Menu;             // the top menu (EMainMenu)
  const char* Shortcut;
  const char* Caption;         // the English caption
  const char* View = nullptr;  // the class of the processor view it opens
  bool Checkable = false;      // its item carries a check mark
  int Button = -1;             // its index on the button bars (-1: no button)
  QStyle::StandardPixmap Glyph = QStyle::SP_CustomBase;  // the button's picture

  constexpr CMenuCommand Opens(const char* view) const {
    CMenuCommand c = *this;
    c.View = view;
    return c;
  }
  constexpr CMenuCommand Checked() const {
    CMenuCommand c = *this;
    c.Checkable = true;
    return c;
  }
  constexpr CMenuCommand OnButton(int index, QStyle::StandardPixmap glyph) const {
    CMenuCommand c = *this;
    c.Button = index;
    c.Glyph = glyph;
    return c;
  }
};
constexpr CMenuCommand Row(const char* handler, const char* action, int menu, const char* shortcut,
                           const char* caption) {
  return {handler, action, menu, shortcut, caption};
}
const std::vector<CMenuCommand>& MenuCommands();
// The menu item's name of a command, which keys its caption: "RunMI".
std::string CommandItemName(const CMenuCommand& command);
// The commands of the button bars by button index (null: none).
const char* ButtonCommand(int index);
// The number of buttons on the three bars together.
int ButtonCount();
// The three button bars: name, the menu command that shows it, its first button index and
// its number of buttons.
struct CButtonBar {
  const char* Name;
  const char* Handler;
  int First, Count;
};
std::span<const CButtonBar> ButtonBars();

// The popup menus of the index trees. Each item is named, and the language files key its
// caption by that name in the menu's own block ("TProcessorsMenu", "TDevicesMenu").
struct CIndexMenuItem {
  const char* Name;     // "MakeCurrentPI"
  const char* Caption;  // the English caption
  const char* Shortcut;
  const char* View = nullptr;  // the view class an item of the views sub-menu opens
};
// The processors tree's menu, items 0 make current, 1 platform, 2 delete, 3 the views,
// 4 parameters, 5 project options, 6 properties; the views sub-menu's items (pins, memory,
// registers, bits, stack, the device's own view); the devices tree's menu.
std::span<const CIndexMenuItem> ProcessorsMenuItems();
std::span<const CIndexMenuItem> ViewsMenuItems();
std::span<const CIndexMenuItem> DevicesMenuItems();
inline constexpr const char* ProcessorsMenuSection = "TProcessorsMenu";
inline constexpr const char* DevicesMenuSection = "TDevicesMenu";

// The popup menu of the processors tree, by the item numbers of ProcessorsMenuItems.
struct CProcessorsMenuState {
  bool Enabled[7] = {};
  bool Views[6] = {};
  int Default = -1;  // none
};
// selected: the tree's selected name; isProcessor: it names a processor; isCurrent: the
// current processor.
CProcessorsMenuState ProcessorsMenuState(const std::string& selected, bool isProcessor, bool isCurrent,
                                         const CEnvironment::CDeviceFeatures& device);

struct CCaptionWords;
class TMainForm : public controls::CForm, public core::IComponentContainer {
  Q_OBJECT
  Q_PROPERTY(QString SaveLanguage READ GetSaveLanguage WRITE SetSaveLanguage)
  Q_PROPERTY(QString FullWindowTip MEMBER FullWindowTip)
  Q_PROPERTY(QString SaveConfirm MEMBER SaveConfirm)
  Q_PROPERTY(QString AddFileConfirm MEMBER AddFileConfirm)
  Q_PROPERTY(QString TipName MEMBER TipName)
  Q_PROPERTY(QString ShowMessagesName MEMBER ShowMessagesName)
  Q_PROPERTY(QString FileNameName MEMBER FileNameName)
  Q_PROPERTY(QString ActiveSource MEMBER ActiveSource)
  Q_PROPERTY(QString ProcessorsDescribe MEMBER ProcessorsDescribe)
  Q_PROPERTY(QString DevicesDescribe MEMBER DevicesDescribe)
  Q_PROPERTY(bool CloseMessages MEMBER CloseMessages)
  Q_PROPERTY(bool ShowSaveConfirm MEMBER ShowSaveConfirm STORED false)
  Q_PROPERTY(bool ExitSaveDesktop MEMBER ExitSaveDesktop STORED false)
  Q_PROPERTY(core::CStrings* MenuNames READ GetOldCaptions WRITE DropOldCaptions STORED false)
  // Desktops written while the captions were lists matched by position carry them: they are
  // read and dropped, the language file gives each item its caption by name.
  Q_PROPERTY(core::CStrings* MenuCaptions READ GetOldCaptions WRITE DropOldCaptions STORED false)
  Q_PROPERTY(core::CStrings* OpenViews READ GetOpenViews WRITE SetOpenViews)
  Q_PROPERTY(core::CStrings* ProcessorsMenuCaptions READ GetOldCaptions WRITE DropOldCaptions STORED false)
  Q_PROPERTY(core::CStrings* DevicesMenuCaptions READ GetOldCaptions WRITE DropOldCaptions STORED false)
  Q_PROPERTY(core::CStrings* IndexPageCaptions READ GetIndexPageCaptions WRITE SetIndexPageCaptions)
  Q_PROPERTY(QString IndexCaption READ GetIndexCaption WRITE SetIndexCaption)
  Q_PROPERTY(core::CStrings* ProjectMenuCaptions READ GetProjectMenuCaptions WRITE SetProjectMenuCaptions)
 public:
  // The window works with the contexts it is handed and hands them on to what it creates.
  explicit TMainForm(const CContexts& contexts, QWidget* owner = nullptr);
  ~TMainForm() override;

  // ---- state
  const CContexts Context;
  CEnvironment Env;
  CShellPaths Paths;
  std::string CurrentLanguage, DesktopLanguage;
  uint32_t DesktopOptions = 0;
  bool ShowSaveConfirm = false, ExitSaveDesktop = false;
  bool FullWindowTipFlag = false, AskAddFileMode = false;
  int AddFileMode = 0;
  bool JobModeOn = false, DesktopLoaded = false, StudentMode = false, ShowCatch = false;
  // The tester's test description: edited by TestsEdit, run by Verify and "testing", read
  // and written by "set tests" and "get tests".
  std::vector<std::string> TestsDescribe;
  // The packet-testing settings: edited by PacketTesting, run by VerifyFiles and the
  // command line's packets, read and written by "set packet" and "get packet".
  CPacketSettings Packet;
  // A packet run on these settings and the language's texts; its progress goes to the
  // progress display.
  std::unique_ptr<CPacketTester> NewPacketRun();
  // What the user sees of a test run (Verify) and of the packet report (Show report).
  void ReportTestRun(const CTester& tester, bool passed);
  void ShowPacketReport();
  bool Busy = false, Clearing = false, FullWindow = false;
  std::string CurrentActionText;
  QString FullWindowTip, SaveConfirm, AddFileConfirm, TipName, ShowMessagesName, FileNameName, ActiveSource,
      ProcessorsDescribe, DevicesDescribe;
  bool CloseMessages = false;
  // The view windows a desktop asks for by class name ("CRegView cpu"), kept while the
  // class is not there.
  core::CStringList OpenViews;

  QString GetSaveLanguage() const { return QString::fromStdString(CurrentLanguage); }
  void SetSaveLanguage(const QString& v) { DesktopLanguage = v.toStdString(); }
  core::CStrings* GetOldCaptions() { return &OldCaptions; }
  void DropOldCaptions(core::CStrings*) {}
  core::CStrings* GetOpenViews() { return &OpenViews; }
  void SetOpenViews(core::CStrings* v) {
    if (v && v != &OpenViews) OpenViews.Assign(*v);
  }

  // ---- the published components of the desktop
  CStatusBar* ProgramStatus() const { return FStatus; }
  controls::CForm* MessagesWindow() const { return FMessagesWindow; }
  CMessages* MessagesPane() const;
  CDebuggerState* DebuggerComponent() const;
  CTesterState* TesterComponent() const;
  QMdiArea* Area() const { return FArea; }
  QMenuBar* Menu() const { return FMenuBar; }
  std::vector<controls::CForm*> ViewWindows() const;

  // ---- desktops
  void ClearDesktop();
  void ClearOnExit();
  void ReadDesktop(const std::string& file);
  void LoadDefaultDesktop();
  // Strips the window to a bare frame at the top left (the PrepareDesktop command).
  void PrepareDesktop();
  // The smallest frame a window may have.
  static constexpr int SMCXMin = 112, SMCYMin = 27;
  void OpenDesktop(bool makeAbsolute);
  uint8_t GetDesktopOptions() const;
  void SetDesktopOptionsByte(uint8_t options);
  void WriteDesktop();
  void WriteDesktopOptions();
  void SaveOnExit();
  bool ChooseDesktop(std::string& file);
  // Writes the desktop to a file whatever DesktopFileName says (the failure desktop).
  void WriteDesktopAs(const std::string& file);

  // ---- languages
  void SetLanguage(const std::string& name);
  void LoadLanguage(const std::string& name);
  bool IsLanguageLoaded() const;
  std::vector<std::string> Languages() const;
  void CheckLanguageMenu();
  void ApplyTexts();
  void FollowLanguage(const CCaptionWords& before);

  // ---- configuration
  void ReadConfig();
  void WriteConfig();
  std::string LastDesktop;

  // ---- commands
  // Runs the body unless a command runs already; logs and reports what it throws.
  void Guarded(const char* action, const std::function<void()>& body);
  // Runs a command of the table by its handler name; false for an unknown name.
  bool RunCommand(const std::string& handler);
  Q_INVOKABLE void DoButtonClick(QObject* bar, int index);
  // A view hands on a key press (Qt key code and keyboard modifiers) it does not use: when it
  // is the shortcut of an enabled command, the command runs, key becomes 0 and the answer is
  // true; otherwise nothing changes and the answer is false.
  bool DoKeyDown(QObject* sender, int& key, int modifiers);
  QAction* CommandAction(const std::string& handler) const;

  // ---- windows
  controls::CForm* CreateWindowFromTemplate(const std::string& templ, bool show);
  // Opens a view window of a registered view class for a processor or device: from the
  // class's template when the resources folder has one, else the class alone in a
  // window. Null when the class is not registered or the view is not ready.
  // A hidden window of the document area holding a new view of a registered class (from the
  // class's template when there is one); null with view null otherwise.
  controls::CForm* CreateViewWindow(const std::string& className, const std::string& caption, QObject*& view);
  // Binds and starts a view read or created by class name; false when it cannot start.
  bool StartView(QObject* view, const std::string& device);
  // A device view asked for by class name from a device-settings file, in a window of its
  // own; the view itself is bound, started and shown by the one that asked. Null for a
  // class that is not a device view.
  QObject* CreateDeviceView(const std::string& className);
  QWidget* OpenSourceView(const std::string& device, const std::string& file);
  // prepare, when given, sees the view before it starts (settings a desktop line gives).
  controls::CForm* OpenView(const std::string& className, const std::string& device, const std::string& file = {},
                            const std::function<void(QObject* view)>& prepare = {});
  void ToggleStatusBar();
  void ToggleMessages();
  // The three button bars (0 main, 1 debug, 2 objects) in the row above the document area;
  // a bar reports its buttons by command index (DoButtonClick).
  void ToggleButtonBar(int bar);
  controls::CFlatButtons* ButtonBar(int bar) const;
  // A window of a device of a plain-C device library (the Device command), in a tool
  // window of its own over the document area.
  controls::CFlatToolWindow* OpenDeviceWindow();
  controls::CFlatToolWindow* HostDeviceWindow(const std::function<QWidget*(QWidget*)>& make);
  std::vector<controls::CFlatToolWindow*> DeviceToolWindows() const;
  void SwitchFullWindow();
  Q_INVOKABLE void DoShowMessages(QObject* sender, bool show);
  // The debugger's disassembly window: shown (opened for the current processor when it has
  // none) or hidden (every window holding the processor's disassembly view closed).
  Q_INVOKABLE void DoShowDisAsm(QObject* sender, bool show);
  // The New, Load and OpenAsProject commands: a program file goes into the processor (Load)
  // and to the project, a source into a source window.
  void OpenFileCommand(const std::string& action);
  // A program file that is not the project's own goes through the add-file mode.
  void OpenProgram(const std::string& file, bool readOnly);
  // Opens an item of the help or project index: a page ("file#target") in the HTML help
  // window, another document with the desktop's opener.
  Q_INVOKABLE void DoOpenItem(QObject* sender, const QString& item, bool readOnly);
  controls::CForm* HelpViewer() const { return FHelp; }
  // The index window (project files, processors and devices, device types) on a page.
  void ShowIndexWindow(int page);
  controls::CForm* IndexWindow() const { return FIndexes; }
  // The popup menus of the processors and devices trees, set up for the trees' selected
  // names as before they pop up (null without the index window).
  QMenu* PrepareProcessorsMenu();
  QMenu* PrepareDevicesMenu();
  // The trees follow the devices manager: lists, the current processor in bold, the current
  // device selected.
  void RefreshDeviceTrees();
  // Open-item handlers of the processors and device-types trees.
  Q_INVOKABLE void DoActivateProcessor(QObject* sender, const QString& name, bool readOnly);
  Q_INVOKABLE void DoAddDevice(QObject* sender, const QString& type, bool readOnly);
  void DoProcessorSelectionChanged(const std::string& item);
  Q_INVOKABLE void DoDestroy(QObject* control);
  // Where a message line sends the user (file, line); the source view follows it.
  std::function<void(const std::string& file, int line)> OnGoToFileLine;
  std::string LastGoTo;

  // ---- add-file modes and the start folder
  // A file outside the project: by the add-file mode, a new project, an added file or
  // nothing. True when the project took the file.
  bool AddFileStep(const std::string& file, bool readOnly);
  // The add-file mode's part of it (asked first when the desktop says so).
  bool AddFileByMode(const std::string& file, bool readOnly);
  void StartPathChanged();

  // ---- job mode and progress
  void StartJobMode();
  void EndJobMode();
  Q_INVOKABLE void DoProgressCmd(int command, int data, const QString& text);
  void SetTrayTip(const std::string& text);
  std::string TrayTipText;
  CProgressValue Progress{0, 0x7FFFFFFF};
  int LastPercent = 0;
  std::string LastProgressText;
  core::CSafeActions SafeActions;
  bool RebuildHelpIndex(const void* data, size_t size);
  int HelpIndexBuilds = 0;

  // ---- the index window's help and documents trees and the help window (helpindex.cpp)
  // The captions of the index window's pages (project, processors, devices, documents,
  // description).
  core::CStringList IndexPageCaptions;
  core::CStrings* GetIndexPageCaptions() { return &IndexPageCaptions; }
  void SetIndexPageCaptions(core::CStrings* v);
  // The index window's caption.
  QString IndexCaption = "Index";
  QString GetIndexCaption() const { return IndexCaption; }
  void SetIndexCaption(const QString& caption);
  void RetextIndexPages();
  // The help index asks for the index files of the project, the device libraries and the
  // plain-C device libraries; the project documents tree for those of the project's
  // translators.
  void DoBuildIndex(controls::CFileIndex* index, core::CStrings& list);
  void DoBuildDocsIndex(controls::CFileIndex* index, core::CStrings& list);
  // The display names of the "$Processors" and "$Devices" entries of an index text.
  std::string DoGetName(controls::CFileIndex* index, const std::string& name);
  // The help window's page changed: the help index selects it.
  void DoHTMLChanged(const std::string& text);
  // A link of a help page that is no page goes to the desktop's opener.
  void DoHotSpotClick(controls::CHTMLViewer* viewer, const std::string& link, bool& handled);
  // The index files of the environment's description in the current language.
  std::string HelpFolder() const;
  void BindHelpIndexes();
  // Fills an empty window with the index window's pages and trees, or with the help viewer.
  static void BuildIndexWindow(controls::CForm* form);
  static void FitIndexWindow(controls::CForm* form);
  // The viewer fills the help window whatever its size (a template keeps no layouts).
  static void FitHelpWindow(controls::CForm* form);
  static void BuildHelpWindow(controls::CForm* form);
  // A document that is no page or source goes to the desktop's opener (tests watch it here).
  std::function<void(const std::string& document)> OnShowDocument;
  void OpenDocument(const std::string& document);

  // ---- the project index (projectindex.cpp)
  // The captions of the project index's popup menu (open, new folder, new folder inside,
  // add files, delete, read only).
  core::CStringList ProjectMenuCaptions;
  core::CStrings* GetProjectMenuCaptions() { return &ProjectMenuCaptions; }
  void SetProjectMenuCaptions(core::CStrings* v);
  void RetextProjectMenu();
  // Set while the window itself writes into the project index: the index's change events
  // are not sent back to the project.
  bool IndexUpdate = false;
  // The file dialogs' filters from the current project's translators.
  std::string SourceFilters, FileFilters;
  void FillProjectIndex();
  void BindProjectIndex();
  // Events of the projects manager, the project index and the source views.
  bool DoOpenSource(const std::string& file, bool readOnly);
  bool DoProjectAddFile(const std::string& file, bool readOnly);
  bool DoAddFiles(core::CStrings& files, bool& readOnly);
  void DoChangeFile(controls::CFolderIndex* index);
  void DoProjectTreeChanged(int fields);
  void DoSelectSource(const std::string& file);
  void DoTranslatorsChanged();
  // The add-file-mode question: mode 0 a new project, 1 add to the project, 2 nothing; ask
  // becomes false when the user ticks "don't show again". False when cancelled.
  bool AskAddFileModeDialog(int& mode, bool& ask);
  void BindProjectEvents();

  // ---- boxes (answered by default and logged in job mode)
  void Fatal(const std::string& text);
  bool Retry(const std::string& text);
  void Warning(const std::string& text);
  bool Confirmation(const std::string& text);

  bool CloseQuery();
  // The components of an empty desktop (the engine's, the status line, the messages
  // window), as the default template holds them.
  void BuildDefaultLayout();
  void EnsureDesktopComponents();
  // The four docks for tool windows (TopDock, BottomDock, LeftDock, RightDock): a desktop
  // keeps them; one that has none gets them.
  void EnsureDocks();
  controls::CFlatDock* Dock(const char* name) const;

  // IComponentContainer: the view windows live in the document area.
  std::vector<QObject*> StreamedChildren() const override;
  void InsertStreamedChild(QObject* child) override;
  void Loaded() override;

  // In job mode the window stays hidden behind the tray icon, whatever shows it (the
  // streamed visibility of a desktop included).
  void setVisible(bool visible) override;

  // Opens the views the desktop's OpenViews lines name ("class device [file or settings]"),
  // each taking its defaults; a line whose view cannot open yet stays.
  void OpenRequestedViews();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Closes the windows that show the engine: views, device windows, messages, status line.
  void CloseDesktopWindows();
  // Runs one step of a teardown; a failure is logged and reported, and the teardown goes on.
  void TearDownStep(const char* step, const std::function<void()>& body);
  void BuildMenu();
  void FollowCaptions();
  void RetitleMessages();
  void StartLoadedViews();
  void NameViewWindows();
  void BindStatusBar();
  // Puts the bars a desktop holds into the row above the document area and binds them.
  void AttachButtonBars();
  void HintButtonBars();
  void PlaceInArea(controls::CForm* form);
  // A window from its template when the resources folder has one, else an empty hidden
  // window for the caller to fill.
  controls::CForm* TemplateOrNewWindow(const std::string& templ, bool& fromTemplate);
  void SizeFrame(controls::CForm* form);
  void ShowInArea(controls::CForm* form);
  void ApplyEngineState();
  void CollectEngineState();
  void CollectOutsideState();
  void RestoreOutsideState();

  QVBoxLayout* FLayout = nullptr;
  QMenuBar* FMenuBar = nullptr;
  QMdiArea* FArea = nullptr;
  CDockSite* FDockSite = nullptr;
  QHBoxLayout* FTopRow = nullptr;
  QMenu* FLanguageMenu = nullptr;
  QPointer<CStatusBar> FStatus;
  QPointer<controls::CForm> FMessagesWindow;
  QPointer<controls::CForm> FHelp;
  QPointer<controls::CForm> FIndexes;
  QPointer<QMenu> FProcessorsMenu, FDevicesMenu, FViewsMenu;
  core::CStringList OldCaptions;
  std::string FProcessorsName, FProcessorName, FDevicesName;
  bool FRefreshingTrees = false;  // the trees' own selection changes are not echoed
  void BindDeviceTrees();
  QPointer<QSystemTrayIcon> FTray;
  std::vector<QMenu*> FMenus;
  std::map<std::string, QAction*> FActions;
  std::vector<QPointer<controls::CForm>> FPendingForms;
};
