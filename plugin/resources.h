// The resource and parameter objects every plug-in builds its chains from: registers,
// bits, memories and pins whose value storage the host reads and writes in place, and the
// settings the host edits through the parameter chain.
//
// Every resource class takes (flags, name, next, ...) first. The name and the storage are
// the caller's: a simulator points them at static texts and into its core state; the
// device library gives its resources storage and names of their own
// (devices/standard/framework.h). A subclass with a hook overrides BeforeRead or
// AfterWrite and calls EnableBeforeRead / EnableAfterWrite in its constructor.
#pragma once

#include <cstdint>

#include "plugin/interfaces.h"
#include "plugin/records.h"
#include "plugin/unknown.h"

template <class Bundle, class Record>
class CResourceT : public CUnknownData<Bundle> {
 public:
  Record Data{};

  // Both do nothing unless a subclass overrides them (and enables them in the record).
  void BeforeRead(unsigned, unsigned) override {}
  void AfterWrite(unsigned, unsigned) override {}

 protected:
  CResourceT(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width, std::uint32_t count,
             std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage) {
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
  CRegisterImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width, void* storage)
      : CResourceImp(flags, name, next, width, 1, 0, 0, storage) {}
};

// One bit of a byte array: bit number / 8 selects the byte, bit number mod 8 the bit.
class CBitImp : public CResourceImp {
 public:
  CBitImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t bit, void* bytes)
      : CResourceImp(flags, name, next, 1, 1, bit % 8, 0,
                     bytes != nullptr ? static_cast<std::uint8_t*>(bytes) + bit / 8 : nullptr) {}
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
  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerData(iid, IID_MemoryData, &Data, data); }
};

// A pin group of width pins (one 32-bit contact word per eight pins) starting at bit
// bitOffset of its words. read: the word the processor drives (the host reads it);
// write: the word the outside drives (the host writes it). Either may be missing; the
// record then uses the other for both and the flags say which storage really exists.
class CPinImp : public CResourceT<IPinBase, dev::CResourceData> {
 public:
  CPinImp(std::uint32_t flags, const char* name, dev::CResourceData* next, std::uint32_t width, std::uint32_t bitOffset,
          void* read, void* write)
      : CResourceT(flags, name, next, width, 1, bitOffset, 0, read != nullptr ? read : write) {
    Data.Flags = flags | dev::ResourcePin | (read != nullptr ? dev::ResourceReadable : 0u) |
                 (write != nullptr ? dev::ResourceWritable : 0u);
    Data.ReadValue = read != nullptr ? read : write;
    Data.WriteValue = write != nullptr ? write : read;
    Data.Size = dev::ElementBytes(width) * 4;
  }
};

// A setting that the host reads and writes in place through the parameter chain
// (CDeviceData::Params).
class CParameterImp : public CUnknown<dev::IParameter> {
 public:
  dev::CParameterData Data{};
  CParameterImp(const char* name, const char* describe, std::uint32_t type, dev::CParameterData* next = nullptr) {
    Data.Parameter = this;
    Data.Name = name;
    Data.Describe = describe;
    Data.Type = type;
    Data.Next = next;
  }
};

// A folder setting: the host copies the absolute path into the buffer (at most
// Capacity characters; the buffer keeps one more for the terminator). An empty path
// means the start folder.
class CFolderImp : public CParameterImp {
 public:
  static constexpr std::int32_t Capacity = 255;
  CFolderImp(const char* name, const char* describe, dev::CParameterData* next = nullptr)
      : CParameterImp(name, describe, dev::ParameterFile | dev::ParameterBaseStart, next) {
    Data.Value = Capacity;
    Data.Buffer = Buffer;
  }
  const char* Path() const { return Buffer; }

 private:
  char Buffer[Capacity + 1] = {};
};
