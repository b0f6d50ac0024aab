// Records of the plug-in boundary. Both sides read and write them in place, so their
// field order, sizes and alignment are fixed: native pointers, natural alignment, and a
// derived record extends its base at its end (a pointer to a derived record is also a
// pointer to its base). Every layout is pinned by the static_asserts at the end.
//
// Each record is embedded in the object it describes and begins with a pointer back to
// that object's interface (its "self" field), through which the other side calls and
// releases the object. Texts are zero-terminated UTF-8 owned by the side that made them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "plugin/interfaces.h"

namespace dev {

// Resource flags (CResourceData::Flags).
enum ResourceFlags : std::uint32_t {
  ResourceReadable = 0x00000001,     // ReadValue is valid
  ResourceWritable = 0x00000002,     // WriteValue is valid
  ResourceNoNoise = 0x00000010,      // run control leaves such a register out of its noise
  ResourcePin = 0x10000000,          // each element is a 32-bit contact word
  ResourceOwn = 0x20000000,          // set by plug-ins on some resources; no meaning to the host
  ResourceStackMemory = 0x40000000,  // the memory that holds the stack (Pointer = stack pointer)
  ResourceCodeMemory = 0x80000000,   // the code memory (Pointer = instruction pointer)
};

// Head of every configurable object's record.
struct CConfigData {
  IConfig* Config;          // self
  std::int32_t ConfigSize;  // length of ConfigText with its terminating zero (readers use the zero)
  const char* ConfigText;   // settings published by the last successful GetConfig: CR LF lines
  IProperties* Properties;  // the object's property dialog, or nullptr
};

struct CDeviceData : CConfigData {
  IDevice* Device;   // self
  const char* Type;  // type name the device was created as (a constant of the plug-in)
  const char* Name;  // instance name: the plug-in's own copy
  // One resource chain linked by Next, holding the groups pins, memories, registers,
  // flags and bits in this order. Each pointer marks where its group begins; a group is
  // empty when its pointer equals the next group's. Bits is nullptr when no bits follow.
  CResourceData* Pins;
  CResourceData* Memories;
  CResourceData* Registers;
  CResourceData* Flags;
  CResourceData* Bits;
  CParameterData* Params;               // first parameter (older simulator framework), else nullptr
  double Frequency;                     // clock in MHz; the host keeps it at 1e-300 or above
  std::uint64_t Tackts;                 // clock ticks counted by the device
  IResourcesChanged* ResourcesChanged;  // host callback
  ISendText* SendText;                  // host callback
  IExecute* Execute;                    // the step operation, nullptr for a passive device
  IAccessNotify* ReadNotify;            // host callback, only while links need it
  IAccessNotify* WriteNotify;           // host callback, only while links need it
};

// One register, flag, bit, pin or memory. Element i lies at ReadValue (or WriteValue) +
// ((Width + 7) / 8) * (i - BaseIndex), its value starting at bit BitOffset.
struct CResourceData {
  IResource* Resource;      // self
  std::uint32_t Flags;      // ResourceFlags
  const char* Name;         // looked up without regard to letter case
  const char* Alias;        // the plug-ins set it to the same text as Name
  void* ReadValue;          // storage the host reads (pin: the contact word the plug-in drives)
  void* WriteValue;         // storage the host writes (pin: the word the outside drives)
  std::uint32_t BaseIndex;  // index (address) of the first element
  std::uint32_t BitOffset;  // bit position of the value inside its storage
  std::uint32_t TotalBits;  // Count * Width
  std::uint32_t Count;      // number of elements (1 for registers, flags, bits and pins)
  std::uint32_t Width;      // bits per element
  std::uint32_t Size;       // bytes of storage: Count * ((Width + 7) / 8); pins: 4 per 8 pins
  std::uint32_t Reserved;   // written 0, read by nobody
  IBeforeRead* BeforeRead;  // called before the host reads the storage, or nullptr
  IAfterWrite* AfterWrite;  // called after the host wrote the storage, or nullptr
  CResourceData* Next;      // next resource of the owner's chain, nullptr at the end
};

// Parameter kinds (low three bits of CParameterData::Type) and base folders (top two bits).
enum ParameterType : std::uint32_t {
  ParameterText = 1,
  ParameterInteger = 2,
  ParameterReal = 3,
  ParameterBoolean = 4,
  ParameterFile = 5,
  ParameterFolder = 6,
  ParameterKindMask = 7,
  ParameterBaseNone = 0x00000000,
  ParameterBaseProgram = 0x40000000,
  ParameterBaseStart = 0x80000000,
  ParameterBaseMask = 0xC0000000,
};

// One setting of a plug-in, chained from CDeviceData::Params. The value area holds, by
// kind: integer in Value; boolean in the first byte of Value; text and paths: capacity in
// characters in Value and the buffer in Buffer; real: the 10-byte value in Real (a field
// of its own here, since a native pointer does not leave room for it behind Value).
struct CParameterData {
  IParameter* Parameter;  // self
  const char* Name;       // key under which the host stores the value
  const char* Describe;   // caption shown to the user
  std::uint32_t Type;     // ParameterType
  std::int32_t Value;
  union {
    char* Buffer;
    Extended80 Real;
  };
  std::uint32_t Reserved;  // not read by the host
  CParameterData* Next;    // next parameter, or nullptr

