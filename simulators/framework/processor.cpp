/*
 * Fills in the record the host shares with a processor, builds and frees the chained resources,
 * and turns the host's calls into runs of the model. Trace, Run, Execute and the window runner
 * clear the stop request and enter the model's RunCore; Stop only raises the flag that the run
 * polls. The default hooks for host reads and writes end in FlushChanges, which reports queued
 * output words.
 */
#include "simulators/framework/processor.h"

#include <cstring>

#include "simulators/framework/resources.h"

namespace sim {

CProcessorImp::CProcessorImp(const char* type, const char* name, double frequency) {
  const char* source = name != nullptr ? name : "";
  const std::size_t length = std::strlen(source);
  // A null name becomes an empty string; the extra byte holds the terminator, and Data.Name points
  // here until the destructor frees it.
  NameCopy = new char[length + 1];
  std::memcpy(NameCopy, source, length + 1);

  Data.Config = static_cast<cpu::IProcessor*>(this);
  Data.ConfigSize = 0;
  Data.ConfigText = nullptr;
  Data.Properties = nullptr;
  Data.Device = static_cast<cpu::IProcessor*>(this);
  Data.Type = type;
  Data.Name = NameCopy;
  Data.Params = nullptr;
  Data.Frequency = frequency;
  Data.Execute = static_cast<dev::IExecute*>(this);
  Data.Processor = static_cast<cpu::IProcessor*>(this);
}

CProcessorImp::~CProcessorImp() {
  // Release every resource of the chain exactly once (the host may still hold its own
  // references to some of them).
  dev::CResourceData* r = ChainHead;
  while (r != nullptr) {
    // The link lies inside the resource, so it is read before Release, which may destroy both.
    dev::CResourceData* next = r->Next;
    r->Resource->Release();
    r = next;
  }
  for (dev::CParameterData* p = Data.Params; p != nullptr;) {
    dev::CParameterData* next = p->Next;
    p->Parameter->Release();
    p = next;
  }
  delete[] NameCopy;
}

void CProcessorImp::AddBits(std::uint32_t flags, std::span<const BitRow> rows, void* storage) {
  AddRows(rows, [&](const BitRow& row) { Add<CBitImp>(flags, row.Name, row.Bit, storage); });
}

dev::CResourceData* CProcessorImp::AddRegisters(std::span<const RegisterRow> rows, const void* find,
                                                const HostCells* cells) {
  dev::CResourceData* found = nullptr;
  AddRows(rows, [&](const RegisterRow& row) {
    const auto* cell = static_cast<const std::uint8_t*>(row.Storage);
    const auto* base = cells != nullptr ? static_cast<const std::uint8_t*>(cells->Base) : nullptr;
    CRegisterImp* r = nullptr;
    if (base != nullptr && cell >= base && cell < base + cells->Size)
      r = Add<CRegHostWrite>(row.Flags, row.Name, this, cells->Area, std::uint32_t(cell - base), row.Width,
                             row.Storage);
    else
      r = Add<CRegisterImp>(row.Flags, row.Name, row.Width, row.Storage);
    // Rows are built last to first, so when several share this storage the table's first one wins.
    if (find != nullptr && row.Storage == find) found = &r->Data;
  });
  return found;
}

HRESULT CProcessorImp::QueryData(const GUID* iid, void** data) {
  if (iid != nullptr && IsEqualGUID(*iid, IID_RunWindow)) return AnswerData(iid, IID_RunWindow, &Window, data);
  if (iid != nullptr && IsEqualGUID(*iid, IID_RunWindowStops))
    return AnswerData(iid, IID_RunWindowStops, &Window, data);
  return AnswerData(iid, IID_ProcessorData, &Data, data);
}

HRESULT CProcessorImp::PowerOn() {
  ResetCore();
  return S_OK;
}

HRESULT CProcessorImp::Trace() {
  CoreStop.store(0, std::memory_order_relaxed);
  RunCore();
  return S_OK;
}

HRESULT CProcessorImp::Run() {
  CoreStop.store(0, std::memory_order_relaxed);
  RunCore();
  return S_OK;
}

HRESULT CProcessorImp::Stop() {
  CoreStop.store(1, std::memory_order_relaxed);
  return S_OK;
}

unsigned CProcessorImp::Execute() {
  CoreStop.store(0, std::memory_order_relaxed);
  // The low 32 bits suffice because the difference wraps: from 0xFFFFFFF0 to 0x100000010 gives
  // 0x20, 32 tackts.
  const auto before = static_cast<std::uint32_t>(Data.Tackts);
  RunCore();
  return static_cast<std::uint32_t>(Data.Tackts) - before;
}

void CProcessorImp::CWindowRunner::RunWindow() {
  P->CoreStop.store(0, std::memory_order_relaxed);
  // While set, Window answers End instead of Hook at the time limit and skips the stop map; left
  // set, later Trace or Run calls would bypass the hook.
  P->WindowRun = true;
  P->RunCore();
  P->WindowRun = false;
}

void CProcessorImp::PinBeforeRead(unsigned) { FlushChanges(); }
void CProcessorImp::PinAfterWrite(unsigned) { FlushChanges(); }

void CProcessorImp::WriteSFR(std::uint32_t address) {
  LastWrittenSFR = address;
  FlushChanges();
}

void CProcessorImp::HostWrote(unsigned, std::uint32_t, std::uint32_t) { FlushChanges(); }

void CProcessorImp::UnknownInstruction() {
  if (dev::ISendText* sink = Data.SendText) sink->SendText(dev::TextError, kUnknownInstruction);
  // Only sets a flag: Step must still return, and Runner then restores the previous cycle count.
  LeaveCore();
}

// Empties both event lists, so a model schedules its events after this call. CoreStop,
// LastWrittenSFR and the run window keep their values.
void CProcessorImp::ResetCoreState() {
  Data.Tackts = 0;
  Data.Instructions = 0;
  Kind = cpu::KindRunEntry;
  Cycles = 0;
  ReadNotified = 0;
  Leave = false;
  Changed.Reset();
  CycleEvents.Clear();
  InstructionEvents.Clear();
}

}  // namespace sim
