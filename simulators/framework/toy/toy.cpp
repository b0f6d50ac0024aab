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
//
// It has the shape of every model: the core's state as a plain struct, Core<Env> with the
// power-on, the step and what follows an instruction, run by the framework's runner with
// any host binding; the processor object builds the table of names over the state and
// passes the host's entries on to the core.
#include "simulators/framework/framework.h"

namespace {

struct State {
  std::uint8_t code[256] = {};
  std::uint8_t ram[256] = {};
  std::uint8_t pc = 0, a = 0, b = 0, sp = 0xFF, flags = 0, pending = 0, ctl = 0, started = 0;
  std::uint8_t latch[2] = {};
  std::uint8_t portInput[2] = {};
  std::uint32_t in[2] = {};      // contact words the outside drives
  sim::OutputWord out[2];        // contact words the processor drives
  sim::ChangedWords<2> changed;  // flushed by the runner after every instruction
  std::uint32_t readMarks = 0;   // input words announced in this instruction
  std::int32_t accept = -2;      // -2 interrupts open, -1 one in service
  sim::InterruptStack<4> contexts;
  sim::TimedEvents<State> cycleEvents;
  sim::TimedEvent<State> powerOnEvent, startEvent, timerEvent;
  unsigned kind = cpu::KindRunEntry;  // of the last instruction
  unsigned cycles = 0;                // of the last instruction
};

inline std::uint32_t Driven(std::uint8_t latch) {
  return 0x000000FFu | (std::uint32_t{latch} << 16) | (std::uint32_t{latch} << 24);
}

template <class Env>
class Core {
 public:
  static constexpr bool kLoopHost = true;

  static void Reset(State& s, Env& env) {
    s.pc = 0;
    s.a = s.b = 0;
    s.sp = 0xFF;
    s.flags = 0;
    s.pending = 0;
    s.started = 0;
    s.accept = -2;
    s.readMarks = 0;
    s.kind = cpu::KindRunEntry;
    s.cycles = 0;
    s.contexts.Reset();
    s.changed.Reset();
    s.cycleEvents.Clear();
    s.powerOnEvent.Callback = [](State& st) { st.cycleEvents.Schedule(st.startEvent, 5); };
    s.startEvent.Callback = [](State& st) { st.started = 1; };
    s.timerEvent.Callback = [](State& st) { st.pending = 1; };
    for (unsigned i = 0; i < 2; ++i) {
      s.in[i] = 0xFFFFFFFFu;
      s.latch[i] = 0xFF;
      s.changed.Queue(i, s.out[i]);
    }
    // The start-up: 10 cycles, whose event schedules 5 more.
    s.cycleEvents.Schedule(s.powerOnEvent, 10);
    for (std::uint32_t cycles : {10u, 5u}) {
      env.Tackts() += cycles;
      s.cycleEvents.Advance(s, cycles);
    }
  }

  static void Run(State& s, Env& env) { sim::DriveCore<Core>(s, env); }

  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    s.readMarks = 0;
    const std::uint8_t op = s.code[s.pc];
    const std::uint8_t n = s.code[static_cast<std::uint8_t>(s.pc + 1)];
    if (op > 0x11) return sim::kUnknownInstruction;
    if (op == 0x0E) return "";  // HALT: leaves the run, nothing counted
    s.pc = static_cast<std::uint8_t>(s.pc + 2);
    unsigned cycles = 1, kind = cpu::KindPlain;
    switch (op) {
      case 0x00: break;
      // clang-format off
      case 0x01: s.a = n; break;
      case 0x02: ++s.a; break;
      case 0x03: s.pc = n; cycles = 2; kind = cpu::KindJump; break;
      case 0x04: WriteLatch(s, n & 1, s.a); break;
      case 0x05: s.a = ReadPort(s, env, n & 1); break;
      case 0x06: Push(s, s.pc); s.pc = n; cycles = 3; kind = cpu::KindCall; break;
      case 0x07: s.pc = Pop(s); cycles = 3; kind = cpu::KindReturn; break;
      case 0x08: s.cycleEvents.Schedule(s.timerEvent, n); break;
      case 0x09: s.pc = Pop(s); cycles = 3; kind = cpu::KindReturnInterrupt; break;
      case 0x0A: cycles = static_cast<unsigned>(n) << 24; break;
      case 0x0B: if (--s.a != 0) s.pc = n; cycles = 2; kind = cpu::KindJump; break;
      case 0x0C: WriteLatch(s, n & 1, s.a); WriteLatch(s, n & 1, s.a ^ 1); break;
      case 0x0D: s.a = ReadPort(s, env, n & 1); s.a = ReadPort(s, env, n & 1); break;
      case 0x0F: if (--s.b != 0) s.pc = n; cycles = 2; kind = cpu::KindJump; break;
      case 0x10: s.b = n; break;
      case 0x11: s.ram[n] = s.a; env.NotifyWrite(&s.ram[n], 1); break;
        // clang-format on
    }
    s.cycles = cycles;
    s.kind = kind;
    s.cycleEvents.Advance(s, cycles);
    if (op == 0x09) s.accept = s.contexts.Pop().State;
    s.flags = s.a == 0 ? 1 : 0;
    return sim::kStepped;
  }

