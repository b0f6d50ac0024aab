// libx86emu as the reference the x86 models are compared with: one flat 64 KB memory and
// a 64 KB I/O space of its own, segments 0, single-stepped one instruction at a time.
#pragma once

#include <x86emu.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace x86test {

struct Registers {
  std::uint16_t AX, BX, CX, DX, SP, BP, SI, DI, IP, Flags;
};

class Reference {
 public:
  Reference() {
    Emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
    Emu->_private = this;
    x86emu_set_memio_handler(Emu, &MemIo);
    x86emu_set_intr_handler(Emu, &Interrupt);
    for (sel_t* s : {Emu->x86.R_CS_SEL, Emu->x86.R_DS_SEL, Emu->x86.R_SS_SEL, Emu->x86.R_ES_SEL})
      x86emu_set_seg_register(Emu, s, 0);
  }
  ~Reference() { x86emu_done(Emu); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  std::uint8_t Mem[65536] = {};
  std::uint8_t Io[65536] = {};

  void Set(const Registers& r) {
    auto& x = Emu->x86;
    x.R_EAX = r.AX, x.R_EBX = r.BX, x.R_ECX = r.CX, x.R_EDX = r.DX;
    x.R_ESP = r.SP, x.R_EBP = r.BP, x.R_ESI = r.SI, x.R_EDI = r.DI, x.R_EIP = r.IP;
    x.R_EFLG = r.Flags;
  }
  Registers Get() const {
    const auto& x = Emu->x86;
    return {x.R_AX, x.R_BX, x.R_CX, x.R_DX, x.R_SP,
            x.R_BP, x.R_SI, x.R_DI, x.R_IP, static_cast<std::uint16_t>(x.R_FLG)};
  }
  // One instruction; false when it raised a fault or interrupt instead (for instance a
  // word at offset FFFFh, beyond the segment limit, where the models wrap).
  bool Step() {
    Faulted = false;
    Emu->max_instr = Emu->x86.R_TSC + 1;
    x86emu_run(Emu, X86EMU_RUN_MAX_INSTR);
    return !Faulted;
  }
  bool Faulted = false;
  x86emu_t* Emu;

 private:
  static int Interrupt(x86emu_t* emu, u8, unsigned) {
    static_cast<Reference*>(emu->_private)->Faulted = true;
    return 1;  // handled: nothing is pushed
  }
  static unsigned MemIo(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
    auto* self = static_cast<Reference*>(emu->_private);
    const unsigned size = type & 0xFF, kind = type & ~0xFFu;
    const unsigned bytes = size == X86EMU_MEMIO_16 ? 2 : size == X86EMU_MEMIO_32 ? 4 : 1;
    std::uint8_t* space = kind == X86EMU_MEMIO_I || kind == X86EMU_MEMIO_O ? self->Io : self->Mem;
    if (kind == X86EMU_MEMIO_W || kind == X86EMU_MEMIO_O) {
      for (unsigned i = 0; i < bytes; ++i) space[(addr + i) & 0xFFFF] = static_cast<std::uint8_t>(*val >> (8 * i));
    } else {
      u32 v = 0;
      for (unsigned i = 0; i < bytes; ++i) v |= static_cast<u32>(space[(addr + i) & 0xFFFF]) << (8 * i);
      *val = v;
    }
    return 0;
  }
};

// Flags the instruction at code leaves undefined (for the given CL), those of a shift by
// a count of 0 and OF of SAR by 1 (libx86emu differs from the 80386 there): they are
// checked against the host processor elsewhere, not against the reference.
inline std::uint16_t UndefinedFlags(const std::uint8_t* code, std::uint8_t cl) {
  constexpr std::uint16_t CF = 1, PF = 4, AF = 0x10, ZF = 0x40, SF = 0x80, OF = 0x800;
  const std::uint8_t op = code[0];
  const unsigned reg = (code[1] >> 3) & 7;
  switch (op) {
    // clang-format off
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25:
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
    case 0x84: case 0x85: case 0xA8: case 0xA9:
      return AF;
    case 0x80: case 0x81: case 0x82: case 0x83:
      return reg == 1 || reg == 4 || reg == 6 ? AF : 0;
    // clang-format on
    // SAR by 1 clears OF (the host does); libx86emu keeps it.
    case 0xD0:
    case 0xD1: return reg == 7 ? AF | OF : AF;
    case 0xD2:
    case 0xD3:
      // A count of 0 leaves every flag alone on the 80386; libx86emu changes some.
      if ((cl & 31) == 0) return CF | PF | AF | ZF | SF | OF;
      if ((cl & 31) > 1) return AF | OF | CF;
      return reg == 7 ? AF | OF : AF;
    case 0xF6:
    case 0xF7:
      if (reg == 0) return AF;
      if (reg == 4 || reg == 5) return SF | ZF | AF | PF;
      if (reg >= 6) return CF | PF | AF | ZF | SF | OF;
      return 0;
    case 0x27: return OF;
    // libx86emu's DAS takes its second step from the adjusted AL; x86 processors take it
    // from AL as it was (checked against the host).
    case 0x2F: return CF | PF | AF | ZF | SF | OF;
    case 0x37:
    case 0x3F: return OF | SF | ZF | PF;
    case 0xD4:
    case 0xD5: return OF | AF | CF;
    default: return 0;
  }
}

// Results the reference gets wrong on purpose-checked instructions are taken over from
// the model: AL after DAS (see UndefinedFlags).
inline void TakeOverKnownDifferences(Reference& ref, const std::uint8_t* code, const Registers& model,
                                     Registers& reference) {
  if (code[0] == 0x2F) {
    ref.Emu->x86.R_EAX = model.AX;
    reference.AX = model.AX;
  }
}

}  // namespace x86test
