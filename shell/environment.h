// The engine of one desktop behind the main window: the devices manager with its
// processors and devices, the debugger, the projects manager and the messages list. The
// engine's headers stay out of this one (the projects' and the device host's headers do
// not meet in one unit), so the window code sees only this face.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/stringlist.h"

class CDeviceWindowWidget;
class CMessagesManager;
class IPacketTarget;
class ITesterTarget;
class QObject;
class QWidget;

// Intel HEX and ESI files are programs: they go into a processor, not into an editor, and a
// project makes them rather than reads them.
bool IsProgramFile(const std::string& file);

// What a desktop keeps of the engine.
struct CEngineState {
  std::string DevicesRoot = "Devices", DisAssemblersRoot = "DisAssemblers", PlatformsDir = "Platforms";
  core::CStringList Names, Types, Nicks, Props, ExtraProps, Links;
  std::string CurrentProcessor, CurrentDevice;
  int AnimateDelay = 0, AnimatePass = 0, MainPriority = 0, ExecutePriority = 0;
  bool OpenOnlyCurrent = false, OpenSources = false;
};

class CEnvironment {
 public:
  // The language's texts for the libraries below go into the application context.
  explicit CEnvironment(core::CAppContext& app);
  ~CEnvironment();
  CEnvironment(const CEnvironment&) = delete;
  CEnvironment& operator=(const CEnvironment&) = delete;

  // What the engine asks of the window layer; each may be empty.
  std::function<void(const std::string&)> OnStatus, OnFatal, OnWarning;
  std::function<bool(const std::string&)> OnRetry, OnConfirm;
  // OnProcessorsChanged: the processors, the device types or the current device changed.
  std::function<void()> OnProcessMessages, OnProcessorsChanged;
  // The messages list opens or closes its window; asks whether the window exists.
  std::function<void(bool show)> OnShowMessages;
  std::function<bool()> OnOpenMessages;
  // A message line was made current: the file and line to show.
  std::function<void(const std::string& file, int line)> OnGoToFileLine;
  // A project or the run control opens a source window: the main window makes it (a form in
  // its document area holding the processor's view of the file) and answers it, or null.
  std::function<QWidget*(const std::string& processor, const std::string& file)> OnOpenSource;
  // A device's settings file brings back its views: the main window makes a hidden window
  // holding a device view of the class and answers the view, or null.
  std::function<QObject*(const std::string& className)> OnCreateView;
  // Keys pressed in a device library's window (key code and modifiers; the key set to 0
  // when used).
  std::function<void(int& key, int modifiers)> OnDeviceWindowKey;
  std::string Language = "English";
  // The debugger's message tables (line 1 first), from the application-wide object.
  std::vector<std::string> StatusName, DebuggerMessages, DebugLoaderMessages, ApplicationMessages;
  // The projects' tables and folder names, from the same object (empty: the built-in ones).
  std::vector<std::string> ProjectMessages, EmptyProject;
  // The batch tester's texts, from the same object (empty: the built-in ones).
  std::vector<std::string> TestMessages;
  // The packet report's texts (empty: the built-in ones).
  std::vector<std::string> PacketReports;
  std::string SourcesName, IncludesName, DependenceName, PlatformsName;
  // The caption of the choice among the plain-C device libraries (empty: the built-in one).
  std::string DevicesLibraryName;
  // The descriptions of a device's "Frequency" and "UpdateAfterExecute" (empty: the built-in ones).
  std::vector<std::string> DeviceParamsDescribe;
  void ApplyTables();
  core::CAppContext& App;
  std::string DesktopFileName;
  bool Testing = false;

  // Drops every processor, device and project (the debugger is stopped first) and starts
  // an empty engine.
  void Clear();
  // Recreates the processors and devices of a desktop.
  void Load(const CEngineState& state);
  void Save(CEngineState& state);

