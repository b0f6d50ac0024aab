// The PIC17 core: its state, power-on, the port refreshes and one handler per high byte of
// the instruction word, each specialised at compile time from its form in the table, run by
// the framework's loop.
//
// The core talks to its host through Env, which provides what the framework's run loop asks
// of a host (sim::RunLoop) and the sinks NotifyRead, NotifyWrite, WriteNotifyInstalled and
// SendText, which do nothing without a sink. sim::CProcessorImp::Host is the plug-in's Env.
//
// The model keeps its own simplifications of the chip: every instruction takes one cycle,
// subtractions leave a borrow in C (1 when the subtraction borrowed), and INDF0/INDF1 are
// plain registers (no indirect addressing). Program and table addresses wrap inside the
// 2048 program words, and every index into the state is masked, so no program and no value
// the host writes can reach outside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "plugin/contact.h"
#include "simulators/Cpu17C4x/forms17C4x.h"
#include "simulators/framework/changed.h"
#include "simulators/framework/plaincore.h"

namespace cpu17c4x {

inline constexpr uint32_t kCodeWords = 2048;
inline constexpr uint32_t kCodeMask = kCodeWords - 1;

// File-register addresses.
enum Reg : uint8_t {
  // clang-format off
  INDF0 = 0x00, FSR0 = 0x01, PCL = 0x02, PCLATH = 0x03, ALUSTA = 0x04, T0STA = 0x05, CPUSTA = 0x06,
  INTSTA = 0x07, INDF1 = 0x08, FSR1 = 0x09, WREG = 0x0A, TMR0L = 0x0B, TMR0H = 0x0C, TBLPTRL = 0x0D,
  TBLPTRH = 0x0E, BSR = 0x0F, kWindow = 0x10, PRODL = 0x18, PRODH = 0x19,
  // clang-format on
};
// Positions in the bank store (bank * 8 + register - 0x10).
enum BankReg : uint8_t {
  // clang-format off
  PORTA = 0, DDRB = 1, PORTB = 2, RCSTA = 3, RCREG = 4, TXSTA = 5, TXREG = 6, SPBRG = 7,
  DDRC = 8, PORTC = 9, DDRD = 10, PORTD = 11, DDRE = 12, PORTE = 13, PIR = 14, PIE = 15,
  TMR1 = 16, TMR2 = 17, TMR3L = 18, TMR3H = 19, PR1 = 20, PR2 = 21, PR3L = 22, PR3H = 23,
  PW1DCL = 24, PW2DCL = 25, PW1DCH = 26, PW2DCH = 27, CA2L = 28, CA2H = 29, TCON1 = 30, TCON2 = 31,
  // clang-format on
};
// Positions in the special bytes.
enum Spec : uint8_t { TBLATL = 0, TBLATH = 1, kStackPointer = 2 };
// ALUSTA and CPUSTA bits.
enum : uint8_t { kC = 0x01, kDC = 0x02, kZ = 0x04, kOV = 0x08 };
enum : uint8_t { kPD = 0x04, kTO = 0x08, kGLINTD = 0x10, kSTKAV = 0x20 };

// The ports with pins, in the order of their contact words: B, C, D, E.
struct PortInfo {
  uint8_t bank;       // bank that holds the port register
  uint8_t address;    // its address in the bank window
  uint8_t latch;      // position of PORTx in the bank store
  uint8_t direction;  // position of DDRx in the bank store
};
inline constexpr PortInfo kPorts[4] = {
    {0, 0x12, PORTB, DDRB}, {1, 0x11, PORTC, DDRC}, {1, 0x13, PORTD, DDRD}, {1, 0x15, PORTE, DDRE}};

// The port at each peripheral address (0..31) of each bank, or -1: every MOVPF and MOVFP
// asks, so it is one look-up rather than a search of the ports.
struct PortMap {
  int8_t at[32][4];
};
constexpr PortMap BuildPortMap() {
  PortMap m{};
  for (auto& row : m.at)
    for (int8_t& n : row) n = -1;
  for (int n = 0; n < 4; ++n) m.at[kPorts[n].address & 31][kPorts[n].bank & 3] = int8_t(n);
  return m;
}
inline constexpr PortMap kPortMap = BuildPortMap();

struct State {
  uint8_t file[256];   // the file registers; 0x10-0x17 is the window of the selected bank
  uint8_t banks[33];   // four banks of eight registers, and a spare byte
  uint8_t spec[4];     // TBLATL, TBLATH, the stack pointer, a spare byte
  uint16_t stack[22];  // 16 return addresses; the host sees six more words
  uint16_t code[kCodeWords];
  uint32_t outside[5];     // contact words written by the outside: ports B-E, the reset pin
  uint32_t readMarks;      // bit n: port n's outside word is up to date in this instruction
  sim::OutputWord own[4];  // contact words the processor drives on ports B-E
  sim::ChangedWords<4> changed;
  uint32_t kind;    // of the last instruction
  uint32_t cycles;  // of the last instruction
};

// Creation: everything zero but the size words of the driven contact words.
inline void InitState(State& s) { sim::ZeroStateDriving(s); }

// The word the processor drives on port n: outputs drive their latch bit, inputs present 1.
inline uint32_t OwnWord(const State& s, unsigned n) {
  const PortInfo& p = kPorts[n & 3];
  const uint8_t ddr = s.banks[p.direction];
  const uint32_t v = uint8_t((s.banks[p.latch] & ~ddr) | ddr);
  return 0xFFu | (v << 16) | (v << 24);
}

// Power-on: the reset values of the registers; the program memory, the general-purpose
// registers and the bank window keep their contents.
inline void ResetState(State& s) {
  sim::PowerOnPorts(s);
  sim::ClearLastInstruction(s);
  uint8_t* f = s.file;
  f[PCL] = 0;
  f[PCLATH] = 0;
  s.spec[kStackPointer] = 0;
  f[INDF0] = 0;
  f[ALUSTA] &= 0x7F;
  f[T0STA] = 0;
  f[CPUSTA] &= 0x1F;
  f[INTSTA] = 0;
  f[INDF1] = 0;
  f[TBLPTRL] = 0;
  f[TBLPTRH] = 0;
  f[BSR] = 0;
  uint8_t* b = s.banks;
  b[PORTA] &= 0x7F;
  b[DDRB] = 0xFF;
  b[RCSTA] &= 0x7F;
  b[TXSTA] |= 0x80;
  b[DDRC] = 0xFF;
  b[DDRD] = 0xFF;
  b[DDRE] = 0x07;
  b[PORTE] &= 0x7F;
  b[PIR] = 0x02;
  b[PIE] = 0;
  b[PW1DCL] &= 0x1F;
  b[PW2DCL] &= 0x1F;
  b[TCON1] = 0;
  b[TCON2] = 0;
  // The driven words follow the reset values at once, so that a pin the outside drives
  // before the host first reads the port is combined with inputs that present 1.
  for (unsigned n = 0; n < 4; ++n) s.own[n].Contact = OwnWord(s, n);
}

inline uint8_t SelectedBank(const State& s) { return s.file[BSR] & 3; }

inline void RefreshWindow(State& s) { std::memcpy(&s.file[kWindow], &s.banks[8 * SelectedBank(s)], 8); }

// Parts of the state the host writes in place, as HostWrote names them.
enum HostArea : unsigned { kHostFile, kHostBanks, kHostOther };

// The host wrote count bytes from first of one area (count 0: all of it): the write takes
// effect as a store by an instruction would. BSR moves the window onto its bank, a byte of
// the window reaches the bank store, the bank store shows in the window, and a port whose
// latch or direction changed drives its pins.
template <class Env>
inline void HostWrote(State& s, Env& env, unsigned area, uint32_t first, uint32_t count) {
  const uint32_t end = count == 0 ? 0xFFFFFFFFu : first + count;
  if (area == kHostFile) {
    if (first <= BSR && BSR < end)
      RefreshWindow(s);
    else if (first < kWindow + 8 && end > kWindow)
      std::memcpy(&s.banks[8 * SelectedBank(s)], &s.file[kWindow], 8);
  } else if (area == kHostBanks) {
    RefreshWindow(s);
  }
  for (unsigned n = 0; n < 4; ++n) {
    const uint32_t w = OwnWord(s, n);
    if (w == s.own[n].Contact) continue;
    s.own[n].Contact = w;
    s.changed.Queue(n, s.own[n]);
  }
  s.changed.Flush(env);
}

// The host wrote port n's outside word: input bits (DDR 1) take the pin levels, output bits
// keep the latch.
template <class Env>
inline void PinAfterWrite(State& s, Env& env, unsigned n) {
  n &= 3;
  const PortInfo& p = kPorts[n];
  s.readMarks |= 1u << n;
  const uint8_t ddr = s.banks[p.direction];
  // The driven word as the port's registers now make it: the program may have changed
  // the direction or the latch since the host last read it.
  s.own[n].Contact = OwnWord(s, n);
  const uint8_t pins = dev::ContactToVal(s.outside[n] & s.own[n].Contact);
  s.banks[p.latch] = uint8_t((s.banks[p.latch] & ~ddr) | (pins & ddr));
  s.changed.Flush(env);
}

// The host is about to read port n's driven word: outputs drive their latch bit, inputs 1.
template <class Env>
inline void PinBeforeRead(State& s, Env& env, unsigned n) {
  n &= 3;
  sim::RebuildForHost(s.changed, s.readMarks, env, n, &s.outside[n], s.own[n], [&] { return OwnWord(s, n); });
}

// An unknown instruction word ends the run with a message, leaving PC on it.
template <class Env>
class Core : public sim::DrivenCore<Core<Env>, State, Env> {
 public:
  // Executes the instruction at PC (sim::StepResult). No peripherals and no interrupts:
  // only the changed port words are reported after an instruction.
  static TARLIN_SIM_INLINE sim::StepResult Step(State& s, Env& env) {
    s.readMarks = 0;
    const uint16_t word = s.code[Pc(s) & kCodeMask];
    const uint8_t lo = uint8_t(word);
    switch (word >> 8) {
#define CPU17C4X_CASE(c) \
  case c: return Exec<c>(s, env, lo);
      TARLIN_SIM_CASES256(CPU17C4X_CASE, 0)
#undef CPU17C4X_CASE
    }
    return sim::kUnknownInstruction;
  }

