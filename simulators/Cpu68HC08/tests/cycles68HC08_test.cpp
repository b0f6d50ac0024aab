// The cycles of every opcode against the published CPU08 opcode map, written here apart
// from the forms table: one string per row of the map (low nibble 0..F), '-' where the map
// has no instruction. STA and STX take this model's own counts (docs/processors.md); the
// rows give those in their places.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "simulators/Cpu68HC08/forms68HC08.h"

namespace {

// clang-format off
constexpr const char* kMainPage[16] = {
  "5555555555555555",  // 0x  BRSET/BRCLR n
  "4444444444444444",  // 1x  BSET/BCLR n
  "3333333333333333",  // 2x  branches
  "45-44444444543-3",  // 3x  direct: NEG CBEQ - COM LSR STHX ROR ASR LSL ROL DEC DBNZ INC TST - CLR
  "1451131111131151",  // 4x  A: NEGA CBEQA MUL COMA LSRA LDHX# RORA ASRA LSLA ROLA DECA DBNZA INCA TSTA MOV CLRA
  "1471141111131141",  // 5x  X: NEGX CBEQX DIV COMX LSRX LDHX RORX ASRX LSLX ROLX DECX DBNZX INCX TSTX MOV CLRX
  "4534434444454343",  // 6x  8-bit index offset: NEG CBEQ NSA COM LSR CPHX# ... DBNZ INC TST MOV CLR
  "3423343333343242",  // 7x  no offset: NEG CBEQ DAA COM LSR CPHX ... DBNZ INC TST MOV CLR
  "74-9212222221-11",  // 8x  RTI RTS - SWI TAP TPA PULA PSHA PULX PSHX PULH PSHH CLRH - STOP WAIT
  "333322-1112211-1",  // 9x  BGE BLT BGT BLE TXS TSX - TAX CLC SEC CLI SEI RSP NOP (prefix) TXA
  "222222222222-422",  // Ax  immediate; AIS, BSR, AIX
  "3333333233332432",  // Bx  direct (STA 2, STX 2 here; published 3)
  "4444444344443543",  // Cx  extended (STA 3, STX 3 here; published 4)
  "4444444444444644",  // Dx  16-bit index offset
  "3333333533333535",  // Ex  8-bit index offset (STA 5, STX 5 here; published 3)
  "2222222222222422",  // Fx  no offset
};
// The page behind 9Eh: rows 6x, Dx and Ex; every other row is empty.
constexpr const char* kPrefixRow6 = "56-55-55555654-4";  // 8-bit stack offset RMW, CBEQ, DBNZ
constexpr const char* kPrefixRowD = "555555545555--54";  // 16-bit stack offset (STA 4, STX 4 here; published 5)
constexpr const char* kPrefixRowE = "444444444444--44";  // 8-bit stack offset
// clang-format on

char Expected(int page, int code) {
  const int row = code >> 4, column = code & 15;
  if (page == 0) return kMainPage[row][column];
  if (row == 6) return kPrefixRow6[column];
  if (row == 0xD) return kPrefixRowD[column];
  if (row == 0xE) return kPrefixRowE[column];
  return '-';
}

TEST(Cycles68HC08, EveryOpcodeTakesThePublishedCount) {
  for (int page = 0; page < 2; ++page) {
    for (int code = 0; code < 256; ++code) {
      const hc08::Form& f = hc08::kForms[std::size_t(page * 256 + code)];
      char where[16];
      std::snprintf(where, sizeof where, page ? "9E%02X" : "%02X", code);
      SCOPED_TRACE(std::string(where) + " " + (f.mnemonic ? f.mnemonic : "(none)"));
      const char expected = Expected(page, code);
      if (page == 0 && code == hc08::kPrefix) {
        EXPECT_EQ(f.op, hc08::Op::Undefined);
        continue;
      }
      if (expected == '-') {
        EXPECT_EQ(f.op, hc08::Op::Undefined);
        continue;
      }
      ASSERT_NE(f.op, hc08::Op::Undefined);
      EXPECT_EQ(f.cycles, unsigned(expected - '0'));
    }
  }
}

}  // namespace
