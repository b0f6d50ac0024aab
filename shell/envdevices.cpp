// The devices side of the engine: the devices manager with its processors and devices, and
// the debugger; with the boxes and lists the device host asks the window layer for.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

#include "controls/dialogs/commondialogs.h"
#include "core/paramlist.h"
#include "core/paths.h"
#include "core/stdstream.h"
#include "debugger/breaks.h"
#include "debugger/debugger.h"
#include "debugger/dialogs/dialogs.h"
#include "debugger/hostdialogs/devicewindow.h"
#include "debugger/hostdialogs/hostdialogs.h"
#include "debugger/outside/devicemanager.h"
#include "debugger/processor.h"
#include "debugger/tracer.h"
#include "devicehost/hosttexts.h"
#include "devicehost/manager.h"
#include "gui/messageboxes.h"
#include "project/tester/packet.h"
#include "project/tester/tester.h"
#include "project/texts.h"
#include "shell/dosconsole.h"
#include "shell/envsides.h"
#include "views/editor/sourcewindows.h"
#include "views/editor/srcview.h"
#include "views/otherviews.h"

using controls::EditParametersExecute;
using core::CAppContext;
using core::CParamList;
using core::CStringList;
using core::CStrings;
using core::CValueFormat;
using core::StringToArrayValue;

namespace {

class CHostApplication final : public IHostApplication {
 public:
  // The host is built before the devices manager, whose constructor takes it, so Manager stays
  // null until the devices side fills it in.
  explicit CHostApplication(CEnvironment& env) : Env(env) {}
  bool GetTesting() override { return Env.Testing; }
  // The flag stays up until the tester clears it, so an error raised in the middle of a run is
  // still seen when the run has ended.
  void SetDeviceError(bool value) override { DeviceError = value; }
  HWND GetMainWindow() override { return nullptr; }
  bool Retry(const std::string& text) override { return Env.OnRetry ? Env.OnRetry(text) : false; }
  // Progress reports are accepted and dropped; the environment shows none.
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
  // The device host's own dialogs.
  bool EnterDeviceName(std::string& name) override { return EnterDeviceNameExecute(Manager, &name); }
  bool DevicesOptions(std::string& root, std::string& disAssemblersRoot, std::string& platformsDir) override {
    return DevicesOptionsExecute(Env.App, &root, &disAssemblersRoot, &platformsDir);
  }
  void LinksEdit(CDevicesManager& manager) override { LinksEditExecute(&manager); }
  bool DeviceProperties(CDevice& device, CDevicesManager& manager) override {
    return DevicePropertiesExecute(&device, &manager);
  }
  bool EditParameters(CStrings& list, const std::string& caption) override {
    // The dialog works on a copy, so a cancelled edit leaves the caller's list as it was.
    CParamList params;
    params.Assign(list);
    if (!EditParametersExecute(Env.App, caption, params)) return false;
    list.Assign(params);
    return true;
  }
  bool IsOnActiveForm(IHostedView*) override { return false; }

  // Joins the errors into one text for a single warning and also keeps them in Errors, even when
  // no warning handler is set. InitErrors returns that list, which grows until the engine is
  // rebuilt.
  void Show(const std::vector<CInitError>& list) {
    std::string text;
    for (const CInitError& e : list) {
      text += e.First + " " + e.Second + " " + e.Third + "\n";
      Errors.push_back(e.First + " " + e.Second + " " + e.Third);
    }
    if (Env.OnWarning && !text.empty()) Env.OnWarning(text);
  }

  CEnvironment& Env;
  CDevicesManager* Manager = nullptr;
  std::vector<std::string> Errors;
  bool DeviceError = false;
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

// The batch tester's view of the engine: the current processor, its tracer and loader, the
// debugger's run control, the current project and the messages of the builds.
class CEnvTesterTarget final : public ITesterTarget, public IPacketTarget {
 public:
  CEnvTesterTarget(CEnvironment& env, CEnvironment::CProjectsSide& projects, CHostApplication& host,
                   CDebugger& debugger, CDevicesManager& manager)
      : Env(env), Projects(projects), Host(host), Debugger(debugger), Manager(manager) {}

