// The devices manager: owns every simulated processor and device of the open desktop. It
// finds the device libraries (with the caches "Devices.lst" and "Platforms.lst"), loads
// them on demand, creates instances through their factories, wraps each one, keeps the
// lists the desktop stores, rebuilds the links between devices, collects the errors of a
// loading pass, tracks the current processor and serves the manager's menu commands.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/appcontext.h"
#include "core/inilist.h"
#include "core/sectionslist.h"
#include "core/stringlist.h"
#include "core/treelist.h"
#include "devicehost/device.h"
#include "devicehost/disassemblers.h"
#include "devicehost/library.h"
#include "devicehost/services.h"

class CDevicesManager {
 public:
  explicit CDevicesManager(core::CAppContext& app, IHostApplication* application = nullptr);
  virtual ~CDevicesManager();
  CDevicesManager(const CDevicesManager&) = delete;
  CDevicesManager& operator=(const CDevicesManager&) = delete;

  // ---- collaborators
  core::CAppContext& App() const { return FApp; }
  IHostApplication* GetApplication() const { return FApplication; }
  IMessagesManager* GetMessagesManager() const { return FMessagesManager; }
  void SetMessagesManager(IMessagesManager* value) { FMessagesManager = value; }
  IDebugger* GetDebugger() const { return FDebugger; }
  void SetDebugger(IDebugger* value);
  IDevicesTree* GetDevicesTree() const { return FDebugger ? FDebugger->GetDevicesTree() : nullptr; }
  IOutsideDeviceManager* GetDeviceManager() const { return FDeviceManager; }
  void SetDeviceManager(IOutsideDeviceManager* value);
  void* ProjectsManager = nullptr;  // only stored

  // Creates the host of a new processor instance; the default makes a plain processor host.
  using CProcessorFactory =
      std::function<CProcessorBase*(const std::string& nickname, cpu::CProcessorData* data,
                                    std::unique_ptr<core::CParamList> params, CDevicesManager* manager)>;
  CProcessorFactory ProcessorFactory;

  // ---- stored state (the desktop keeps these)
  core::CIniList& GetProps();            // rebuilt from the live devices
  core::CSectionsList& GetExtraProps();  // rebuilt from the live devices
  core::CIniList Props;
  core::CSectionsList ExtraProps;
  core::CTreeList Tree{2049};
  core::CTreeList Processors{1};
  const std::string& GetRoot() const { return FRoot; }
  void SetRoot(const std::string& value);
  const std::string& GetDisAssemblersRoot() const { return FDisAssemblersRoot; }
  void SetDisAssemblersRoot(const std::string& value);
  const std::string& GetPlatformsDir() const { return FPlatformsDir; }
  void SetPlatformsDir(const std::string& value);
  const std::string& GetLanguage() const { return FLanguage; }
  void SetLanguage(const std::string& value);
  std::string CurrentProcessor;
  std::string CurrentDevice;
  void SetCurrentProcessor(const std::string& name);
  void SetCurrentDevice(const std::string& name);
  bool LastProcessor = false;
  core::CStringList Links;  // every change rebuilds the links (not while loading)
  core::CStringList Names, Types, Nicks;

  std::function<void()> OnTreeChanged, OnProcessorsChanged, OnPlatformsChanged, OnCurrentChanged;
  std::function<IHostedView*(const std::string& name)> OnCreateView;

  // While set, the manager is being read from a desktop: setters only store.
  bool Loading = false;
  // Reading the desktop ended: loads every stored device.
  void Loaded();

  // ---- discovery
  virtual void BuildDevicesList();
  std::string PlatformsLanguage() const;
  void BuildPlatformsList();
  void GetPlatforms(core::CStrings& list, const std::string& type);
  std::string GetPlatformPath(const std::string& type, const std::string& platform);
  // The library path (relative to the program folder) of a type, or null when unknown.
  const std::string* GetTypeLibrary(const std::string& type);

