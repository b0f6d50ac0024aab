// The 8051 core: power-on, the run loop and one handler per opcode, each
// specialised at compile time from its form in the instruction table.
//
// The core talks to its host through Env, which provides what the framework's run loop
// asks of a host (sim::RunLoop: HookInstalled, BeforeExecute, StopRequested, Tackts,
// Instructions) and the sinks:
//   void NotifyRead(const void*, unsigned);  void NotifyWrite(const void*, unsigned);
//   bool WriteNotifyInstalled();  void SendText(unsigned kind, const char* text);
// and may provide ReadNotifyInstalled() (a host without it counts as listening to reads).
// NotifyRead, NotifyWrite and SendText do nothing when the host has no sink.
// sim::CProcessorImp::Host is the plug-in's Env.
#pragma once

#include <algorithm>
#include <cstdint>

#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/interrupts8051.h"
#include "simulators/Cpu8051/memory8051.h"
#include "simulators/Cpu8051/ports8051.h"
#include "simulators/Cpu8051/state8051.h"
#include "simulators/Cpu8051/timers8051.h"
#include "simulators/framework/runner.h"

namespace cpu8051 {

// Forms that change A other than through the store routine.
constexpr bool WritesAcc(const Form& f) {
  if (f.op == Op::Mul || f.op == Op::Div || f.op == Op::Xch || f.op == Op::Xchd) return true;
  if (f.o1 != Opd::A) return false;
  return f.op != Op::Cjne;
}

inline uint8_t NextResetRandom(State& s) {
  s.ResetSeed = s.ResetSeed * 214013u + 2531011u;
  return uint8_t(s.ResetSeed);
}

// The reset values, applied by the reset event two machine cycles after power-on.
inline void ApplyResetValues(State& s) {
  s.Pc = 0;
  for (uint8_t a : {ACC, B, PSW, DPL, DPH, TMOD, TCON, TH0, TL0, TH1, TL1, IE, IP, SCON}) s.Iram[a] = 0;
  s.Iram[PCON] &= uint8_t(~0xC2);
  s.Iram[SP] = 0x07;
  s.Iram[SBUF] = NextResetRandom(s);
  for (int p = 0; p < 4; ++p) {
    s.Iram[kPortAddr[p]] = 0xFF;
    LatchWritten(s, p);
  }
}

// Keeps the host's code-memory record; clears everything else.
inline void InitState(State& s) {
  void* record = s.CodeRecord;
  sim::ZeroState(s);
  s.CodeRecord = record;
  for (PortOut& o : s.Out) o.Size = 1;
  s.BlockEvent.Callback = EndInterruptBlock;
  s.ResetEvent.Callback = ApplyResetValues;
  s.Contexts.Reset();
}

template <class Env>
struct Core {
  // The run keeps the host's counters and handle in registers (sim::LoopHost): reached
  // through Env they would be read back after every byte an instruction stores.
  static constexpr bool kLoopHost = true;
  // A window of the debugger with nothing to stop at runs in a loop of its own (RunLoop).
  static constexpr bool kPlainWindow = true;

  // The peripherals, advanced in this order after every instruction; the interrupt
  // sources are kSources (interrupts8051.h).
  using Units = sim::PeripheralSet<CoreRef<Env>, ExternalInterrupts<Env>, Timers<Env>>;

  static void Reset(State& s, Env& env) {
    s.Quiet = kBusy;
    s.BlockCounter = 0;
    ReloadBank(s, 0);
    for (uint32_t& w : s.In) w = 0xFFFFFFFFu;
    s.ResetSeed = 0;
    ResetInterrupts(s);
    s.CycleEvents.Clear();
    s.InstructionEvents.Clear();
    env.Tackts() = 0;
    env.Instructions() = 0;
    s.changed.Reset();
    CoreRef<Env> c{s, env};
    Units().Reset(c);
    s.ReadNotified = 0;
    s.Lag = s.LagLimit = 0;
    s.cycles = 0;
    s.TimerIncrement = 0;
    s.kind = cpu::KindRunEntry;
    // The reset takes two machine cycles of simulated time before the first instruction.
    s.CycleEvents.Schedule(s.ResetEvent, 24);
    env.Tackts() += 24;
    s.CycleEvents.Advance(s, 24);
  }