  // Finds the companion whose processor's nickname equals the manager's current processor, and
  // falls back to the first one when none matches. It returns null when there are no companions,
  // so callers test the result. The search is made afresh on each call, since the current
  // processor can change between calls.
  CProcessorCompanion* Current() {
    const auto& all = Debugger.GetCompanions();
    for (CProcessorCompanion* c : all)
      if (c->Processor.GetNickname() == Manager.CurrentProcessor) return c;
    return all.empty() ? nullptr : all.front();
  }
  bool CheckProcessors() override { return Debugger.CheckProcessors(); }
  double Frequency() override {
    CProcessorCompanion* c = Current();
    return c ? c->Processor.GetFrequency() : 0;
  }
  void SetBatchMode(bool on) override {
    // The mode is held in three places, which have to agree. The environment's copy outlives a
    // rebuild of the engine, and ApplyTables passes it on to the new debugger.
    Env.Testing = on;
    Debugger.Testing = on;
    SetTesterBatchMode(Projects, on);
  }
  // Turns a line of a test description into a value that ReadValue and WriteValue can use. A line
  // starting with '$' names a processor resource directly; any other line names a program variable
  // and needs debug information. On false, v may already be partly filled and must not be used.
  bool DescribeValue(const std::string& line, CTestValue& v) override {
    CProcessorCompanion* c = Current();
    if (!c) return false;
    dbg::CValueInfo* info = nullptr;
    if (!line.empty() && line[0] == '$') {
      std::string processor, resource, type;
      int first = 0, firstBit = 0, last = 0, lastBit = 0, elementSize = 1;
      CValueFormat format = CValueFormat::vfUnknown;
      // The parser reports a malformed line by throwing; here that simply means the line describes
      // no value.
      try {
        v.Text = StringToArrayValue(line, &c->Processor, processor, resource, type, first, firstBit, last, lastBit,
                                    elementSize, format);
      } catch (const std::exception&) {
        return false;
      }
      if (format == CValueFormat::vfUnknown) return false;
      // This one buffer is the storage for resource values and is reset by each '$' line, so
      // finish reading or writing such a value before describing the next.
      Buffer = dbg::CValueInfo();
      info = c->Processor.CreateValueInfo(&Buffer, resource, type, unsigned(first), unsigned(firstBit), unsigned(last),
                                          unsigned(lastBit));
      v.Format = format;
      v.ElementSize = elementSize > 0 ? elementSize : 1;
    } else {
      std::string name, count;
      CValueFormat format = CValueFormat::vfUnknown;
      v.Text = core::StringToArrayValue(line, name, count, format);
      if (format == CValueFormat::vfUnknown || !c->Loader.GetDebugInfo()) return false;
      const dbg::CLineInfo* here = c->Tracer.GetCurrentLineInfo();
      // The name is looked up in the area of the line where the program stands, or in the global
      // area when there is no such line or it has no area. The same name can therefore mean
      // another variable after the program has moved.
      info = c->Loader.GetValueInfo(name, here && here->Area ? here->Area : c->Loader.GetGlobalArea());
      v.Format = format;
      // An empty or unreadable count makes atoi return 0, which is raised to one element.
      v.ElementSize = std::max(1, std::atoi(count.c_str()));
      v.IsArray = info && info->TypeInfo && info->TypeInfo->Kind == 14;
    }
    if (!info) return false;
    // Rounds bits up to whole bytes: 1 bit takes 1 byte, and 12 bits take (12 + 7) / 8 = 2.
    v.Bytes = int((info->TotalBits + 7) / 8);
    // ReadValue and WriteValue cast this untyped handle back to dbg::CValueInfo, so nothing else
    // may be stored in it.
    v.Handle = info;
    return true;
  }
  bool ReadValue(const CTestValue& v, std::vector<std::uint8_t>& bytes) override {
    const auto* info = static_cast<const dbg::CValueInfo*>(v.Handle);
    // ReadValue is given no length, so the buffer covers the larger of the two sizes plus 8 spare
    // bytes. A 2-byte value gets 10 zeroed bytes and is cut back to 2 after the read.
    bytes.assign(std::max<size_t>(size_t(v.Bytes), info->ValueBytes) + 8, 0);
    if (!Processor() || !Processor()->ReadValue(info, bytes.data())) return false;
    bytes.resize(size_t(v.Bytes));
    return true;
  }
  bool WriteValue(const CTestValue& v, const std::vector<std::uint8_t>& bytes) override {
    std::vector<std::uint8_t> data(bytes);
    // The copy is padded with zeros in the same way as for reading, because the processor is given
    // a bare pointer and the caller's bytes may be fewer than the value takes.
    data.resize(std::max<size_t>(data.size(), static_cast<const dbg::CValueInfo*>(v.Handle)->ValueBytes) + 8, 0);
    return Processor() && Processor()->WriteValue(static_cast<const dbg::CValueInfo*>(v.Handle), data.data());
  }
  void ReLoad() override { Debugger.ReLoad(); }
  bool TranslatorTimedOut() override { return TesterTimedOut(Projects); }
  void ClearTranslatorTimedOut() override { ClearTesterTimedOut(Projects); }
  int ErrorCount() override { return TesterErrorCount(Projects); }
  int MessageCount() override { return TesterMessageCount(Projects); }
  std::string MessageText(int index) override { return Message(index).Text; }
  std::string MessageFile(int index) override { return Message(index).File; }
  int MessageLine(int index) override { return Message(index).Line; }
  bool IsLoaded() override {
    CProcessorCompanion* c = Current();
    return c && c->Tracer.GetProgramLoaded();
  }
  int StopPoints() override {
    CProcessorCompanion* c = Current();
    if (!c || !c->Loader.GetDebugInfo()) return 0;
    // Counts breakpoints, not lines: a line may carry several, and each one whose action is a stop
    // adds 1. Without debug information the answer is 0.
    int n = 0;
    const dbg::CLineInfo* lines = c->Loader.GetLineTable();
    for (int i = 0; lines && i < c->Loader.GetLineCount(); ++i)
      for (std::uint32_t k = 0; lines[i].Breaks && k < lines[i].BreakCount; ++k)
        n += BreakActionOf(lines[i].Breaks[k].Flags) == baStop;
    return n;
  }
  void WaitForStop() override { Debugger.WaitForStop(); }
  bool WaitForStopWithin(unsigned milliseconds) override { return Debugger.Tree().WaitForStop(milliseconds); }
  std::string ProcessorName() override {
    CProcessorCompanion* c = Current();
    return c ? c->Processor.GetNickname() : std::string();
  }
  std::string TranslatorCmd(const std::string& mask) override { return TesterTranslatorCmd(Projects, mask); }
  std::string ProjectName() override { return Env.ProjectName(); }
  void SetTranslatorTimeout(int milliseconds) override { SetTesterTranslatorTimeout(Projects, milliseconds); }
  void NewProject(const std::string& name) override { TesterNewProject(Projects, name); }
  void AddProjectFile(const std::string& file) override { TesterAddProjectFile(Projects, file); }
  void Build() override { Env.Build(); }
  int SetPoints() override {
    return Current() && Current()->Loader.GetDebugInfo() ? Current()->Loader.BreakCounters[0] : 0;
  }
  int CheckPoints() override {
    return Current() && Current()->Loader.GetDebugInfo() ? Current()->Loader.BreakCounters[1] : 0;
  }
  bool VerifyFailed() override { return Debugger.VerifyFailed != 0; }
  void ClearVerifyFailed() override { Debugger.VerifyFailed = 0; }
  void ResetCycles() override { Debugger.ResetTackts(); }
  void ResetInstructions() override { Debugger.ResetInstructions(); }
  std::uint64_t Cycles() override { return Processor() ? Processor()->GetTackts() : 0; }
  std::uint64_t Instructions() override { return Debugger.GetInstructions(); }
  bool DeviceError() override { return Host.DeviceError; }
  void ClearDeviceError() override { Host.DeviceError = false; }
  void Run() override { Debugger.Run(); }
  void RunTo(unsigned segment, unsigned offset) override { Debugger.RunTo(segment, offset); }
  bool IsRunning() override { return Debugger.GetRunning(); }
  void Stop() override { Debugger.Stop(); }
  // Sleeps in the event loop until work arrives or a short while passed: the stop notice
  // of the simulation wakes it, and the cycle limit is looked at every turn.
  void ProcessMessages() override {
    // Calls the simulation has already queued for the main thread run first, so they do not wait
    // for the loop below.
    Debugger.GetMainQueue().Pump();
    QEventLoop loop;
    // The loop handles events until this timer ends it about 10 ms later, so a caller that polls
    // in a cycle neither spins nor blocks the window.
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }

 private:
  CProcessor* Processor() {
    CProcessorCompanion* c = Current();
    return c ? &c->Processor : nullptr;
  }
  CTesterMessage Message(int index) {
    CTesterMessage m;
    // The record is fetched again for each accessor, so the text, file and line of one index
    // belong together only while the message list does not change between the calls.
    TesterMessage(Projects, index, m);
    return m;
  }
  CEnvironment& Env;
  CEnvironment::CProjectsSide& Projects;
  CHostApplication& Host;
  CDebugger& Debugger;
  CDevicesManager& Manager;
  dbg::CValueInfo Buffer{};
};

// One engine's device half, built and torn down as a whole. The order of the members matters: the
// manager's constructor takes the host, the outside libraries take the manager, and the tester
// refers to them all. The constructor's body then connects the callbacks, when every member
// exists. Handlers of the environment are looked up at the time of the call, so they can be set
// after the engine is made.
struct CEnvironment::CDevicesSide {
  CDevicesSide(CEnvironment& env, CProjectsSide& projects)
      : Host(env),
        Messages(projects),
        Debugger(env.App, &RunProjectsOf(projects), &RunMessagesOf(projects)),
        Manager(env.App, &Host) {
    Debugger.OnStatus = [&env, this](const std::string& s) {
      // A status change during a run starts the refresh timer, and the first tick that finds the
      // run over stops it. The isActive test keeps frequent status changes from restarting the
      // interval, which could put off the tick again and again.
      if (Debugger.GetRunning() && !RunRefresh.isActive()) RunRefresh.start();
      if (env.OnStatus) env.OnStatus(s);
    };
    // During a run the views are drawn by a steady refresh of the main thread, not by a
    // hand-over on every request of the simulation, which would hold the run at the pace
    // of the window.
    Debugger.Tree().SetDeferViewUpdates(true);
    RunRefresh.setInterval(kDeviceRefreshMs);
    QObject::connect(&RunRefresh, &QTimer::timeout, [this] {
      if (!Debugger.GetRunning()) {
        RunRefresh.stop();
        return;
      }
      // Each fourth tick passes true: 4 times 50 ms is 200 ms, the slower pace of the processor
      // views. The counter runs on from one run to the next, and its wrap to 0 keeps the rhythm
      // because its range divides by 4.
      Debugger.Tree().RefreshViews(++RunRefreshes % kResourceRefreshTicks == 0);
    });
    Debugger.OnFatal = [&env](const std::string& s) {
      if (env.OnFatal) env.OnFatal(s);
    };
    Debugger.OnWarning = [&env](const std::string& s) {
      if (env.OnWarning) env.OnWarning(s);
    };
    Debugger.OnShowDisAsm = [&env](bool show) {
      if (env.OnShowDisAsm) env.OnShowDisAsm(show);
    };
    Debugger.Testing = env.Testing;
    // What the simulation hands to the main thread runs from the event loop.
    CMainThreadQueue* queue = &Debugger.GetMainQueue();
    // The handler and the queued call each hold a copy of the Alive pointer, so the flag can be
    // read even after this object is deleted. A call still waiting in the event loop then finds
    // false and leaves the queue, which no longer exists, alone.
    Debugger.GetMainQueue().SetWakeHandler([queue, alive = Alive] {
      QMetaObject::invokeMethod(
          qApp,
          [queue, alive] {
            if (*alive) queue->Pump();
          },
          Qt::QueuedConnection);
    });
    CProcessor::Install(Manager);
    // From here on the host can pass a manager to its device name dialog.
    Host.Manager = &Manager;
    Manager.SetDeviceManager(&Outside);
    Manager.SetMessagesManager(&Messages);
    Manager.SetDebugger(&Debugger);
    // The plug-in folders of the start folder until a desktop names others.
    Manager.Loading = true;
    Manager.SetLanguage(env.Language);
    Manager.SetRoot("Devices");
    Manager.SetDisAssemblersRoot("DisAssemblers");
    Manager.SetPlatformsDir("Platforms");
    Manager.Loading = false;
    // The index window follows the processors, the device types and the current device.
    Manager.OnProcessorsChanged = Manager.OnTreeChanged = Manager.OnCurrentChanged = [&env] {
      if (env.OnProcessorsChanged) env.OnProcessorsChanged();
    };
    // An 8086 program's DOS console is a window of the environment.
    Manager.OnProcessorsChanged = [&env] {
      // This handler takes the place of the one just given to OnProcessorsChanged; the other two
      // events keep the plain one. The console factory is handed over first, so it is in place
      // when the environment's own handler runs.
      InstallDosConsole();
      if (env.OnProcessorsChanged) env.OnProcessorsChanged();
    };
    Manager.OnCreateView = [&env](const std::string& className) -> IHostedView* {
      // The result is null when no handler is set or when the created object is not a hosted view.
      return env.OnCreateView ? dynamic_cast<IHostedView*>(env.OnCreateView(className)) : nullptr;
    };
    // The projects and the run control open source windows through the main window.
    BindSourceViews(RunProjectsControlOf(projects), ProjectsManagerOf(projects), Manager,
                    [&env](CProcessor& processor, const std::string& file) -> CSrcView* {
                      // The handler returns the window around the source, so the view itself is
                      // searched for among the window's children. Null means that no source could
                      // be shown.
                      QWidget* window = env.OnOpenSource ? env.OnOpenSource(processor.GetNickname(), file) : nullptr;
                      return window ? window->findChild<CSrcView*>() : nullptr;
                    });
  }
  ~CDevicesSide() {
    *Alive = false;
    // The run is stopped before the devices it uses are destroyed. Outside is declared after
    // Manager and is destroyed before it, so the manager has to let go of its pointer here or it
    // would be left with a dangling one.
    Debugger.StopAll();
    Manager.DestroyAllDevices();
    Outside.CloseDevices();
    Manager.SetDeviceManager(nullptr);
  }
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
  CHostApplication Host;
  CDeviceMessages Messages;
  CDebugger Debugger;
  CDevicesManager Manager;
  // The libraries of the plain-C device interface, with their windows and dialogs.
  CQtOutsideHostUi OutsideUi{Manager.App()};
  CDeviceManager Outside{Manager.App(), &Manager, &OutsideUi};
  // Holds references to its neighbours, so it is good only as long as this side of the engine.
  CEnvTesterTarget Tester{Host.Env, Messages.Projects, Host, Debugger, Manager};
  // Device views (terminals, indicators) follow a run 20 times a second; the register,
  // memory and code views of the processors 5 times, a pace a person can read.
  static constexpr int kDeviceRefreshMs = 50, kResourceRefreshTicks = 4;
  QTimer RunRefresh;
  unsigned RunRefreshes = 0;
};

// CDevicesSide is complete only in this source, so the delete has to be compiled here.
void CEnvironment::CDevicesDeleter::operator()(CDevicesSide* side) const { delete side; }

// The packet run's face of the engine: every call goes to the engine of the desktop open
// now, since a packet list clears the desktop between its entries and each entry brings
// its own. The batch mode of the run is carried over to each new engine.
struct CEnvironment::CPacketForwarder final : IPacketTarget {
  explicit CPacketForwarder(CEnvironment& env) : Env(env) {}
  // Finds the tester of the present engine on each call instead of keeping a reference that a
  // rebuild would leave dangling. Last marks whether this engine has been met: Create sets it to
  // null, and the next call repeats the batch mode if it is on. Comparing addresses would not do,
  // since a new engine may be placed where the old one was.
  IPacketTarget& T() {
    IPacketTarget& now = Env.D->Tester;
    if (!Last) {
      Last = &now;
      if (Batch) now.SetBatchMode(true);
    }
    return now;
  }
  bool CheckProcessors() override { return T().CheckProcessors(); }
  std::string ProcessorName() override { return T().ProcessorName(); }
  std::string TranslatorCmd(const std::string& mask) override { return T().TranslatorCmd(mask); }
  std::string ProjectName() override { return T().ProjectName(); }
  void SetBatchMode(bool on) override {
    // Stored before T() is called, so that engines created later get the mode too. If this call is
    // also the first to meet the engine, switching on sends the mode twice, while switching off
    // sends just the false below.
    Batch = on;
    T().SetBatchMode(on);
  }
  void SetTranslatorTimeout(int milliseconds) override { T().SetTranslatorTimeout(milliseconds); }
  void NewProject(const std::string& name) override { T().NewProject(name); }
  void AddProjectFile(const std::string& file) override { T().AddProjectFile(file); }
  void Build() override { T().Build(); }
  bool TranslatorTimedOut() override { return T().TranslatorTimedOut(); }
  void ClearTranslatorTimedOut() override { T().ClearTranslatorTimedOut(); }
  int ErrorCount() override { return T().ErrorCount(); }
  void ReLoad() override { T().ReLoad(); }
  bool IsLoaded() override { return T().IsLoaded(); }
  int StopPoints() override { return T().StopPoints(); }
  int SetPoints() override { return T().SetPoints(); }
  int CheckPoints() override { return T().CheckPoints(); }
  bool VerifyFailed() override { return T().VerifyFailed(); }
  void ClearVerifyFailed() override { T().ClearVerifyFailed(); }
  bool DeviceError() override { return T().DeviceError(); }
  void ClearDeviceError() override { T().ClearDeviceError(); }
  bool WaitForStopWithin(unsigned milliseconds) override { return T().WaitForStopWithin(milliseconds); }
  void WaitForStop() override { T().WaitForStop(); }
  void Run() override { T().Run(); }
  void Stop() override { T().Stop(); }