  // ---- devices
  void SetDevicesRoot(const std::string& folder);
  void SetDisAssemblersRoot(const std::string& folder);
  void SetPlatformsDir(const std::string& folder);
  // Loads one processor type alone and makes it current.
  void SetProcessor(const std::string& type);
  // Adds a processor or device of a type under a name; false when it did not load.
  bool AddDevice(const std::string& name, const std::string& type);
  // Gives the named device its settings lines, as its settings dialog would; false when
  // there is no device of that name.
  bool SetDeviceSettings(const std::string& name, const std::vector<std::string>& lines);
  // Appends a link line; the links are applied again at once.
  void AddLink(const std::string& line);
  std::vector<std::string> ProcessorNames();
  std::vector<std::string> DeviceNames();
  std::string CurrentProcessor();
  // The processor of that name, or the current one, has memories, registers...
  bool HasProcessor(const std::string& name);
  // The trees of the index window: processors and devices, device types by library.
  void GetProcessorsTree(core::CStrings& lines);
  void GetDeviceTypesTree(core::CStrings& lines);
  std::string CurrentDevice();
  void SetCurrentProcessor(const std::string& name);
  void SetCurrentDevice(const std::string& name);
  // The device host's commands through its dialogs: "DeviceManager" and "FileOperations"
  // (the plain-C device libraries), "LinksEdit", "DevicesOptions", and on the active
  // processor's project "SelectPlatform", "ProjectOptions", "ExportHEX" and "NewProject" (empties
  // it). False when cancelled, nothing changed or the name is unknown.
  bool DevicesCommand(const std::string& name);
  // The commands on one named processor or device: "SelectPlatform", "ProjectOptions",
  // "Parameters", "Properties", "Delete".
  bool DeviceCommand(const std::string& command, const std::string& name);
  // A new device of a type, named through the name dialog; empty when none was made.
  // processor: the new device is a processor.
  std::string AddDeviceOfType(const std::string& type, bool& processor);
  // What a processor or device offers to the views of the processors menu.
  struct CDeviceFeatures {
    bool Exists = false, Pins = false, Memories = false, Registers = false, Bits = false, Stack = false, Views = false;
  };
  CDeviceFeatures DeviceFeatures(const std::string& name);
  // A window of a device of a plain-C device library, made a child of host (the library is
  // the only one or picked from a list); null when none was picked or the device did not
  // come up. When the library goes away, the window is deleted.
  QWidget* OpenDeviceWindow(QWidget* host);
  // What a desktop keeps of the plain-C device libraries: each library (file and nick) and
  // each device window (its library's file, device name, nick and state lines).
  struct COutsideLibrary {
    std::string NameDLL, DevicesNick;
  };
  struct COutsideWindow {
    std::string Devices, DeviceName, DeviceNick;
    std::vector<std::string> DeviceState;
  };
  std::vector<COutsideLibrary> OutsideLibraries();
  std::vector<COutsideWindow> OutsideWindows();
  // Loads a library read from a desktop (one already loaded keeps its window list).
  void LoadOutsideLibrary(const COutsideLibrary& library);
  // Brings back a window read from a desktop as a child of host, asking nothing; null when
  // its library or device is gone or the device does not take its state (deleted with the
  // library as in OpenDeviceWindow).
  QWidget* RestoreDeviceWindow(QWidget* host, const COutsideWindow& window);
  // Rebuilds the links once the windows their ends name exist.
  void RelinkOutside();
  // The initialisation errors of the devices manager, as lines (for the error list box).
  std::vector<std::string> InitErrors();

  // Binds a view read or created by class name to the engine before it starts: a resource
  // view gets the devices manager, a source view its processor. False when it cannot start.
  bool BindView(QObject* view, const std::string& device);
  // The window of a plug-in's own view was resized to width x height: the plug-in is told
  // and may correct the size. Nothing for other views.
  void FitView(QObject* view, int& width, int& height);

  // ---- debugger
  bool CheckProcessors();
  bool IsRunning();
  std::string Status();
  void StopAll();
  // The run commands by name ("Trace", "Run", "Stop", ...); false for an unknown one.
  bool DebugCommand(const std::string& name);
  int VerifyFailed();
  // Switches the breakpoint at the position of the current processor's active view.
  void SwitchBreakpoint();
  // What the batch tester drives: the current processor, run control and the build messages.
  ITesterTarget& TesterTarget();
  // The debugger's value-entry dialog on the current processor, for the test editing
  // dialogs; false on Cancel.
  bool EnterTestValue(std::string& line);
  // What packet testing drives besides: the current project, its builds and its loads. It
  // outlives Clear(): a packet run goes on across the desktops of its list, each entry on
  // the engine of its own desktop.
  IPacketTarget& PacketTarget();
  // The debugger's dialogs by command name ("BreaksEdit", "DebugOptions",
  // "ProcessorParametersEdit"); false on Cancel or for another name.
  bool DebuggerDialog(const std::string& name);