  std::uint32_t Kind() const noexcept { return Type & ParameterKindMask; }
};

// The record a library's CreateDevices hands out.
struct CDevicesData {
  IDevices* Devices;         // self; carries one reference for the caller
  std::int32_t Count;        // number of type names
  const char* const* Types;  // the type names the library can create, Count of them
};

}  // namespace dev

namespace cpu {

struct CProcessorData : dev::CDeviceData {
  IProcessor* Processor;          // self
  std::uint64_t Instructions;     // executed-instruction counter
  IBeforeExecute* BeforeExecute;  // host callback, only while the host needs its hook
};

// The run window, an optional addition to the processor's contract (IID_RunWindow): the
// processor keeps the record and the host fills it in. While it is open the processor
// adds each instruction's cycles / Frequency to *Time itself and calls no hook as long as
// the sum stays below Until, nobody asked it to stop and Closed is 0: the host opens it
// only when its hook would do nothing but that sum. Runner runs the processor inside the
// window without any hook call (IRunWindow). A processor without the record is driven
// through the hook at every instruction.
//
// A processor that also answers IID_RunWindowStops honours the fields after Closed, which
// the host writes on the simulation thread whenever it opens the window (a processor
// without them is never asked about them):
// - StopMap: null, or one byte per value of (instruction pointer AND StopMask): before an
//   instruction whose byte is not 0 the hook is called even inside the window, since a
//   breakpoint or a run-to target may stop it there (a byte may be set for an address
//   where nothing stops: the hook decides). The instruction pointer is read from
//   StopAddress as the host reads it, two bytes when StopWide is 1, else one. (A byte, not
//   a bit: the test after every instruction is then one compare.)
// - Untimed 1: an open window whose time nobody follows: the processor adds nothing to
//   *Time and goes on while Untimed stays 1 (the host clears it at its next hook call),
//   Closed is 0 and no stop was asked.
// Runner's runs look at neither; the host never sets Untimed for them.
struct CRunWindow {
  IRunWindow* Runner;                // self
  double* Time;                      // the host's simulated time of this processor; nullptr: never open
  double Until;                      // written by the host on the simulation thread
  std::atomic<std::uint8_t> Closed;  // set from any thread: call the hook before the next instruction
  std::uint8_t Untimed;
  std::uint8_t StopWide;
  std::uint32_t StopMask;
  const void* StopAddress;
  const std::uint8_t* StopMap;
};

struct CMemoryData : dev::CResourceData {
  IMemory* Memory;              // self
  dev::CResourceData* Pointer;  // register pointing into this memory (IP or SP), or nullptr
  IMemoryDestroy* Destroy;      // host callback, called by the memory's destructor
};

}  // namespace cpu

namespace win {

struct CDeviceViewsData : dev::CDeviceData {
  IDeviceViews* DeviceViews;     // self
  std::int32_t ViewsCount;       // number of view types (0: none)
  const char* const* ViewTypes;  // the view type names
  std::int32_t UpdateFlags;      // kept by the host, passed to IDeviceView::Update
  INeedUpdate* NeedUpdate;       // host callback
};

struct CDeviceViewData : dev::CConfigData {
  IDeviceView* View;            // self
  const char* Type;             // the view type of this view
  ISizeChanging* SizeChanging;  // host callback, set after creation
};

}  // namespace win

