// CpuC54x(da): one line for the instruction at a word address. The form of the first word,
// its length, mnemonic and operand layout come from the simulator's table of forms; a word
// outside the model is one data word. Numbers are four upper-case hexadecimal digits with
// the suffix h (a data word without it), shifts decimal.
#include <cstdint>

#include "disasm/framework/framework.h"
#include "simulators/CpuC54x/formsC54x.h"

namespace {

using namespace disasm;
using cpuc54x::Show;

void PutWord(unsigned v) {
  PutHex4(v);
  Put('h');
}
void PutDma(unsigned w1) {
  Put("DP:");
  PutWord(w1 & 0x7F);
}
void PutLk(unsigned w2) {
  Put('#');
  PutWord(w2);
}
void PutMmr(unsigned n) {
  if (n == 8) {
    Put("SP");
    return;
  }
  Put("AR");
  PutHex2(n);
}
void PutAccumulators(unsigned w1) {
  Put(w1 & 0x200 ? ", B" : ", A");
  Put(w1 & 0x100 ? ", B" : ", A");
}

const char* Decode() {
  const unsigned w1 = unsigned(State.Code[0]) | unsigned(State.Code[1]) << 8;
  const std::uint8_t index = cpuc54x::FormOf(std::uint16_t(w1));
  if (index == cpuc54x::kNoForm) {
    Advance(1, 2);
    PutHex4(w1);
    return "DB";
  }
  const cpuc54x::Form& f = cpuc54x::kForms[index];
  const unsigned w2 = f.words > 1 ? unsigned(State.Code[2]) | unsigned(State.Code[3]) << 8 : 0;
  Advance(f.words, 2);
  switch (f.show) {
    case Show::None: break;
    // clang-format off
    case Show::DmaT: PutDma(w1); Put(", T"); break;
    case Show::TDma: Put("T, "); PutDma(w1); break;
    case Show::DmaLk: PutDma(w1); Put(", "); PutLk(w2); break;
    case Show::LkDma: PutLk(w2); Put(", "); PutDma(w1); break;
    case Show::PortDma: PutWord(w2); Put(", "); PutDma(w1); break;
    case Show::DmaPort: PutDma(w1); Put(", "); PutWord(w2); break;
    case Show::Mmr: PutMmr((w1 >> 4) & 15); Put(", "); PutMmr(w1 & 15); break;
    case Show::LkShiftAcc: PutLk(w2); Put(", "); PutDecimal(w1 & 15); PutAccumulators(w1); break;
    case Show::Lk16Acc: PutLk(w2); Put(", 16"); PutAccumulators(w1); break;
    case Show::Address: PutWord(w2); break;
    case Show::AddressTc: PutWord(w2); Put(", TC"); break;
    case Show::AddressNtc: PutWord(w2); Put(", NTC"); break;
      // clang-format on
  }
  return cpuc54x::Mnemonic(f.op);
}

const PluginInfo Info = {"CpuC54x", 4, 6, &Decode};

}  // namespace

TARLIN_DISASSEMBLER_PLUGIN(Info)
