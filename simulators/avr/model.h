// An AVR model as a declaration: the core, its peripherals (a sim::PeripheralSet of the
// components in timer0.h, timer1.h, ...), its interrupt sources and its table of names.
//
//   class CpuX final : public avr::AvrModel<CpuX, sim::PeripheralSet<avr::AvrCore, avr::Timer0, ...>> {
//    public:
//     static constexpr sim::InterruptSource<sim::CProcessorImp> Sources[] = {...};  // by priority
//     static constexpr std::uint8_t ClearedAtStartUp[] = {...};
//     explicit CpuX(const char* name);   // builds the resources from its tables
//     void StartUpValues();              // the reset values that are not zero, the outputs
//   };
//
// After each instruction the peripherals advance in list order; while I is set they
// sample their interrupt inputs, and while no interrupt is in service the first source
// of the table that requests and is enabled is entered.
#pragma once

#include <iterator>

#include "simulators/avr/core.h"
#include "simulators/framework/peripheral.h"

namespace avr {

using InterruptSource = sim::InterruptSource<sim::CProcessorImp>;

template <class Model, class Units>
class AvrModel : public AvrCore {
 public:
  void AfterInstruction() {
    Parts.Advance(*this, Cycles);
    if ((D[SREG] & FI) != 0) {
      Parts.SampleRequests(*this);
      if (AcceptState == -2) Accept();
    }
  }

 protected:
  AvrModel(const char* type, const char* name, const Variant& variant) : AvrCore(type, name, variant) {
    static_assert(sim::InPriorityOrder(Model::Sources), "interrupt sources must be listed by priority");
  }

  void RunCore() override { RunInstructions<Model>(); }

  void ResetCore() override {
    Parts.Reset(*this);
    AvrCore::ResetCore();
  }

  void ResetPeripherals() override {
    for (std::uint8_t a : Model::ClearedAtStartUp) D[a] = 0;
    Pc[0] = 0;
    static_cast<Model*>(this)->StartUpValues();
    // The reset set these registers, not the program: peripherals that follow changes
    // take the new values as seen.
    for (std::uint8_t a : Model::ClearedAtStartUp) Parts.Written(*this, a);
  }

  Units Parts;

 private:
  void Accept() {
    std::int32_t level;
    if (const InterruptSource* s = sim::SelectInterrupt(Model::Sources, D, -1, &level))
      EnterInterrupt(s->Vector, s->Entry, s->Exit);
  }
};

}  // namespace avr
