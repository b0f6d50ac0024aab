// Interfaces of the plug-in boundary between the environment and its processor,
// device and disassembler plug-ins.
//
// Every interface is an abstract class of pure virtual operations, declared in the
// boundary's slot order (a derived interface appends its own operations behind those
// of its base). There are no overloads and no virtual destructor in an interface:
// implementations (see plugin/unknown.h) add their own virtual destructor behind the
// last operation, and objects are only ever destroyed by their own Release.
// No operation throws across the boundary.
#pragma once

#include "plugin/types.h"

namespace dev {
struct CConfigData;
struct CDeviceData;
struct CResourceData;
struct CDevicesData;
struct CParameterData;
}  // namespace dev
namespace cpu {
struct CProcessorData;
struct CMemoryData;
}  // namespace cpu
namespace win {
struct CDeviceViewsData;
struct CDeviceViewData;
}  // namespace win
namespace dis {
struct CDisAssemblersData;
struct CDisAssemblerData;
}  // namespace dis

// ---------------------------------------------------------------- roots

class IUnknown {
 public:
  // Never answered: every implementation returns E_NOINTERFACE and leaves *out as it was.
  virtual HRESULT QueryInterface(const GUID* iid, void** out) = 0;
  // Returns the new reference count.
  virtual unsigned AddRef() = 0;
  // Returns the new reference count; the release that reaches 0 destroys the object.
  virtual unsigned Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IUnknownData : public IUnknown {
 public:
  // For a known identifier stores the address of the object's record in *data, adds one
  // reference (released through the record's self field) and returns S_OK; otherwise
  // returns E_NOINTERFACE and leaves *data untouched.
  virtual HRESULT QueryData(const GUID* iid, void** data) = 0;

 protected:
  ~IUnknownData() = default;
};

// ---------------------------------------------------------------- plug-in side

namespace dev {

class IConfig : public IUnknownData {
 public:
  // On S_OK the settings text is published in the record's ConfigText and ConfigSize;
  // objects without settings return E_FAIL.
  virtual HRESULT GetConfig() = 0;
  // Applies settings lines (CR LF separated); nullptr counts as an empty text.
  virtual HRESULT SetConfig(const char* text) = 0;

 protected:
  ~IConfig() = default;
};

class IDevice : public IConfig {
 public:
  // Power-on reset of the object.
  virtual HRESULT PowerOn() = 0;

 protected:
  ~IDevice() = default;
};

class IDevices : public IUnknownData {
 public:
  virtual HRESULT SetStartPath(const char* path) = 0;
  virtual HRESULT SetMainWindowHWND(HWND window) = 0;
  virtual HRESULT SetLanguage(const char* language) = 0;
  // Copies the help index path, relative to the library's folder, into the buffer.
  virtual HRESULT GetHelpIndex(char* buffer, int size) = 0;
  // Creates one object of the given type (compared exactly, case-sensitively) and stores
  // the address of its record in *data; the object carries one reference for the caller.
  // An unknown type returns E_FAIL and leaves *data untouched.
  virtual HRESULT CreateDevice(const char* name, const char* type, CDeviceData** data) = 0;

 protected:
  ~IDevices() = default;
};

class IResource : public IUnknownData {
 protected:
  ~IResource() = default;
};

class IExecute : public IUnknown {
 public:
  // One step of the object; returns the clock ticks it took (0 = nothing done).
  // A processor runs instructions until its BeforeExecute hook asks it to stop.
  virtual unsigned Execute() = 0;

 protected:
  ~IExecute() = default;
};

class IProperties : public IUnknown {
 public:
  // Runs the object's property dialog; S_OK when the user accepted it.
  virtual HRESULT Properties() = 0;

 protected:
  ~IProperties() = default;
};

// Elements index .. index+count-1 of a resource; (0, 0) means the whole single value.
class IBeforeRead : public IUnknown {
 public:
  // The owner brings the selected elements of its storage up to date.
  virtual void BeforeRead(unsigned index, unsigned count) = 0;