  CEnvironment& Env;
  IPacketTarget* Last = nullptr;
  bool Batch = false;
};

void CEnvironment::CPacketForwarderDeleter::operator()(CPacketForwarder* forwarder) const { delete forwarder; }

// The forwarder is made once, before the first engine, and survives each rebuild; Create relies on
// that when it resets Last.
CEnvironment::CEnvironment(CAppContext& app) : App(app), FPacket(new CPacketForwarder(*this)) { Create(); }
CEnvironment::~CEnvironment() { Destroy(); }

// The projects side comes first because the devices side takes a reference to it. The tables go in
// last, as they are written into both.
void CEnvironment::Create() {
  P.reset(MakeProjectsSide(*this));
  D.reset(new CDevicesSide(*this, *P));
  if (FPacket) FPacket->Last = nullptr;  // a new engine: the packet run's batch mode goes to it
  ApplyTables();
}

void CEnvironment::Destroy() {
  // The processors' companions hand their projects back: devices go before projects.
  D.reset();
  P.reset();
}

void CEnvironment::ApplyTables() {
  // Copies the texts, the language and the testing flag kept by the environment into the engine,
  // which starts without them after each rebuild. Table entries that are missing or empty keep the
  // text already in place. App is not rebuilt with the engine, so a text replaced there stays even
  // when a later table leaves that entry empty.
  if (P) ApplyProjectTables(*P, *this);
  if (ApplicationMessages.size() > CProjectTexts::amNameExists &&
      !ApplicationMessages[CProjectTexts::amNameExists].empty())
    App.DeviceTexts.NameExists = ApplicationMessages[CProjectTexts::amNameExists];
  if (!D) return;
  // The plain-C device host's load error, its "no library" error and its choice caption.
  IOutsideHostUi::CTexts& outside = D->OutsideUi.Texts;
  // Each pair joins a text with its index in the table. The size is tested before the entry is
  // read, so a short table is not read past its end.
  for (auto [text, index] :
       {std::pair{&outside.LoadError, int(CProjectTexts::amCantLoad)},
        {&outside.NoLibraries, int(CProjectTexts::amNoFlatLibrary)}})
    if (ApplicationMessages.size() > size_t(index) && !ApplicationMessages[size_t(index)].empty())
      *text = ApplicationMessages[size_t(index)];
  if (!DevicesLibraryName.empty()) outside.LibrariesCaption = DevicesLibraryName;
  // The same rule for the descriptions of the device parameters, which live in App and not in the
  // engine.
  for (auto [text, index] :
       {std::pair{&App.DeviceTexts.FrequencyDescribe, int(dpFrequency)},
        {&App.DeviceTexts.UpdateAfterExecuteDescribe, int(dpUpdateAfterExecute)}})
    if (DeviceParamsDescribe.size() > size_t(index) && !DeviceParamsDescribe[size_t(index)].empty())
      *text = DeviceParamsDescribe[size_t(index)];
  // The device libraries speak the user's language too.
  D->Manager.SetLanguage(Language);
  for (CDevices* library : D->Outside.Libraries()) library->SetLanguageName(Language);
  D->Debugger.StatusName = StatusName;
  D->Debugger.DebuggerMessages = DebuggerMessages;
  D->Debugger.DebugLoaderMessages = DebugLoaderMessages;
  D->Debugger.ApplicationMessages = ApplicationMessages;
  D->Debugger.DesktopFileName = DesktopFileName;
  D->Debugger.Testing = Testing;
}

void CEnvironment::Clear() {
  // The whole engine is replaced, so pointers and references into the old one, such as the result
  // of TesterTarget, are no longer valid afterwards. The result of PacketTarget stays good,
  // because the forwarder is not part of the engine.
  Destroy();
  Create();
}

namespace {

// The most devices and processors a desktop may hold. Each costs the memory of its model
// (a processor its memories, tens of kilobytes and more), so a few bytes of a damaged or
// hostile desktop must not ask for thousands of them.
constexpr int kMaxDesktopDevices = 256;

}  // namespace

void CEnvironment::Load(const CEngineState& s) {
  // The count is tested before Clear, so a desktop refused here leaves the present engine
  // untouched: 256 names pass, 257 throw. The throw at the end of the method is different, as the
  // old engine is gone by then.
  if (s.Names.Count() > kMaxDesktopDevices)
    throw core::EReadError("The desktop holds " + std::to_string(s.Names.Count()) + " devices, more than " +
                           std::to_string(kMaxDesktopDevices));
  Clear();
  // These references must be taken after Clear, which replaces the objects behind them.
  CDevicesManager& m = D->Manager;
  CDebugger& d = D->Debugger;
  // A desktop's values come into the ranges the options dialog offers: an update interval
  // of 0 would end Animate after its first step.
  using Ranges = CDebugOptionsRanges;
  d.AnimateDelay = std::clamp(s.AnimateDelay, Ranges::DelayMin, Ranges::DelayMax);
  d.AnimatePass = std::clamp(s.AnimatePass, Ranges::PassMin, Ranges::PassMax);
  d.OpenOnlyCurrent = s.OpenOnlyCurrent;
  d.OpenSources = s.OpenSources;
  d.SetMainPriority(std::clamp(s.MainPriority, Ranges::PriorityMin, Ranges::PriorityMax));
  d.SetExecutePriority(std::clamp(s.ExecutePriority, Ranges::PriorityMin, Ranges::PriorityMax));
  m.Loading = true;
  // An empty folder in the desktop keeps the default that the new engine was built with.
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
  // Loaded takes no arguments, so the folders, the lists and the current names all have to be in
  // the manager before this call.
  m.Loaded();
  m.Clean();
  m.ShowInitErrorsIfNeed();
  // Nobody can look at what an unattended run leaves out, so settings that could not be read
  // make the desktop one that cannot be loaded.
  if (gui::JobMode() && !m.GetSettingsErrors().empty()) throw core::EReadError(m.GetSettingsErrors().front());
}

// The counterpart of Load: a field added to one needs its line in the other, or the setting is
// lost between writing and reading a desktop. Values are stored as they stand; they are brought
// into range when they are read.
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
  // Runs are stopped first, so that the processor is not exchanged under a working simulation.
  D->Debugger.StopAll();
  D->Manager.SetProcessor(type);
  // The type also serves as the new processor's name here, so the same string selects it.
  D->Manager.SetCurrentProcessor(type);
}

// Connects a freshly made view to the engine by its kind. Hosted views get the manager, a source
// view gets the processor that the device name leads to, and any other object needs nothing and
// counts as bound. False therefore comes only from a source view, when there is no suitable
// processor or its InitView fails.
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
  // Every view lays itself out for its window's size: the grids take as many rows and
  // columns as fit, a plug-in's own view learns its size through the view that hosts it.
  auto* v = qobject_cast<CDeviceView*>(view);
  // For other kinds of view, or one that is not ready, the caller's width and height stay as they
  // were.
  if (!v || !v->GetReady()) return;
  QSize size(width, height);
  // The size goes in as the room offered and comes back as the view left it; the caller's numbers
  // are then replaced with the result.
  v->DoSize(size);
  width = size.width();
  height = size.height();
}

