// The processor object of an AVR plug-in around its model's core state: the resources
// the host sees (built by the model's constructor from tables of names) point into the
// state, and every entry from the host runs the core (core.h) with the object's binding.
//
//   struct X { ... };   // the model as the core sees it (core.h)
//   class CpuX final : public avr::AvrPlugin<X> {
//    public:
//     explicit CpuX(const char* name);   // AddBits, AddStatusFlags, AddRegisters, AddMemories, pins
//   };
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "simulators/avr/core.h"
#include "simulators/framework/framework.h"

namespace avr {

// One entry of a table of names: a bit of a register.
struct BitDef {
  const char* Name;
  std::uint8_t Address;
  std::uint8_t Bit;
};

// One entry of a table of names: a register and how the host sees it.
enum RegisterForm : std::uint8_t { SfrRegister, PlainRegister, PairRegister, CounterRegister };
struct RegisterDef {
  const char* Name;
  std::uint8_t Address;  // data address (pairs: of the low byte)
  RegisterForm Form;
  std::uint32_t Flags;
};

// What both plug-ins share apart from their model: building the resources.
class AvrProcessor : public sim::CProcessorImp {
 protected:
  AvrProcessor(const char* type, const char* name, State& state)
      : CProcessorImp(type, name, 10.0), St(state), Env{this} {}

  // Bits, in case-insensitive alphabetical chain order (the tables together).
  void AddBits(std::initializer_list<std::span<const BitDef>> tables);
  // The eight status flags, C H I N S T V Z.
  void AddStatusFlags();
  // The given registers with r0-r31 and PC, in case-insensitive alphabetical chain order.
  void AddRegisters(std::initializer_list<std::span<const RegisterDef>> tables);
  // "Data Memory", "Code Memory", "EEPROM", "Program Counter" (after AddRegisters).
  void AddMemories();

  State& St;  // the model's state (a member of the derived class)
  Host Env;
  dev::CResourceData* PcRecord = nullptr;
  dev::CResourceData* SplRecord = nullptr;
};

template <class Model>
class AvrPlugin : public AvrProcessor {
 protected:
  using C = Core<Model, Host>;
  static_assert(sim::RunnableModel<C, StateOf<Model>, Host>);

  AvrPlugin(const char* type, const char* name) : AvrProcessor(type, name, Machine) {}

  void ResetCore() override {
    ResetCoreState();
    C::Reset(Machine, Env);
  }
  // The framework's run loop over the core state, which stays apart from the object so
  // that the core runs (and is tested) without the plug-in around it.
  void RunCore() override { C::Run(Machine, Env); }
  void PinBeforeRead(unsigned n) override { C::PinBeforeRead(Machine, Env, n); }
  void PinAfterWrite(unsigned n) override { C::PinAfterWrite(Machine, Env, n); }
  // A register or data-memory byte the host wrote takes effect as an instruction's write
  // would: a port latch drives its pins.
  void WriteSFR(std::uint32_t address) override {
    LastWrittenSFR = address;
    C::HostWrote(Machine, Env, address, 1);
  }
  void HostWrote(unsigned, std::uint32_t first, std::uint32_t count) override {
    C::HostWrote(Machine, Env, first, count);
  }

  StateOf<Model> Machine;
};

}  // namespace avr