 protected:
  ~IBeforeRead() = default;
};

class IAfterWrite : public IUnknown {
 public:
  // The host has written the selected elements of the storage.
  virtual void AfterWrite(unsigned index, unsigned count) = 0;

 protected:
  ~IAfterWrite() = default;
};

// The parameter objects of the older simulator framework; the record carries everything.
class IParameter : public IUnknown {
 protected:
  ~IParameter() = default;
};

}  // namespace dev

namespace cpu {

class IProcessor : public dev::IDevice {
 public:
  // Clear the stop request and run the core until the hook (or, without a hook, a stop
  // request) ends the run. The host uses Trace for every stepping command, always with
  // its hook installed, and Run for free running.
  virtual HRESULT Trace() = 0;
  virtual HRESULT Run() = 0;
  // Asks the running core to stop at the next instruction boundary. May be called from
  // another thread while the core runs.
  virtual HRESULT Stop() = 0;
  // A non-zero result refuses; models that keep no breakpoints return S_OK.
  virtual HRESULT SetBreakpoint(unsigned segment, unsigned address) = 0;
  virtual HRESULT ReSetBreakpoint(unsigned segment, unsigned address) = 0;

 protected:
  ~IProcessor() = default;
};

class IMemory : public dev::IResource {
 protected:
  ~IMemory() = default;
};

}  // namespace cpu

namespace win {

class IDeviceViews : public dev::IDevice {
 public:
  // Creates a view of the named type as a child of parent; E_FAIL for an unknown type.
  virtual HRESULT CreateView(const char* type, HWND parent, CDeviceViewData** view) = 0;

 protected:
  ~IDeviceViews() = default;
};

class IDeviceView : public dev::IConfig {
 public:
  // The host proposes a client size; the view writes back the size it took.
  virtual HRESULT SetSize(SIZE* size) = 0;
  // Redraws from the device's state.
  virtual HRESULT Update(int flags) = 0;
  // nullptr when the host window goes away.
  virtual HRESULT SetParentWindow(HWND parent) = 0;

 protected:
  ~IDeviceView() = default;
};

}  // namespace win

namespace dis {

class IDisAssembler : public IUnknownData {
 public:
  // Text of the instruction at *address (code points at its first byte); advances
  // *address past it. Reads at most InstrMaxBytes bytes from code. The text lives in
  // the plug-in until the next Disassemble call of the same library.
  virtual const char* Disassemble(unsigned reserved, unsigned* address, const unsigned char* code) = 0;

 protected:
  ~IDisAssembler() = default;
};

class IDisAssemblers : public IUnknownData {
 public:
  // Creates the disassembler of a processor name (compared exactly); E_FAIL and *data
  // untouched for any other name.
  virtual HRESULT CreateDisAssembler(const char* name, CDisAssemblerData** data) = 0;

 protected:
  ~IDisAssemblers() = default;
};

}  // namespace dis

// ---------------------------------------------------------------- host callbacks
//
// Implemented by the host and stored by it into the plug-ins' records. A plug-in calls
// one only while its field is not null, never adds a reference to it and never keeps it
// after the host cleared the field.

namespace dev {

class IResourcesChanged : public IUnknown {
 public:
  // The object's resource chain was rebuilt; the host reads it again.
  virtual void ResourcesChanged() = 0;

 protected:
  ~IResourcesChanged() = default;
};

// SendText kinds are 0, 1 or 2; the host's table maps them to message kinds. Kind 2
// marks an error (the only kind a batch test records).
inline constexpr unsigned TextError = 2;

class ISendText : public IUnknown {
 public:
  // A message for the environment's message pane, shown under the device's name. A call
  // from the simulation thread is handed to the main thread by the host.
  virtual void SendText(unsigned kind, const char* text) = 0;

