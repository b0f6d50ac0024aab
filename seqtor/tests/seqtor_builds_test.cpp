// The points where the older build of the model differs from the current one, each row run on
// both builds, with rows beside them where the two must still agree.
#include "seqtor/tests/seqtor_builds.h"
#include "seqtor/formsSeqtor.h"

#include <gtest/gtest.h>

using namespace seqtor;
using namespace seqtor::test;

namespace {

constexpr uint32_t W(uint32_t opcode, uint32_t n, uint32_t flags = 0) { return opcode | n << SeqCountShift | flags; }
constexpr uint32_t SignedA = SeqSignedBit(1), SignedD = SeqSignedBit(3);

const char* const CurrentRange = "выход индекса за границы массива";
const char* const OlderRange = "incorrect operand";

struct CCase {
  const char* what;
  CBuildRow row;
  CBuildOutcome current, older;
};

void ExpectOutcome(const CBuildOutcome& got, const CBuildOutcome& want) {
  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.cf, want.cf);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(got.stop, want.stop);
}

TEST(SeqBuilds, DifferencesOfTheOlderBuild) {
  // A at cell 100, B at 200, D at 300; the double forms keep their low part at 100, high at 104.
  // clang-format off
  const CCase cases[] = {
      // Program errors: other words, and the older build keeps running.
      {"unknown opcode", {{79}, {}, 0, 0, 0},
       {0, 0, "неизвестная инструкция", false}, {0, 0, "unknown instruction", false}},
      {"operand ends one cell past the memory", {{W(opClr, 1), 65530, 7}, {{65530, 6, 0x3F}}, 0, 65530, 6},
       {0x3F, 0, CurrentRange, true}, {0x3F, 0, OlderRange, false}},
      {"operand ends at the last cell", {{W(opClr, 1), 65530, 6}, {{65530, 6, 0x3F}}, 0, 65530, 6},
       {0, 0, "", false}, {0, 0, "", false}},
      // The older check passes these two (their end lies inside); the access is refused all the same.
      {"negative first cell, end inside", {{W(opClr, 1), 0xFFFFFFF8, 16}, {{1, 7, 0x7F}}, 1, 1, 7},
       {0x7F, 1, CurrentRange, true}, {0x7F, 1, OlderRange, false}},
      {"negative size", {{W(opClr, 1), 100, 0xFFFFFFFF}, {{100, 8, 0xFF}}, 0, 100, 8},
       {0xFF, 0, CurrentRange, true}, {0xFF, 0, OlderRange, false}},
      // Counts of 2^31 and more are negative in the older build: the shift does nothing.
      {"SHL by 2^31", {{W(opShl, 2), 100, 8, 0x80000000}, {{100, 8, 0x81}}, 1, 100, 8},
       {0, 0, "", false}, {0x81, 1, "", false}},
      {"SHL by 2^31 - 1", {{W(opShl, 2), 100, 8, 0x7FFFFFFF}, {{100, 8, 0x81}}, 1, 100, 8},
       {0, 0, "", false}, {0, 0, "", false}},
      {"ROR by 2^32 - 1", {{W(opRor, 2), 100, 8, 0xFFFFFFFF}, {{100, 8, 0x81}}, 1, 100, 8},
       {0x03, 0, "", false}, {0x81, 1, "", false}},
      {"ROLV by a variable of 2^31", {{W(opRolv, 2), 100, 8, 200, 32}, {{100, 8, 0x81}, {200, 32, 0x80000000}}, 0, 100, 8},
       {0x81, 1, "", false}, {0x81, 0, "", false}},
      {"SHLD by 2^31", {{W(opShld, 3), 104, 4, 100, 4, 0x80000000}, {{100, 8, 0x5A}}, 1, 100, 8},
       {0, 0, "", false}, {0x5A, 1, "", false}},
      {"ROLD by 2^31 still rotates", {{W(opRold, 3), 104, 4, 100, 4, 0x80000000}, {{100, 8, 0x5A}}, 1, 100, 8},
       {0x5A, 0, "", false}, {0x5A, 0, "", false}},
      // ADD and ADC: the older build leaves the final carry in CF instead of writing it into D.
      {"ADD carry into a wider D", {{W(opAdd, 3), 100, 4, 200, 4, 300, 8}, {{100, 4, 0xF}, {200, 4, 0xF}}, 0, 300, 8},
       {0x1E, 0, "", false}, {0x0E, 1, "", false}},
      {"ADC carry into a wider signed D", {{W(opAdc, 3, SignedD), 100, 4, 200, 4, 300, 8}, {{100, 4, 0xF}, {200, 4, 0xF}}, 1, 300, 8},
       {0xFF, 0, "", false}, {0xFF, 1, "", false}},
      {"ADD without carry, signed D", {{W(opAdd, 3, SignedD), 100, 4, 200, 4, 300, 8}, {{100, 4, 0x7}, {200, 4, 0x1}}, 0, 300, 8},
       {0xF8, 0, "", false}, {0xF8, 0, "", false}},
      {"ADD into a D no wider", {{W(opAdd, 3), 100, 4, 200, 4, 300, 4}, {{100, 4, 0xF}, {200, 4, 0xF}}, 0, 300, 4},
       {0xE, 1, "", false}, {0xE, 1, "", false}},
      // SUB: the older fill is D's top bit or the borrow or (A negative and B not).
      {"SUB 0 - 8 into a wider D", {{W(opSub, 3), 100, 4, 200, 4, 300, 8}, {{100, 4, 0}, {200, 4, 8}}, 0, 300, 8},
       {0x08, 0, "", false}, {0xF8, 1, "", false}},
      {"SUB 0 - 1 into a wider D", {{W(opSub, 3), 100, 4, 200, 4, 300, 8}, {{100, 4, 0}, {200, 4, 1}}, 0, 300, 8},
       {0xFF, 1, "", false}, {0xFF, 1, "", false}},
      // MUL: the older build multiplies magnitudes of bits 0-31.
      {"MUL of a 40-bit value", {{W(opMul, 3), 100, 40, 200, 8, 300, 40}, {{100, 40, 0x100000001}, {200, 8, 2}}, 0, 300, 40},
       {0x200000002, 0, "", false}, {2, 0, "", false}},
      {"MUL signed -1 by 3", {{W(opMul, 3, SignedA), 100, 4, 200, 4, 300, 8}, {{100, 4, 0xF}, {200, 4, 3}}, 0, 300, 8},
       {0xFD, 0, "", false}, {0xFD, 0, "", false}},
  };
  // clang-format on
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SCOPED_TRACE("current build");
      ExpectOutcome(RunCurrentBuild(c.row), c.current);
    }
    {
      SCOPED_TRACE("older build");
      ExpectOutcome(RunOlderBuild(c.row), c.older);
    }
  }
}

}  // namespace