namespace dis {

// The record a library's CreateDisAssemblers hands out. Readers take exactly Count names.
struct CDisAssemblersData {
  IDisAssemblers* DisAssemblers;  // self; carries one reference for the caller
  std::int32_t Count;
  const char* const* Names;  // processor names
};

struct CDisAssemblerData {
  IDisAssembler* DisAssembler;    // self
  const char* Name;               // processor name
  std::int32_t InstrMaxBytes;     // longest instruction in bytes
  IDisAssemblerDestroy* Destroy;  // host callback, set by the host
};

}  // namespace dis

// ---------------------------------------------------------------- helpers both sides use

namespace dev {

// Bytes one element of a resource takes in its storage.
inline constexpr std::uint32_t ElementBytes(std::uint32_t width) noexcept { return (width + 7) / 8; }

// Address of element index of a resource in the given storage (ReadValue or WriteValue).
inline void* ElementAddress(const CResourceData& r, void* storage, std::uint32_t index) noexcept {
  return static_cast<std::uint8_t*>(storage) + static_cast<std::size_t>(ElementBytes(r.Width)) * (index - r.BaseIndex);
}

// The group that follows each one; the bits group ends with the chain.
inline CResourceData* GroupEnd(const CDeviceData& d, CResourceData* CDeviceData::*group) noexcept {
  if (group == &CDeviceData::Pins) return d.Memories;
  if (group == &CDeviceData::Memories) return d.Registers;
  if (group == &CDeviceData::Registers) return d.Flags;
  if (group == &CDeviceData::Flags) return d.Bits;
  return nullptr;
}

// Calls f(resource) for every resource of one group of a device's chain.
template <class F>
void ForEachInGroup(const CDeviceData& d, CResourceData* CDeviceData::*group, F&& f) {
  CResourceData* const end = GroupEnd(d, group);
  for (CResourceData* r = d.*group; r != nullptr && r != end; r = r->Next) f(*r);
}

}  // namespace dev

// ---------------------------------------------------------------- pinned layouts

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(void*) == 8, "the boundary is laid out for 64-bit pointers");

static_assert(offsetof(dev::CConfigData, Config) == 0);
static_assert(offsetof(dev::CConfigData, ConfigSize) == 8);
static_assert(offsetof(dev::CConfigData, ConfigText) == 16);
static_assert(offsetof(dev::CConfigData, Properties) == 24);
static_assert(sizeof(dev::CConfigData) == 32);

static_assert(offsetof(dev::CDeviceData, Device) == 32);
static_assert(offsetof(dev::CDeviceData, Type) == 40);
static_assert(offsetof(dev::CDeviceData, Name) == 48);
static_assert(offsetof(dev::CDeviceData, Pins) == 56);
static_assert(offsetof(dev::CDeviceData, Memories) == 64);
static_assert(offsetof(dev::CDeviceData, Registers) == 72);
static_assert(offsetof(dev::CDeviceData, Flags) == 80);
static_assert(offsetof(dev::CDeviceData, Bits) == 88);
static_assert(offsetof(dev::CDeviceData, Params) == 96);
static_assert(offsetof(dev::CDeviceData, Frequency) == 104);
static_assert(offsetof(dev::CDeviceData, Tackts) == 112);
static_assert(offsetof(dev::CDeviceData, ResourcesChanged) == 120);
static_assert(offsetof(dev::CDeviceData, SendText) == 128);
static_assert(offsetof(dev::CDeviceData, Execute) == 136);
static_assert(offsetof(dev::CDeviceData, ReadNotify) == 144);
static_assert(offsetof(dev::CDeviceData, WriteNotify) == 152);
static_assert(sizeof(dev::CDeviceData) == 160);

static_assert(offsetof(cpu::CProcessorData, Processor) == 160);
static_assert(offsetof(cpu::CProcessorData, Instructions) == 168);
static_assert(offsetof(cpu::CProcessorData, BeforeExecute) == 176);
static_assert(sizeof(cpu::CProcessorData) == 184);

static_assert(offsetof(cpu::CRunWindow, Time) == 8);
static_assert(offsetof(cpu::CRunWindow, Until) == 16);
static_assert(offsetof(cpu::CRunWindow, Closed) == 24);
static_assert(offsetof(cpu::CRunWindow, Untimed) == 25);
static_assert(offsetof(cpu::CRunWindow, StopWide) == 26);
static_assert(offsetof(cpu::CRunWindow, StopMask) == 28);
static_assert(offsetof(cpu::CRunWindow, StopAddress) == 32);
static_assert(offsetof(cpu::CRunWindow, StopMap) == 40);
static_assert(sizeof(cpu::CRunWindow) == 48);

