// The CPU08 core alone: instructions as a table of cases (registers, memory, PC and
// cycles before and after one instruction), the instruction kinds, the port watching, and
// the runs that end at unknown opcodes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "simulators/Cpu68HC08/tests/test_env.h"

namespace hc08::test {
namespace {

// Address where the test programs are loaded. Expected results in the tables build on it: a BSR
// here stacks 8002h, so the rows list 02h at the higher stack address and 80h below it. Moving it
// means changing those literal bytes too.
constexpr uint16_t kOrg = 0x8000;

// Used for the state before a step and for the expected state after it. The fields are int so that
// -1 stays distinct from every real value, 0 and FFh included. Rows name fields with designated
// initialisers, which must follow the declaration order a, x, h, ccr, sp.
struct Regs {
  int a = -1, x = -1, h = -1, ccr = -1, sp = -1;  // -1: not set / not checked
};

// One row of kCases. Rows are filled by position, so the order of these members is part of the
// table's format.
struct Case {
  const char* name;
  // Bytes of exactly one instruction, prefix included: the length also gives the expected PC when
  // pc is -1.
  std::vector<uint8_t> code;
  Regs before;
  // Address and value pairs stored before the step: operands, stacked bytes, or the vector at
  // FFFCh and FFFDh for SWI.
  std::vector<std::pair<uint16_t, uint8_t>> memBefore;
  // A register left out here is still compared; it must keep the value it had before the step.
  Regs after;
  // A taken branch lands at kOrg plus the length plus the signed displacement. For {22h, 10h} that
  // is 8000h + 2 + 10h = 8012h; for {31h, 80h, FEh} it is 8003h - 2 = 8001h.
  int pc;  // -1: the next instruction
  // Only the cells listed here are compared, so a stray write elsewhere in memory goes unnoticed
  // by the table.
  std::vector<std::pair<uint16_t, uint8_t>> memAfter;
  unsigned cycles;
};

// Overlays the registers named in r and leaves the others alone, so {.sp = 0xFF} changes SP only.
// PC has no counterpart in Regs and is not touched. The test applies it twice, first to the
// machine and then to the copy that holds the expectation.
void Apply(Registers& to, const Regs& r) {
  // The test is >= 0, not nonzero, because 0 is a value that rows really set, as in the DECA row.
  if (r.a >= 0) to.a = uint8_t(r.a);
  if (r.x >= 0) to.x = uint8_t(r.x);
  if (r.h >= 0) to.h = uint8_t(r.h);
  if (r.ccr >= 0) to.ccr = uint8_t(r.ccr);
  // SP is the one 16-bit register here; narrowing it to a byte like the others would turn 1FFh
  // into FFh.
  if (r.sp >= 0) to.sp = uint16_t(r.sp);
}

// clang-format off
const Case kCases[] = {
  // branches and calls
  {"BRA FE loops on itself", {0x20, 0xFE}, {}, {}, {}, kOrg, {}, 3},
  {"BSR 00 continues with the return stacked", {0xAD, 0x00}, {.sp = 0xFF}, {}, {.sp = 0xFD}, kOrg + 2,
   {{0xFF, 0x02}, {0xFE, 0x80}}, 4},
  {"BSR backwards", {0xAD, 0x80}, {.sp = 0xFF}, {}, {.sp = 0xFD}, kOrg + 2 - 128, {{0xFF, 0x02}, {0xFE, 0x80}}, 4},
  {"JMP extended goes to the address itself", {0xCC, 0xF8, 0x00}, {}, {}, {}, 0xF800, {}, 3},
  {"JSR indexed stacks the next address, low byte higher", {0xFD}, {.x = 0x34, .h = 0x12, .sp = 0x1FF}, {},
   {.sp = 0x1FD}, 0x1234, {{0x1FF, 0x01}, {0x1FE, 0x80}}, 4},
  {"BIH never branches", {0x2F, 0x10}, {}, {}, {}, -1, {}, 3},
  {"BIL never branches", {0x2E, 0x10}, {}, {}, {}, -1, {}, 3},
  {"BHI with C and Z clear", {0x22, 0x10}, {.ccr = 0}, {}, {}, kOrg + 0x12, {}, 3},
  {"BLE when N differs from V", {0x93, 0x10}, {.ccr = kN}, {}, {}, kOrg + 0x12, {}, 3},
  {"BGT not taken when Z", {0x92, 0x10}, {.ccr = kZ}, {}, {}, -1, {}, 3},
  {"BMS on I", {0x2D, 0x04}, {.ccr = kI}, {}, {}, kOrg + 6, {}, 3},
  {"CBEQA #FF branches when A is FF", {0x41, 0xFF, 0x10}, {.a = 0xFF, .ccr = 0}, {}, {.ccr = 0}, kOrg + 0x13, {}, 4},
  {"CBEQA leaves CCR when not equal", {0x41, 0x01, 0x10}, {.a = 0x02, .ccr = kC}, {}, {.ccr = kC}, -1, {}, 4},
  {"CBEQ direct reads 0080h", {0x31, 0x80, 0x05}, {.a = 0x42}, {{0x80, 0x42}}, {}, kOrg + 8, {}, 5},
  {"CBEQ displacement FE branches backwards", {0x31, 0x80, 0xFE}, {.a = 0x42}, {{0x80, 0x42}}, {}, kOrg + 1, {}, 5},
  {"CBEQX immediate", {0x51, 0x07, 0x02}, {.x = 0x07}, {}, {}, kOrg + 5, {}, 4},
  {"CBEQ X+ increments HX", {0x71, 0x02}, {.a = 0x11, .x = 0xFF, .h = 0x00}, {{0xFF, 0x11}},
   {.x = 0x00, .h = 0x01}, kOrg + 4, {}, 4},
  {"CBEQ 8-bit offset, X+", {0x61, 0x10, 0x02}, {.a = 0x11, .x = 0x00, .h = 0x02}, {{0x210, 0x12}},
   {.x = 0x01, .h = 0x02}, -1, {}, 5},
  {"CBEQ stack offset", {0x9E, 0x61, 0x01, 0x02}, {.a = 0x33, .sp = 0x1F0}, {{0x1F1, 0x33}}, {}, kOrg + 6, {}, 6},
  {"BRSET branches on the bit and leaves C", {0x0E, 0x40, 0x03}, {.ccr = 0}, {{0x40, 0x80}}, {.ccr = 0},
   kOrg + 6, {}, 5},
  {"BRCLR 0 not taken, C kept", {0x01, 0x40, 0x03}, {.ccr = kC}, {{0x40, 0x01}}, {.ccr = kC}, -1, {}, 5},
  {"BSET 7", {0x1E, 0x40}, {}, {{0x40, 0x01}}, {}, -1, {{0x40, 0x81}}, 4},
  {"BCLR 0", {0x11, 0x40}, {}, {{0x40, 0xFF}}, {}, -1, {{0x40, 0xFE}}, 4},
  // arithmetic in several addressing modes
  {"ADD immediate: H, V, C", {0xAB, 0x88}, {.a = 0x88, .ccr = 0}, {}, {.a = 0x10, .ccr = kV | kC | kH}, -1, {}, 2},
  {"ADD stack 8-bit behaves as immediate", {0x9E, 0xEB, 0x02}, {.a = 0x88, .ccr = 0, .sp = 0x100},
   {{0x102, 0x88}}, {.a = 0x10, .ccr = kV | kC | kH}, -1, {}, 4},
  {"ADD stack 16-bit", {0x9E, 0xDB, 0x01, 0x00}, {.a = 0x01, .ccr = 0, .sp = 0x100}, {{0x200, 0x7F}},
   {.a = 0x80, .ccr = kN | kV | kH}, -1, {}, 5},
  {"ADC adds the carry", {0xA9, 0x00}, {.a = 0xFF, .ccr = kC}, {}, {.a = 0x00, .ccr = kZ | kC | kH}, -1, {}, 2},
  {"AND stack 8-bit", {0x9E, 0xE4, 0x01}, {.a = 0xF0, .ccr = kV | kC, .sp = 0x100}, {{0x101, 0x3C}},
   {.a = 0x30, .ccr = kC}, -1, {}, 4},
  {"CMP stack 8-bit borrows", {0x9E, 0xE1, 0x01}, {.a = 0x10, .ccr = 0, .sp = 0x100}, {{0x101, 0x20}},
   {.a = 0x10, .ccr = kN | kC}, -1, {}, 4},
  {"SUB overflow", {0xA0, 0x01}, {.a = 0x80, .ccr = 0}, {}, {.a = 0x7F, .ccr = kV}, -1, {}, 2},
  {"SBC with borrow in", {0xA2, 0x00}, {.a = 0x00, .ccr = kC}, {}, {.a = 0xFF, .ccr = kN | kC}, -1, {}, 2},
  {"CPX extended", {0xC3, 0x12, 0x34}, {.x = 0x05, .ccr = 0}, {{0x1234, 0x05}}, {.ccr = kZ}, -1, {}, 4},
  {"LDA 16-bit index offset wraps at 64 KB", {0xD6, 0xFF, 0xFF}, {.x = 0x01, .h = 0x00}, {{0x0000, 0x5A}},
   {.a = 0x5A}, -1, {}, 4},
  {"LDX direct", {0xBE, 0x80}, {.ccr = kV}, {{0x80, 0x80}}, {.x = 0x80, .ccr = kN}, -1, {}, 3},
  {"BIT sets Z without changing A", {0xA5, 0x0F}, {.a = 0xF0, .ccr = 0}, {}, {.a = 0xF0, .ccr = kZ}, -1, {}, 2},
  // stores: this model's cycle counts
  {"STA direct", {0xB7, 0x80}, {.a = 0x00, .ccr = kN}, {}, {.ccr = kZ}, -1, {{0x80, 0x00}}, 2},
  {"STA extended", {0xC7, 0x12, 0x34}, {.a = 0x81, .ccr = 0}, {}, {.ccr = kN}, -1, {{0x1234, 0x81}}, 3},
  {"STA 16-bit offset", {0xD7, 0x01, 0x00}, {.a = 0x81, .x = 0x10, .h = 0, .ccr = 0}, {}, {.ccr = kN}, -1, {{0x110, 0x81}}, 4},
  {"STA 8-bit offset", {0xE7, 0x10}, {.a = 0x81, .x = 0x10, .h = 0, .ccr = 0}, {}, {.ccr = kN}, -1, {{0x20, 0x81}}, 5},
  {"STX no offset", {0xFF}, {.x = 0x20, .h = 0}, {}, {}, -1, {{0x20, 0x20}}, 2},
  {"STX stack 16-bit", {0x9E, 0xDF, 0x00, 0x01}, {.x = 0x77, .sp = 0x100}, {}, {}, -1, {{0x101, 0x77}}, 4},
  {"STA stack 8-bit", {0x9E, 0xE7, 0x01}, {.a = 0x66, .sp = 0x100}, {}, {}, -1, {{0x101, 0x66}}, 4},
  // read-modify-write
  {"COM sets C and clears V", {0x43}, {.a = 0x0F, .ccr = kV}, {}, {.a = 0xF0, .ccr = kN | kC}, -1, {}, 1},
  {"LSR: V = N xor C", {0x44}, {.a = 0x01, .ccr = 0}, {}, {.a = 0x00, .ccr = kZ | kC | kV}, -1, {}, 1},
  {"ASR keeps the sign: V = N xor C", {0x47}, {.a = 0x80, .ccr = 0}, {}, {.a = 0xC0, .ccr = kN | kV}, -1, {}, 1},
  {"LSL into C", {0x48}, {.a = 0xC0, .ccr = 0}, {}, {.a = 0x80, .ccr = kN | kC}, -1, {}, 1},
  {"ROL through C", {0x59}, {.x = 0x80, .ccr = kC}, {}, {.x = 0x01, .ccr = kC | kV}, -1, {}, 1},
  {"ROR through C", {0x46}, {.a = 0x01, .ccr = kC}, {}, {.a = 0x80, .ccr = kN | kC}, -1, {}, 1},
  {"NEG of 80h overflows", {0x40}, {.a = 0x80, .ccr = 0}, {}, {.a = 0x80, .ccr = kN | kV | kC}, -1, {}, 1},
  {"NEG of 0 clears C", {0x50}, {.x = 0x00, .ccr = kC}, {}, {.x = 0x00, .ccr = kZ}, -1, {}, 1},
  {"INC to 80h overflows", {0x3C, 0x40}, {.ccr = 0}, {{0x40, 0x7F}}, {.ccr = kN | kV}, -1, {{0x40, 0x80}}, 4},
  {"DEC to 7Fh overflows", {0x6A, 0x01}, {.x = 0x3F, .h = 0, .ccr = 0}, {{0x40, 0x80}}, {.ccr = kV}, -1,
   {{0x40, 0x7F}}, 4},
  {"TST no offset", {0x7D}, {.x = 0x40, .h = 0, .ccr = kV | kC}, {{0x40, 0x00}}, {.ccr = kZ | kC}, -1, {}, 2},
  {"CLR stack 8-bit", {0x9E, 0x6F, 0x01}, {.ccr = kN | kV, .sp = 0x100}, {{0x101, 0x55}}, {.ccr = kZ}, -1,
   {{0x101, 0x00}}, 4},
  {"INC stack 8-bit", {0x9E, 0x6C, 0x01}, {.sp = 0x100}, {{0x101, 0x05}}, {}, -1, {{0x101, 0x06}}, 5},
  // moves and the 16-bit index
  {"MOV direct to direct", {0x4E, 0x40, 0x41}, {.ccr = kV}, {{0x40, 0x80}}, {.ccr = kN}, -1, {{0x41, 0x80}}, 5},
  {"MOV immediate to direct", {0x6E, 0x00, 0x41}, {.ccr = 0}, {}, {.ccr = kZ}, -1, {{0x41, 0x00}}, 4},
  {"MOV direct to X+", {0x5E, 0x40}, {.x = 0x50, .h = 0}, {{0x40, 0x12}}, {.x = 0x51}, -1, {{0x50, 0x12}}, 4},
  {"MOV X+ to direct", {0x7E, 0x40}, {.x = 0xFF, .h = 0xFF}, {{0xFFFF, 0x12}}, {.x = 0x00, .h = 0x00}, -1,
   {{0x40, 0x12}}, 4},
  {"LDHX immediate", {0x45, 0x80, 0x01}, {.ccr = 0}, {}, {.x = 0x01, .h = 0x80, .ccr = kN}, -1, {}, 3},
  {"LDHX direct", {0x55, 0x40}, {.ccr = kV}, {{0x40, 0x00}, {0x41, 0x00}}, {.x = 0, .h = 0, .ccr = kZ}, -1, {}, 4},
  {"STHX direct", {0x35, 0x40}, {.x = 0x34, .h = 0x12}, {}, {}, -1, {{0x40, 0x12}, {0x41, 0x34}}, 4},
  {"AIS #FF decrements SP", {0xA7, 0xFF}, {.sp = 0x100}, {}, {.sp = 0xFF}, -1, {}, 2},
  {"AIX #80 subtracts 128", {0xAF, 0x80}, {.x = 0x00, .h = 0x01}, {}, {.x = 0x80, .h = 0x00}, -1, {}, 2},
  {"TSX and TXS are off by one", {0x95}, {.sp = 0x1FF}, {}, {.x = 0x00, .h = 0x02}, -1, {}, 2},
  {"TXS", {0x94}, {.x = 0x00, .h = 0x02}, {}, {.sp = 0x1FF}, -1, {}, 2},
  {"PSHA at SP 0 writes address 0 without port activity", {0x87}, {.a = 0x5A, .sp = 0x0000}, {},
   {.sp = 0xFFFF}, -1, {{0x0000, 0x5A}}, 2},
  {"PULH", {0x8A}, {.sp = 0xFF}, {{0x100, 0x77}}, {.h = 0x77, .sp = 0x100}, -1, {}, 2},
  // the remaining operations, each once
  {"EOR immediate clears V, keeps C", {0xA8, 0xFF}, {.a = 0x0F, .ccr = kV | kC}, {}, {.a = 0xF0, .ccr = kN | kC}, -1,
   {}, 2},
  {"ORA direct", {0xBA, 0x40}, {.a = 0x01, .ccr = kV}, {{0x40, 0x80}}, {.a = 0x81, .ccr = kN}, -1, {}, 3},
  {"LDA immediate zero", {0xA6, 0x00}, {.a = 0x55, .ccr = kN | kV}, {}, {.a = 0x00, .ccr = kZ}, -1, {}, 2},
  {"CLRA", {0x4F}, {.a = 0x55, .ccr = kN | kV | kC}, {}, {.a = 0x00, .ccr = kZ | kC}, -1, {}, 1},
  {"INCX wraps to zero", {0x5C}, {.x = 0xFF, .ccr = 0}, {}, {.x = 0x00, .ccr = kZ}, -1, {}, 1},
  {"DECA wraps", {0x4A}, {.a = 0x00, .ccr = 0}, {}, {.a = 0xFF, .ccr = kN}, -1, {}, 1},
  {"TSTA clears V, keeps C", {0x4D}, {.a = 0x80, .ccr = kV | kC}, {}, {.ccr = kN | kC}, -1, {}, 1},
  {"CLC", {0x98}, {.ccr = kC | kZ}, {}, {.ccr = kZ}, -1, {}, 1},
  {"SEC", {0x99}, {.ccr = 0}, {}, {.ccr = kC}, -1, {}, 1},
  {"CLI", {0x9A}, {.ccr = kI}, {}, {.ccr = 0}, -1, {}, 2},
  {"TXA leaves CCR", {0x9F}, {.a = 0x00, .x = 0x80, .ccr = kZ}, {}, {.a = 0x80, .ccr = kZ}, -1, {}, 1},
  {"NOP", {0x9D}, {}, {}, {}, -1, {}, 1},
  {"PSHX", {0x89}, {.x = 0x12, .sp = 0x100}, {}, {.sp = 0xFF}, -1, {{0x100, 0x12}}, 2},
  {"PSHH", {0x8B}, {.h = 0x34, .sp = 0x100}, {}, {.sp = 0xFF}, -1, {{0x100, 0x34}}, 2},
  {"PULA", {0x86}, {.sp = 0xFF}, {{0x100, 0x56}}, {.a = 0x56, .sp = 0x100}, -1, {}, 2},
  {"PULX", {0x88}, {.sp = 0xFF}, {{0x100, 0x78}}, {.x = 0x78, .sp = 0x100}, -1, {}, 2},
  {"BRN never branches", {0x21, 0x10}, {.ccr = 0}, {}, {}, -1, {}, 3},
  {"BCC taken", {0x24, 0x04}, {.ccr = 0}, {}, {}, kOrg + 6, {}, 3},
  {"BCS not taken", {0x25, 0x04}, {.ccr = 0}, {}, {}, -1, {}, 3},
  {"BEQ taken", {0x27, 0x02}, {.ccr = kZ}, {}, {}, kOrg + 4, {}, 3},
  {"BNE not taken", {0x26, 0x02}, {.ccr = kZ}, {}, {}, -1, {}, 3},
  {"BPL taken", {0x2A, 0x02}, {.ccr = 0}, {}, {}, kOrg + 4, {}, 3},
  {"BMI not taken", {0x2B, 0x02}, {.ccr = 0}, {}, {}, -1, {}, 3},
  {"BHCS taken", {0x29, 0x02}, {.ccr = kH}, {}, {}, kOrg + 4, {}, 3},
  {"BHCC not taken", {0x28, 0x02}, {.ccr = kH}, {}, {}, -1, {}, 3},
  {"BLS on C", {0x23, 0x02}, {.ccr = kC}, {}, {}, kOrg + 4, {}, 3},
  {"BMC with I clear", {0x2C, 0x02}, {.ccr = 0}, {}, {}, kOrg + 4, {}, 3},
  {"BGE when N equals V", {0x90, 0x02}, {.ccr = kN | kV}, {}, {}, kOrg + 4, {}, 3},
  {"BLT when N differs from V", {0x91, 0x02}, {.ccr = kN}, {}, {}, kOrg + 4, {}, 3},
  {"JMP direct", {0xBC, 0x40}, {}, {}, {}, 0x0040, {}, 2},
  {"JSR direct", {0xBD, 0x40}, {.sp = 0xFF}, {}, {.sp = 0xFD}, 0x0040, {{0xFF, 0x02}, {0xFE, 0x80}}, 4},
  {"SWI stacks PC, X, A, CCR and sets I", {0x83}, {.a = 0x11, .x = 0x22, .ccr = kC, .sp = 0x1FF},
   {{0xFFFC, 0x90}, {0xFFFD, 0x00}}, {.ccr = kC | kI, .sp = 0x1FA}, 0x9000,
   {{0x1FF, 0x01}, {0x1FE, 0x80}, {0x1FD, 0x22}, {0x1FC, 0x11}, {0x1FB, kC}}, 9},
  {"RTI pulls CCR, A, X and PC", {0x80}, {.a = 0, .x = 0, .ccr = kI, .sp = 0x1FA},
   {{0x1FB, 0x61}, {0x1FC, 0x11}, {0x1FD, 0x22}, {0x1FE, 0x12}, {0x1FF, 0x34}}, {.a = 0x11, .x = 0x22, .ccr = 0x61,
   .sp = 0x1FF}, 0x1234, {}, 7},
  // the rest
  {"MUL", {0x42}, {.a = 0xFF, .x = 0xFF, .ccr = kH | kC}, {}, {.a = 0x01, .x = 0xFE, .ccr = 0}, -1, {}, 5},
  {"DIV", {0x52}, {.a = 0x07, .x = 0x02, .h = 0x01, .ccr = kC}, {}, {.a = 0x83, .h = 0x01, .ccr = 0}, -1, {}, 7},
  {"DIV to a zero quotient sets Z", {0x52}, {.a = 0x01, .x = 0x02, .h = 0x00, .ccr = 0}, {},
   {.a = 0x00, .h = 0x01, .ccr = kZ}, -1, {}, 7},
  {"DIV by zero leaves A and H, sets C and Z", {0x52}, {.a = 0x12, .x = 0x00, .h = 0x34, .ccr = 0}, {},
   {.a = 0x12, .h = 0x34, .ccr = kC | kZ}, -1, {}, 7},
  {"NSA", {0x62}, {.a = 0x12}, {}, {.a = 0x21}, -1, {}, 3},
  {"DAA adjusts and writes only C", {0x72}, {.a = 0x9A, .ccr = kN | kV}, {}, {.a = 0x00, .ccr = kN | kV | kC}, -1,
   {}, 2},
  {"DAA after a half carry", {0x72}, {.a = 0x10, .ccr = kH | kZ}, {}, {.a = 0x16, .ccr = kH | kZ}, -1, {}, 2},
  {"TAP sets bits 5 and 6", {0x84}, {.a = 0x01}, {}, {.ccr = 0x61}, -1, {}, 2},
  {"TPA reads bits 5 and 6 as 1", {0x85}, {.ccr = kC}, {}, {.a = 0x61}, -1, {}, 1},
  {"RSP keeps SP's high byte", {0x9C}, {.sp = 0x1234}, {}, {.sp = 0x12FF}, -1, {}, 1},
  {"STOP clears I and goes on", {0x8E}, {.ccr = kI | kC}, {}, {.ccr = kC}, -1, {}, 1},
  {"WAIT clears I and goes on", {0x8F}, {.ccr = kI}, {}, {.ccr = 0}, -1, {}, 1},
  {"SEI", {0x9B}, {.ccr = 0}, {}, {.ccr = kI}, -1, {}, 2},
  {"TAX", {0x97}, {.a = 0x80, .ccr = 0}, {}, {.x = 0x80, .ccr = 0}, -1, {}, 1},
  {"RTS pulls the high byte first", {0x81}, {.sp = 0xFD}, {{0xFE, 0x12}, {0xFF, 0x34}}, {.sp = 0xFF}, 0x1234, {}, 4},
};
// clang-format on

TEST(Core68HC08, Instructions) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each row keeps registers, memory and counters of one case out of the
    // next; the checks on the totals below depend on it.
    Machine m;
    for (size_t i = 0; i < c.code.size(); ++i) m.s.mem[uint16_t(kOrg + i)] = c.code[i];
    Apply(m.s.r, c.before);
    // Stored after the code, so a pair that named an address inside the instruction would replace
    // one of its bytes.
    for (auto [a, v] : c.memBefore) m.s.mem[a] = v;
    // The copy must be taken after the row's starting values are in and before the step runs. That
    // is what makes an unlisted register mean "unchanged": for BSR, after names only SP, so A, X,
    // H and CCR are compared with their starting values.
    Registers expect = m.s.r;
    Apply(expect, c.after);
    m.Step();
    // An opcode the core does not know ends the run with nothing counted, and then the register
    // checks would say little. ASSERT leaves the whole test function, so the rows after a failing
    // one are not run.
    ASSERT_EQ(m.env.instructionsValue, 1u);
    EXPECT_EQ(m.s.r.a, expect.a);
    EXPECT_EQ(m.s.r.x, expect.x);
    EXPECT_EQ(m.s.r.h, expect.h);
    EXPECT_EQ(m.s.r.ccr, expect.ccr);
    EXPECT_EQ(m.s.r.sp, expect.sp);
    // PC is checked apart from expect, whose pc still holds the address before the step. With pc
    // at -1 the target is the byte after the instruction, 8001h for NOP.
    EXPECT_EQ(m.s.r.pc, c.pc >= 0 ? unsigned(c.pc) : unsigned(kOrg + c.code.size()));
    for (auto [a, v] : c.memAfter) EXPECT_EQ(m.s.mem[a], v) << "at " << a;
    // The row's cycles can be compared with the running total because one instruction has run on a
    // new machine. The next check requires the Env to have received the same number.
    EXPECT_EQ(m.s.cycles, c.cycles);
    EXPECT_EQ(m.env.tacktsValue, c.cycles);
  }
}

}  // namespace
}  // namespace hc08::test

