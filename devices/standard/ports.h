// "Ports": monitor-like registers that programs outside the environment read and write
// through the port link while the simulation runs. Each port is a two-sided register:
// the host reads its input (set by the outside program's writes) and writes its output
// (sent to the outside program on read requests).
//
// The devices own the shared-memory names of their ports' queues: the names are unlinked
// when the last server of this process for that name closes (the port left the list, or
// its device was destroyed). A port that keeps its name across a change of the list
// keeps its queues, so a connected program continues.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/standard/monitor.h"
#include "devices/standard/portlink.h"

namespace bp {

class CTarlinPortServer {
 public:
  CTarlinPortServer(CDeviceBase& device, dev::CResourceData& port);
  ~CTarlinPortServer();
  // Handles at most one command; true when a write or a read request was handled.
  bool Step();
  void ResetCounters() { WritesApplied = ReadsAnswered = 0; }
  bool IsOpen() const { return FGet.IsOpen() && FPut.IsOpen(); }
  const std::string& Name() const { return FName; }

  dev::CResourceData& Port;
  std::uint32_t WritesApplied = 0, ReadsAnswered = 0;

 private:
  CDeviceBase& FDevice;
  std::string FName;
  CSharedQueue FGet, FPut;
};

class CPorts final : public CMonitorBase {
 public:
  explicit CPorts(const char* name);
  ~CPorts() override;

  // Each port holds two shared-memory queues; far more than any desktop uses is a damaged
  // setting, refused before the system runs out of mappings.
  static constexpr std::size_t MaxPorts = 1024;

  // Refuses (with an error message, keeping the current ports) more than MaxPorts lines,
  // besides what every monitor refuses.
  HRESULT SetConfig(const char* text) override;
  HRESULT PowerOn() override;
  unsigned Execute() override;
  dev::CResourceData* AddResource(const std::string& name, std::uint32_t width, dev::CResourceData* next) override;
  void RebuildResources() override;
  std::string GetItemName(int kind) const override;

  const std::vector<std::unique_ptr<CTarlinPortServer>>& Servers() const { return FServers; }
  // The indicator text of port index: input\output [writes\reads].
  std::string IndicatorText(std::size_t index, bool sign) const;

 private:
  std::vector<std::unique_ptr<CTarlinPortServer>> FServers;
};

}  // namespace bp