bool CEnvironment::EnterTestValue(std::string& line) {
  CProcessorCompanion* c = D->Tester.Current();
  // With no processor the dialog is given null.
  return EnterValueExecute(c ? &c->Processor : nullptr, line);
}

// Opens a debugger dialog by name. False means either an unknown name or a false result from the
// dialog itself, so a caller cannot tell the two apart.
bool CEnvironment::DebuggerDialog(const std::string& name) {
  if (name == "BreaksEdit") return DebuggerBreaksEdit(D->Debugger);
  if (name == "ProcessorParametersEdit") return ProcessorParametersEdit(D->Debugger);
  if (name != "DebugOptions") return false;
  // The dialog changes a local copy, which is stored only when the dialog returns true.
  bool checkOnlyCurrent = CheckOnlyCurrent();
  if (!DebuggerOptions(D->Debugger, checkOnlyCurrent)) return false;
  SetCheckOnlyCurrent(checkOnlyCurrent);
  return true;
}

bool CEnvironment::AddDevice(const std::string& name, const std::string& type) {
  CDevicesManager& m = D->Manager;
  if (!m.LoadDevice(name, type, name, true)) return false;
  // The first processor added becomes the current one; later ones leave the choice alone.
  // GetProcessor tells whether the new device is a processor at all.
  if (m.CurrentProcessor.empty() && m.GetProcessor(name)) m.SetCurrentProcessor(name);
  return true;
}

