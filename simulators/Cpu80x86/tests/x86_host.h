// A small host for the x86 models' tests: a hook that lets a given number of instructions
// through and records the kinds and cycles it sees, and sinks that record messages and
// accesses. The objects live on the stack; their Release never deletes them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/plugin.h"

namespace x86test {

template <class I>
class Sink : public I {
 public:
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }
  unsigned AddRef() override { return 1; }
  unsigned Release() override { return 1; }
};

class Hook final : public Sink<cpu::IBeforeExecute> {
 public:
  long Budget = 0;                                   // instructions still let through
  std::vector<std::pair<unsigned, unsigned>> Calls;  // (kind, cycles)
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned cycles) override {
    Calls.emplace_back(kind, cycles);
    if (Budget <= 0) return true;
    --Budget;
    return false;
  }
};

class Texts final : public Sink<dev::ISendText> {
 public:
  std::vector<std::pair<unsigned, std::string>> Items;
  void SendText(unsigned kind, const char* text) override { Items.emplace_back(kind, text); }
  bool Has(const std::string& text) const {
    for (const auto& i : Items)
      if (i.second == text) return true;
    return false;
  }
};

class Notes final : public Sink<dev::IAccessNotify> {
 public:
  std::vector<std::pair<const void*, unsigned>> Items;
  void Notify(const void* address, unsigned size) override { Items.emplace_back(address, size); }
};

}  // namespace x86test