  // The host wrote Rn through its register resource.
  static void HostWroteBankReg(State& s, Env& env, int n) {
    s.Iram[(s.BankBase + uint32_t(n)) & 0xFF] = s.Bank[n & 7];
    s.changed.Flush(env);
  }

  // The host wrote count bytes of the internal data memory from address first (count 0:
  // the whole memory): they take effect as an instruction's writes would.
  static void HostWroteInternal(State& s, Env& env, uint32_t first, uint32_t count) {
    if (count == 0 || count > 256) first = 0, count = 256;
    for (uint32_t a = first; a < first + count && a < 256; ++a) HostStored(s, env, uint8_t(a));
    s.changed.Flush(env);
  }

  // The framework's instruction loop over this core. The undefined opcode ends the run
  // with a message.
  static void Run(State& s, Env& env) {
    // Between runs the host changes the core as its hook may (the store routine makes the
    // core busy for what it writes) or powers it on (which makes it busy): a core quiet at
    // the end of the last run stays so unless the pins or the sinks changed. A processor
    // taking turns one instruction a run thereby skips the steps after its instructions too.
    HostRan(s, env);
    s.ReadNotified = 0;
    sim::DriveCore<Core>(s, env);
    CatchUpTimers(s);  // the host looks at the timers between runs
  }

  // The steps after an instruction are skipped while they would change nothing
  // (State::Quiet); lazily counting timers add the instruction's periods up meanwhile.
  static TARLIN_SIM_INLINE bool Quiet(State& s) {
    if (s.Quiet == kQuiet) [[likely]]
      return true;
    if (s.Quiet != kLazy) return false;
    const uint32_t lag = s.Lag + s.cycles;
    if (lag >= s.LagLimit) return false;  // this instruction overflows a timer
    s.Lag = lag;
    return true;
  }
  // The next instruction's address, as the host reads the PC register (its storage).
  static TARLIN_SIM_INLINE uint32_t NextAddress(const State& s) { return s.Pc; }
  // Before the host's hook, which may look at anything: the timers' counts.
  static TARLIN_SIM_INLINE void BeforeHost(State& s) { CatchUpTimers(s); }
  // After the host's hook: the core stays quiet unless the hook moved the P3 pins or
  // installed a read sink (what it writes through the resources goes through the store
  // routine). A write sink changes nothing here: every word it is told of is queued by a
  // store, which makes the core busy.
  static TARLIN_SIM_INLINE void HostRan(State& s, Env& env) {
    if (s.In[3] != s.QuietPins || ReadSinkInstalled(env)) [[unlikely]] {
      s.Quiet = kBusy;
      s.ReadNotified = 0;
    }
  }

  // Executes the instruction at PC (sim::StepResult); nothing of the undefined opcode is
  // executed or counted and PC stays on it.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    const uint32_t pc = s.Pc;
    switch (s.Code[pc & kCodeMask]) {
#define CPU8051_CASE(n) \
  case n: return Exec<n>(s, env, pc);
      TARLIN_SIM_CASES256(CPU8051_CASE, 0)
#undef CPU8051_CASE
    }
    return sim::kUnknownInstruction;
  }

  // After the counters: the peripherals (external interrupt edges, timers) and interrupt
  // acceptance; the runner then reports the changed port words.
  static TARLIN_SIM_INLINE void AfterInstruction(State& s, Env& env) {
    CatchUpTimers(s);  // the instructions before this one
    CoreRef<Env> c{s, env};
    Units().Advance(c, s.cycles / 12);
    s.Quiet = PollInterrupts(s, env) ? kBusy : NothingPending(s, env);
    s.ReadNotified = 0;  // the next instruction's announcements
  }

