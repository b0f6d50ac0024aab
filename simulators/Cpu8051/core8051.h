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
constexpr bool writesAcc(const Form& f) {
  if (f.op == Op::Mul || f.op == Op::Div || f.op == Op::Xch || f.op == Op::Xchd) return true;
  if (f.o1 != Opd::A) return false;
  return f.op != Op::Cjne;
}

inline uint8_t nextResetRandom(State& s) {
  s.resetSeed = s.resetSeed * 214013u + 2531011u;
  return uint8_t(s.resetSeed);
}

// The reset values, applied by the reset event two machine cycles after power-on.
inline void applyResetValues(State& s) {
  s.pc = 0;
  for (uint8_t a : {ACC, B, PSW, DPL, DPH, TMOD, TCON, TH0, TL0, TH1, TL1, IE, IP, SCON}) s.iram[a] = 0;
  s.iram[PCON] &= uint8_t(~0xC2);
  s.iram[SP] = 0x07;
  s.iram[SBUF] = nextResetRandom(s);
  for (int p = 0; p < 4; ++p) {
    s.iram[kPortAddr[p]] = 0xFF;
    latchWritten(s, p);
  }
}

// Keeps the host's code-memory record; clears everything else.
inline void InitState(State& s) {
  void* record = s.codeRecord;
  sim::ZeroState(s);
  s.codeRecord = record;
  for (PortOut& o : s.out) o.Size = 1;
  s.blockEvent.Callback = endInterruptBlock;
  s.resetEvent.Callback = applyResetValues;
  s.contexts.Reset();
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
    s.quiet = kBusy;
    s.blockCounter = 0;
    reloadBank(s, 0);
    for (uint32_t& w : s.in) w = 0xFFFFFFFFu;
    s.resetSeed = 0;
    resetInterrupts(s);
    s.cycleEvents.Clear();
    s.instructionEvents.Clear();
    env.Tackts() = 0;
    env.Instructions() = 0;
    s.changed.Reset();
    CoreRef<Env> c{s, env};
    Units().Reset(c);
    s.readNotified = 0;
    s.lag = s.lagLimit = 0;
    s.cycles = 0;
    s.timerIncrement = 0;
    s.kind = cpu::KindRunEntry;
    // The reset takes two machine cycles of simulated time before the first instruction.
    s.cycleEvents.Schedule(s.resetEvent, 24);
    env.Tackts() += 24;
    s.cycleEvents.Advance(s, 24);
  }

  // The host wrote Rn through its register resource.
  static void hostWroteBankReg(State& s, Env& env, int n) {
    s.iram[(s.bankBase + uint32_t(n)) & 0xFF] = s.bank[n & 7];
    s.changed.Flush(env);
  }

  // The host wrote count bytes of the internal data memory from address first (count 0:
  // the whole memory): they take effect as an instruction's writes would.
  static void hostWroteInternal(State& s, Env& env, uint32_t first, uint32_t count) {
    if (count == 0 || count > 256) first = 0, count = 256;
    for (uint32_t a = first; a < first + count && a < 256; ++a) hostStored(s, env, uint8_t(a));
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
    s.readNotified = 0;
    sim::DriveCore<Core>(s, env);
    catchUpTimers(s);  // the host looks at the timers between runs
  }

  // The steps after an instruction are skipped while they would change nothing
  // (State::quiet); lazily counting timers add the instruction's periods up meanwhile.
  static TARLIN_SIM_INLINE bool Quiet(State& s) {
    if (s.quiet == kQuiet) [[likely]]
      return true;
    if (s.quiet != kLazy) return false;
    const uint32_t lag = s.lag + s.cycles;
    if (lag >= s.lagLimit) return false;  // this instruction overflows a timer
    s.lag = lag;
    return true;
  }
  // Before the host's hook, which may look at anything: the timers' counts.
  static TARLIN_SIM_INLINE void BeforeHost(State& s) { catchUpTimers(s); }
  // After the host's hook: the core stays quiet unless the hook moved the P3 pins or
  // installed a read sink (what it writes through the resources goes through the store
  // routine). A write sink changes nothing here: every word it is told of is queued by a
  // store, which makes the core busy.
  static TARLIN_SIM_INLINE void HostRan(State& s, Env& env) {
    if (s.in[3] != s.quietPins || readSinkInstalled(env)) [[unlikely]] {
      s.quiet = kBusy;
      s.readNotified = 0;
    }
  }

  // Executes the instruction at PC (sim::StepResult); nothing of the undefined opcode is
  // executed or counted and PC stays on it.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    const uint32_t pc = s.pc;
    switch (s.code[pc & kCodeMask]) {
#define CPU8051_CASE(n) \
  case n: return exec<n>(s, env, pc);
      TARLIN_SIM_CASES256(CPU8051_CASE, 0)
#undef CPU8051_CASE
    }
    return sim::kUnknownInstruction;
  }

  // After the counters: the peripherals (external interrupt edges, timers) and interrupt
  // acceptance; the runner then reports the changed port words.
  static TARLIN_SIM_INLINE void AfterInstruction(State& s, Env& env) {
    catchUpTimers(s);  // the instructions before this one
    CoreRef<Env> c{s, env};
    Units().Advance(c, s.cycles / 12);
    s.quiet = pollInterrupts(s, env) ? kBusy : nothingPending(s, env);
    s.readNotified = 0;  // the next instruction's announcements
  }

 private:
  // kQuiet when the steps after the next instructions would change nothing as long as only
  // the program's stores outside the SFRs happen: the timers stand still in timer mode, EA
  // is off and no event waits. kLazy when, besides, only timers counting machine cycles
  // act (their counts are caught up before anything reads them, the full step comes back
  // at an overflow), counters see pins that stand still, and interrupts are on but this
  // step took none: nothing that selects one can change before a store into an SFR, an
  // overflow or the host. A read sink keeps the core busy: every step announces P3 to it.
  // The pins of INT0, INT1, T0 and T1 cannot move meanwhile: only a store into P3 (which
  // makes the core busy) or the host, whose hook is watched for it (HostRan), changes them.
  static TARLIN_SIM_INLINE uint32_t nothingPending(State& s, Env& env) {
    if (readSinkInstalled(env)) return kBusy;  // first: with a read sink the core is never quiet
    if (s.cycleEvents.Head != nullptr || s.instructionEvents.Head != nullptr) return kBusy;
    const uint8_t tmod = s.iram[TMOD];
    if (tmod != s.tmodSeen) return kBusy;
    s.quietPins = s.in[3];
    if (!(s.iram[IE] & kEA) && ((s.iram[TCON] & (kTR0 | kTR1)) | (tmod & 0x44)) == 0) return kQuiet;
    s.lag = 0;
    s.lagLimit = std::min(periodsToOverflow(s, s.timer0), periodsToOverflow(s, s.timer1));
    return kLazy;
  }
  static TARLIN_SIM_INLINE bool readSinkInstalled(Env& env) {
    if constexpr (requires { env.ReadNotifyInstalled(); })
      return env.ReadNotifyInstalled();
    else
      return true;  // a host that cannot tell whether it listens to reads
  }

  static TARLIN_SIM_INLINE bool carry(const State& s) { return (s.iram[PSW] & kCY) != 0; }
  static TARLIN_SIM_INLINE void setCarry(State& s, bool c) {
    s.iram[PSW] = c ? uint8_t(s.iram[PSW] | kCY) : uint8_t(s.iram[PSW] & ~kCY);
  }
  static TARLIN_SIM_INLINE void setFlags(State& s, bool cy, bool ac, bool ov) {
    uint8_t psw = uint8_t(s.iram[PSW] & ~(kCY | kAC | kOV));
    if (cy) psw |= kCY;
    if (ac) psw |= kAC;
    if (ov) psw |= kOV;
    s.iram[PSW] = psw;
  }

  template <uint8_t P>
  static TARLIN_SIM_INLINE uint8_t byteAt(uint8_t b1, uint8_t b2) {
    static_assert(P == 1 || P == 2);
    return P == 1 ? b1 : b2;
  }

  template <int OPC, Opd K, uint8_t P>
  static TARLIN_SIM_INLINE uint8_t get(State& s, Env& env, uint8_t b1, uint8_t b2) {
    // clang-format off
    if constexpr (K == Opd::A) return s.iram[ACC];
    else if constexpr (K == Opd::R) return s.bank[OPC & 7];
    else if constexpr (K == Opd::IR) return readIndirect(s, s.bank[OPC & 1]);
    else if constexpr (K == Opd::Dir) return readDirect(s, env, byteAt<P>(b1, b2));
    else if constexpr (K == Opd::Imm) return byteAt<P>(b1, b2);
    else static_assert(K == Opd::A, "operand cannot be read as a byte");
    // clang-format on
  }

  template <int OPC, Opd K, uint8_t P>
  static TARLIN_SIM_INLINE void put(State& s, Env& env, uint8_t b1, uint8_t b2, uint8_t v) {
    // clang-format off
    if constexpr (K == Opd::A) s.iram[ACC] = v;
    else if constexpr (K == Opd::R) writeReg(s, OPC & 7, v);
    else if constexpr (K == Opd::IR) store(s, env, s.bank[OPC & 1], v);
    else if constexpr (K == Opd::Dir) store(s, env, byteAt<P>(b1, b2), v);
    else static_assert(K == Opd::A, "operand cannot be written as a byte");
    // clang-format on
  }

  static TARLIN_SIM_INLINE uint16_t dptr(const State& s) { return uint16_t(s.iram[DPH] << 8 | s.iram[DPL]); }
  static TARLIN_SIM_INLINE uint16_t relative(uint16_t next, uint8_t rel) { return uint16_t(next + int8_t(rel)); }
  static TARLIN_SIM_INLINE uint16_t page(int opc, uint16_t next, uint8_t lo) {
    return uint16_t((next & 0xF800) | ((opc >> 5) << 8) | lo);
  }
  static TARLIN_SIM_INLINE void pushPc(State& s, Env& env, uint16_t pc) {
    push(s, env, uint8_t(pc));
    push(s, env, uint8_t(pc >> 8));
  }
  static TARLIN_SIM_INLINE uint16_t popPc(State& s) {
    uint8_t hi = pop(s);
    uint8_t lo = pop(s);
    return uint16_t(hi << 8 | lo);
  }

  // The operand bytes are fetched by the handlers of the forms that have them, so that a
  // one-byte instruction reads no more than its opcode.
  template <int OPC>
  static TARLIN_SIM_INLINE sim::StepResult exec(State& s, Env& env, uint32_t pc) {
    constexpr Form f = kForms[OPC];
    if constexpr (f.op == Op::Undefined) {
      // Nothing ran: the run loop reports no cycles for it.
      s.cycles = 0;
      catchUpTimers(s);  // before the message to the host
      return sim::kUnknownInstruction;
    } else {
      const uint8_t b1 = f.len >= 2 ? s.code[(pc + 1) & kCodeMask] : 0;
      const uint8_t b2 = f.len >= 3 ? s.code[(pc + 2) & kCodeMask] : 0;
      const uint16_t next = uint16_t(pc + f.len);
      s.pc = next;
      uint8_t* const acc = &s.iram[ACC];

      if constexpr (f.op == Op::Nop) {
      } else if constexpr (f.op == Op::Ajmp) {
        s.pc = page(OPC, next, b1);
      } else if constexpr (f.op == Op::Ljmp) {
        s.pc = uint16_t(b1 << 8 | b2);
      } else if constexpr (f.op == Op::Sjmp) {
        s.pc = relative(next, b1);
      } else if constexpr (f.op == Op::JmpADptr) {
        s.pc = uint16_t(*acc + dptr(s));
      } else if constexpr (f.op == Op::Acall) {
        pushPc(s, env, next);
        s.pc = page(OPC, next, b1);
      } else if constexpr (f.op == Op::Lcall) {
        pushPc(s, env, next);
        s.pc = uint16_t(b1 << 8 | b2);
      } else if constexpr (f.op == Op::Ret || f.op == Op::Reti) {
        s.pc = popPc(s);
      } else if constexpr (f.op == Op::Rr) {
        *acc = uint8_t(*acc >> 1 | *acc << 7);
      } else if constexpr (f.op == Op::Rl) {
        *acc = uint8_t(*acc << 1 | *acc >> 7);
      } else if constexpr (f.op == Op::Rrc) {
        const bool c = *acc & 1;
        *acc = uint8_t(*acc >> 1 | (carry(s) ? 0x80 : 0));
        setCarry(s, c);
      } else if constexpr (f.op == Op::Rlc) {
        const bool c = *acc & 0x80;
        *acc = uint8_t(*acc << 1 | (carry(s) ? 1 : 0));
        setCarry(s, c);
      } else if constexpr (f.op == Op::Swap) {
        *acc = uint8_t(*acc << 4 | *acc >> 4);
      } else if constexpr (f.op == Op::ClrA) {
        *acc = 0;
      } else if constexpr (f.op == Op::CplA) {
        *acc = uint8_t(~*acc);
      } else if constexpr (f.op == Op::Da) {
        uint32_t a = *acc;
        bool cy = carry(s);
        if ((a & 0x0F) > 9 || (s.iram[PSW] & kAC)) {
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
        setCarry(s, cy);
      } else if constexpr (f.op == Op::Mul) {
        const uint32_t p = uint32_t(*acc) * s.iram[B];
        *acc = uint8_t(p);
        s.iram[B] = uint8_t(p >> 8);
        setFlags(s, false, (s.iram[PSW] & kAC) != 0, p > 0xFF);
      } else if constexpr (f.op == Op::Div) {
        const uint8_t d = s.iram[B];
        if (d == 0) {
          setFlags(s, false, (s.iram[PSW] & kAC) != 0, true);
        } else {
          const uint8_t a = *acc;
          *acc = uint8_t(a / d);
          s.iram[B] = uint8_t(a % d);
          setFlags(s, false, (s.iram[PSW] & kAC) != 0, false);
        }
      } else if constexpr (f.op == Op::Inc) {
        put<OPC, f.o1, f.p1>(s, env, b1, b2, uint8_t(get<OPC, f.o1, f.p1>(s, env, b1, b2) + 1));
      } else if constexpr (f.op == Op::Dec) {
        put<OPC, f.o1, f.p1>(s, env, b1, b2, uint8_t(get<OPC, f.o1, f.p1>(s, env, b1, b2) - 1));
      } else if constexpr (f.op == Op::IncDptr) {
        const uint16_t d = uint16_t(dptr(s) + 1);
        s.iram[DPL] = uint8_t(d);
        s.iram[DPH] = uint8_t(d >> 8);
      } else if constexpr (f.op == Op::Add || f.op == Op::Addc || f.op == Op::Subb) {
        const uint32_t a = *acc, v = get<OPC, f.o2, f.p2>(s, env, b1, b2);
        const uint32_t c = (f.op != Op::Add && carry(s)) ? 1 : 0;
        // Nine bits of the sum or difference: bit 8 is the carry (borrow) out of bit 7, and
        // bit n of a ^ v ^ r the carry (borrow) into bit n, so AC is bit 4 and OV is the
        // carry into bit 7 unlike the one out of it.
        const uint32_t r = (f.op == Op::Subb ? a - v - c : a + v + c) & 0x1FF;
        const uint32_t into = a ^ v ^ r;
        const uint32_t flags = (r >> 1 & kCY) | (into << 2 & kAC) | (((into >> 7 ^ r >> 8) & 1) * kOV);
        *acc = uint8_t(r);
        s.iram[PSW] = uint8_t((s.iram[PSW] & ~(kCY | kAC | kOV)) | flags);
      } else if constexpr (f.op == Op::Orl || f.op == Op::Anl || f.op == Op::Xrl) {
        const uint8_t x = get<OPC, f.o1, f.p1>(s, env, b1, b2);
        const uint8_t y = get<OPC, f.o2, f.p2>(s, env, b1, b2);
        const uint8_t r = f.op == Op::Orl ? uint8_t(x | y) : f.op == Op::Anl ? uint8_t(x & y) : uint8_t(x ^ y);
        put<OPC, f.o1, f.p1>(s, env, b1, b2, r);
      } else if constexpr (f.op == Op::Mov) {
        put<OPC, f.o1, f.p1>(s, env, b1, b2, get<OPC, f.o2, f.p2>(s, env, b1, b2));
      } else if constexpr (f.op == Op::MovDptr) {
        s.iram[DPH] = b1;
        s.iram[DPL] = b2;
      } else if constexpr (f.op == Op::Movc) {
        const uint32_t base = f.o2 == Opd::AtAPc ? uint32_t(next) : uint32_t(dptr(s));
        *acc = s.code[(base + *acc) & kCodeMask];
      } else if constexpr (f.op == Op::Movx) {
        constexpr Opd side = f.o1 == Opd::A ? f.o2 : f.o1;
        uint32_t addr;
        if constexpr (side == Opd::AtDptr)
          addr = dptr(s);
        else
          addr = uint32_t(s.iram[P2]) << 8 | s.bank[OPC & 1];
        if constexpr (f.o1 == Opd::A) {
          env.NotifyRead(&s.xram[addr], 1);
          *acc = s.xram[addr];
        } else {
          s.xram[addr] = *acc;
          if (env.WriteNotifyInstalled()) {
            catchUpTimers(s);  // the host's sink may look at anything
            env.NotifyWrite(&s.xram[addr], 1);
            if (s.in[3] != s.quietPins) s.quiet = kBusy;  // or pull a pin while the core is quiet
          }
        }
      } else if constexpr (f.op == Op::Push) {
        // SP moves first, so PUSH SP stores the incremented pointer.
        const uint8_t sp = uint8_t((s.iram[SP] + 1) & 0x7F);
        s.iram[SP] = sp;
        store(s, env, sp, readDirect(s, env, b1));
      } else if constexpr (f.op == Op::Pop) {
        store(s, env, b1, pop(s));
      } else if constexpr (f.op == Op::Xch) {
        const uint8_t t = get<OPC, f.o2, f.p2>(s, env, b1, b2);
        put<OPC, f.o2, f.p2>(s, env, b1, b2, *acc);
        *acc = t;
      } else if constexpr (f.op == Op::Xchd) {
        const uint8_t addr = s.bank[OPC & 1];
        const uint8_t t = readIndirect(s, addr);
        store(s, env, addr, uint8_t((t & 0xF0) | (*acc & 0x0F)));
        *acc = uint8_t((*acc & 0xF0) | (t & 0x0F));
      } else if constexpr (f.op == Op::Jc) {
        if (carry(s)) s.pc = relative(next, b1);
      } else if constexpr (f.op == Op::Jnc) {
        if (!carry(s)) s.pc = relative(next, b1);
      } else if constexpr (f.op == Op::Jz) {
        if (*acc == 0) s.pc = relative(next, b1);
      } else if constexpr (f.op == Op::Jnz) {
        if (*acc != 0) s.pc = relative(next, b1);
      } else if constexpr (f.op == Op::Jb) {
        if (testBit(s, env, b1)) s.pc = relative(next, b2);
      } else if constexpr (f.op == Op::Jnb) {
        if (!testBit(s, env, b1)) s.pc = relative(next, b2);
      } else if constexpr (f.op == Op::Jbc) {
        const uint8_t a = bitByte(b1);
        const uint8_t v = readDirect(s, env, a);
        if (v & bitMask(b1)) {
          store(s, env, a, uint8_t(v & ~bitMask(b1)));
          s.pc = relative(next, b2);
        }
      } else if constexpr (f.op == Op::Cjne) {
        const uint8_t x = get<OPC, f.o1, f.p1>(s, env, b1, b2);
        const uint8_t y = get<OPC, f.o2, f.p2>(s, env, b1, b2);
        setCarry(s, x < y);
        if (x != y) s.pc = relative(next, byteAt<f.p3>(b1, b2));
      } else if constexpr (f.op == Op::Djnz) {
        const uint8_t v = uint8_t(get<OPC, f.o1, f.p1>(s, env, b1, b2) - 1);
        put<OPC, f.o1, f.p1>(s, env, b1, b2, v);
        if (v) s.pc = relative(next, byteAt<f.p2>(b1, b2));
      } else if constexpr (f.op == Op::OrlC) {
        if (testBit(s, env, b1)) setCarry(s, true);
      } else if constexpr (f.op == Op::OrlCN) {
        if (!testBit(s, env, b1)) setCarry(s, true);
      } else if constexpr (f.op == Op::AnlC) {
        if (!testBit(s, env, b1)) setCarry(s, false);
      } else if constexpr (f.op == Op::AnlCN) {
        if (testBit(s, env, b1)) setCarry(s, false);
      } else if constexpr (f.op == Op::MovCBit) {
        setCarry(s, testBit(s, env, b1));
      } else if constexpr (f.op == Op::MovBitC) {
        writeBit(s, env, b1, carry(s));
      } else if constexpr (f.op == Op::ClrBit) {
        writeBit(s, env, b1, false);
      } else if constexpr (f.op == Op::SetbBit) {
        writeBit(s, env, b1, true);
      } else if constexpr (f.op == Op::CplBit) {
        writeBit(s, env, b1, !(s.iram[bitByte(b1)] & bitMask(b1)));
      } else if constexpr (f.op == Op::ClrC) {
        setCarry(s, false);
      } else if constexpr (f.op == Op::SetbC) {
        setCarry(s, true);
      } else if constexpr (f.op == Op::CplC) {
        setCarry(s, !carry(s));
      } else {
        static_assert(f.op == Op::Nop, "operation without a handler");
      }

      // PSW.P follows A: recomputed by every instruction that changes A (writes of ACC
      // as a direct or indirect operand go through the store routine, which does the same).
      if constexpr (writesAcc(f)) s.iram[PSW] = uint8_t((s.iram[PSW] & ~kP) | parityOf(*acc));
      s.cycles = 12u * f.cycles;
      s.kind = f.kind;
      if (s.quiet == kBusy) [[unlikely]] {  // quiet or lazy: no event waits
        s.cycleEvents.Advance(s, s.cycles);
        s.instructionEvents.Advance(s, 1);
      }
      if constexpr (f.op == Op::Reti) returnFromInterrupt(s);
      return sim::kStepped;
    }
  }
};

}  // namespace cpu8051