namespace hc08::test {
namespace {

// Covers both ways a reset can go: with a start address given to the machine, and with a state
// that holds no program. On the second, InitState has to come before ResetState, and the loops
// check that every outside word is all ones, the undriven level that PinLevels also uses.
TEST(Core68HC08, ResetVectorAndEmptyMemory) {
  Machine m(0x1234);
  EXPECT_EQ(m.s.r.pc, 0x1234);
  auto empty = std::make_unique<State>();
  InitState(*empty);
  ResetState(*empty);
  EXPECT_EQ(empty->r.pc, 0);  // the first instruction is the byte at 0000h (port A)
  for (uint32_t w : empty->outside) EXPECT_EQ(w, 0xFFFFFFFFu);
  for (const sim::OutputWord& w : empty->own) EXPECT_EQ(w.Size, 1u);
}

// The kinds and cycles the hook sees: 255 once per run, then those of each instruction.
TEST(Core68HC08, KindsAndCycles) {
  // BSR to a subroutine that runs SWI (handler: RTI), then RTS; JMP; a branch.
  Machine m(kOrg, {0xAD, 0x04,        // 8000 BSR 8006
                   0xCC, 0x80, 0x00,  // 8002 JMP 8000
                   0x9D,              // 8005
                   0x83,              // 8006 SWI
                   0x81,              // 8007 RTS
                   0x20, 0xFE});      // 8008
  // The handler is a lone RTI, so the SWI in the subroutine comes straight back to the RTS at
  // 8007h.
  m.Load(0x9000, {0x80});             // RTI
  // The SWI vector is stored high byte first: 90h at FFFCh and 00h at FFFDh give 9000h.
  m.s.mem[0xFFFC] = 0x90;
  m.s.mem[0xFFFD] = 0x00;
  // Five instructions run: BSR, SWI, RTI, RTS, JMP. PC goes 8000h, 8006h, 9000h, 8007h, 8002h and
  // back to 8000h; the NOP at 8005h and the branch at 8008h are not reached.
  m.Step(5);
  // After the leading 255 come two calls (BSR, SWI), two returns (RTI, RTS) and the jump. Calls
  // and returns balance, which is what lets a debugger's step over treat SWI like a subroutine
  // call.
  EXPECT_EQ(m.env.kinds, (std::vector<unsigned>{255, 1, 1, 3, 3, 5}));
  // Entries line up with kinds: 0 goes with the 255 that opens the run, then each instruction has
  // its own count, not a running total.
  EXPECT_EQ(m.env.cycles, (std::vector<unsigned>{0, 4, 9, 7, 4, 3}));
  EXPECT_EQ(m.s.r.pc, kOrg);
  EXPECT_EQ(m.env.tacktsValue, 4u + 9 + 7 + 4 + 3);
  // Without this, front() would still be the 255 of the first run and the check below would pass
  // whatever the second run reported.
  m.env.kinds.clear();
  m.Step(1);
  EXPECT_EQ(m.env.kinds.front(), 255u);  // a new run starts with 255 again
}

// The handler overwrites A and X and sets I, so the final checks can only pass if RTI brings the
// values back from the stack.
TEST(Core68HC08, SwiThenRtiRestores) {
  Machine m(kOrg, {0x83, 0x9D});
  m.Load(0x9000, {0xA6, 0x00, 0xAE, 0x00, 0x9B, 0x80});  // LDA #0, LDX #0, SEI, RTI
  m.s.mem[0xFFFC] = 0x90;
  m.s.mem[0xFFFD] = 0x00;
  m.s.r.a = 0x12;
  m.s.r.x = 0x34;
  m.s.r.ccr = kC | kN;
  // Five bytes are pushed from here down, each stored before SP is decremented. They fill 200h to
  // 1FCh and leave SP at 1FBh, one below the last byte.
  m.s.r.sp = 0x200;
  // Runs the SWI alone, so the stack frame can be examined before the handler starts.
  m.Step(1);
  EXPECT_EQ(m.s.r.ccr, kC | kN | kI);
  EXPECT_EQ(m.s.r.sp, 0x1FB);
  EXPECT_EQ(m.s.mem[0x200], 0x01);  // PC low first
  EXPECT_EQ(m.s.mem[0x1FF], 0x80);
  EXPECT_EQ(m.s.mem[0x1FE], 0x34);
  EXPECT_EQ(m.s.mem[0x1FD], 0x12);
  // The byte is CCR as held, 05h; bits 5 and 6 are not forced to 1 as TPA does when it copies CCR
  // to A.
  EXPECT_EQ(m.s.mem[0x1FC], kC | kN);
  // Four steps are the whole handler: LDA, LDX, SEI, RTI. PC then rests on the NOP after the SWI,
  // which has not run yet.
  m.Step(4);
  EXPECT_EQ(m.s.r.pc, kOrg + 1);
  EXPECT_EQ(m.s.r.a, 0x12);
  EXPECT_EQ(m.s.r.x, 0x34);
  EXPECT_EQ(m.s.r.ccr, kC | kN);
  EXPECT_EQ(m.s.r.sp, 0x200);
}

// The flag is raised before the run begins, and a count of 0 shows that it is looked at before the
// first instruction, also when no hook is in use.
TEST(Core68HC08, StopFlagWithoutHook) {
  Machine m(kOrg, {0x20, 0xFE});
  m.env.hook = false;
  m.env.stop = true;
  m.Step();
  EXPECT_EQ(m.env.instructionsValue, 0u);
}

// Unknown opcodes, among them the published instructions this model leaves out: the run
// ends with the message, PC on the opcode and nothing counted.
TEST(Core68HC08, UnknownInstructions) {
  // clang-format off
  const std::vector<std::vector<uint8_t>> codes = {
      {0x32}, {0x9E, 0x00}, {0x9E, 0x9E}, {0x9E, 0x6B, 0x01, 0x02}, {0x3B, 0x40, 0x00}, {0x4B, 0x00},
      {0x65, 0x12, 0x34},   {0x75, 0x40}, {0x8C},       {0x8D},           {0x96},            {0xAC}};
  // clang-format on
  for (const auto& code : codes) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character. The
    // three rows that start with 9Eh all show as 158.
    SCOPED_TRACE(int(code[0]));
    Machine m;
    for (size_t i = 0; i < code.size(); ++i) m.s.mem[kOrg + i] = code[i];
    // Three instructions are asked for, but the run has to end at the first. One message, not
    // three, shows that the opcode is not tried again.
    m.Step(3);
    // For a prefixed code this means the 9Eh itself: after {9Eh, 6Bh, ...} PC is 8000h, not 8001h.
    EXPECT_EQ(m.s.r.pc, kOrg);
    EXPECT_EQ(m.env.instructionsValue, 0u);
    EXPECT_EQ(m.env.texts, (std::vector<std::string>{"2:Unknown instruction"}));
  }
}

// LDA immediate is placed with its opcode in the last cell of the space. Its operand comes from
// 0000h, and PC goes from FFFFh by 2 to 0001h, so both the fetch and the PC update must work
// modulo 64 K.
TEST(Core68HC08, AddressesWrapAt64K) {
  // An instruction whose bytes run past FFFFh continues at 0000h.
  Machine m(0xFFFF, {0xA6});
  m.s.mem[0x0000] = 0x5A;
  m.Step();
  EXPECT_EQ(m.s.r.a, 0x5A);
  EXPECT_EQ(m.s.r.pc, 0x0001);
}

// Which port words each instruction asks the host to refresh, and which it reports as
// changed, in order.
TEST(Core68HC08, PortWatching) {
  // Hides the outer Case inside this test. Registers and results are not compared here, only the
  // port traffic.
  struct Case {
    const char* name;
    std::vector<uint8_t> code;
    // hx is split into H and X below. sp is given for the push and pull rows: from SP 0000h, PSHA
    // writes 0000h and PULA reads 0001h, the addresses of ports A and B, and still no port
    // activity is expected.
    uint16_t hx, sp;
    // Compared as a whole list, so a missing, extra or reordered entry fails. An empty list means
    // that no port may be touched.
    std::vector<std::string> access;
  } cases[] = {
      {"INC of port B", {0x3C, 0x01}, 0, 0xFF, {"read B", "write B"}},
      {"LDHX from 0000h reads A and B", {0x55, 0x00}, 0, 0xFF, {"read A", "read B"}},
      {"STHX to 0000h writes A then B", {0x35, 0x00}, 0, 0xFF, {"write A", "write B"}},
      {"STA to 0000h", {0xB7, 0x00}, 0, 0xFF, {"write A"}},
      {"CLR does not read", {0x3F, 0x03}, 0, 0xFF, {"write D"}},
      {"LDA of port D", {0xB6, 0x03}, 0, 0xFF, {"read D"}},
      {"address 2 is not a port", {0xB6, 0x02}, 0, 0xFF, {}},
      {"BSET reads and writes", {0x10, 0x00}, 0, 0xFF, {"read A", "write A"}},
      {"BRSET reads", {0x02, 0x01, 0x00}, 0, 0xFF, {"read B"}},
      {"MOV reads its source, writes its destination", {0x4E, 0x01, 0x03}, 0, 0xFF, {"read B", "write D"}},
      {"indexed read through HX", {0xF6}, 0x0003, 0xFF, {"read D"}},
      {"each port refreshed once per instruction", {0x61, 0x00, 0x00}, 0x0001, 0xFF, {"read B"}},
      {"PSHA at SP 0000h: no port activity", {0x87}, 0, 0x0000, {}},
      {"PULA from 0001h: no port activity", {0x86}, 0, 0x0000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    for (size_t i = 0; i < c.code.size(); ++i) m.s.mem[kOrg + i] = c.code[i];
    // The high byte goes to H and the low byte to X: 0003h gives H = 0 and X = 3, which points ,X
    // at port D.
    m.s.r.h = uint8_t(c.hx >> 8);
    m.s.r.x = uint8_t(c.hx);
    m.s.r.sp = c.sp;
    m.Step();
    // Needed for the rows with an empty list: an instruction that did not run would leave no
    // accesses either.
    EXPECT_EQ(m.env.instructionsValue, 1u);
    EXPECT_EQ(m.env.access, c.access);
  }
}

// Pins: an input reads 1 undriven and 0 when driven low; an output reads its latch.
TEST(Core68HC08, PinLevels) {
  // Calls the two pin functions directly, without running an instruction. Their last argument is
  // the port's index, 0 for A and 1 for B, and it also selects the entry in own and outside.
  Machine m;
  State& s = m.s;
  s.mem[kDdrB] = 0xF0;  // upper nibble outputs
  s.mem[kPortB] = 0x50;
  Core<TestEnv>::PinBeforeRead(s, m.env, 1);
  // The upper two bytes carry the pin levels, here twice 5Fh: outputs 4 to 7 show the latch, 50h,
  // and the undriven inputs 0 to 3 read 1, giving 0Fh. The low byte has a bit for each of the
  // eight pins.
  EXPECT_EQ(s.own[1].Contact, 0x5F5F00FFu);
  s.outside[1] = 0xFFFFFFFFu;
  Core<TestEnv>::PinAfterWrite(s, m.env, 1);
  // The port cell takes output bits from the latch and input bits from outside: (50h & F0h) | (FFh
  // & 0Fh) = 5Fh.
  EXPECT_EQ(s.mem[kPortB], 0x5F);
  // The outside drives pins 0 and 7 low: input 0 reads 0, output 7 keeps its latch.
  s.outside[1] = 0xFFFFFFFFu & ~(0x81u << 16) & ~(0x81u << 24);
  // The levels from outside are now 7Eh, and only the input bits follow them: (5Fh & F0h) | (7Eh &
  // 0Fh) = 5Eh.
  Core<TestEnv>::PinAfterWrite(s, m.env, 1);
  EXPECT_EQ(s.mem[kPortB], 0x5E);
  // Port A has seven pins.
  s.mem[kDdrA] = 0xFF;
  // Bit 7 is set in the latch and in the direction register on purpose of the check below: it must
  // not appear in any byte of the contact word, which therefore has 7Fh where port B could have
  // FFh.
  s.mem[kPortA] = 0xFF;
  Core<TestEnv>::PinBeforeRead(s, m.env, 0);
  EXPECT_EQ(s.own[0].Contact, 0x7F7F007Fu);
}

}  // namespace
}  // namespace hc08::test
