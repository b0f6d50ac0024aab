#include "devices/standard/ports.h"

#include <map>
#include <mutex>

#include "devices/standard/systemobject.h"

namespace bp {

namespace {

// Servers of this process per port name: the names go when the last one closes, so a
// port that survives a change of the list, or that two devices serve, keeps its queues.
std::mutex ServedLock;
std::map<std::string, int>& Served() {
  static std::map<std::string, int> served;
  return served;
}

}  // namespace

CTarlinPortServer::CTarlinPortServer(CDeviceBase& device, dev::CResourceData& port)
    : Port(port), FDevice(device), FName(port.Name) {
  {
    std::lock_guard<std::mutex> lock(ServedLock);
    ++Served()[FName];
  }
  if (!FGet.Open(FName + ".Get") || !FPut.Open(FName + ".Put"))
    device.Error("The port link of \"" + FName +
                 "\" is not available: " + (FGet.IsOpen() ? FPut.Error() : FGet.Error()));
}

CTarlinPortServer::~CTarlinPortServer() {
  FGet.Close();
  FPut.Close();
  std::lock_guard<std::mutex> lock(ServedLock);
  if (--Served()[FName] > 0) return;
  Served().erase(FName);
  CSharedQueue::Unlink(FName + ".Get");
  CSharedQueue::Unlink(FName + ".Put");
}

bool CTarlinPortServer::Step() {
  CPortEntry e;
  if (!FPut.Peek(e)) return false;
  const std::uint32_t mask = WidthMask(Port.Width);
  switch (e.Kind) {
    case pcRead: {
      // A reply that does not fit waits with its request until the client reads.
      if (FGet.Full()) return false;
      FPut.Consume();
      FDevice.NotifyRead(Port.WriteValue, 1);
      FGet.Append(pcReply, static_cast<std::int32_t>(ReadStorage(Port.WriteValue, Port.Size) & mask));
      ++ReadsAnswered;
      return true;
    }
    case pcWrite: {
      const std::uint32_t old = ReadStorage(Port.ReadValue, Port.Size);
      WriteStorage(Port.ReadValue, Port.Size, (old & ~mask) | (static_cast<std::uint32_t>(e.Value) & mask));
      FPut.Consume();
      FDevice.NotifyWrite(Port.ReadValue, 1);
      ++WritesApplied;
      return true;
    }
    default: FPut.Consume(); return false;
  }
}

CPorts::CPorts(const char* name) : CMonitorBase(name) {
  Data.Type = "Ports";
  PublishExecute();
}

CPorts::~CPorts() { FServers.clear(); }

HRESULT CPorts::SetConfig(const char* text) {
  const std::size_t count = SplitLines(text).size();
  if (count > MaxPorts) {
    Error("Settings of the ports are not valid: " + std::to_string(count) + " ports, at most " +
          std::to_string(MaxPorts));
    return E_FAIL;
  }
  try {
    return CMonitorBase::SetConfig(text);
  } catch (const std::exception& e) {
    // Nothing may leave the plug-in; the ports built so far stay.
    Error(std::string("The ports cannot be set up: ") + e.what());
    return E_FAIL;
  }
}

HRESULT CPorts::PowerOn() {
  for (auto& s : FServers) {
    s->ResetCounters();
    dev::CResourceData& p = s->Port;
    WriteStorage(p.ReadValue, p.Size, ReadStorage(p.ReadValue, p.Size) | WidthMask(p.Width));
  }
  NeedUpdate(1);
  return CMonitorBase::PowerOn();
}

unsigned CPorts::Execute() {
  bool handled = false;
  for (auto& s : FServers) handled |= s->Step();
  if (handled) NeedUpdate(1);
  return 1;
}

dev::CResourceData* CPorts::AddResource(const std::string& name, std::uint32_t width, dev::CResourceData* next) {
  return &(new CBiRegisterImp(OwnFlags, name.c_str(), width, next))->Data;
}

void CPorts::RebuildResources() {
  // The new servers open the queues before the old ones let go of them, so only names
  // no port uses any more are removed.
  std::vector<std::unique_ptr<CTarlinPortServer>> old = std::move(FServers);
  FServers.clear();
  // The old servers point into the old chain: keep it until they are gone.
  dev::CResourceData* oldChain = Data.Pins;
  Data.Pins = Data.Memories = Data.Registers = Data.Flags = Data.Bits = nullptr;
  CMonitorBase::RebuildResources();
  for (dev::CResourceData* r = Data.Registers; r != nullptr; r = r->Next)
    FServers.push_back(std::make_unique<CTarlinPortServer>(*this, *r));
  old.clear();
  while (oldChain != nullptr) {
    dev::CResourceData* next = oldChain->Next;
    oldChain->Resource->Release();
    oldChain = next;
  }
}

std::string CPorts::GetItemName(int kind) const {
  switch (kind) {
    case 0:
    case 1: return SystemText(&CDevicesSystemObject::PortsName);
    case 2: return SystemText(&CDevicesSystemObject::PortName);
    default: return {};
  }
}

std::string CPorts::IndicatorText(std::size_t index, bool sign) const {
  if (index >= FServers.size()) return {};
  const CTarlinPortServer& s = *FServers[index];
  const std::string in = bp::IndicatorText(IndicatorValue(s.Port, s.Port.ReadValue, sign), sign);
  const std::string out = bp::IndicatorText(IndicatorValue(s.Port, s.Port.WriteValue, sign), sign);
  return in + "\\" + out + " [" + std::to_string(s.WritesApplied) + "\\" + std::to_string(s.ReadsAnswered) + "]";
}

}  // namespace bp
