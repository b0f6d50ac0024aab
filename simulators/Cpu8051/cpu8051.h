// The Cpu8051 processor object: the framework's processor with the 8051 core
// state as a member and the core's calls out bound to the host's record.
#pragma once

#include "simulators/Cpu8051/core8051.h"
#include "simulators/framework/framework.h"

namespace cpu8051 {

inline constexpr char kTypeName[] = "Cpu8051";

class Cpu8051 final : public sim::CProcessorImp {
 public:
  explicit Cpu8051(const char* name);

  void InitCore() override;

  // Write hooks of the resources.
  void HostWroteInternal();
  void HostWroteBankReg(int n);

  State& CoreState() { return St; }

 protected:
  void ResetCore() override;
  void RunCore() override;

 private:
  // The core's host binding: the framework's record and sinks.
  struct HostEnv {
    Cpu8051* P;
    bool hookInstalled() const { return P->Data.BeforeExecute != nullptr; }
    bool stopRequested() const { return P->CoreStop.load(std::memory_order_relaxed) != 0; }
    bool beforeExecute(unsigned kind, unsigned clocks) {
      return P->Data.BeforeExecute->BeforeExecute(P->CodeMemory, kind, clocks);
    }
    void notifyRead(const void* address, unsigned size) { P->NotifyRead(address, size); }
    void notifyWrite(const void* address, unsigned size) { P->NotifyWrite(address, size); }
    bool writeNotifyInstalled() const { return P->Data.WriteNotify != nullptr; }
    void sendText(unsigned kind, const char* text) {
      if (dev::ISendText* sink = P->Data.SendText) sink->SendText(kind, text);
    }
    uint64_t& tackts() { return P->Data.Tackts; }
    uint64_t& instructions() { return P->Data.Instructions; }
  };

  State St{};
  HostEnv Env;
};

}  // namespace cpu8051