 private:
  // kQuiet when the steps after the next instructions would change nothing as long as only
  // the program's stores outside the SFRs happen: the timers stand still in timer mode, EA
  // is off and no event waits; and also when, besides, counters see pins that stand still
  // and interrupts are on but this step took none: nothing that selects one can change
  // before a store into an SFR or the host. kLazy when, in that state, timers counting
  // machine cycles run too: their counts are caught up before anything reads them, and the
  // full step comes back at an overflow. A read sink keeps the core busy: every step announces P3 to it.
  // The pins of INT0, INT1, T0 and T1 cannot move meanwhile: only a store into P3 (which
  // makes the core busy) or the host, whose hook is watched for it (HostRan), changes them.
  static TARLIN_SIM_INLINE uint32_t NothingPending(State& s, Env& env) {
    if (ReadSinkInstalled(env)) return kBusy;  // first: with a read sink the core is never quiet
    if (s.CycleEvents.Head != nullptr || s.InstructionEvents.Head != nullptr) return kBusy;
    const uint8_t tmod = s.Iram[TMOD];
    if (tmod != s.TmodSeen) return kBusy;
    s.QuietPins = s.In[3];
    if (!(s.Iram[IE] & kEA) && ((s.Iram[TCON] & (kTR0 | kTR1)) | (tmod & 0x44)) == 0) return kQuiet;
    s.Lag = 0;
    s.LagLimit = std::min(PeriodsToOverflow(s, s.Timer0), PeriodsToOverflow(s, s.Timer1));
    // No running timer counts machine cycles (the others count pins that stand still): there
    // is nothing to add up, and the core is as quiet as without timers.
    return s.LagLimit == UINT32_MAX ? kQuiet : kLazy;
  }
  static TARLIN_SIM_INLINE bool ReadSinkInstalled(Env& env) {
    if constexpr (requires { env.ReadNotifyInstalled(); })
      return env.ReadNotifyInstalled();
    else
      return true;  // a host that cannot tell whether it listens to reads
  }

  static TARLIN_SIM_INLINE bool Carry(const State& s) { return (s.Iram[PSW] & kCY) != 0; }
  static TARLIN_SIM_INLINE void SetCarry(State& s, bool c) {
    s.Iram[PSW] = c ? uint8_t(s.Iram[PSW] | kCY) : uint8_t(s.Iram[PSW] & ~kCY);
  }
  static TARLIN_SIM_INLINE void SetFlags(State& s, bool cy, bool ac, bool ov) {
    uint8_t psw = uint8_t(s.Iram[PSW] & ~(kCY | kAC | kOV));
    if (cy) psw |= kCY;
    if (ac) psw |= kAC;
    if (ov) psw |= kOV;
    s.Iram[PSW] = psw;
  }

  template <uint8_t P>
  static TARLIN_SIM_INLINE uint8_t ByteAt(uint8_t b1, uint8_t b2) {
    static_assert(P == 1 || P == 2);
    return P == 1 ? b1 : b2;
  }

  template <int OPC, Opd K, uint8_t P>
  static TARLIN_SIM_INLINE uint8_t Get(State& s, Env& env, uint8_t b1, uint8_t b2) {
    // clang-format off
    if constexpr (K == Opd::A) return s.Iram[ACC];
    else if constexpr (K == Opd::R) return s.Bank[OPC & 7];
    else if constexpr (K == Opd::IR) return ReadIndirect(s, s.Bank[OPC & 1]);
    else if constexpr (K == Opd::Dir) return ReadDirect(s, env, ByteAt<P>(b1, b2));
    else if constexpr (K == Opd::Imm) return ByteAt<P>(b1, b2);
    else static_assert(K == Opd::A, "operand cannot be read as a byte");
    // clang-format on
  }

  template <int OPC, Opd K, uint8_t P>
  static TARLIN_SIM_INLINE void Put(State& s, Env& env, uint8_t b1, uint8_t b2, uint8_t v) {
    // clang-format off
    if constexpr (K == Opd::A) s.Iram[ACC] = v;
    else if constexpr (K == Opd::R) WriteReg(s, OPC & 7, v);
    else if constexpr (K == Opd::IR) Store(s, env, s.Bank[OPC & 1], v);
    else if constexpr (K == Opd::Dir) Store(s, env, ByteAt<P>(b1, b2), v);
    else static_assert(K == Opd::A, "operand cannot be written as a byte");
    // clang-format on
  }

  static TARLIN_SIM_INLINE uint16_t Dptr(const State& s) { return uint16_t(s.Iram[DPH] << 8 | s.Iram[DPL]); }
  static TARLIN_SIM_INLINE uint16_t Relative(uint16_t next, uint8_t rel) { return uint16_t(next + int8_t(rel)); }
  static TARLIN_SIM_INLINE uint16_t Page(int opc, uint16_t next, uint8_t lo) {
    return uint16_t((next & 0xF800) | ((opc >> 5) << 8) | lo);
  }
  static TARLIN_SIM_INLINE void PushPc(State& s, Env& env, uint16_t pc) {
    Push(s, env, uint8_t(pc));
    Push(s, env, uint8_t(pc >> 8));
  }
  static TARLIN_SIM_INLINE uint16_t PopPc(State& s) {
    uint8_t hi = Pop(s);
    uint8_t lo = Pop(s);
    return uint16_t(hi << 8 | lo);
  }

