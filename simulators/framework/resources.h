// Resource objects of a simulator plug-in: registers, bits, memories and pins whose value
// storage points straight into the core state, so the host reads and writes the
// simulated processor in place.
//
// Every class takes (flags, name, next, ...) first, which is what CProcessorImp::Add
// expects. Names are static texts of the plug-in; Name and Alias point to the same text.
// A model's own hook classes derive from one of these, override BeforeRead or AfterWrite
// and call EnableBeforeRead / EnableAfterWrite in their constructor.
#pragma once

#include <cstdint>

#include "plugin/plugin.h"
#include "simulators/framework/processor.h"

namespace sim {

template <class Bundle, class Record>
class CResourceT : public CUnknownData<Bundle> {
 public:
  Record Data{};

  // Both do nothing unless a subclass overrides them (and enables them in the record).
  void BeforeRead(unsigned, unsigned) override {}
  void AfterWrite(unsigned, unsigned) override {}

 protected:
  CResourceT(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
             std::uint32_t count, std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage) {
    Data.Resource = static_cast<dev::IResource*>(this);
    Data.Flags = flags | dev::ResourceReadable | dev::ResourceWritable;
    Data.Name = name;
    Data.Alias = name;
    Data.ReadValue = storage;
    Data.WriteValue = storage;
    Data.BaseIndex = baseIndex;
    Data.BitOffset = bitOffset;
    Data.TotalBits = width * count;
    Data.Count = count;
    Data.Width = width;
    Data.Size = count * dev::ElementBytes(width);
    Data.Reserved = 0;
    Data.BeforeRead = nullptr;
    Data.AfterWrite = nullptr;
    Data.Next = next;
  }

  void EnableBeforeRead() { Data.BeforeRead = static_cast<dev::IBeforeRead*>(this); }
  void EnableAfterWrite() { Data.AfterWrite = static_cast<dev::IAfterWrite*>(this); }
};

// A resource of count elements of width bits from storage.
class CResourceImp : public CResourceT<IResourceBase, dev::CResourceData> {
 public:
  CResourceImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
               std::uint32_t count, std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage)
      : CResourceT(flags, name, next, width, count, bitOffset, baseIndex, storage) {}
};

// A register: one element of width bits.
class CRegisterImp : public CResourceImp {
 public:
  CRegisterImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
               void* storage)
      : CResourceImp(flags, name, next, width, 1, 0, 0, storage) {}
};

// One bit of a byte array: bit number / 8 selects the byte, bit number mod 8 the bit.
class CBitImp : public CResourceImp {
 public:
  CBitImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t bit,
          void* bytes)
      : CResourceImp(flags, name, next, 1, 1, bit % 8, 0, static_cast<std::uint8_t*>(bytes) + bit / 8) {}
};

// A memory: answers IID_MemoryData with its cpu::CMemoryData. pointer is the register
// that points into it (the program counter for the code memory, the stack pointer for
// the memory holding the stack), or nullptr.
class CMemoryImp : public CResourceT<IMemoryBase, cpu::CMemoryData> {
 public:
  CMemoryImp(std::uint32_t flags, const char* name, dev::CResourceData* next, dev::CResourceData* pointer,
             std::uint32_t width, std::uint32_t count, std::uint32_t baseIndex, void* storage)
      : CResourceT(flags, name, next, width, count, 0, baseIndex, storage) {
    Data.Memory = static_cast<cpu::IMemory*>(this);
    Data.Pointer = pointer;
    Data.Destroy = nullptr;
  }
  ~CMemoryImp() override {
    if (cpu::IMemoryDestroy* hook = Data.Destroy) hook->Destroy(&Data);
  }
  HRESULT QueryData(const GUID* iid, void** data) override {
    return AnswerData(iid, IID_MemoryData, &Data, data);
  }
};

// A pin group of width pins (one 32-bit contact word per eight pins) starting at bit
// bitOffset of its words. read: the word the processor drives (the host reads it);
// write: the word the outside drives (the host writes it). Either may be missing; the
// record then uses the other for both and the flags say which storage really exists.
class CPinImp : public CResourceT<IPinBase, dev::CResourceData> {
 public:
  CPinImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width,
          std::uint32_t bitOffset, void* read, void* write)
      : CResourceT(flags, name, next, width, 1, bitOffset, 0, read != nullptr ? read : write) {
    Data.Flags = flags | dev::ResourcePin | (read != nullptr ? dev::ResourceReadable : 0u) |
                 (write != nullptr ? dev::ResourceWritable : 0u);
    Data.ReadValue = read != nullptr ? read : write;
    Data.WriteValue = write != nullptr ? write : read;
    Data.Size = dev::ElementBytes(width) * 4;
  }
};

// A pin group whose reads and writes by the host run the core's PinBeforeRead(N) and
// PinAfterWrite(N) (index and count are ignored).
template <unsigned N>
class CPinHookImp : public CPinImp {
 public:
  CPinHookImp(std::uint32_t flags, const char* name, dev::CResourceData* next, CProcessorImp* core,
              std::uint32_t width, std::uint32_t bitOffset, void* read, void* write)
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

}  // namespace sim
