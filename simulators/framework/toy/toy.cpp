// A toy processor on the simulator framework, used by the framework's tests, simrun's
// tests and the framework benchmark. Not shipped.
//
// Instructions are two bytes, opcode then operand; the program counter counts bytes and
// wraps at 256.
//   00 NOP            1 cycle          0B DJNZ n   A -= 1; jump to n unless 0 (2, jump)
//   01 LDI n  A = n   1                0C OUTX p   port p latch = A, then A ^ 1 (1)
//   02 INC    A += 1  1                0D INX p    read input p twice into A (1)
//   03 JMP n          2, jump          0E HALT     leave the run (nothing counted)
//   04 OUT p  port p latch = A (1)     0F DJNZB n  B -= 1; jump to n unless 0 (2, jump)
//   05 IN p   A = level of port p (1)  10 LDB n    B = n (1)
//   06 CALL n         3, call          11 STA n    CTL-like: Data[n] = A (1)
//   07 RET            3, return        anything else: unknown instruction
//   08 TIMER n  interrupt after n cycles (1)
//   09 RETI           3, return from interrupt
//   0A WAIT n         n << 24 cycles
// An interrupt jumps to 80h: 4 response cycles go into Tackts only, the next hook call
// has kind 2. Power-on takes 10 + 5 cycles through two chained start-up events.
#include "simulators/framework/framework.h"

namespace {

class Toy final : public sim::CProcessorImp {
 public:
  explicit Toy(const char* name) : CProcessorImp("Toy", name, 1.0) {
    using dev::CDeviceData;
    Add<sim::CBitImp>(0, "TP", 0, &Pending);
    EndGroup(&CDeviceData::Bits);
    Add<sim::CBitImp>(dev::ResourceOwn, "Z", 0, &Flags);
    EndGroup(&CDeviceData::Flags);
    Add<sim::CRegWriteSFR>(0, "CTL", 0x10u, this, 8, &Ctl);
    Add<sim::CRegisterImp>(0, "LAT1", 8, &Latch[1]);
    Add<sim::CRegisterImp>(0, "LAT0", 8, &Latch[0]);
    auto* sp = Add<sim::CRegisterImp>(dev::ResourceOwn, "SP", 8, &Sp);
    auto* pc = Add<sim::CRegisterImp>(dev::ResourceOwn, "PC", 8, &Pc);
    Add<sim::CRegisterImp>(0, "B", 8, &B);
    Add<sim::CRegisterImp>(0, "A", 8, &A);
    EndGroup(&CDeviceData::Registers);
    Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Data", &sp->Data, 8, 256, 0, Ram);
    auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code", &pc->Data, 8, 256, 0, Code);
    CodeMemory = &code->Data;
    EndGroup(&CDeviceData::Memories);
    Add<sim::CPinAfterWrite1BeforeRead1>(0, "P1", this, 8, 0, &Out[1].Contact, &In[1]);
    Add<sim::CPinAfterWrite0BeforeRead0>(0, "P0", this, 8, 0, &Out[0].Contact, &In[0]);
    EndGroup(&CDeviceData::Pins);

    PowerOnEvent.Callback = [](sim::CProcessorImp& core) { static_cast<Toy&>(core).PoweredOn(); };
    StartEvent.Callback = [](sim::CProcessorImp& core) { static_cast<Toy&>(core).Started = 1; };
    TimerEvent.Callback = [](sim::CProcessorImp& core) { static_cast<Toy&>(core).Pending = 1; };
  }