  // The operand bytes are fetched by the handlers of the forms that have them, so that a
  // one-byte instruction reads no more than its opcode.
  template <int OPC>
  static TARLIN_SIM_INLINE sim::StepResult Exec(State& s, Env& env, uint32_t pc) {
    constexpr Form f = kForms[OPC];
    if constexpr (f.op == Op::Undefined) {
      // Nothing ran: the run loop reports no cycles for it.
      s.cycles = 0;
      CatchUpTimers(s);  // before the message to the host
      return sim::kUnknownInstruction;
    } else {
      const uint8_t b1 = f.len >= 2 ? s.Code[(pc + 1) & kCodeMask] : 0;
      const uint8_t b2 = f.len >= 3 ? s.Code[(pc + 2) & kCodeMask] : 0;
      const uint16_t next = uint16_t(pc + f.len);
      s.Pc = next;
      uint8_t* const acc = &s.Iram[ACC];

      if constexpr (f.op == Op::Nop) {
      } else if constexpr (f.op == Op::Ajmp) {
        s.Pc = Page(OPC, next, b1);
      } else if constexpr (f.op == Op::Ljmp) {
        s.Pc = uint16_t(b1 << 8 | b2);
      } else if constexpr (f.op == Op::Sjmp) {
        s.Pc = Relative(next, b1);
      } else if constexpr (f.op == Op::JmpADptr) {
        s.Pc = uint16_t(*acc + Dptr(s));
      } else if constexpr (f.op == Op::Acall) {
        PushPc(s, env, next);
        s.Pc = Page(OPC, next, b1);
      } else if constexpr (f.op == Op::Lcall) {
        PushPc(s, env, next);
        s.Pc = uint16_t(b1 << 8 | b2);
      } else if constexpr (f.op == Op::Ret || f.op == Op::Reti) {
        s.Pc = PopPc(s);
      } else if constexpr (f.op == Op::Rr) {
        *acc = uint8_t(*acc >> 1 | *acc << 7);
      } else if constexpr (f.op == Op::Rl) {
        *acc = uint8_t(*acc << 1 | *acc >> 7);
      } else if constexpr (f.op == Op::Rrc) {
        const bool c = *acc & 1;
        *acc = uint8_t(*acc >> 1 | (Carry(s) ? 0x80 : 0));
        SetCarry(s, c);
      } else if constexpr (f.op == Op::Rlc) {
        const bool c = *acc & 0x80;
        *acc = uint8_t(*acc << 1 | (Carry(s) ? 1 : 0));
        SetCarry(s, c);
      } else if constexpr (f.op == Op::Swap) {
        *acc = uint8_t(*acc << 4 | *acc >> 4);
      } else if constexpr (f.op == Op::ClrA) {
        *acc = 0;
      } else if constexpr (f.op == Op::CplA) {
        *acc = uint8_t(~*acc);
      } else if constexpr (f.op == Op::Da) {
        uint32_t a = *acc;
        bool cy = Carry(s);
        if ((a & 0x0F) > 9 || (s.Iram[PSW] & kAC)) {
          a += 0x06;
          if (a > 0xFF) cy = true;
          a &= 0xFF;
        }
        if ((a >> 4) > 9 || cy) {
          a += 0x60;
          if (a > 0xFF) cy = true;
          a &= 0xFF;
        }
        *acc = uint8_t(a);
        SetCarry(s, cy);
      } else if constexpr (f.op == Op::Mul) {
        const uint32_t p = uint32_t(*acc) * s.Iram[B];
        *acc = uint8_t(p);
        s.Iram[B] = uint8_t(p >> 8);
        SetFlags(s, false, (s.Iram[PSW] & kAC) != 0, p > 0xFF);
      } else if constexpr (f.op == Op::Div) {
        const uint8_t d = s.Iram[B];
        if (d == 0) {
          SetFlags(s, false, (s.Iram[PSW] & kAC) != 0, true);
        } else {
          const uint8_t a = *acc;
          *acc = uint8_t(a / d);
          s.Iram[B] = uint8_t(a % d);
          SetFlags(s, false, (s.Iram[PSW] & kAC) != 0, false);
        }
      } else if constexpr (f.op == Op::Inc) {
        Put<OPC, f.o1, f.p1>(s, env, b1, b2, uint8_t(Get<OPC, f.o1, f.p1>(s, env, b1, b2) + 1));
      } else if constexpr (f.op == Op::Dec) {
        Put<OPC, f.o1, f.p1>(s, env, b1, b2, uint8_t(Get<OPC, f.o1, f.p1>(s, env, b1, b2) - 1));
      } else if constexpr (f.op == Op::IncDptr) {
        const uint16_t d = uint16_t(Dptr(s) + 1);
        s.Iram[DPL] = uint8_t(d);
        s.Iram[DPH] = uint8_t(d >> 8);
      } else if constexpr (f.op == Op::Add || f.op == Op::Addc || f.op == Op::Subb) {
        const uint32_t a = *acc, v = Get<OPC, f.o2, f.p2>(s, env, b1, b2);
        const uint32_t c = (f.op != Op::Add && Carry(s)) ? 1 : 0;
        // Nine bits of the sum or difference: bit 8 is the carry (borrow) out of bit 7, and
        // bit n of a ^ v ^ r the carry (borrow) into bit n, so AC is bit 4 and OV is the
        // carry into bit 7 unlike the one out of it.
        const uint32_t r = (f.op == Op::Subb ? a - v - c : a + v + c) & 0x1FF;
        const uint32_t into = a ^ v ^ r;
        const uint32_t flags = (r >> 1 & kCY) | (into << 2 & kAC) | (((into >> 7 ^ r >> 8) & 1) * kOV);
        *acc = uint8_t(r);
        s.Iram[PSW] = uint8_t((s.Iram[PSW] & ~(kCY | kAC | kOV)) | flags);
      } else if constexpr (f.op == Op::Orl || f.op == Op::Anl || f.op == Op::Xrl) {
        const uint8_t x = Get<OPC, f.o1, f.p1>(s, env, b1, b2);
        const uint8_t y = Get<OPC, f.o2, f.p2>(s, env, b1, b2);
        const uint8_t r = f.op == Op::Orl ? uint8_t(x | y) : f.op == Op::Anl ? uint8_t(x & y) : uint8_t(x ^ y);
        Put<OPC, f.o1, f.p1>(s, env, b1, b2, r);
      } else if constexpr (f.op == Op::Mov) {
        Put<OPC, f.o1, f.p1>(s, env, b1, b2, Get<OPC, f.o2, f.p2>(s, env, b1, b2));
      } else if constexpr (f.op == Op::MovDptr) {
        s.Iram[DPH] = b1;
        s.Iram[DPL] = b2;
      } else if constexpr (f.op == Op::Movc) {
        const uint32_t base = f.o2 == Opd::AtAPc ? uint32_t(next) : uint32_t(Dptr(s));
        *acc = s.Code[(base + *acc) & kCodeMask];
      } else if constexpr (f.op == Op::Movx) {
        constexpr Opd side = f.o1 == Opd::A ? f.o2 : f.o1;
        uint32_t addr;
        if constexpr (side == Opd::AtDptr)
          addr = Dptr(s);
        else
          addr = uint32_t(s.Iram[P2]) << 8 | s.Bank[OPC & 1];
        if constexpr (f.o1 == Opd::A) {
          env.NotifyRead(&s.Xram[addr], 1);
          *acc = s.Xram[addr];
        } else {
          s.Xram[addr] = *acc;
          if (env.WriteNotifyInstalled()) {
            CatchUpTimers(s);  // the host's sink may look at anything
            env.NotifyWrite(&s.Xram[addr], 1);
            if (s.In[3] != s.QuietPins) s.Quiet = kBusy;  // or pull a pin while the core is quiet
          }
        }
      } else if constexpr (f.op == Op::Push) {
        // SP moves first, so PUSH SP stores the incremented pointer.
        const uint8_t sp = uint8_t((s.Iram[SP] + 1) & 0x7F);
        s.Iram[SP] = sp;
        Store(s, env, sp, ReadDirect(s, env, b1));
      } else if constexpr (f.op == Op::Pop) {
        Store(s, env, b1, Pop(s));
      } else if constexpr (f.op == Op::Xch) {
        const uint8_t t = Get<OPC, f.o2, f.p2>(s, env, b1, b2);
        Put<OPC, f.o2, f.p2>(s, env, b1, b2, *acc);
        *acc = t;
      } else if constexpr (f.op == Op::Xchd) {
        const uint8_t addr = s.Bank[OPC & 1];
        const uint8_t t = ReadIndirect(s, addr);
        Store(s, env, addr, uint8_t((t & 0xF0) | (*acc & 0x0F)));
        *acc = uint8_t((*acc & 0xF0) | (t & 0x0F));
      } else if constexpr (f.op == Op::Jc) {
        if (Carry(s)) s.Pc = Relative(next, b1);
      } else if constexpr (f.op == Op::Jnc) {
        if (!Carry(s)) s.Pc = Relative(next, b1);
      } else if constexpr (f.op == Op::Jz) {
        if (*acc == 0) s.Pc = Relative(next, b1);
      } else if constexpr (f.op == Op::Jnz) {
        if (*acc != 0) s.Pc = Relative(next, b1);
      } else if constexpr (f.op == Op::Jb) {
        if (TestBit(s, env, b1)) s.Pc = Relative(next, b2);
      } else if constexpr (f.op == Op::Jnb) {
        if (!TestBit(s, env, b1)) s.Pc = Relative(next, b2);
      } else if constexpr (f.op == Op::Jbc) {
        const uint8_t a = BitByte(b1);
        const uint8_t v = ReadDirect(s, env, a);
        if (v & BitMask(b1)) {
          Store(s, env, a, uint8_t(v & ~BitMask(b1)));
          s.Pc = Relative(next, b2);
        }
      } else if constexpr (f.op == Op::Cjne) {
        const uint8_t x = Get<OPC, f.o1, f.p1>(s, env, b1, b2);
        const uint8_t y = Get<OPC, f.o2, f.p2>(s, env, b1, b2);
        SetCarry(s, x < y);
        if (x != y) s.Pc = Relative(next, ByteAt<f.p3>(b1, b2));
      } else if constexpr (f.op == Op::Djnz) {
        const uint8_t v = uint8_t(Get<OPC, f.o1, f.p1>(s, env, b1, b2) - 1);
        Put<OPC, f.o1, f.p1>(s, env, b1, b2, v);
        if (v) s.Pc = Relative(next, ByteAt<f.p2>(b1, b2));
      } else if constexpr (f.op == Op::OrlC) {
        if (TestBit(s, env, b1)) SetCarry(s, true);
      } else if constexpr (f.op == Op::OrlCN) {
        if (!TestBit(s, env, b1)) SetCarry(s, true);
      } else if constexpr (f.op == Op::AnlC) {
        if (!TestBit(s, env, b1)) SetCarry(s, false);
      } else if constexpr (f.op == Op::AnlCN) {
        if (TestBit(s, env, b1)) SetCarry(s, false);
      } else if constexpr (f.op == Op::MovCBit) {
        SetCarry(s, TestBit(s, env, b1));
      } else if constexpr (f.op == Op::MovBitC) {
        WriteBit(s, env, b1, Carry(s));
      } else if constexpr (f.op == Op::ClrBit) {
        WriteBit(s, env, b1, false);
      } else if constexpr (f.op == Op::SetbBit) {
        WriteBit(s, env, b1, true);
      } else if constexpr (f.op == Op::CplBit) {
        WriteBit(s, env, b1, !(s.Iram[BitByte(b1)] & BitMask(b1)));
      } else if constexpr (f.op == Op::ClrC) {
        SetCarry(s, false);
      } else if constexpr (f.op == Op::SetbC) {
        SetCarry(s, true);
      } else if constexpr (f.op == Op::CplC) {
        SetCarry(s, !Carry(s));
      } else {
        static_assert(f.op == Op::Nop, "operation without a handler");
      }

      // PSW.P follows A: recomputed by every instruction that changes A (writes of ACC
      // as a direct or indirect operand go through the store routine, which does the same).
      if constexpr (WritesAcc(f)) s.Iram[PSW] = uint8_t((s.Iram[PSW] & ~kP) | ParityOf(*acc));
      s.cycles = 12u * f.cycles;
      s.kind = f.kind;
      if (s.Quiet == kBusy) [[unlikely]] {  // quiet or lazy: no event waits
        s.CycleEvents.Advance(s, s.cycles);
        s.InstructionEvents.Advance(s, 1);
      }
      if constexpr (f.op == Op::Reti) ReturnFromInterrupt(s);
      return sim::kStepped;
    }
  }
};

}  // namespace cpu8051