bool CEnvironment::SetDeviceSettings(const std::string& name, const std::vector<std::string>& lines) {
  bool found = false;
  D->Manager.ForEachDevice([&](CDevice& d) {
    // The visit cannot be ended from inside the callback, so after the first match the remaining
    // devices are passed over. If two devices share a name, just the first one visited gets the
    // settings.
    if (found || d.GetName() != name) return;
    CStringList list;
    for (const std::string& line : lines) list.Add(line);
    int index = 0;
    d.SetProps(&list, index);
    found = true;
  });
  return found;
}

// Only the list of links grows here; nothing in this call asks the manager to update its links.
void CEnvironment::AddLink(const std::string& line) { D->Manager.Links.Add(line); }

std::vector<std::string> CEnvironment::ProcessorNames() {
  std::vector<std::string> names;
  D->Manager.ForEachProcessor([&names](CProcessorBase& p) { names.push_back(p.GetNickname()); });
  return names;
}

std::vector<std::string> CEnvironment::DeviceNames() {
  std::vector<std::string> names;
  D->Manager.ForEachDevice([this, &names](CDevice& d) {
    // Devices that the manager also knows as processors are left out, since ProcessorNames reports
    // those.
    if (!D->Manager.GetProcessor(d.GetName())) names.push_back(d.GetName());
  });
  return names;
}

void CEnvironment::GetProcessorsTree(CStrings& lines) { lines.Assign(D->Manager.Processors); }
void CEnvironment::GetDeviceTypesTree(CStrings& lines) { lines.Assign(D->Manager.Tree); }