  void Step() {
    const std::uint8_t op = Code[Pc];
    const std::uint8_t n = Code[static_cast<std::uint8_t>(Pc + 1)];
    if (op > 0x11) {
      UnknownInstruction();
      return;
    }
    if (op == 0x0E) {
      LeaveCore();
      return;
    }
    Pc = static_cast<std::uint8_t>(Pc + 2);
    switch (op) {
      case 0x00: Finish(1, cpu::KindPlain); break;
      // clang-format off
      case 0x01: A = n; Finish(1, cpu::KindPlain); break;
      case 0x02: ++A; Finish(1, cpu::KindPlain); break;
      case 0x03: Pc = n; Finish(2, cpu::KindJump); break;
      case 0x04: WriteLatch(n & 1, A); Finish(1, cpu::KindPlain); break;
      case 0x05: A = ReadPort(n & 1); Finish(1, cpu::KindPlain); break;
      case 0x06: Push(Pc); Pc = n; Finish(3, cpu::KindCall); break;
      case 0x07: Pc = Pop(); Finish(3, cpu::KindReturn); break;
      case 0x08: Schedule(CycleEvents, TimerEvent, n); Finish(1, cpu::KindPlain); break;
      // clang-format on
      case 0x09: {
        Pc = Pop();
        Finish(3, cpu::KindReturnInterrupt);
        Accept = Contexts.Pop().State;
        break;
      }
      case 0x0A: Finish(static_cast<unsigned>(n) << 24, cpu::KindPlain); break;
      // clang-format off
      case 0x0B: if (--A != 0) Pc = n; Finish(2, cpu::KindJump); break;
      case 0x0C: WriteLatch(n & 1, A); WriteLatch(n & 1, A ^ 1); Finish(1, cpu::KindPlain); break;
      case 0x0D: A = ReadPort(n & 1); A = ReadPort(n & 1); Finish(1, cpu::KindPlain); break;
      case 0x0F: if (--B != 0) Pc = n; Finish(2, cpu::KindJump); break;
      case 0x10: B = n; Finish(1, cpu::KindPlain); break;
      case 0x11: Ram[n] = A; NotifyWrite(&Ram[n]); Finish(1, cpu::KindPlain); break;
        // clang-format on
    }
    Flags = A == 0 ? 1 : 0;
  }

  void AfterInstruction() {
    if (Pending && Accept == -2) {
      Pending = 0;
      Accept = -1;
      Contexts.Push({-1, 0x80, nullptr});
      Data.Tackts += 4;
      Push(Pc);
      Pc = 0x80;
      Kind = cpu::KindInterrupt;
    }
  }

 protected:
  void ResetCore() override {
    ResetCoreState();
    Pc = 0;
    A = B = 0;
    Sp = 0xFF;
    Flags = 0;
    Pending = 0;
    Started = 0;
    Accept = -2;
    Contexts.Reset();
    for (unsigned i = 0; i < 2; ++i) {
      In[i] = 0xFFFFFFFFu;
      Latch[i] = 0xFF;
      QueueChanged(i, Out[i]);
    }
    Schedule(CycleEvents, PowerOnEvent, 10);
    Data.Tackts += 10;
    AdvanceCycleEvents(10);
  }

  void RunCore() override { RunInstructions<Toy>(); }

  void PinBeforeRead(unsigned n) override {
    MarkChanged(n);
    Out[n].Contact = Driven(Latch[n]);
    FlushChanges();
  }

  void PinAfterWrite(unsigned n) override {
    MarkInputRead(n);
    PortInput[n] = dev::ContactToVal(In[n] & Driven(Latch[n]));
    FlushChanges();
  }

 private:
  static std::uint32_t Driven(std::uint8_t latch) {
    return 0x000000FFu | (std::uint32_t{latch} << 16) | (std::uint32_t{latch} << 24);
  }
  void PoweredOn() {
    Schedule(CycleEvents, StartEvent, 5);
    Data.Tackts += 5;
    AdvanceCycleEvents(5);
  }
  void WriteLatch(unsigned n, std::uint8_t value) {
    Latch[n] = value;
    QueueChanged(n, Out[n]);
  }
  std::uint8_t ReadPort(unsigned n) {
    NotifyInput(n, &In[n]);
    return dev::ContactToVal(In[n] & Driven(Latch[n]));
  }
  void Push(std::uint8_t v) { Ram[Sp--] = v; }
  std::uint8_t Pop() { return Ram[++Sp]; }

  std::uint8_t Code[256] = {};
  std::uint8_t Ram[256] = {};
  std::uint8_t Pc = 0, A = 0, B = 0, Sp = 0xFF, Flags = 0, Pending = 0, Ctl = 0, Started = 0;
  std::uint8_t Latch[2] = {};
  std::uint8_t PortInput[2] = {};
  std::uint32_t In[2] = {};
  sim::OutputWord Out[2];
  std::int32_t Accept = -2;
  sim::InterruptStack<4> Contexts;
  sim::CoreEvent PowerOnEvent, StartEvent, TimerEvent;
};

sim::CProcessorImp* CreateToy(const char* name) { return new Toy(name); }
const sim::ProcessorInfo Info = {"Toy", &CreateToy};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