  // Interrupt acceptance: the response cycles go into the host's count only.
  static TARLIN_SIM_INLINE void AfterInstruction(State& s, Env& env) {
    if (s.pending && s.accept == -2) {
      s.pending = 0;
      s.accept = -1;
      s.contexts.Push({-1, 0x80, nullptr});
      env.Tackts() += 4;
      Push(s, s.pc);
      s.pc = 0x80;
      s.kind = cpu::KindInterrupt;
    }
  }

  // The host is about to read output word n: rebuilt, and not reported back.
  static void PinBeforeRead(State& s, Env& env, unsigned n) {
    s.changed.Mark(n);
    s.out[n].Contact = Driven(s.latch[n]);
    s.changed.Flush(env);
  }

  // The host wrote input word n: taken over without announcing it again.
  static void PinAfterWrite(State& s, Env& env, unsigned n) {
    s.readMarks |= 1u << n;
    s.portInput[n] = dev::ContactToVal(s.in[n] & Driven(s.latch[n]));
    s.changed.Flush(env);
  }

 private:
  static void WriteLatch(State& s, unsigned n, std::uint8_t value) {
    s.latch[n] = value;
    s.changed.Queue(n, s.out[n]);
  }
  static std::uint8_t ReadPort(State& s, Env& env, unsigned n) {
    if (sim::MarkInput(s.readMarks, n)) env.NotifyRead(&s.in[n], 1);
    return dev::ContactToVal(s.in[n] & Driven(s.latch[n]));
  }
  static void Push(State& s, std::uint8_t v) { s.ram[s.sp--] = v; }
  static std::uint8_t Pop(State& s) { return s.ram[++s.sp]; }
};

static_assert(sim::SteppedModel<Core<sim::CProcessorImp::Host>, State, sim::CProcessorImp::Host>);

class Toy final : public sim::CCoreProcessor<State, Core> {
 public:
  explicit Toy(const char* name) : CCoreProcessor("Toy", name, 1.0) {
    using dev::CDeviceData;
    State& s = St;
    Add<sim::CBitImp>(0, "TP", 0, &s.pending);
    EndGroup(&CDeviceData::Bits);
    Add<sim::CBitImp>(dev::ResourceOwn, "Z", 0, &s.flags);
    EndGroup(&CDeviceData::Flags);
    Add<sim::CRegWriteSFR>(0, "CTL", 0x10u, this, 8, &s.ctl);
    Add<sim::CRegisterImp>(0, "LAT1", 8, &s.latch[1]);
    Add<sim::CRegisterImp>(0, "LAT0", 8, &s.latch[0]);
    auto* sp = Add<sim::CRegisterImp>(dev::ResourceOwn, "SP", 8, &s.sp);
    auto* pc = Add<sim::CRegisterImp>(dev::ResourceOwn, "PC", 8, &s.pc);
    Add<sim::CRegisterImp>(0, "B", 8, &s.b);
    Add<sim::CRegisterImp>(0, "A", 8, &s.a);
    EndGroup(&CDeviceData::Registers);
    Add<sim::CMemoryImp>(dev::ResourceStackMemory, "Data", &sp->Data, 8, 256, 0, s.ram);
    auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "Code", &pc->Data, 8, 256, 0, s.code);
    CodeMemory = &code->Data;
    EndGroup(&CDeviceData::Memories);
    Add<sim::CPinAfterWrite1BeforeRead1>(0, "P1", this, 8, 0, &s.out[1].Contact, &s.in[1]);
    Add<sim::CPinAfterWrite0BeforeRead0>(0, "P0", this, 8, 0, &s.out[0].Contact, &s.in[0]);
    EndGroup(&CDeviceData::Pins);
  }

 protected:
  void ResetCore() override {
    ResetCoreState();
    Core<Host>::Reset(St, Env);
  }
  void PinBeforeRead(unsigned n) override { Core<Host>::PinBeforeRead(St, Env, n); }
  void PinAfterWrite(unsigned n) override { Core<Host>::PinAfterWrite(St, Env, n); }
  // A host write of CTL reports the words changed meanwhile.
  void WriteSFR(std::uint32_t) override { St.changed.Flush(Env); }
};

sim::CProcessorImp* CreateToy(const char* name) { return new Toy(name); }
const sim::ProcessorInfo Info = {"Toy", &CreateToy};

}  // namespace

TARLIN_SIMULATOR_PLUGIN(Info)
