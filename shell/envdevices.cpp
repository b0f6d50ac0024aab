// The devices side of the engine: the devices manager with its processors and devices, and
// the debugger; with the boxes and lists the device host asks the window layer for.
#include <QCoreApplication>

#include <memory>

#include "core/paths.h"
#include "debugger/debugger.h"
#include "debugger/processor.h"
#include "debugger/dialogs/dialogs.h"
#include "devicehost/manager.h"
#include "views/otherviews.h"
#include "views/editor/sourcewindows.h"
#include "views/editor/srcview.h"
#include "shell/envsides.h"

namespace {

class CHostApplication final : public IHostApplication {
 public:
  explicit CHostApplication(CEnvironment& env) : Env(env) {}
  bool GetTesting() override { return Env.Testing; }
  void SetDeviceError(bool) override {}
  HWND GetMainWindow() override { return nullptr; }
  bool Retry(const std::string& text) override { return Env.OnRetry ? Env.OnRetry(text) : false; }
  std::string GetProgressMessage(int) override { return {}; }
  void ShowProgress(int, int, const std::string&) override {}
  void SetProgress(int, int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {
    if (Env.OnProcessMessages) Env.OnProcessMessages();
  }
  // The libraries and views that did not come up are listed in one warning each.
  void NotCreatedDevices(const std::vector<CInitError>& list) override { Show(list); }
  void NotLoadedViews(const std::vector<CInitError>& list) override { Show(list); }
  bool EnterDeviceName(std::string&) override { return false; }
  bool DevicesOptions(std::string&, std::string&, std::string&) override { return false; }
  void LinksEdit(CDevicesManager&) override {}
  bool DeviceProperties(CDevice&, CDevicesManager&) override { return false; }
  bool EditParameters(CStrings&, const std::string&) override { return false; }
  bool IsOnActiveForm(IHostedView*) override { return false; }

  void Show(const std::vector<CInitError>& list) {
    std::string text;
    for (const CInitError& e : list) {
      text += e.First + " " + e.Second + " " + e.Third + "\n";
      Errors.push_back(e.First + " " + e.Second + " " + e.Third);
    }
    if (Env.OnWarning && !text.empty()) Env.OnWarning(text);
  }

  CEnvironment& Env;
  std::vector<std::string> Errors;
};

// The devices' messages go into the one messages list of the desktop.
class CDeviceMessages final : public IMessagesManager {
 public:
  explicit CDeviceMessages(CEnvironment::CProjectsSide& projects) : Projects(projects) {}
  void AddMain(const std::string& source, const std::string& file, const std::string& text,
               CMessageTemplate kind) override {
    AddMainMessage(Projects, source, file, text, kind);
  }
  CEnvironment::CProjectsSide& Projects;
};

}  // namespace

struct CEnvironment::CDevicesSide {
  CDevicesSide(CEnvironment& env, CProjectsSide& projects)
      : Host(env), Messages(projects), Debugger(&RunProjectsOf(projects), &RunMessagesOf(projects)), Manager(&Host) {
    Debugger.OnStatus = [&env](const std::string& s) {
      if (env.OnStatus) env.OnStatus(s);
    };
    Debugger.OnFatal = [&env](const std::string& s) {
      if (env.OnFatal) env.OnFatal(s);
    };
    Debugger.OnWarning = [&env](const std::string& s) {
      if (env.OnWarning) env.OnWarning(s);
    };
    Debugger.Testing = env.Testing;
    // What the simulation hands to the main thread runs from the event loop.
    CMainThreadQueue* queue = &Debugger.GetMainQueue();
    Debugger.GetMainQueue().SetWakeHandler([queue, alive = Alive] {
      QMetaObject::invokeMethod(
          qApp, [queue, alive] {
            if (*alive) queue->Pump();
          },
          Qt::QueuedConnection);
    });
    CProcessor::Install(Manager);
    Manager.SetMessagesManager(&Messages);
    Manager.SetDebugger(&Debugger);
    // The plug-in folders of the start folder until a desktop names others.
    Manager.Loading = true;
    Manager.SetLanguage(env.Language);
    Manager.SetRoot("Devices");
    Manager.SetDisAssemblersRoot("DisAssemblers");
    Manager.SetPlatformsDir("Platforms");
    Manager.Loading = false;
    Manager.OnProcessorsChanged = [&env] {
      if (env.OnProcessorsChanged) env.OnProcessorsChanged();
    };
    // The projects and the run control open source windows through the main window.
    BindSourceViews(RunProjectsControlOf(projects), ProjectsManagerOf(projects), Manager,
                    [&env](CProcessor& processor, const std::string& file) -> CSrcView* {
                      QWidget* window = env.OnOpenSource ? env.OnOpenSource(processor.GetNickname(), file) : nullptr;
                      return window ? window->findChild<CSrcView*>() : nullptr;
                    });
  }
  ~CDevicesSide() {
    *Alive = false;
    Debugger.StopAll();
    Manager.DestroyAllDevices();
  }
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  CHostApplication Host;
  CDeviceMessages Messages;
  CDebugger Debugger;
  CDevicesManager Manager;
};

void CEnvironment::CDevicesDeleter::operator()(CDevicesSide* side) const { delete side; }

CEnvironment::CEnvironment() { Create(); }
CEnvironment::~CEnvironment() { Destroy(); }

void CEnvironment::Create() {
  P.reset(MakeProjectsSide(*this));
  D.reset(new CDevicesSide(*this, *P));
  ApplyTables();
}

void CEnvironment::Destroy() {
  // The processors' companions hand their projects back: devices go before projects.
  D.reset();
  P.reset();
}

void CEnvironment::ApplyTables() {
  if (P) ApplyProjectTables(*P, *this);
  if (!D) return;
  D->Debugger.StatusName = StatusName;
  D->Debugger.DebuggerMessages = DebuggerMessages;
  D->Debugger.DebugLoaderMessages = DebugLoaderMessages;
  D->Debugger.ApplicationMessages = ApplicationMessages;
  D->Debugger.DesktopFileName = DesktopFileName;
  D->Debugger.Testing = Testing;
}

void CEnvironment::Clear() {
  Destroy();
  Create();
}

void CEnvironment::Load(const CEngineState& s) {
  Clear();
  CDevicesManager& m = D->Manager;
  CDebugger& d = D->Debugger;
  d.AnimateDelay = s.AnimateDelay;
  d.AnimatePass = s.AnimatePass;
  d.OpenOnlyCurrent = s.OpenOnlyCurrent;
  d.OpenSources = s.OpenSources;
  d.SetMainPriority(s.MainPriority);
  d.SetExecutePriority(s.ExecutePriority);
  m.Loading = true;
  if (!s.DevicesRoot.empty()) m.SetRoot(s.DevicesRoot);
  if (!s.DisAssemblersRoot.empty()) m.SetDisAssemblersRoot(s.DisAssemblersRoot);
  if (!s.PlatformsDir.empty()) m.SetPlatformsDir(s.PlatformsDir);
  m.Names.Assign(s.Names);
  m.Types.Assign(s.Types);
  m.Nicks.Assign(s.Nicks);
  m.Props.Assign(s.Props);
  m.ExtraProps.Assign(s.ExtraProps);
  m.Links.Assign(s.Links);
  m.CurrentProcessor = s.CurrentProcessor;
  m.CurrentDevice = s.CurrentDevice;
  m.Loaded();
  m.Clean();
  m.ShowInitErrorsIfNeed();
}

void CEnvironment::Save(CEngineState& s) {
  CDevicesManager& m = D->Manager;
  CDebugger& d = D->Debugger;
  s.DevicesRoot = m.GetRoot();
  s.DisAssemblersRoot = m.GetDisAssemblersRoot();
  s.PlatformsDir = m.GetPlatformsDir();
  s.Names.Assign(m.Names);
  s.Types.Assign(m.Types);
  s.Nicks.Assign(m.Nicks);
  s.Props.Assign(m.GetProps());
  s.ExtraProps.Assign(m.GetExtraProps());
  s.Links.Assign(m.Links);
  s.CurrentProcessor = m.CurrentProcessor;
  s.CurrentDevice = m.CurrentDevice;
  s.AnimateDelay = d.AnimateDelay;
  s.AnimatePass = d.AnimatePass;
  s.OpenOnlyCurrent = d.OpenOnlyCurrent;
  s.OpenSources = d.OpenSources;
  s.MainPriority = d.GetMainPriority();
  s.ExecutePriority = d.GetExecutePriority();
}

void CEnvironment::SetDevicesRoot(const std::string& folder) { D->Manager.SetRoot(folder); }
void CEnvironment::SetDisAssemblersRoot(const std::string& folder) { D->Manager.SetDisAssemblersRoot(folder); }
void CEnvironment::SetPlatformsDir(const std::string& folder) { D->Manager.SetPlatformsDir(folder); }

void CEnvironment::SetProcessor(const std::string& type) {
  D->Debugger.StopAll();
  D->Manager.SetProcessor(type);
  D->Manager.SetCurrentProcessor(type);
}

bool CEnvironment::BindView(QObject* view, const std::string& device) {
  if (auto* hosted = dynamic_cast<IHostedView*>(view)) {
    hosted->SetManager(&D->Manager);
    return true;
  }
  if (auto* source = qobject_cast<CSrcView*>(view)) {
    auto* processor = dynamic_cast<CProcessor*>(D->Manager.NamedOrActiveProcessor(device));
    return processor && source->InitView(processor);
  }
  return true;
}

void CEnvironment::FitView(QObject* view, int& width, int& height) {
  // The views of the library lay themselves out in their window; a plug-in's own view
  // learns its size only through the view that hosts it.
  auto* v = qobject_cast<CCustomView*>(view);
  if (!v || !v->GetReady()) return;
  QSize size(width, height);
  v->DoSize(size);
  width = size.width();
  height = size.height();
}

bool CEnvironment::DebuggerDialog(const std::string& name) {
  if (name == "BreaksEdit") return DebuggerBreaksEdit(D->Debugger);
  if (name == "ProcessorParametersEdit") return ProcessorParametersEdit(D->Debugger);
  if (name != "DebugOptions") return false;
  bool checkOnlyCurrent = CheckOnlyCurrent();
  if (!DebuggerOptions(D->Debugger, checkOnlyCurrent)) return false;
  SetCheckOnlyCurrent(checkOnlyCurrent);
  return true;
}

bool CEnvironment::AddDevice(const std::string& name, const std::string& type) {
  CDevicesManager& m = D->Manager;
  if (!m.LoadDevice(name, type, name, true)) return false;
  if (m.CurrentProcessor.empty() && m.GetProcessor(name)) m.SetCurrentProcessor(name);
  return true;
}

std::vector<std::string> CEnvironment::ProcessorNames() {
  std::vector<std::string> names;
  D->Manager.ForEachProcessor([&names](CProcessorBase& p) { names.push_back(p.GetNickname()); });
  return names;
}

std::vector<std::string> CEnvironment::DeviceNames() {
  std::vector<std::string> names;
  D->Manager.ForEachDevice([this, &names](CDevice& d) {
    if (!D->Manager.GetProcessor(d.GetName())) names.push_back(d.GetName());
  });
  return names;
}

void CEnvironment::GetProcessorsTree(CStrings& lines) { lines.Assign(D->Manager.Processors); }
void CEnvironment::GetDeviceTypesTree(CStrings& lines) { lines.Assign(D->Manager.Tree); }

std::string CEnvironment::CurrentProcessor() { return D->Manager.CurrentProcessor; }
bool CEnvironment::HasProcessor(const std::string& name) { return D->Manager.GetProcessor(name) != nullptr; }
std::vector<std::string> CEnvironment::InitErrors() { return D->Host.Errors; }

bool CEnvironment::CheckProcessors() { return D->Debugger.CheckProcessors(); }
bool CEnvironment::IsRunning() { return D->Debugger.GetRunning(); }
std::string CEnvironment::Status() { return D->Debugger.GetStatus(); }
void CEnvironment::StopAll() { D->Debugger.StopAll(); }
int CEnvironment::VerifyFailed() { return D->Debugger.VerifyFailed; }

bool CEnvironment::DebugCommand(const std::string& name) {
  CDebugger& d = D->Debugger;
  static const struct {
    const char* Name;
    void (CDebugger::*Command)();
  } commands[] = {{"Trace", &CDebugger::Trace},
                  {"TraceInto", &CDebugger::TraceInto},
                  {"TraceOver", &CDebugger::TraceOver},
                  {"TraceUntilReturn", &CDebugger::TraceUntilReturn},
                  {"RunTo", &CDebugger::RunTo},
                  {"NewPC", &CDebugger::SetPointer},
                  {"AnimateTrace", &CDebugger::AnimateTrace},
                  {"AnimateTraceOver", &CDebugger::AnimateTraceOver},
                  {"Run", &CDebugger::Run},
                  {"Stop", &CDebugger::Stop},
                  {"ReLoad", &CDebugger::ReLoad},
                  {"Reset", &CDebugger::Reset},
                  {"ReadyStatus", &CDebugger::SetReadyStatus}};
  if (name == "ResetIfNeed") {
    if (d.GetIsLoaded()) d.Reset();
    return true;
  }
  for (const auto& c : commands)
    if (name == c.Name) {
      (d.*c.Command)();
      return true;
    }
  return false;
}
