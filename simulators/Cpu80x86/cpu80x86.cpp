#include "simulators/Cpu80x86/cpu80x86.h"

#include <bit>
#include <cstring>

#include "simulators/Cpu80x86/alu.h"

static_assert(std::endian::native == std::endian::little, "byte registers are the halves of word registers");

namespace x86sim {

using x86::Alu16;
using x86::Alu8;

namespace {
constexpr std::uint32_t Own = dev::ResourceOwn;
constexpr std::uint32_t Pin = dev::ResourcePin;
constexpr std::uint32_t NoNoise = dev::ResourceNoNoise;
}  // namespace

Cpu80x86::Cpu80x86(const char* name) : CProcessorImp(TypeName, name, 12.0) {
  using dev::CDeviceData;
  StateBlock& s = State;
  auto* regBytes = reinterpret_cast<std::uint8_t*>(s.R);

  Add<sim::CBitImp>(0, "HB", 0, &s.Hidden[BitRegAt]);
  EndGroup(&CDeviceData::Bits);

  // Flags, built last first: the chain reads AF CF DF IF OF PF SF TF ZF.
  static constexpr struct {
    const char* Name;
    unsigned Bit;
  } flags[] = {{"ZF", 6}, {"TF", 8}, {"SF", 7}, {"PF", 2}, {"OF", 11}, {"IF", 9}, {"DF", 10}, {"CF", 0}, {"AF", 4}};
  for (const auto& f : flags) Add<sim::CBitImp>(Own, f.Name, f.Bit, &s.Flags);
  EndGroup(&CDeviceData::Flags);

  // Registers, built last first: the chain is in alphabetical order.
  Add<sim::CRegisterImp>(Own, "SS", 16, &s.R[SS]);
  Add<sim::CRegisterImp>(Own, "SP", 16, &s.R[SP]);
  Add<sim::CRegisterImp>(Own, "SI", 16, &s.R[SI]);
  Add<sim::CRegisterImp>(Own, "SFLAGS", 16, &s.Flags);
  Add<sim::CRegisterImp>(0, "SEGPREF", 8, &s.Hidden[SegPrefAt]);
  Add<sim::CRegisterImp>(0, "RIP", 16, &s.Hidden[RipAt]);
  auto* ip = Add<sim::CRegisterImp>(Own, "IP", 16, &s.R[IP]);
  Add<sim::CRegisterImp>(Own, "ES", 16, &s.R[ES]);
  Add<sim::CRegisterImp>(Own, "DX", 16, &s.R[DX]);
  for (int i = 3; i >= 0; --i) {
    static constexpr const char* names[] = {"DW1", "DW2", "DW3", "DW4"};
    Add<sim::CRegisterImp>(Own, names[i], 16, &s.DW[i]);
  }
  Add<sim::CRegisterImp>(Own, "DS", 16, &s.R[DS]);
  Add<sim::CRegisterImp>(0, "DL", 8, regBytes + 2 * DX);
  Add<sim::CRegisterImp>(Own, "DI", 16, &s.R[DI]);
  Add<sim::CRegisterImp>(0, "DH", 8, regBytes + 2 * DX + 1);
  for (int i = 3; i >= 0; --i) {
    static constexpr const char* names[] = {"DB1", "DB2", "DB3", "DB4"};
    Add<sim::CRegisterImp>(Own, names[i], 8, &s.DB[i]);
  }
  Add<sim::CRegisterImp>(Own, "CX", 16, &s.R[CX]);
  Add<sim::CRegisterImp>(Own, "CS", 16, &s.R[CS]);
  Add<sim::CRegisterImp>(0, "CL", 8, regBytes + 2 * CX);
  Add<sim::CRegisterImp>(0, "CH", 8, regBytes + 2 * CX + 1);
  Add<sim::CRegisterImp>(Own, "BX", 16, &s.R[BX]);
  Add<sim::CRegisterImp>(Own, "BP", 16, &s.R[BP]);
  Add<sim::CRegisterImp>(0, "BL", 8, regBytes + 2 * BX);
  Add<sim::CRegisterImp>(0, "BITREG", 8, &s.Hidden[BitRegAt]);
  Add<sim::CRegisterImp>(0, "BH", 8, regBytes + 2 * BX + 1);
  Add<sim::CRegisterImp>(Own, "AX", 16, &s.R[AX]);
  Add<sim::CRegisterImp>(0, "AL", 8, regBytes + 2 * AX);
  Add<sim::CRegisterImp>(0, "AH", 8, regBytes + 2 * AX + 1);
  EndGroup(&CDeviceData::Registers);

  // Memories, built last first. The register-file window covers the register file only
  // (AX up to the flags), so a host access through it cannot reach beyond the state.
  Add<sim::CMemoryImp>(0, "Debug Word memory", nullptr, 16, 4, 0, s.DW);
  Add<sim::CMemoryImp>(0, "Debug Byte memory", nullptr, 8, 4, 0, s.DB);
  Add<sim::CMemoryImp>(0, "IO memory", nullptr, 8, 65536, 0, s.Io);
  Add<sim::CMemoryImp>(NoNoise, "Hidden Code memory", nullptr, 8, 8, 0, s.Prefetch);
  Add<sim::CMemoryImp>(NoNoise, "Hidden memory", nullptr, 8, 16, 0, s.Hidden);
  Add<sim::CMemoryImp>(NoNoise, "Flags memory", nullptr, 8, 4, 0, &s.Flags);
  Add<sim::CMemoryImp>(NoNoise, "Special memory", nullptr, 8, sizeof s.R, 0, s.R);
  auto* code = Add<sim::CMemoryImp>(dev::ResourceCodeMemory, "All memory", &ip->Data, 8, 65536, 0, s.Mem);
  CodeMemory = &code->Data;
  EndGroup(&CDeviceData::Memories);

  // Pins, built last first. Single output words 0-7: D_C, BE0, BE1, W_R, ADS, M_IO, HLDA,
  // LOCK; single input words 0-9: NA, NMI, RST, BUSY, HOLD, CLK2, INTR, READY, ERROR,
  // PEREQ.
  auto in = [&](const char* n, unsigned i) { Add<sim::CPinImp>(Pin, n, 1, 0, nullptr, &s.In[i]); };
  auto out = [&](const char* n, unsigned i) { Add<sim::CPinImp>(Pin, n, 1, 0, &s.Out[i].Contact, nullptr); };
  in("PEREQ", 9);
  in("ERROR", 8);
  in("READY", 7);
  in("INTR", 6);
  in("CLK2", 5);
  out("LOCK", 7);
  out("HLDA", 6);
  in("HOLD", 4);
  out("M_IO", 5);
  in("BUSY", 3);
  in("RST", 2);
  out("ADS", 4);
  out("W_R", 3);
  out("BE1", 2);
  out("BE0", 1);
  out("D_C", 0);
  in("NMI", 1);
  in("NA", 0);
  Add<sim::CPinImp>(Pin, "D", 16, 0, s.OutD.Contact, s.InD);
  Add<sim::CPinImp>(Pin, "A", 16, 0, s.OutA.Contact, nullptr);
  EndGroup(&CDeviceData::Pins);
}

void Cpu80x86::InitCore() {
  // Everything of the state block starts cleared (value-initialised with the object).
  State.OutA.Size = State.OutD.Size = 2;
  for (sim::OutputWord& w : State.Out) w.Size = 1;
}

void Cpu80x86::ResetCore() {
  ResetCoreState();
  for (std::uint32_t& w : State.In) w = 0xFFFFFFFFu;
  State.InD[0] = State.InD[1] = 0xFFFFFFFFu;
  SetRip(0);
  State.R[IP] = 0;
  State.Flags = 0x0002;
}

template <unsigned W>
std::uint32_t Cpu80x86::Get(const Operand& o) const {
  if (o.Ptr != nullptr) {
    if constexpr (W == 8) return *o.Ptr;
    std::uint16_t v;
    std::memcpy(&v, o.Ptr, 2);
    return v;
  }
  if constexpr (W == 8) return State.Mem[o.Addr];
  return ReadWord(o.Addr);
}

template <unsigned W>
void Cpu80x86::Put(const Operand& o, std::uint32_t v) {
  if (o.Ptr != nullptr) {
    if constexpr (W == 8) {
      *o.Ptr = static_cast<std::uint8_t>(v);
    } else {
      const auto w = static_cast<std::uint16_t>(v);
      std::memcpy(o.Ptr, &w, 2);
    }
    return;
  }
  if constexpr (W == 8)
    State.Mem[o.Addr] = static_cast<std::uint8_t>(v);
  else
    WriteWord(o.Addr, static_cast<std::uint16_t>(v));
}

template <unsigned W>
Cpu80x86::Operand Cpu80x86::ModRm(unsigned& reg, bool& mem) {
  const std::uint8_t m = Fetch8();
  reg = (m >> 3) & 7;
  const unsigned rm = m & 7;
  const unsigned mod = m >> 6;
  if (mod == 3) {
    mem = false;
    if constexpr (W == 8) return {Reg8(rm), 0};
    return {reinterpret_cast<std::uint8_t*>(&Reg16(rm)), 0};
  }
  mem = true;
  const std::uint16_t* r = State.R;
  unsigned a;
  switch (rm) {
    case 0: a = r[BX] + r[SI]; break;
    case 1: a = r[BX] + r[DI]; break;
    case 2: a = r[BP] + r[SI]; break;
    case 3: a = r[BP] + r[DI]; break;
    case 4: a = r[SI]; break;
    case 5: a = r[DI]; break;
    case 6: a = mod == 0 ? Fetch16() : r[BP]; break;
    default: a = r[BX]; break;
  }
  if (mod == 1)
    a += static_cast<unsigned>(static_cast<std::int8_t>(Fetch8()));
  else if (mod == 2)
    a += Fetch16();
  return {nullptr, static_cast<std::uint16_t>(a)};
}

// 00-3D: the eight operations with r/m and register in both directions, and with the
// accumulator and an immediate. One instance per opcode, so that width, direction and
// operation are constants.
template <unsigned Opcode>
void Cpu80x86::AluOp() {
  constexpr unsigned W = (Opcode & 1) != 0 ? 16 : 8;
  constexpr unsigned op = (Opcode >> 3) & 7;
  if constexpr ((Opcode & 4) != 0) {
    const std::uint32_t imm = W == 8 ? Fetch8() : Fetch16();
    const Operand acc{reinterpret_cast<std::uint8_t*>(&State.R[AX]), 0};
    const std::uint32_t r = x86::Alu<W>::Group1(op, Get<W>(acc), imm, State.Flags);
    if (op != 7) Put<W>(acc, r);
  } else {
    unsigned reg;
    bool mem;
    Operand rm = ModRm<W>(reg, mem);
    Operand rr{W == 8 ? Reg8(reg) : reinterpret_cast<std::uint8_t*>(&Reg16(reg)), 0};
    const Operand& dst = (Opcode & 2) != 0 ? rr : rm;
    const Operand& src = (Opcode & 2) != 0 ? rm : rr;
    const std::uint32_t r = x86::Alu<W>::Group1(op, Get<W>(dst), Get<W>(src), State.Flags);
    if (op != 7) Put<W>(dst, r);
  }
}

// 80-83: group 1 with an immediate.
template <unsigned W>
void Cpu80x86::Group1(unsigned opcode) {
  unsigned reg;
  bool mem;
  const Operand rm = ModRm<W>(reg, mem);
  std::uint32_t imm;
  if (opcode >= 0x82) {
    // One immediate byte: only ADD, ADC, SBB, SUB and CMP exist in this form.
    if (reg == 1 || reg == 4 || reg == 6) return Unknown();
    imm = Fetch8();
    if (W == 16) imm = static_cast<std::uint16_t>(static_cast<std::int8_t>(imm));
  } else {
    imm = W == 8 ? Fetch8() : Fetch16();
  }
  const std::uint32_t r = x86::Alu<W>::Group1(reg, Get<W>(rm), imm, State.Flags);
  if (reg != 7) Put<W>(rm, r);
}

// D0-D3: rotates and shifts by 1 or by CL (modulo 32).
template <unsigned W>
void Cpu80x86::ShiftGroup(unsigned opcode) {
  unsigned reg;
  bool mem;
  const Operand rm = ModRm<W>(reg, mem);
  if (reg == 6) return Unknown();
  const unsigned count = (opcode & 2) != 0 ? (State.R[CX] & 31) : 1;
  if (count == 0) return;
  Put<W>(rm, x86::Alu<W>::Shift(reg, Get<W>(rm), count, State.Flags));
}

// F6/F7: TEST with an immediate, NOT, NEG, MUL, IMUL, DIV, IDIV.
template <unsigned W>
void Cpu80x86::Group3() {
  unsigned reg;
  bool mem;
  const Operand rm = ModRm<W>(reg, mem);
  std::uint16_t& f = State.Flags;
  std::uint16_t& ax = State.R[AX];
  std::uint16_t& dx = State.R[DX];
  using A = x86::Alu<W>;
  switch (reg) {
    case 0: {
      const std::uint32_t imm = W == 8 ? Fetch8() : Fetch16();
      A::Logic(Get<W>(rm) & imm, f);
      return;
    }
    case 1: return Unknown();
    case 2: Put<W>(rm, ~Get<W>(rm)); return;
    case 3: Put<W>(rm, A::Neg(Get<W>(rm), f)); return;
    case 4:
    case 5: {
      const std::uint32_t r = reg == 4 ? A::Mul(ax, Get<W>(rm), f) : A::IMul(ax, Get<W>(rm), f);
      if constexpr (W == 8) {
        ax = static_cast<std::uint16_t>(r);
      } else {
        ax = static_cast<std::uint16_t>(r);
        dx = static_cast<std::uint16_t>(r >> 16);
      }
      return;
    }
    default: {
      const std::uint32_t dividend = W == 8 ? ax : (std::uint32_t{dx} << 16 | ax);
      std::uint32_t q = 0, rem = 0;
      const x86::DivStatus st = reg == 6 ? A::Div(dividend, Get<W>(rm), q, rem) : A::IDiv(dividend, Get<W>(rm), q, rem);
      if (st == x86::DivStatus::DivideByZero) return Message("Division by zero");
      if (st == x86::DivStatus::Overflow) return Message("Division overflow");
      if constexpr (W == 8) {
        ax = static_cast<std::uint16_t>((rem << 8) | q);
      } else {
        ax = static_cast<std::uint16_t>(q);
        dx = static_cast<std::uint16_t>(rem);
      }
      return;
    }
  }
}

// One iteration of a string instruction (A4-A7, AA-AF); source DS:SI, destination ES:DI
// (segments 0). Returns false for an opcode that is not a string instruction.
template <unsigned W>
bool Cpu80x86::StringOp(unsigned opcode) {
  std::uint16_t* r = State.R;
  const std::uint16_t step = (State.Flags & x86::DF) != 0 ? static_cast<std::uint16_t>(-(W / 8)) : W / 8;
  const Operand src{nullptr, r[SI]};
  const Operand dst{nullptr, r[DI]};
  const Operand acc{reinterpret_cast<std::uint8_t*>(&r[AX]), 0};
  switch (opcode & ~1u) {
    // clang-format off
    case 0xA4: Put<W>(dst, Get<W>(src)); r[SI] += step; r[DI] += step; return true;
    case 0xA6: x86::Alu<W>::Sub(Get<W>(src), Get<W>(dst), 0, State.Flags); r[SI] += step; r[DI] += step; return true;
    case 0xAA: Put<W>(dst, Get<W>(acc)); r[DI] += step; return true;
    case 0xAC: Put<W>(acc, Get<W>(src)); r[SI] += step; return true;
    case 0xAE: x86::Alu<W>::Sub(Get<W>(acc), Get<W>(dst), 0, State.Flags); r[DI] += step; return true;
    // clang-format on
    default: return false;
  }
}

// F2 / F3 followed by a string instruction: all iterations in one instruction step.
void Cpu80x86::Rep(bool repne) {
  const unsigned opcode = Fetch8();
  const unsigned base = opcode & ~1u;
  const bool compares = base == 0xA6 || base == 0xAE;
  const bool allowed = compares || (!repne && (base == 0xA4 || base == 0xAA || base == 0xAC));
  if (!allowed) return Unknown();
  std::uint16_t& cx = State.R[CX];
  while (cx != 0) {
    if ((opcode & 1) != 0)
      StringOp<16>(opcode);
    else
      StringOp<8>(opcode);
    --cx;
    if (compares && ((State.Flags & x86::ZF) != 0) == repne) break;
  }
}

void Cpu80x86::Step() {
  StateBlock& s = State;
  std::uint16_t* r = s.R;
  const std::uint16_t ip = r[IP];
  const unsigned op = s.Mem[ip];
  // IP is what the host sees and may change between instructions; the operand bytes
  // come from the prefetch at RIP, which therefore starts from IP.
  Start = ip;
  SetRip(ip);
  const std::uint32_t base = std::uint32_t{r[CS]} << 4;
  if (base == 0 && ip <= 0x10000 - sizeof s.Prefetch) {
    std::memcpy(s.Prefetch, s.Mem + ip, sizeof s.Prefetch);
  } else {
    // Physical addresses are masked to the one 64 KB memory.
    for (unsigned i = 0; i < sizeof s.Prefetch; ++i) s.Prefetch[i] = s.Mem[(base + ((ip + i) & 0xFFFFu)) & 0xFFFFu];
  }
  s.Hidden[SegPrefAt] = 0;
  r[CS] = r[SS] = r[DS] = r[ES] = 0;
  Len = 1;
  Jumped = false;
  std::uint16_t& f = s.Flags;

  switch (op) {
#define TARLIN_ALU_ROW(b)            \
  case b + 0: AluOp<b + 0>(); break; \
  case b + 1: AluOp<b + 1>(); break; \
  case b + 2: AluOp<b + 2>(); break; \
  case b + 3: AluOp<b + 3>(); break; \
  case b + 4: AluOp<b + 4>(); break; \
  case b + 5: AluOp<b + 5>(); break;
    TARLIN_ALU_ROW(0x00)
    TARLIN_ALU_ROW(0x08)
    TARLIN_ALU_ROW(0x10)
    TARLIN_ALU_ROW(0x18)
    TARLIN_ALU_ROW(0x20)
    TARLIN_ALU_ROW(0x28)
    TARLIN_ALU_ROW(0x30)
    TARLIN_ALU_ROW(0x38)
#undef TARLIN_ALU_ROW
    // clang-format off
    case 0x06: case 0x0E: case 0x16: case 0x1E: {
      // clang-format on
      static constexpr unsigned seg[4] = {ES, CS, SS, DS};
      Push(r[seg[(op >> 3) & 3]]);
      break;
    }
    // clang-format off
    case 0x07: case 0x0F: case 0x17: case 0x1F: {
      // clang-format on
      static constexpr unsigned seg[4] = {ES, CS, SS, DS};
      r[seg[(op >> 3) & 3]] = Pop();
      break;
    }
    case 0x27: x86::Daa(*reinterpret_cast<std::uint8_t*>(&r[AX]), f); break;
    case 0x2F: x86::Das(*reinterpret_cast<std::uint8_t*>(&r[AX]), f); break;
    case 0x37: x86::Aaa(r[AX], f); break;
    case 0x3F: x86::Aas(r[AX], f); break;
    // clang-format off
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      Reg16(op) = static_cast<std::uint16_t>(Alu16::Inc(Reg16(op), f));
      break;
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
      Reg16(op) = static_cast<std::uint16_t>(Alu16::Dec(Reg16(op), f));
      break;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
      // clang-format on
      // A push subtracts first, so PUSH SP stores the decremented value.
      r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
      WriteWord(r[SP], Reg16(op));
      break;
    // clang-format off
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
      // clang-format on
      const std::uint16_t v = Pop();
      Reg16(op) = v;
      break;
    }
    case 0x68: Push(Fetch16()); break;
    case 0x6A: Push(static_cast<std::uint16_t>(static_cast<std::int8_t>(Fetch8()))); break;
    // clang-format off
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      // clang-format on
      const auto d = static_cast<std::int8_t>(Fetch8());
      if (x86::Condition(op & 15, f)) Jump(static_cast<std::uint16_t>(Start + Len + d));
      break;
    }
    // clang-format off
    case 0x80: case 0x82: Group1<8>(op); break;
    case 0x81: case 0x83: Group1<16>(op); break;
    case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x89: case 0x8A: case 0x8B: {
      // clang-format on
      unsigned reg;
      bool mem;
      if ((op & 1) == 0) {
        const Operand rm = ModRm<8>(reg, mem);
        const Operand rr{Reg8(reg), 0};
        if (op == 0x84) {
          Alu8::Logic(Get<8>(rm) & Get<8>(rr), f);
        } else if (op == 0x86) {
          const std::uint32_t t = Get<8>(rm);
          Put<8>(rm, Get<8>(rr));
          Put<8>(rr, t);
        } else if (op == 0x88) {
          Put<8>(rm, Get<8>(rr));
        } else {
          Put<8>(rr, Get<8>(rm));
        }
      } else {
        const Operand rm = ModRm<16>(reg, mem);
        const Operand rr{reinterpret_cast<std::uint8_t*>(&Reg16(reg)), 0};
        if (op == 0x85) {
          Alu16::Logic(Get<16>(rm) & Get<16>(rr), f);
        } else if (op == 0x87) {
          const std::uint32_t t = Get<16>(rm);
          Put<16>(rm, Get<16>(rr));
          Put<16>(rr, t);
        } else if (op == 0x89) {
          Put<16>(rm, Get<16>(rr));
        } else {
          Put<16>(rr, Get<16>(rm));
        }
      }
      break;
    }
    case 0x8D: {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<16>(reg, mem);
      if (!mem)
        Message("Destination operand to LEA instruction must by REGISTER!");
      else
        Reg16(reg) = rm.Addr;
      break;
    }
    case 0x8F: {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<16>(reg, mem);
      if (reg != 0) return Unknown();
      Put<16>(rm, Pop());
      break;
    }
    case 0x90: break;
    // clang-format off
    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
      // clang-format on
      const std::uint16_t t = r[AX];
      r[AX] = Reg16(op);
      Reg16(op) = t;
      break;
    }
    case 0x98: r[AX] = static_cast<std::uint16_t>(static_cast<std::int8_t>(r[AX])); break;
    case 0x99: r[DX] = (r[AX] & 0x8000) != 0 ? 0xFFFF : 0; break;
    case 0x9C: Push(f); break;
    case 0x9D: f = Pop(); break;
    case 0x9E: f = static_cast<std::uint16_t>((f & ~0xD5u) | ((r[AX] >> 8) & 0xD5u)); break;
    case 0x9F: r[AX] = static_cast<std::uint16_t>((r[AX] & 0x00FF) | ((f & 0xFF) << 8)); break;
    case 0xA0: r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Mem[Fetch16()]); break;
    case 0xA1: r[AX] = ReadWord(Fetch16()); break;
    case 0xA2: s.Mem[Fetch16()] = static_cast<std::uint8_t>(r[AX]); break;
    case 0xA3: WriteWord(Fetch16(), r[AX]); break;
    // clang-format off
    case 0xA4: case 0xA6: case 0xAA: case 0xAC: case 0xAE: StringOp<8>(op); break;
    case 0xA5: case 0xA7: case 0xAB: case 0xAD: case 0xAF: StringOp<16>(op); break;
    // clang-format on
    case 0xA8: Alu8::Logic(r[AX] & Fetch8(), f); break;
    case 0xA9: Alu16::Logic(r[AX] & Fetch16(), f); break;
    // clang-format off
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
      *Reg8(op & 7) = Fetch8();
      break;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
      Reg16(op) = Fetch16();
      break;
    // clang-format on
    case 0xC2: {
      const std::uint16_t n = Fetch16();
      Jump(Pop());
      r[SP] = static_cast<std::uint16_t>(r[SP] + n);
      break;
    }
    case 0xC3: Jump(Pop()); break;
    case 0xC6:
    case 0xC7: {
      unsigned reg;
      bool mem;
      if (op == 0xC6) {
        const Operand rm = ModRm<8>(reg, mem);
        if (reg != 0) return Unknown();
        Put<8>(rm, Fetch8());
      } else {
        const Operand rm = ModRm<16>(reg, mem);
        if (reg != 0) return Unknown();
        Put<16>(rm, Fetch16());
      }
      break;
    }
    case 0xD0:
    case 0xD2: ShiftGroup<8>(op); break;
    case 0xD1:
    case 0xD3: ShiftGroup<16>(op); break;
    case 0xD4:
      if (Fetch8() != 0x0A) return Unknown();
      x86::Aam(r[AX], f);
      break;
    case 0xD5:
      if (Fetch8() != 0x0A) return Unknown();
      x86::Aad(r[AX], f);
      break;
    case 0xD6: r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | ((f & x86::CF) != 0 ? 0xFF : 0)); break;
    case 0xD7:
      r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Mem[static_cast<std::uint16_t>(r[BX] + (r[AX] & 0xFF))]);
      break;
    case 0xE0:
    case 0xE1:
    case 0xE2: {
      const auto d = static_cast<std::int8_t>(Fetch8());
      const std::uint16_t cx = --r[CX];
      const bool zf = (f & x86::ZF) != 0;
      const bool take = cx != 0 && (op == 0xE2 || (op == 0xE1 ? zf : !zf));
      if (take) Jump(static_cast<std::uint16_t>(Start + Len + d));
      break;
    }
    case 0xE3: {
      const auto d = static_cast<std::int8_t>(Fetch8());
      if (r[CX] == 0) Jump(static_cast<std::uint16_t>(Start + Len + d));
      break;
    }
    // clang-format off
    case 0xE4: case 0xE5: case 0xEC: case 0xED: {
      // clang-format on
      const std::uint16_t port = op <= 0xE5 ? Fetch8() : r[DX];
      if ((op & 1) != 0) {
        if (port == 0xFFFF) Message("Invalid IO address!");
        r[AX] = static_cast<std::uint16_t>(s.Io[port] | (s.Io[static_cast<std::uint16_t>(port + 1)] << 8));
      } else {
        r[AX] = static_cast<std::uint16_t>((r[AX] & 0xFF00) | s.Io[port]);
      }
      break;
    }
    // clang-format off
    case 0xE6: case 0xE7: case 0xEE: case 0xEF: {
      // clang-format on
      const std::uint16_t port = op <= 0xE7 ? Fetch8() : r[DX];
      if ((op & 1) != 0) {
        if (port == 0xFFFF) Message("Invalid IO address!");
        s.Io[port] = static_cast<std::uint8_t>(r[AX]);
        s.Io[static_cast<std::uint16_t>(port + 1)] = static_cast<std::uint8_t>(r[AX] >> 8);
      } else {
        s.Io[port] = static_cast<std::uint8_t>(r[AX]);
      }
      break;
    }
    case 0xE8: {
      const std::uint16_t d = Fetch16();
      const auto next = static_cast<std::uint16_t>(Start + Len);
      Push(next);
      Jump(static_cast<std::uint16_t>(next + d));
      break;
    }
    case 0xE9: {
      const std::uint16_t d = Fetch16();
      Jump(static_cast<std::uint16_t>(Start + Len + d));
      break;
    }
    case 0xEA: {
      const std::uint16_t offset = Fetch16();
      const std::uint16_t segment = Fetch16();
      Jump(offset);
      r[CS] = segment;
      break;
    }
    case 0xEB: {
      const auto d = static_cast<std::int8_t>(Fetch8());
      Jump(static_cast<std::uint16_t>(Start + Len + d));
      break;
    }
    case 0xF2: Rep(true); break;
    case 0xF3: Rep(false); break;
    case 0xF5: f ^= x86::CF; break;
    case 0xF6: Group3<8>(); break;
    case 0xF7: Group3<16>(); break;
    case 0xF8: f &= ~x86::CF; break;
    case 0xF9: f |= x86::CF; break;
    case 0xFA: f &= ~x86::IF; break;
    case 0xFB: f |= x86::IF; break;
    case 0xFC: f &= ~x86::DF; break;
    case 0xFD: f |= x86::DF; break;
    case 0xFE: {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<8>(reg, mem);
      if (reg > 1) return Unknown();
      Put<8>(rm, reg == 0 ? Alu8::Inc(Get<8>(rm), f) : Alu8::Dec(Get<8>(rm), f));
      break;
    }
    case 0xFF: {
      unsigned reg;
      bool mem;
      const Operand rm = ModRm<16>(reg, mem);
      if (reg == 0)
        Put<16>(rm, Alu16::Inc(Get<16>(rm), f));
      else if (reg == 1)
        Put<16>(rm, Alu16::Dec(Get<16>(rm), f));
      else if (reg == 6) {
        // Subtract first, then read: PUSH SP stores the decremented value in this form too.
        r[SP] = static_cast<std::uint16_t>(r[SP] - 2);
        WriteWord(r[SP], static_cast<std::uint16_t>(Get<16>(rm)));
      } else
        return Unknown();
      break;
    }
    default: return Unknown();
  }
  if (Leave) return;  // an opcode extension that does not exist: IP stays on it
  const std::uint16_t next = Jumped ? Target : static_cast<std::uint16_t>(Start + Len);
  SetRip(next);
  r[IP] = next;
  Finish(1, cpu::KindPlain);
}

}  // namespace x86sim