  // ---- projects
  bool CheckOnlyCurrent() const;
  void SetCheckOnlyCurrent(bool value);
  // The program became active again: each source's time is compared at the next make.
  void ApplicationActivated();
  CMessagesManager& Messages();
  bool Make();
  bool Build();
  bool Clean();
  bool Save();
  bool SaveAll();
  bool HasProject();
  void SetPlatform(const std::string& name);
  std::string Platform();
  // A new project for the file, as adding a file outside the project in mode 0 does.
  void SetProject(const std::string& file);
  void SetProjectName(const std::string& name);
  std::string ProjectName();
  bool AddProjectFile(const std::string& file);
  std::vector<std::string> ProjectSources();
  // The current project's sources, includes and dependences, each once.
  std::vector<std::string> ProjectFilesList();
  void SetProjectSources(const std::vector<std::string>& files);
  // The project's tree lines (attributes | level | name | file), for the start-path rebasing.
  void GetProjectTree(core::CStrings& lines);
  void SetProjectTree(const core::CStrings& lines);
  // The project refers to the file (messages, sources, debug information, includes).
  bool IsRefered(const std::string& file);
  // A translator of the current project accepts the file.
  bool IsAssociated(const std::string& file);
  // The current project shows the file in one of its source windows (brought to the front).
  bool ProjectShowFile(const std::string& file);
  // The names of the project tree's sources and dependence folders.
  std::string ProjectSourcesName();
  std::string ProjectDependenceName();
  // The file dialogs' filters of the project's translators: of the sources, or of every file.
  std::string ProjectFilters(bool sourcesOnly);
  // The projects manager's events about its current project: a file was added (true to go
  // on), the tree changed (which parts: bit 2 the dependences, 7 the whole tree), the
  // translators changed.
  std::function<bool(const std::string& file, bool readOnly)> OnProjectAddFile;
  std::function<void(int fields)> OnProjectTreeChanged;
  std::function<void()> OnTranslatorsChanged;
  // The help index files of the current project's translators, then those of the device
  // libraries, then those of the plain-C device libraries.
  void GetHelpIndexes(core::CStrings& list);
  void ProjectHelpIndexes(core::CStrings& list);
  void DeviceHelpIndexes(core::CStrings& list);
  // The file is the current project's program or one of its sources.
  bool IsBelong(const std::string& file);
  // Loads a program file (Intel HEX, ESI) into the current processor through the debugger's
  // current tracer; the views follow, and without a source view to show where the program
  // stands the disassembly window is asked for. False when it did not load.
  bool LoadProgram(const std::string& file);
  // The debugger asks for its separate disassembly window: shown or hidden.
  std::function<void(bool show)> OnShowDisAsm;
  void ShowDisAsm(bool show);
  // The disassembly view registered with the current processor (a window's or a source
  // view's pane), or null.
  QWidget* DisAsmView();

  struct CProjectsSide;
  struct CDevicesSide;
  struct CPacketForwarder;
  // Each side is deleted in its own unit.
  struct CProjectsDeleter {
    void operator()(CProjectsSide* side) const;
  };
  struct CDevicesDeleter {
    void operator()(CDevicesSide* side) const;
  };
  struct CPacketForwarderDeleter {
    void operator()(CPacketForwarder* forwarder) const;
  };

 private:
  CDeviceWindowWidget* NewDeviceWindow(QWidget* host);
  void Create();
  void Destroy();
  std::unique_ptr<CProjectsSide, CProjectsDeleter> P;
  std::unique_ptr<CDevicesSide, CDevicesDeleter> D;
  std::unique_ptr<CPacketForwarder, CPacketForwarderDeleter> FPacket;
};