static_assert(offsetof(win::CDeviceViewsData, DeviceViews) == 160);
static_assert(offsetof(win::CDeviceViewsData, ViewsCount) == 168);
static_assert(offsetof(win::CDeviceViewsData, ViewTypes) == 176);
static_assert(offsetof(win::CDeviceViewsData, UpdateFlags) == 184);
static_assert(offsetof(win::CDeviceViewsData, NeedUpdate) == 192);
static_assert(sizeof(win::CDeviceViewsData) == 200);

static_assert(offsetof(win::CDeviceViewData, View) == 32);
static_assert(offsetof(win::CDeviceViewData, Type) == 40);
static_assert(offsetof(win::CDeviceViewData, SizeChanging) == 48);
static_assert(sizeof(win::CDeviceViewData) == 56);

static_assert(offsetof(dev::CResourceData, Resource) == 0);
static_assert(offsetof(dev::CResourceData, Flags) == 8);
static_assert(offsetof(dev::CResourceData, Name) == 16);
static_assert(offsetof(dev::CResourceData, Alias) == 24);
static_assert(offsetof(dev::CResourceData, ReadValue) == 32);
static_assert(offsetof(dev::CResourceData, WriteValue) == 40);
static_assert(offsetof(dev::CResourceData, BaseIndex) == 48);
static_assert(offsetof(dev::CResourceData, BitOffset) == 52);
static_assert(offsetof(dev::CResourceData, TotalBits) == 56);
static_assert(offsetof(dev::CResourceData, Count) == 60);
static_assert(offsetof(dev::CResourceData, Width) == 64);
static_assert(offsetof(dev::CResourceData, Size) == 68);
static_assert(offsetof(dev::CResourceData, Reserved) == 72);
static_assert(offsetof(dev::CResourceData, BeforeRead) == 80);
static_assert(offsetof(dev::CResourceData, AfterWrite) == 88);
static_assert(offsetof(dev::CResourceData, Next) == 96);
static_assert(sizeof(dev::CResourceData) == 104);

static_assert(offsetof(cpu::CMemoryData, Memory) == 104);
static_assert(offsetof(cpu::CMemoryData, Pointer) == 112);
static_assert(offsetof(cpu::CMemoryData, Destroy) == 120);
static_assert(sizeof(cpu::CMemoryData) == 128);

static_assert(offsetof(dev::CParameterData, Parameter) == 0);
static_assert(offsetof(dev::CParameterData, Name) == 8);
static_assert(offsetof(dev::CParameterData, Describe) == 16);
static_assert(offsetof(dev::CParameterData, Type) == 24);
static_assert(offsetof(dev::CParameterData, Value) == 28);
static_assert(offsetof(dev::CParameterData, Buffer) == 32);
static_assert(offsetof(dev::CParameterData, Real) == 32);
static_assert(offsetof(dev::CParameterData, Reserved) == 48);
static_assert(offsetof(dev::CParameterData, Next) == 56);
static_assert(sizeof(dev::CParameterData) == 64);

static_assert(offsetof(dev::CDevicesData, Devices) == 0);
static_assert(offsetof(dev::CDevicesData, Count) == 8);
static_assert(offsetof(dev::CDevicesData, Types) == 16);
static_assert(sizeof(dev::CDevicesData) == 24);

static_assert(offsetof(dis::CDisAssemblersData, DisAssemblers) == 0);
static_assert(offsetof(dis::CDisAssemblersData, Count) == 8);
static_assert(offsetof(dis::CDisAssemblersData, Names) == 16);
static_assert(sizeof(dis::CDisAssemblersData) == 24);

static_assert(offsetof(dis::CDisAssemblerData, DisAssembler) == 0);
static_assert(offsetof(dis::CDisAssemblerData, Name) == 8);
static_assert(offsetof(dis::CDisAssemblerData, InstrMaxBytes) == 16);
static_assert(offsetof(dis::CDisAssemblerData, Destroy) == 24);
static_assert(sizeof(dis::CDisAssemblerData) == 32);
#pragma GCC diagnostic pop
