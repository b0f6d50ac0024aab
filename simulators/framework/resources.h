// Resource objects of a simulator plug-in: registers, bits, memories and pins whose value
// storage points straight into the core state, so the host reads and writes the
// simulated processor in place. The classes are the plug-ins' shared ones
// (plugin/resources.h); this file adds the hooks that call into the processor object.
//
// Every class takes (flags, name, next, ...) first, which is what CProcessorImp::Add
// expects. Names are static texts of the plug-in; Name and Alias point to the same text.
// A model's own hook classes derive from one of these, override BeforeRead or AfterWrite
// and call EnableBeforeRead / EnableAfterWrite in their constructor.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"
#include "plugin/resources.h"
#include "simulators/framework/processor.h"

namespace sim {

// The shared resource and parameter classes (plugin/resources.h), named in sim as the
// models use them.
using ::CBitImp;
using ::CFolderImp;
using ::CMemoryImp;
using ::CParameterImp;
using ::CPinImp;
using ::CRegisterImp;
using ::CResourceImp;
using ::CResourceT;

// A pin group whose reads and writes by the host run the core's PinBeforeRead(N) and
// PinAfterWrite(N) (index and count are ignored).
template <unsigned N>
class CPinHookImp : public CPinImp {
 public:
  CPinHookImp(std::uint32_t flags, const char* name, dev::CResourceData* next, CProcessorImp* core, std::uint32_t width,
              std::uint32_t bitOffset, void* read, void* write)
      : CPinImp(flags, name, next, width, bitOffset, read, write), Core(core) {
    EnableBeforeRead();
    EnableAfterWrite();
  }
  void BeforeRead(unsigned, unsigned) override { Core->PinBeforeRead(N); }
  void AfterWrite(unsigned, unsigned) override { Core->PinAfterWrite(N); }

 private:
  CProcessorImp* Core;
};

using CPinAfterWrite0BeforeRead0 = CPinHookImp<0>;
using CPinAfterWrite1BeforeRead1 = CPinHookImp<1>;
using CPinAfterWrite2BeforeRead2 = CPinHookImp<2>;
using CPinAfterWrite3BeforeRead3 = CPinHookImp<3>;

// A register whose writes by the host run the core's WriteSFR(address).
class CRegWriteSFR : public CRegisterImp {
 public:
  CRegWriteSFR(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t address,
               CProcessorImp* core, std::uint32_t width, void* storage)
      : CRegisterImp(flags, name, next, width, storage), Core(core), Address(address) {
    EnableAfterWrite();
  }
  void AfterWrite(unsigned, unsigned) override { Core->WriteSFR(Address); }

 private:
  CProcessorImp* Core;
  std::uint32_t Address;
};

// Registers, bits and memories whose host writes run the core's HostWrote(area, first,
// count): a register or a bit names the address of its storage in the area and its byte
// count, a memory passes the elements written (relative to its first element).
class CRegHostWrite : public CRegisterImp {
 public:
  CRegHostWrite(std::uint32_t flags, const char* name, dev::CResourceData* next, CProcessorImp* core, unsigned area,
                std::uint32_t address, std::uint32_t width, void* storage)
      : CRegisterImp(flags, name, next, width, storage),
        Core(core),
        Area(area),
        Address(address),
        Bytes((width + 7) / 8) {
    EnableAfterWrite();
  }
  void AfterWrite(unsigned, unsigned) override { Core->HostWrote(Area, Address, Bytes); }

 private:
  CProcessorImp* Core;
  unsigned Area;
  std::uint32_t Address, Bytes;
};

class CBitHostWrite : public CBitImp {
 public:
  CBitHostWrite(std::uint32_t flags, const char* name, dev::CResourceData* next, CProcessorImp* core, unsigned area,
                std::uint32_t address, std::uint32_t bit, void* bytes)
      : CBitImp(flags, name, next, bit, bytes), Core(core), Area(area), Address(address + bit / 8) {
    EnableAfterWrite();
  }
  void AfterWrite(unsigned, unsigned) override { Core->HostWrote(Area, Address, 1); }

 private:
  CProcessorImp* Core;
  unsigned Area;
  std::uint32_t Address;
};

class CMemHostWrite : public CMemoryImp {
 public:
  CMemHostWrite(std::uint32_t flags, const char* name, dev::CResourceData* next, dev::CResourceData* pointer,
                CProcessorImp* core, unsigned area, std::uint32_t width, std::uint32_t count, std::uint32_t baseIndex,
                void* storage)
      : CMemoryImp(flags, name, next, pointer, width, count, baseIndex, storage), Core(core), Area(area) {
    EnableAfterWrite();
  }
  void AfterWrite(unsigned index, unsigned count) override {
    const std::uint32_t first = index >= Data.BaseIndex ? index - Data.BaseIndex : 0;
    if (count == 0 || first >= Data.Count) return Core->HostWrote(Area, 0, 0);
    Core->HostWrote(Area, first, count < Data.Count - first ? count : Data.Count - first);
  }

 private:
  CProcessorImp* Core;
  unsigned Area;
};

}  // namespace sim
