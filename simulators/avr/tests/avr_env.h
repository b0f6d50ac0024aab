// Test helpers for the AVR plug-ins: instruction encoders and a small host that loads a
// plug-in from the start folder, runs counted instructions and reads the model in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/dev/simrun/plugin_host.h"

namespace avrtest {

// ---- encoders (register numbers as in the assembler)
inline std::uint16_t Ldi(unsigned d, unsigned k) {
  return static_cast<std::uint16_t>(0xE000 | ((k & 0xF0) << 4) | ((d - 16) << 4) | (k & 0x0F));
}
inline std::uint16_t IoForm(unsigned base, unsigned a, unsigned r) {
  return static_cast<std::uint16_t>(base | ((a & 0x30) << 5) | (r << 4) | (a & 0x0F));
}
// OUT/IN take the I/O address (data address - 0x20).
inline std::uint16_t Out(unsigned a, unsigned r) { return IoForm(0xB800, a, r); }
inline std::uint16_t In(unsigned d, unsigned a) { return IoForm(0xB000, a, d); }
inline std::uint16_t TwoReg(unsigned base, unsigned d, unsigned r) {
  return static_cast<std::uint16_t>(base | ((r & 0x10) << 5) | (d << 4) | (r & 0x0F));
}
inline std::uint16_t Mul(unsigned d, unsigned r) { return TwoReg(0x9C00, d, r); }
inline std::uint16_t Sbc(unsigned d, unsigned r) { return TwoReg(0x0800, d, r); }
inline std::uint16_t Rjmp(int k) { return static_cast<std::uint16_t>(0xC000 | (k & 0xFFF)); }
inline std::uint16_t Rcall(int k) { return static_cast<std::uint16_t>(0xD000 | (k & 0xFFF)); }
inline std::uint16_t Sbi(unsigned a, unsigned b) { return static_cast<std::uint16_t>(0x9A00 | (a << 3) | b); }
inline std::uint16_t Cbi(unsigned a, unsigned b) { return static_cast<std::uint16_t>(0x9800 | (a << 3) | b); }
inline std::uint16_t Sbrs(unsigned r, unsigned b) { return static_cast<std::uint16_t>(0xFE00 | (r << 4) | b); }
inline std::uint16_t Push(unsigned r) { return static_cast<std::uint16_t>(0x920F | (r << 4)); }
inline std::uint16_t StXInc(unsigned r) { return static_cast<std::uint16_t>(0x920D | (r << 4)); }
inline std::uint16_t LddZ(unsigned d, unsigned q) {
  return static_cast<std::uint16_t>(0x8000 | ((q & 0x20) << 8) | ((q & 0x18) << 7) | (d << 4) | (q & 7));
}
inline std::uint16_t Inc(unsigned d) { return static_cast<std::uint16_t>(0x9403 | (d << 4)); }
constexpr std::uint16_t Nop = 0x0000, Sei = 0x9478, Cli = 0x94F8, Sec = 0x9408, Wdr = 0x95A8, Ret = 0x9508,
                        Reti = 0x9518;
inline std::vector<std::uint16_t> Sts(unsigned k, unsigned r) {
  return {static_cast<std::uint16_t>(0x9200 | (r << 4)), static_cast<std::uint16_t>(k)};
}

// ---- host side
class Hook final : public CUnknown<cpu::IBeforeExecute> {
 public:
  unsigned Left = 0;
  std::vector<std::pair<unsigned, unsigned>> Seen;  // (kind, cycles) of each finished instruction
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    if (kind != cpu::KindRunEntry) Seen.emplace_back(kind, cycles);
    if (Left == 0) return true;
    --Left;
    return false;
  }
};

class Texts final : public CUnknown<dev::ISendText> {
 public:
  std::vector<std::string> Seen;
  void SendText(unsigned, const char* text) override { Seen.emplace_back(text); }
};

class Notes final : public CUnknown<dev::IAccessNotify> {
 public:
  std::vector<const void*> Seen;
  void Notify(const void* address, unsigned) override { Seen.push_back(address); }
};

inline std::string PluginPath(const std::string& type) {
  return std::string(TARLIN_DIST_DIR) + "/Devices/" + type + ".so";
}

class Avr {
 public:
  explicit Avr(const std::string& type) {
    std::string error;
    if (!Library.Open(PluginPath(type), error)) throw std::runtime_error(error);
    P = Library.CreateProcessor(type, "test", error);
    if (P == nullptr) throw std::runtime_error(error);
    D = static_cast<std::uint8_t*>(Memory("Data Memory").ReadValue);
    Code = static_cast<std::uint16_t*>(Memory("Code Memory").ReadValue);
    Eeprom = static_cast<std::uint8_t*>(Memory("EEPROM").ReadValue);
    Pc = static_cast<std::uint16_t*>(R("PC").ReadValue);
    P->SendText = &Messages;
  }
  ~Avr() { P->Processor->Release(); }
  Avr(const Avr&) = delete;
  Avr& operator=(const Avr&) = delete;

  dev::CResourceData& Memory(const char* name) {
    for (dev::CResourceData* m = P->Memories; m != nullptr && m != P->Pins; m = m->Next)
      if (std::string(m->Name) == name) return *m;
    throw std::runtime_error(std::string("no memory ") + name);
  }
  dev::CResourceData& R(const std::string& name) {
    dev::CResourceData* r = simrun::FindResource(*P, name);
    if (r == nullptr) throw std::runtime_error("no resource " + name);
    return *r;
  }
  std::uint64_t Read(const std::string& name) { return simrun::ReadValue(R(name)); }
  void Write(const std::string& name, std::uint64_t v) { simrun::WriteValue(R(name), v); }

  // Writes the program at word address at and powers on.
  void Program(const std::vector<std::uint16_t>& words, unsigned at = 0) {
    for (std::size_t i = 0; i < words.size(); ++i) Code[(at + i) % 512] = words[i];
  }
  void PowerOn() { P->Processor->PowerOn(); }
  // Runs n instructions (an interrupt entry counts with the instruction before it).
  void Run(unsigned n) {
    Steps.Left = n;
    P->BeforeExecute = &Steps;
    P->Processor->Trace();
    P->BeforeExecute = nullptr;
  }
  // Runs until the program counter reaches address (at most limit instructions).
  bool RunTo(unsigned address, unsigned limit = 1000000) {
    for (unsigned i = 0; i < limit; ++i) {
      if ((*Pc & 1023) == address) return true;
      Run(1);
    }
    return (*Pc & 1023) == address;
  }
  const std::pair<unsigned, unsigned>& Last() const { return Steps.Seen.back(); }

  simrun::PluginLibrary Library;
  cpu::CProcessorData* P = nullptr;
  std::uint8_t* D = nullptr;
  std::uint16_t* Code = nullptr;
  std::uint16_t* Pc = nullptr;
  std::uint8_t* Eeprom = nullptr;
  Hook Steps;
  Texts Messages;
};

// Contact word of a pin group with pin n driven to level by the outside (b0..b3 as the
// processor drives an output: b0 = 1, b1 = 0, b2 = b3 = level), other pins all ones.
inline std::uint32_t Drive(std::uint32_t word, unsigned pin, unsigned level) {
  const std::uint32_t mask = 0x01010101u << pin;
  const std::uint32_t bits = (1u << pin) | (level ? (0x01010000u << pin) : 0u);
  return (word & ~mask) | bits;
}

}  // namespace avrtest
