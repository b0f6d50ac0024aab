#include "simulators/framework/processor.h"

#include <cstring>

namespace sim {

CProcessorImp::CProcessorImp(const char* type, const char* name, double frequency) {
  const char* source = name != nullptr ? name : "";
  const std::size_t length = std::strlen(source);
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
    dev::CResourceData* next = r->Next;
    r->Resource->Release();
    r = next;
  }
  delete[] NameCopy;
}

HRESULT CProcessorImp::QueryData(const GUID* iid, void** data) {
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
  const auto before = static_cast<std::uint32_t>(Data.Tackts);
  RunCore();
  return static_cast<std::uint32_t>(Data.Tackts) - before;
}

void CProcessorImp::PinBeforeRead(unsigned) { FlushChanges(); }
void CProcessorImp::PinAfterWrite(unsigned) { FlushChanges(); }

void CProcessorImp::WriteSFR(std::uint32_t address) {
  LastWrittenSFR = address;
  FlushChanges();
}

void CProcessorImp::UnknownInstruction() {
  if (dev::ISendText* sink = Data.SendText) sink->SendText(dev::TextError, "Unknown instruction");
  LeaveCore();
}

void CProcessorImp::FlushQueued() {
  if (Changed.Guard != 0) return;
  if (Data.WriteNotify == nullptr) {
    Changed.Members = 0;
    Changed.Used = 0;
    return;
  }
  Changed.Guard = 1;
  // Used is read again on every turn: a sink that calls back into this core may queue
  // further words, and they are reported in the same flush.
  for (std::uint32_t i = 0; i < Changed.Used; ++i) {
    dev::IAccessNotify* sink = Data.WriteNotify;
    if (sink == nullptr) break;
    OutputWord* word = Changed.Slots[i];
    sink->Notify(&word->Contact, word->Size);
  }
  Changed.Guard = 0;
  Changed.Members = 0;
  Changed.Used = 0;
}

void CProcessorImp::Schedule(EventList& list, CoreEvent& event, std::int32_t countdown) {
  // A node already waiting is taken out first, so that rescheduling it cannot link the
  // list into a loop.
  if (event.Linked) {
    for (CoreEvent** link = &list.Head; *link != nullptr; link = &(*link)->Next) {
      if (*link == &event) {
        *link = event.Next;
        break;
      }
    }
  }
  event.Countdown = countdown;
  event.Next = list.Head;
  event.Linked = true;
  list.Head = &event;
}

void CProcessorImp::Advance(EventList& list, std::uint32_t amount) {
  CoreEvent* previous = nullptr;
  CoreEvent* node = list.Head;
  while (node != nullptr) {
    CoreEvent* const next = node->Next;
    const std::int64_t left = std::int64_t{node->Countdown} - amount;
    if (left > 0) {
      node->Countdown = static_cast<std::int32_t>(left);
      previous = node;
    } else {
      node->Countdown = 0;
      if (previous != nullptr)
        previous->Next = next;
      else
        list.Head = next;
      node->Linked = false;
      node->Next = nullptr;
      if (node->Callback != nullptr) {
        node->Callback(*this);
        // The callback may have changed the list (scheduled nodes at its head, advanced
        // it itself). Go on with the node that followed, from wherever it now sits; if
        // that node was fired meanwhile, the nested advance has walked the rest.
        if (next == nullptr || !next->Linked) return;
        previous = nullptr;
        CoreEvent* p = list.Head;
        while (p != nullptr && p != next) {
          previous = p;
          p = p->Next;
        }
        if (p == nullptr) return;
      }
    }
    node = next;
  }
}

void CProcessorImp::ResetCoreState() {
  Data.Tackts = 0;
  Data.Instructions = 0;
  Kind = cpu::KindRunEntry;
  Cycles = 0;
  ReadNotified = 0;
  Leave = false;
  Changed.Members = 0;
  Changed.Used = 0;
  Changed.Guard = 0;
  for (EventList* list : {&CycleEvents, &InstructionEvents}) {
    for (CoreEvent* e = list->Head; e != nullptr;) {
      CoreEvent* next = e->Next;
      e->Linked = false;
      e->Next = nullptr;
      e = next;
    }
    list->Head = nullptr;
  }
}

}  // namespace sim