 protected:
  ~ISendText() = default;
};

class IAccessNotify : public IUnknown {
 public:
  // As ReadNotify: the plug-in is about to read size bytes of its own storage at address;
  // the host brings linked values into it first (through the resource's write path, so
  // AfterWrite hooks run inside this call, possibly of another processor of the same
  // library). As WriteNotify: the plug-in has changed those bytes; the host carries the
  // value along the links that start there (it may call the resource's BeforeRead).
  virtual void Notify(const void* address, unsigned size) = 0;

 protected:
  ~IAccessNotify() = default;
};

}  // namespace dev

namespace cpu {

// Kinds of the instruction just finished, as passed to BeforeExecute.
enum InstructionKind : unsigned {
  KindPlain = 0,
  KindCall = 1,             // subroutine call: one call level deeper
  KindInterrupt = 2,        // interrupt entry: one call level deeper
  KindReturn = 3,           // return: one call level up
  KindReturnInterrupt = 4,  // return from interrupt: one call level up
  KindJump = 5,             // jump, branch or skip
  KindRunEntry = 255,       // first call of a run: nothing finished yet, cycles mean nothing
};

// The operation of a processor's run window (CRunWindow, records.h). It belongs to the
// processor object and lives as long as it; it is not counted.
class IRunWindow {
 public:
  // Runs instructions from the current one without calling the hook at all: after each
  // one its cycles / Frequency are added to *Time, and the run ends once that time is no
  // longer below Until, Closed is set, a stop is asked for or the model leaves its run.
  virtual void RunWindow() = 0;

 protected:
  ~IRunWindow() = default;
};

class IBeforeExecute : public IUnknown {
 public:
  // Called by a processor model before every instruction while installed. kind and
  // cycles describe the instruction just finished. Returns true to stop the run before
  // the next instruction.
  virtual bool BeforeExecute(CMemoryData* code, unsigned kind, unsigned cycles) = 0;

 protected:
  ~IBeforeExecute() = default;
};

class IMemoryDestroy : public IUnknown {
 public:
  // Called by a memory object's destructor with its own record; the host forgets it.
  virtual void Destroy(CMemoryData* memory) = 0;

 protected:
  ~IMemoryDestroy() = default;
};

}  // namespace cpu

namespace win {

class INeedUpdate : public IUnknown {
 public:
  // The device asks for a redraw of its views.
  virtual void NeedUpdate(unsigned flag) = 0;

 protected:
  ~INeedUpdate() = default;
};

class ISizeChanging : public IUnknown {
 public:
  // The view asks its host window for a new client size.
  virtual HRESULT SizeChanging(SIZE* size) = 0;

 protected:
  ~ISizeChanging() = default;
};

}  // namespace win

namespace dis {

class IDisAssemblerDestroy : public IUnknown {
 public:
  // Called by a disassembler object's destructor with its own record.
  virtual void Destroy(CDisAssemblerData* data) = 0;

 protected:
  ~IDisAssemblerDestroy() = default;
};

}  // namespace dis

// ---------------------------------------------------------------- bundles
//
// An object that answers several interfaces derives from a bundle: the first interface
// shares the object's primary interface pointer, the others follow as further interface
// pointers in the order given. IUnknown operations answer the same on every one of them.

class IDeviceBase : public win::IDeviceViews, public dev::IProperties, public dev::IExecute {
 protected:
  ~IDeviceBase() = default;
};

class IResourceBase : public dev::IResource, public dev::IBeforeRead, public dev::IAfterWrite {
 protected:
  ~IResourceBase() = default;
};

class IMemoryBase : public cpu::IMemory, public dev::IBeforeRead, public dev::IAfterWrite {
 protected:
  ~IMemoryBase() = default;
};

class IPinBase : public dev::IResource, public dev::IBeforeRead, public dev::IAfterWrite {
 protected:
  ~IPinBase() = default;
};

class IProcessorBase : public cpu::IProcessor, public dev::IExecute {
 protected:
  ~IProcessorBase() = default;
};