  // ---- devices
  void Init();
  virtual void LoadDevices(const std::string& library);
  bool LoadDevice(const std::string& name, const std::string& type, const std::string& nickname, bool quiet);
  CDevice* GetDevice(const std::string& name);
  CProcessorBase* GetProcessor(const std::string& name);
  void DestroyDevice(const std::string& name);
  void DestroyAllDevices();
  void UnLoadLibraries();
  std::string AddDevice(const std::string& type);
  using CLoadNotify = std::function<void(CDevice* device, CProcessorBase* processor)>;
  void AddLoadNotify(const std::string& name, CLoadNotify callback, const CInitError& owner = {});
  void RemoveNotLoaded();
  void AddNotLoaded(const std::string& caption, const std::string& className, const std::string& device);
  void DestroyBadViews();
  void FreeLinks();
  void Clean();
  void UpdateLinks();
  void ClearInitErrors();
  void ShowInitErrorsIfNeed();
  virtual void DoShowInitErrorsIfNeed();
  void GetDevicesList(core::CStrings& list);
  void GetHelpIndexes(core::CStrings& list);
  std::string GetDefWordSize(const std::string& device, const std::string& name, int& width);
  IHostedView* CreateView(const std::string& name);
  virtual std::unique_ptr<CDisAssemblers> CreateDisAssemblers();
  dis::CDisAssemblerData* GetDisAssembler(const std::string& processor);
  CDisAssemblers* GetDisAssemblers() const { return FDisAssemblers.get(); }
  void DevicesPowerOn();
  const std::vector<CInitError>& GetNotCreated() const { return FNotCreated; }
  const std::vector<CInitError>& GetNotLoaded() const { return FNotLoaded; }
  // The settings that could not be read since the last Init: "Settings of name: what".
  const std::vector<std::string>& GetSettingsErrors() const { return FSettingsErrors; }
  // Every device, then every processor, in list order.
  void ForEachDevice(const std::function<void(CDevice&)>& f);
  void ForEachProcessor(const std::function<void(CProcessorBase&)>& f);
  // Number of device libraries loaded now (not counting the probes of a scan).
  int GetLoadedLibrariesCount() const;

  // ---- current processor and commands
  void ActivateProcessor();
  void Activate(CProcessorBase* processor);
  void ActivateCurrent();
  IHostedView* GetActiveView();
  CProcessorBase* GetActiveProcessor();
  // The processor of that name, or (empty name) the active one once the debugger allows it.
  CProcessorBase* NamedOrActiveProcessor(const std::string& name);
  void SetProcessor(const std::string& type);
  void DeleteDevice(const std::string& name);
  void Options();
  void EditLinks();
  bool SelectPlatform(const std::string& name = {});
  bool ProjectOptions(const std::string& name = {});
  bool ExportHEX();
  bool Empty();
  bool DeviceParameters(const std::string& name);
  bool DeviceProperties(const std::string& name);
  void FullUpdateViews();
  void UpdateIPHandlers();
  void CloseViews();

 private:
  struct CTypeInfo {
    std::string Library;  // relative to the program folder
    struct CPlatformInfo {
      std::string Folder;
      std::string Name;
    };
    std::vector<CPlatformInfo> Platforms;  // newest first
    std::string Type;
  };
  struct CLibraryInfo {
    std::unique_ptr<CPluginLibrary> Module;
    dev::CDevicesData* Data = nullptr;
    std::string Key;  // the library path in upper case
  };
  struct CInstanceInfo {
    std::string Type;
    CDevice* Host;
    std::string Key;
  };
  struct CNotifyInfo {
    CLoadNotify Callback;
    CInitError Owner;
  };

  bool DoAddFile(const std::string& path, const core::CFindData& entry, int level);
  bool DoAddPlatform(const std::string& path, const core::CFindData& entry, int level);
  bool DoChangeName(core::CTreeList::CNodeInfo* node);
  CTypeInfo* FindType(const std::string& type);
  CLibraryInfo* FindLibrary(const std::string& key);
  CInstanceInfo* FindInstance(std::vector<CInstanceInfo>& list, const std::string& key);
  void FreeLibrary(CLibraryInfo& info);
  void DoLinksChanged();
  void UpdateLinkLine(const std::string& line, std::vector<struct CPendingLink>& pending);

  core::CAppContext& FApp;
  IHostApplication* FApplication;
  IMessagesManager* FMessagesManager = nullptr;
  IDebugger* FDebugger = nullptr;
  IOutsideDeviceManager* FDeviceManager = nullptr;
  std::string FRoot, FDisAssemblersRoot, FPlatformsDir, FLanguage;
  std::string FAbsRoot, FAbsPlatformsRoot;
  core::CSectionsList FDevicesCache, FPlatformsCache;
  std::vector<CTypeInfo> FTypes;                                            // newest first
  std::vector<std::unique_ptr<CLibraryInfo>> FLibraries;                    // newest first
  std::vector<CInstanceInfo> FDevices, FProcessorsList;                     // newest first
  std::vector<std::pair<std::string, std::vector<CNotifyInfo>>> FNotifies;  // newest first
  std::unique_ptr<CDisAssemblers> FDisAssemblers;
  std::vector<CInitError> FNotCreated, FNotLoaded;
  std::vector<std::string> FSettingsErrors;
  CProcessorBase* FActiveProcessor = nullptr;
  bool FInitializing = false;
};
