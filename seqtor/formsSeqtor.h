#pragma once
// The Seqtor instruction forms: one table read by the interpreter's self-checks, the
// disassembler and the assembler back end, so an instruction's words are written down once.
#include <cstdint>

namespace seqtor {

// What each operand position of an instruction is made of in the code words that follow it.
enum EOperandKind : uint8_t {
  okNone = 0,  // the position is not used
  okData,      // first cell and size (two words), two more when the operand is indexed
  okWord,      // one word: an immediate count, a jump or call target, a thread id
};

struct CSeqForm {
  const char* mnemonic;  // as written in source text
  EOperandKind operand[3];
};

constexpr uint32_t SeqOpcodeCount = 79;
constexpr uint32_t SeqOpcodeMask = 0xFFFFFF;

// Opcodes the interpreter gives a meaning to.
enum ESeqOp : uint32_t {
  // clang-format off
  opNop = 0, opTest = 1, opCall = 2, opNop3 = 3, opMov = 4, opClr = 5, opSet = 6, opAdd = 7, opAdc = 8,
  opSub = 9, opInc = 10, opDec = 11, opNeg = 12, opAnd = 13, opOr = 14, opXor = 15, opNot = 16,
  opRol = 17, opRor = 18, opRcl = 19, opRcr = 20, opShl = 21, opShr = 22, opSal = 23, opSar = 24,
  opRold = 25, opRord = 26, opRcld = 27, opRcrd = 28, opShld = 29, opShrd = 30, opSald = 31, opSard = 32,
  opJmp = 33, opJa = 34, opJb = 35, opJg = 36, opJl = 37, opJae = 38, opJbe = 39, opJge = 40, opJle = 41,
  opJz = 42, opJnz = 43, opJodd = 44, opJeven = 45, opJeq = 46, opJp = 47, opJnp = 48, opJneq = 49,
  opJneg = 50, opJc = 51, opJnc = 52, opRet = 53, opWait = 54, opRet2 = 55,
  opRolv = 56, opRorv = 57, opRclv = 58, opRcrv = 59, opShlv = 60, opShrv = 61, opSalv = 62, opSarv = 63,
  opRoldv = 64, opSardv = 71, opMul = 72, opDiv = 73, opMod = 74, opTcreate = 75, opTret = 76, opTwait = 77,
  // clang-format on
  opLsb = 78,
};

// Instruction word fields.
constexpr uint32_t SeqCountShift = 24;
constexpr uint32_t SeqSignedBit(int k) { return 1u << (25 + k); }   // k = 1, 2, 3
constexpr uint32_t SeqIndexedBit(int k) { return 1u << (28 + k); }  // k = 1, 2, 3

#define D_ okData
#define W_ okWord
#define N_ okNone
inline constexpr CSeqForm SeqForms[SeqOpcodeCount] = {
    {"NOP", {N_, N_, N_}},   {"TEST", {N_, N_, N_}},  {"CALL", {W_, N_, N_}},  {"NOP", {N_, N_, N_}},
    {"MOV", {D_, D_, N_}},   {"CLR", {D_, N_, N_}},   {"SET", {D_, N_, N_}},   {"ADD", {D_, D_, D_}},
    {"ADC", {D_, D_, D_}},   {"SUB", {D_, D_, D_}},   {"INC", {D_, N_, N_}},   {"DEC", {D_, N_, N_}},
    {"NEG", {D_, D_, N_}},   {"AND", {D_, D_, D_}},   {"OR", {D_, D_, D_}},    {"XOR", {D_, D_, D_}},
    {"NOT", {D_, D_, N_}},   {"ROL", {D_, W_, D_}},   {"ROR", {D_, W_, D_}},   {"RCL", {D_, W_, D_}},
    {"RCR", {D_, W_, D_}},   {"SHL", {D_, W_, D_}},   {"SHR", {D_, W_, D_}},   {"SAL", {D_, W_, D_}},
    {"SAR", {D_, W_, D_}},   {"ROLD", {D_, D_, W_}},  {"RORD", {D_, D_, W_}},  {"RCLD", {D_, D_, W_}},
    {"RCRD", {D_, D_, W_}},  {"SHLD", {D_, D_, W_}},  {"SHRD", {D_, D_, W_}},  {"SALD", {D_, D_, W_}},
    {"SARD", {D_, D_, W_}},  {"JMP", {W_, N_, N_}},   {"JA", {D_, D_, W_}},    {"JB", {D_, D_, W_}},
    {"JG", {D_, D_, W_}},    {"JL", {D_, D_, W_}},    {"JAE", {D_, D_, W_}},   {"JBE", {D_, D_, W_}},
    {"JGE", {D_, D_, W_}},   {"JLE", {D_, D_, W_}},   {"JZ", {D_, W_, N_}},    {"JNZ", {D_, W_, N_}},
    {"JODD", {D_, W_, N_}},  {"JEVEN", {D_, W_, N_}}, {"JEQ", {D_, D_, W_}},   {"JP", {D_, W_, N_}},
    {"JNP", {D_, W_, N_}},   {"JNEQ", {D_, D_, W_}},  {"JNEG", {D_, W_, N_}},  {"JC", {W_, N_, N_}},
    {"JNC", {W_, N_, N_}},   {"RET", {N_, N_, N_}},   {"WAIT", {N_, N_, N_}},  {"RET", {N_, N_, N_}},
    {"ROLV", {D_, D_, D_}},  {"RORV", {D_, D_, D_}},  {"RCLV", {D_, D_, D_}},  {"RCRV", {D_, D_, D_}},
    {"SHLV", {D_, D_, D_}},  {"SHRV", {D_, D_, D_}},  {"SALV", {D_, D_, D_}},  {"SARV", {D_, D_, D_}},
    {"ROLDV", {D_, D_, D_}}, {"RORDV", {D_, D_, D_}}, {"RCLDV", {D_, D_, D_}}, {"RCRDV", {D_, D_, D_}},
    {"SHLDV", {D_, D_, D_}}, {"SHRDV", {D_, D_, D_}}, {"SALDV", {D_, D_, D_}}, {"SARDV", {D_, D_, D_}},
    {"MUL", {D_, D_, D_}},   {"DIV", {D_, D_, D_}},   {"MOD", {D_, D_, D_}},   {"TCREATE", {W_, N_, N_}},
    {"TRET", {W_, N_, N_}},  {"TWAIT", {W_, N_, N_}}, {"LSB", {D_, D_, N_}},
};
#undef D_
#undef W_
#undef N_

// Kind of operand k (1..3) of an instruction with n operands. A form whose last operand is a
// word (jump target, count) keeps that word last when fewer operands are written: "JC target"
// and "JA A, B, target" alike end on their word.
constexpr EOperandKind SeqOperandKind(uint32_t opcode, uint32_t n, uint32_t k) {
  const CSeqForm& f = SeqForms[opcode];
  if (opcode >= opJmp && opcode <= opJnc) return k == n ? okWord : okData;
  EOperandKind kind = f.operand[k - 1];
  return kind == okNone ? okData : kind;
}

// Number of code words an instruction occupies, the instruction word included; 0 for an
// unknown opcode. The largest is 13 (three indexed data operands).
constexpr uint32_t SeqInstructionWords(uint32_t word) {
  uint32_t opcode = word & SeqOpcodeMask;
  if (opcode >= SeqOpcodeCount) return 0;
  uint32_t n = (word >> SeqCountShift) & 3, words = 1;
  for (uint32_t k = 1; k <= n; k++)
    words += SeqOperandKind(opcode, n, k) == okWord ? 1 : (word & SeqIndexedBit(int(k))) ? 4 : 2;
  return words;
}
constexpr uint32_t SeqMaxInstructionWords = 13;

}  // namespace seqtor