  static TARLIN_SIM_INLINE uint16_t Pc(const State& s) { return uint16_t(s.file[PCL] | s.file[PCLATH] << 8); }
  static TARLIN_SIM_INLINE void SetPc(State& s, uint16_t v) {
    s.file[PCL] = uint8_t(v);
    s.file[PCLATH] = uint8_t(v >> 8);
  }

 private:
  // The store step of every result written to a file register.
  static TARLIN_SIM_INLINE void Store(State& s, uint8_t f, uint8_t v) {
    s.file[f] = v;
    if (f == BSR)
      RefreshWindow(s);
    else if ((f & 0xF8) == kWindow)
      s.banks[8 * SelectedBank(s) + (f & 7)] = v;
  }

  // A result with a destination bit: WREG when d is 0, else f.
  static TARLIN_SIM_INLINE void Result(State& s, uint8_t f, bool d, uint8_t v) {
    if (d)
      Store(s, f, v);
    else
      s.file[WREG] = v;
  }

  static TARLIN_SIM_INLINE void SetFlags(State& s, uint8_t mask, uint8_t values) {
    s.file[ALUSTA] = uint8_t((s.file[ALUSTA] & ~mask) | values);
  }

  static TARLIN_SIM_INLINE uint8_t Add(State& s, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t r = a + b + c;
    uint8_t fl = 0;
    if (r > 0xFF) fl |= kC;
    if ((a & 0x0F) + (b & 0x0F) + c > 0x0F) fl |= kDC;
    if ((r & 0xFF) == 0) fl |= kZ;
    if ((~(a ^ b) & (a ^ r)) & 0x80) fl |= kOV;
    SetFlags(s, kC | kDC | kZ | kOV, fl);
    return uint8_t(r);
  }