void CEnvironment::DeviceHelpIndexes(CStrings& list) {
  D->Manager.GetHelpIndexes(list);
  std::vector<std::string> outside;
  D->Outside.GetHelpIndexes(outside);
  // The outside host fills a standard vector and not a CStrings, so its files are copied over,
  // after those of the manager.
  for (const std::string& file : outside) list.Add(file);
}

std::string CEnvironment::CurrentProcessor() { return D->Manager.CurrentProcessor; }
bool CEnvironment::HasProcessor(const std::string& name) { return D->Manager.GetProcessor(name) != nullptr; }
// Returns a copy, so the caller's list survives a rebuild, while the engine's own list starts
// empty again.
std::vector<std::string> CEnvironment::InitErrors() { return D->Host.Errors; }

void CEnvironment::ShowDisAsm(bool show) { D->Debugger.ShowDisAsm(show); }

QWidget* CEnvironment::DisAsmView() {
  auto* p = dynamic_cast<CProcessor*>(D->Manager.GetProcessor(D->Manager.CurrentProcessor));
  // Null when there is no current processor, when it is not a CProcessor, or when its disassembly
  // view is not a widget.
  return p ? dynamic_cast<QWidget*>(p->GetDisAsmView()) : nullptr;
}

bool CEnvironment::LoadProgram(const std::string& file) {
  CTracer* tracer = D->Debugger.GetCurrentTracer();
  CProcessorCompanion* companion = nullptr;
  // A tracer is a member of its companion, so comparing addresses finds the companion that belongs
  // to the current tracer.
  for (CProcessorCompanion* c : D->Debugger.GetCompanions())
    if (&c->Tracer == tracer) companion = c;
  if (!tracer || !companion) return false;
  const bool loaded = tracer->LoadProgram(file, true);
  // Applied whether or not the load succeeded, so that messages from a failed load get through as
  // well.
  RunMessagesOf(*P).Apply();
  // Where the program stands: its source, or the disassembly when no source shows it.
  if (loaded) companion->OpenCurrent();
  return loaded;
}

ITesterTarget& CEnvironment::TesterTarget() { return D->Tester; }
IPacketTarget& CEnvironment::PacketTarget() { return *FPacket; }
bool CEnvironment::CheckProcessors() { return D->Debugger.CheckProcessors(); }
bool CEnvironment::IsRunning() { return D->Debugger.GetRunning(); }
std::string CEnvironment::Status() { return D->Debugger.GetStatus(); }
void CEnvironment::StopAll() { D->Debugger.StopAll(); }
int CEnvironment::VerifyFailed() { return D->Debugger.VerifyFailed; }
void CEnvironment::SwitchBreakpoint() {
  if (CTracer* t = D->Debugger.GetCurrentTracer()) t->SwitchBreakpoint();
}

