// The set of outside device libraries the environment has loaded: loading with a nick,
// the libraries dialog, choosing a library for a new window, lookups by nick and file, help
// indexes, clean-up of windows, connection to the processors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "debugger/outside/devices.h"
#include "devicehost/services.h"

class CDeviceManager final : public IOutsideDeviceManager {
 public:
  CDeviceManager(core::CAppContext& app, CDevicesManager* devicesManager, IOutsideHostUi* ui);
  CDeviceManager(const CDeviceManager&) = delete;
  CDeviceManager& operator=(const CDeviceManager&) = delete;
  ~CDeviceManager();
  core::CAppContext& App() const { return FApp; }

  void RegisterDevices(CDevices* devices);
  void UnRegisterDevices(CDevices* devices);
  // The new library when it became ready (it is destroyed otherwise).
  CDevices* LoadDevices(const std::string& file, const std::string& nick);
  void AddDevices(const std::string& file, const std::string& nick);
  bool DeviceManager();
  CDevices* SelectDevices();
  void CheckDevices();
  bool IsDevices();
  void GetHelpIndexes(std::vector<std::string>& list);
  bool FileOperations();
  CDevices* GetDevicesByNick(const std::string& nick) const;
  CDevices* GetDevicesByFile(const std::string& file) const;
  std::vector<std::string> MakeDevicesList() const;
  CDeviceWindow* GetDeviceWindow(const std::string& devicesNick, const std::string& windowNick) const;
  std::vector<std::string> MakeDeviceWindowsList(const std::string& devicesNick) const;
  CDevices* GetDeviceWindow(const std::string& windowNick, int& index) const;
  void CloseDevices();
  bool CheckView(CDeviceWindow* window);
  // Destroys one library (and its windows).
  void DestroyDevices(CDevices* devices);
  const std::vector<CDevices*>& Libraries() const { return FList; }  // newest first

  // ---- IOutsideDeviceManager
  void ConnectDevices() override;
  void DisConnectDevices() override;
  bool GetDefWordSize(const std::string& device, const std::string& name, int& width, std::string& range) override;
  void SetDevicesManager(CDevicesManager* manager) override { FDevicesManager = manager; }
  CDevicesManager* GetDevicesManager() override { return FDevicesManager; }

 private:
  IDevicesTree* Tree() const;
  core::CAppContext& FApp;
  CDevicesManager* FDevicesManager;
  IOutsideHostUi* FUi;
  std::vector<CDevices*> FList;                   // newest first
  std::vector<std::unique_ptr<CDevices>> FOwned;  // the libraries this manager created
};