  // a - b - borrow; C and DC are the borrows out of bit 7 and bit 3.
  static TARLIN_SIM_INLINE uint8_t Subtract(State& s, uint32_t a, uint32_t b, uint32_t borrow) {
    const uint32_t r = (a - b - borrow) & 0xFF;
    uint8_t fl = 0;
    if (a < b + borrow) fl |= kC;
    if ((a & 0x0F) < (b & 0x0F) + borrow) fl |= kDC;
    if (r == 0) fl |= kZ;
    if (((a ^ b) & (a ^ r)) & 0x80) fl |= kOV;
    SetFlags(s, kC | kDC | kZ | kOV, fl);
    return uint8_t(r);
  }

  static TARLIN_SIM_INLINE uint8_t ZeroOnly(State& s, uint8_t v) {
    SetFlags(s, kZ, v == 0 ? kZ : 0);
    return v;
  }

  static TARLIN_SIM_INLINE void Push(State& s, uint16_t v) {
    uint32_t p = s.spec[kStackPointer];
    s.stack[p & 15] = v;
    p += 1;
    if (p >= 15) s.file[CPUSTA] &= uint8_t(~kSTKAV);
    s.spec[kStackPointer] = uint8_t(p & 15);
  }

  static TARLIN_SIM_INLINE uint16_t Pop(State& s) {
    const uint32_t p = (s.spec[kStackPointer] - 1u) & 15;
    if (p == 15) s.file[CPUSTA] &= uint8_t(~kSTKAV);
    s.spec[kStackPointer] = uint8_t(p);
    return s.stack[p];
  }