// Runs a debugger command by name. True says that the name is known, not that the command had any
// effect; false lets the caller look for the name elsewhere.
bool CEnvironment::DebugCommand(const std::string& name) {
  CDebugger& d = D->Debugger;
  static const struct {
    const char* Name;
    // The type of this pointer picks the overload without arguments: RunTo also exists with a
    // segment and an offset, which the tester uses.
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
    // Kept out of the table because it depends on a loaded program; with none loaded it does
    // nothing and still returns true.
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

// Passes on the result of most commands as it is, so false can mean an unknown name as well as a
// command that returned false. The two editors below give no result and count as done.
bool CEnvironment::DevicesCommand(const std::string& name) {
  CDevicesManager& m = D->Manager;
  if (name == "DeviceManager") return D->Outside.DeviceManager();
  if (name == "FileOperations") return D->Outside.FileOperations();
  // The active processor's project; each says so when there is no processor.
  if (name == "SelectPlatform") return m.SelectPlatform();
  if (name == "ProjectOptions") return m.ProjectOptions();
  if (name == "ExportHEX") return m.ExportHEX();
  if (name == "NewProject") return m.Empty();
  if (name == "LinksEdit") {
    m.EditLinks();
    return true;
  }
  if (name == "DevicesOptions") {
    m.Options();
    return true;
  }
  return false;
}

// A window whose library goes away is deleted at once, while the library still exists (the
// window gives its device back to it); the window around it follows (see the main window).
CDeviceWindowWidget* CEnvironment::NewDeviceWindow(QWidget* host) {
  auto* window = new CDeviceWindowWidget(host);
  window->OnKeyDown = [this](CDeviceWindow*, int& key, int modifiers) {
    // The handler is looked up when a key is pressed, so it may be set after the window was made.
    if (OnDeviceWindowKey) OnDeviceWindowKey(key, modifiers);
  };
  return window;
}

QWidget* CEnvironment::OpenDeviceWindow(QWidget* host) {
  CDevices* devices = D->Outside.SelectDevices();
  // Without a chosen library no window is created, so there is nothing to undo.
  if (!devices) return nullptr;
  CDeviceWindowWidget* window = NewDeviceWindow(host);
  // The library must be set before Loaded, which takes no arguments and has to find it in the
  // window.
  window->SetDevices(devices);
  window->Loaded();
  // CheckView has the last word: when it refuses the window, the caller gets null and must not
  // look for a widget in its host.
  return D->Outside.CheckView(window) ? window : nullptr;
}

std::vector<CEnvironment::COutsideLibrary> CEnvironment::OutsideLibraries() {
  std::vector<COutsideLibrary> list;
  // The manager keeps the newest first; a desktop keeps the order they were loaded in.
  const std::vector<CDevices*>& libs = D->Outside.Libraries();
  // Libraries loaded as A, then B stand as B, A in the manager and are written as A, B. Loading
  // them again in that order restores the same list. Libraries that are not ready are left out.
  for (auto d = libs.rbegin(); d != libs.rend(); ++d)
    if ((*d)->GetReady()) list.push_back({(*d)->GetNameDLL(), (*d)->DevicesNick});
  return list;
}

std::vector<CEnvironment::COutsideWindow> CEnvironment::OutsideWindows() {
  std::vector<COutsideWindow> list;
  const std::vector<CDevices*>& libs = D->Outside.Libraries();
  for (auto d = libs.rbegin(); d != libs.rend(); ++d) {
    if (!(*d)->GetReady()) continue;
    const std::vector<CDeviceWindow*>& windows = (*d)->Windows();
    // The windows are walked backwards too, and those without a valid device are skipped. The
    // braces below fill COutsideWindow by position, so their order must follow the order of its
    // fields.
    for (auto w = windows.rbegin(); w != windows.rend(); ++w)
      if ((*w)->CheckDevice())
        list.push_back({(*d)->GetNameDLL(), (*w)->DeviceName, (*w)->DeviceNick, (*w)->GetDeviceState()});
  }
  return list;
}

void CEnvironment::LoadOutsideLibrary(const COutsideLibrary& library) {
  // A stored entry without a file name has nothing to load and is ignored.
  if (library.NameDLL.empty()) return;
  D->Outside.AddDevices(library.NameDLL, library.DevicesNick);
  // ApplyTables reached only the libraries present when it ran, so one loaded later gets its
  // language here. A library that did not load is not found and is passed over.
  if (CDevices* devices = D->Outside.GetDevicesByFile(library.NameDLL)) devices->SetLanguageName(Language);
}

QWidget* CEnvironment::RestoreDeviceWindow(QWidget* host, const COutsideWindow& stored) {
  // The library is looked up by its file, so LoadOutsideLibrary must have run for it before its
  // windows are restored.
  CDevices* devices = D->Outside.GetDevicesByFile(stored.Devices);
  // A device the library no longer describes would make the window ask for one: it is dropped.
  if (!devices || !devices->GetReady() || devices->GetDeviceIDX(stored.DeviceName) < 0) return nullptr;
  CDeviceWindowWidget* window = NewDeviceWindow(host);
  window->DeviceName = stored.DeviceName;
  // An entry stored without a nick uses the device's name in its place.
  window->DeviceNick = stored.DeviceNick.empty() ? stored.DeviceName : stored.DeviceNick;
  // The name, the nick and the stored state all go in before Loaded, so that the window has them
  // when it comes up.
  window->SetStoredState(stored.DeviceState);
  window->SetDevices(devices);
  window->Loaded();
  return D->Outside.CheckView(window) ? window : nullptr;
}

void CEnvironment::RelinkOutside() {
  // Without plain-C libraries there is nothing new to connect, so the links are not worked out
  // again.
  if (!D->Outside.Libraries().empty()) D->Manager.UpdateLinks();
}

std::string CEnvironment::CurrentDevice() { return D->Manager.CurrentDevice; }
void CEnvironment::SetCurrentProcessor(const std::string& name) { D->Manager.SetCurrentProcessor(name); }
void CEnvironment::SetCurrentDevice(const std::string& name) { D->Manager.SetCurrentDevice(name); }

// The counterpart of DevicesCommand for one named device. False can mean an unknown command or the
// command's own refusal; "Delete" gives no result and returns true.
bool CEnvironment::DeviceCommand(const std::string& command, const std::string& name) {
  CDevicesManager& m = D->Manager;
  if (command == "SelectPlatform") return m.SelectPlatform(name);
  if (command == "ProjectOptions") return m.ProjectOptions(name);
  if (command == "Parameters") return m.DeviceParameters(name);
  if (command == "Properties") return m.DeviceProperties(name);
  if (command == "Delete") {
    m.DeleteDevice(name);
    return true;
  }
  return false;
}

std::string CEnvironment::AddDeviceOfType(const std::string& type, bool& processor) {
  const std::string name = D->Manager.AddDevice(type);
  // An empty name means that no device was added. LastProcessor is then not consulted, so
  // processor comes out false and not with a value left from an earlier addition.
  processor = !name.empty() && D->Manager.LastProcessor;
  return name;
}

CEnvironment::CDeviceFeatures CEnvironment::DeviceFeatures(const std::string& name) {
  CDeviceFeatures f;
  CDevice* d = name.empty() ? nullptr : D->Manager.GetDevice(name);
  // For an empty or unknown name the record goes back as it was created.
  if (!d) return f;
  f.Exists = true;
  // The resource groups: 0 pins, 1 memories, 2 registers, 3 flags, 4 bits.
  f.Pins = d->GetResourceCount(0) > 0;
  f.Memories = d->GetResourceCount(1) > 0;
  // Flags count as registers here, so a device with flags alone also reports registers.
  f.Registers = d->GetResourceCount(2) > 0 || d->GetResourceCount(3) > 0;
  f.Bits = d->GetResourceCount(4) > 0;
  f.Stack = d->GetSPRegister() != nullptr;
  f.Views = d->GetHasDeviceViews();
  return f;
}
