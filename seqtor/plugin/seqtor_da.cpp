// The Seqtor disassembler: one instruction of a code memory (32-bit words) as a line of text,
// its length taken from the same table of forms the interpreter is checked against.
#include <cstdint>
#include <cstring>

#include "disasm/framework/framework.h"
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

namespace seqtor {
namespace {

// Mnemonic column: the name padded to five characters with at least one blank; "NOP " (word 0)
// keeps a single blank.
struct CMnemonics {
  char text[SeqOpcodeCount][12];
  CMnemonics() {
    for (uint32_t op = 0; op < SeqOpcodeCount; op++) {
      size_t n = std::strlen(SeqForms[op].mnemonic);
      std::memcpy(text[op], SeqForms[op].mnemonic, n);
      size_t width = op == opNop ? n + 1 : (n < 5 ? 5 : n + 1);
      std::memset(text[op] + n, ' ', width - n);
      text[op][width] = 0;
    }
  }
};
const CMnemonics Mnemonics;

uint32_t WordAt(uint32_t i) {
  const unsigned char* p = disasm::State.Code + 4 * i;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutNumber(uint32_t word) {
  int32_t v = int32_t(word);
  if (v < 0) disasm::Put('-');
  disasm::PutDecimal(v < 0 ? 0u - word : word);
}

const char* Decode() {
  uint32_t word = WordAt(0), opcode = word & SeqOpcodeMask;
  // SeqInstructionWords never exceeds SeqMaxInstructionWords, the most the caller supplies.
  uint32_t length = SeqInstructionWords(word);
  if (length == 0) return "- - - -";  // the framework still moves on by one word
  uint32_t n = (word >> SeqCountShift) & 3, at = 1;
  for (uint32_t k = 1; k <= n; k++) {
    if (k > 1) disasm::Put(", ");
    PutNumber(WordAt(at));
    if (SeqOperandKind(opcode, n, k) == okWord) {
      at += 1;
      continue;
    }
    at += 2;
    if (word & SeqIndexedBit(int(k))) {
      disasm::Put('(');
      PutNumber(WordAt(at));
      disasm::Put(')');
      at += 2;
    }
  }
  disasm::Advance(length, 4);
  return Mnemonics.text[opcode];
}

// The environment finds a processor's disassembler by the processor's type name.
const disasm::PluginInfo kDisInfo = {SeqTypeName, int(4 * SeqMaxInstructionWords), 0, &Decode};

}  // namespace

// The same disassembly for the schematic editor's face: one line and the words it took.
const char* DisassembleWords(const uint32_t* words, uint32_t* count) {
  unsigned address = 0;
  const char* line = disasm::Disassemble(kDisInfo, &address, reinterpret_cast<const unsigned char*>(words));
  *count = address;
  return line;
}

}  // namespace seqtor

TARLIN_DISASSEMBLER_PLUGIN(seqtor::kDisInfo)