  static TARLIN_SIM_INLINE uint16_t TablePointer(const State& s) {
    return uint16_t(s.file[TBLPTRL] | s.file[TBLPTRH] << 8);
  }
  static TARLIN_SIM_INLINE void StepTablePointer(State& s) {
    const uint16_t v = uint16_t(TablePointer(s) + 1);
    s.file[TBLPTRL] = uint8_t(v);
    s.file[TBLPTRH] = uint8_t(v >> 8);
  }

  // Port n when a peripheral move addresses p in the selected bank, else -1.
  static TARLIN_SIM_INLINE int PortAt(const State& s, uint8_t p) { return kPortMap.at[p & 31][SelectedBank(s)]; }

  template <int HB>
  static TARLIN_SIM_INLINE sim::StepResult Exec(State& s, Env& env, uint8_t lo) {
    constexpr Form fm = kForms[HB];
    if constexpr (HB == 0) {
      return ExecPage(s, lo);
    } else if constexpr (fm.op == Op::Undefined) {
      return sim::kUnknownInstruction;
    } else {
      constexpr Op op = fm.op;
      constexpr bool d = (HB & 1) != 0;  // the destination or s bit
      constexpr uint8_t bit = uint8_t(1u << (HB & 7));
      uint16_t next = uint16_t(Pc(s) + 1);
      SetPc(s, next);
      uint8_t* const file = s.file;
      const uint8_t f = lo;

      if constexpr (op == Op::Movwf) {
        Store(s, f, file[WREG]);
      } else if constexpr (op == Op::Subwfb) {
        Result(s, f, d, Subtract(s, file[f], file[WREG], file[ALUSTA] & kC));
      } else if constexpr (op == Op::Subwf) {
        Result(s, f, d, Subtract(s, file[f], file[WREG], 0));
      } else if constexpr (op == Op::Decf) {
        Result(s, f, d, Subtract(s, file[f], 1, 0));
      } else if constexpr (op == Op::Iorwf) {
        Result(s, f, d, ZeroOnly(s, uint8_t(file[f] | file[WREG])));
      } else if constexpr (op == Op::Andwf) {
        Result(s, f, d, ZeroOnly(s, uint8_t(file[f] & file[WREG])));
      } else if constexpr (op == Op::Xorwf) {
        Result(s, f, d, ZeroOnly(s, uint8_t(file[f] ^ file[WREG])));
      } else if constexpr (op == Op::Addwf) {
        Result(s, f, d, Add(s, file[f], file[WREG], 0));
      } else if constexpr (op == Op::Addwfc) {
        Result(s, f, d, Add(s, file[f], file[WREG], file[ALUSTA] & kC));
      } else if constexpr (op == Op::Comf) {
        Result(s, f, d, ZeroOnly(s, uint8_t(~file[f])));
      } else if constexpr (op == Op::Incf) {
        Result(s, f, d, Add(s, file[f], 1, 0));
      } else if constexpr (op == Op::Decfsz || op == Op::Dcfsnz) {
        const uint8_t v = uint8_t(file[f] - 1);
        Result(s, f, d, v);
        if ((v == 0) == (op == Op::Decfsz)) SetPc(s, uint16_t(Pc(s) + 1));
      } else if constexpr (op == Op::Incfsz || op == Op::Infsnz) {
        const uint8_t v = uint8_t(file[f] + 1);
        Result(s, f, d, v);
        if ((v == 0) == (op == Op::Incfsz)) SetPc(s, uint16_t(Pc(s) + 1));
      } else if constexpr (op == Op::Rrcf) {
        const uint8_t v = file[f];
        const uint8_t c = file[ALUSTA] & kC;
        SetFlags(s, kC, v & 1);
        Result(s, f, d, uint8_t(v >> 1 | c << 7));
      } else if constexpr (op == Op::Rlcf) {
        const uint8_t v = file[f];
        const uint8_t c = file[ALUSTA] & kC;
        SetFlags(s, kC, v >> 7);
        Result(s, f, d, uint8_t(v << 1 | c));
      } else if constexpr (op == Op::Swapf) {
        const uint8_t v = file[f];
        Result(s, f, d, uint8_t(v << 4 | v >> 4));
      } else if constexpr (op == Op::Rrncf) {
        const uint8_t v = file[f];
        Result(s, f, d, uint8_t(v >> 1 | v << 7));
      } else if constexpr (op == Op::Rlncf) {
        const uint8_t v = file[f];
        Result(s, f, d, uint8_t(v << 1 | v >> 7));
      } else if constexpr (op == Op::Clrf || op == Op::Setf) {
        const uint8_t v = op == Op::Clrf ? 0x00 : 0xFF;
        Store(s, f, v);
        if constexpr (!d) file[WREG] = v;
      } else if constexpr (op == Op::Negw) {
        const uint8_t v = Subtract(s, 0, file[WREG], 0);
        Store(s, f, v);
        if constexpr (!d) file[WREG] = v;
      } else if constexpr (op == Op::Daw) {
        uint32_t a = file[WREG];
        const uint8_t flags = file[ALUSTA];
        if ((a & 0x0F) > 9 || (flags & kDC)) a += 0x06;
        const bool high = (a >> 4) > 9 || (flags & kC);
        if (high) a += 0x60;
        SetFlags(s, kC, high ? kC : 0);
        Store(s, f, uint8_t(a));
        if constexpr (!d) file[WREG] = uint8_t(a);
      } else if constexpr (op == Op::Cpfslt) {
        if (file[f] < file[WREG]) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Cpfseq) {
        if (file[f] == file[WREG]) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Cpfsgt) {
        if (file[f] > file[WREG]) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Tstfsz) {
        if (file[f] == 0) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Mulwf || op == Op::Mullw) {
        const uint32_t v = uint32_t(file[WREG]) * (op == Op::Mulwf ? file[f] : lo);
        file[PRODL] = uint8_t(v);
        file[PRODH] = uint8_t(v >> 8);
      } else if constexpr (op == Op::Btg) {
        Store(s, f, uint8_t(file[f] ^ bit));
      } else if constexpr (op == Op::Bsf) {
        Store(s, f, uint8_t(file[f] | bit));
      } else if constexpr (op == Op::Bcf) {
        Store(s, f, uint8_t(file[f] & ~bit));
      } else if constexpr (op == Op::Btfss) {
        if (file[f] & bit) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Btfsc) {
        if (!(file[f] & bit)) SetPc(s, uint16_t(next + 1));
      } else if constexpr (op == Op::Movpf) {
        constexpr uint8_t p = HB & 0x1F;
        if (const int n = PortAt(s, p); n >= 0) {
          if (sim::MarkInput(s.readMarks, unsigned(n))) env.NotifyRead(&s.outside[n], 1);
          file[p] = s.banks[kPorts[n].latch];
        }
        Store(s, f, file[p]);
      } else if constexpr (op == Op::Movfp) {
        constexpr uint8_t p = HB & 0x1F;
        Store(s, p, file[f]);
        if (const int n = PortAt(s, p); n >= 0) s.changed.Queue(unsigned(n), s.own[n]);
      } else if constexpr (op == Op::Tlrd) {
        Store(s, f, s.spec[(HB >> 1) & 1]);
      } else if constexpr (op == Op::Tlwt) {
        s.spec[(HB >> 1) & 1] = file[f];
      } else if constexpr (op == Op::Tablrd) {
        Store(s, f, s.spec[(HB >> 1) & 1]);
        const uint16_t w = s.code[TablePointer(s) & kCodeMask];
        s.spec[TBLATL] = uint8_t(w);
        s.spec[TBLATH] = uint8_t(w >> 8);
        if constexpr (d) StepTablePointer(s);
      } else if constexpr (op == Op::Tablwt) {
        s.spec[(HB >> 1) & 1] = file[f];
        s.code[TablePointer(s) & kCodeMask] = uint16_t(s.spec[TBLATL] | s.spec[TBLATH] << 8);
        if constexpr (d) StepTablePointer(s);
      } else if constexpr (op == Op::Movlw) {
        file[WREG] = lo;
      } else if constexpr (op == Op::Addlw) {
        file[WREG] = Add(s, lo, file[WREG], 0);
      } else if constexpr (op == Op::Sublw) {
        file[WREG] = Subtract(s, lo, file[WREG], 0);
      } else if constexpr (op == Op::Iorlw) {
        file[WREG] = ZeroOnly(s, uint8_t(file[WREG] | lo));
      } else if constexpr (op == Op::Xorlw) {
        file[WREG] = ZeroOnly(s, uint8_t(file[WREG] ^ lo));
      } else if constexpr (op == Op::Andlw) {
        file[WREG] = ZeroOnly(s, uint8_t(file[WREG] & lo));
      } else if constexpr (op == Op::Retlw) {
        file[WREG] = lo;
        SetPc(s, Pop(s));
      } else if constexpr (op == Op::Lcall) {
        Push(s, next);
        file[PCL] = lo;
      } else if constexpr (op == Op::Movlb) {
        file[BSR] = uint8_t((file[BSR] & 0xF0) | (lo & 0x0F));
        RefreshWindow(s);
      } else if constexpr (op == Op::Movlr) {
        file[BSR] = uint8_t((file[BSR] & 0x0F) | (lo & 0xF0));
        RefreshWindow(s);
      } else if constexpr (op == Op::Goto) {
        SetPc(s, uint16_t((HB & 0x1F) << 8 | lo));
      } else if constexpr (op == Op::Call) {
        Push(s, next);
        SetPc(s, uint16_t((HB & 0x1F) << 8 | lo));
      } else {
        static_assert(op == Op::Undefined, "operation without a handler");
      }
      s.cycles = 1;
      s.kind = fm.kind;
      return sim::kStepped;
    }
  }

  // The 0x00 page, by the low byte.
  static TARLIN_SIM_INLINE sim::StepResult ExecPage(State& s, uint8_t lo) {
    switch (lo) {
      case 0x00: break;  // NOP
      case 0x02: SetPc(s, Pop(s)); return FinishPage(s, kPageForms[0x02], false);
      case 0x03: break;                               // SLEEP: no sleep mode, execution goes on
      case 0x04: s.file[CPUSTA] |= kTO | kPD; break;  // CLRWDT: no watchdog
      case 0x05:
        SetPc(s, Pop(s));
        s.file[CPUSTA] &= uint8_t(~kGLINTD);
        return FinishPage(s, kPageForms[0x05], false);
      default: return sim::kUnknownInstruction;
    }
    return FinishPage(s, kPageForms[lo], true);
  }

  static TARLIN_SIM_INLINE sim::StepResult FinishPage(State& s, const Form& fm, bool advance) {
    if (advance) SetPc(s, uint16_t(Pc(s) + 1));
    s.cycles = 1;
    s.kind = fm.kind;
    return sim::kStepped;
  }
};

}  // namespace cpu17c4x
