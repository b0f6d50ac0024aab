// AsmCpuArm7 through asmcmd: the layouts, the immediate and shift encoders, transfers and
// PC-relative addresses, branches, the statement state, the errors with their positions,
// random instructions of the agreed part against arm-none-eabi-as, and every line the
// decoder shows assembled back to its word.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/CpuArm7/formsArm7.h"
#include "tools/dev/testsupport/childprocess.h"

using namespace asmtest;

namespace {

// Checks the assembler back end from three sides: hand-computed words and messages, a second
// assembler, and the decoder's own output read back. The tables of cases pair a source with the
// words and messages expected. The two random tests build one long source of single-word
// statements, so that statement i lies at address 4*i, and compare word by word. The base class
// supplies the scratch folder and the byte image, which each assembly fills and the checks then
// read, so an image has to be examined before the next source is assembled.
class AsmArm7 : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpuArm7.so"; }

  // The code as 32-bit words in address order, as "XXXXXXXX" texts.
  static std::string Words(const Image& image) {
    // The addresses are dropped, so a gap left by an org does not show and the text holds only the
    // sequence of words. The bytes 03 20 81 E0 come out as "E0812003".
    std::string out;
    std::vector<std::uint8_t> bytes;
    for (const auto& [a, b] : image) bytes.push_back(b);
    // Stops at the last whole word: one to three bytes left over at the end are not shown, so a
    // test that cares about them has to compare the size of the image too.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
      char w[16];
      std::snprintf(w, sizeof w, "%s%02X%02X%02X%02X", out.empty() ? "" : " ", bytes[i + 3], bytes[i + 2], bytes[i + 1],
                    bytes[i]);
      out += w;
    }
    return out;
  }
};

using Case = AsmCase;

// The immediate field is a byte with a left shift counted in steps of two bits: 104h is 41h << 2,
// hence 141 in the low twelve bits. A branch stores (target - (address + 4)) / 4: beq at 0Ch to M
// at 14h gives 1, and blt at 14h back to 0 gives -6, stored as FFFFFA.
TEST_F(AsmArm7, Layouts) {
  // Each entry holds a name, the source, the words expected and the messages expected. An empty
  // last text demands that the source assembles without a message.
  const Case cases[] = {
      {"data processing", " add r2, r1, r3\n adds r2, r1, #5\n mov r0, r0\n movs r2, #12h\n cmp r1, r3\n",
       "E0812003 E2912005 E1A00000 E3B02012 E1510003", ""},
      {"the compares always set S", " tst r1, r3\n teq r1, #1\n cmn r1, r3\n", "E1110003 E3310001 E1710003", ""},
      {"conditions before or after S", " addeq r0, r0, r0\n addeqs r0, r0, r0\n addseq r0, r0, r0\n movne r1, r2\n",
       "00800000 00900000 00900000 11A01002", ""},
      {"shifts",
       " add r2, r1, r3, lsl #1\n add r2, r1, r3, lsr #32\n add r2, r1, r3, asr #0\n"
       " add r2, r1, r3, lsl r4\n add r2, r1, r3, ror #4\n add r2, r1, r3, rrx\n mov r0, r1, asl #3\n",
       "E0812083 E0812023 E0812003 E0812413 E0812263 E0812063 E1A00181", ""},
      {"immediates shifted left", " mov r0, #0FFh\n mov r0, #3FCh\n mov r0, #0FF000000h\n mov r0, #0\n mov r0, #104h\n",
       "E3A000FF E3A001FF E3A00CFF E3A00000 E3A00141", ""},
      {"byte transfers",
       " ldrb r2, [r1, #5]\n ldrb r2, [r1, #-4095]\n strb r2, [r1]\n ldrb r2, [r1], #-3\n"
       " ldrb r2, [r1, #5]!\n strb r0, [r1, r2]\n ldrb r0, [r1, r2, lsl #2]\n ldreqb r0, [r1]\n",
       "E5D12005 E5512FFF E5C12000 E4512003 E5F12005 E7C10002 E7D10102 05D10000", ""},
      {"block transfers", " ldmia sp!, {r0, r4, lr}\n stmdb r13!, {r0, r1}\n ldmib r0, {r15}\n stmda r1, {r0}\n",
       "E8BD4011 E92D0003 E9908000 E8010001", ""},
      {"register list from 0, 4 and 14", " stmia r0, {r0, r4, r14}\n", "E8804011", ""},
      {"branches count from the address + 4", "L: bal L\n b $+4\n bl $+4+64\n beq M\n nop2: mov r0, r0\nM: blt L\n",
       "EAFFFFFF EA000000 EB000010 0A000001 E1A00000 BAFFFFFA", ""},
      {"PC-relative byte loads", " org 0F8h\nK: mov r0, r0\n mov r0, r0\n ldrb r1, K\n ldrb r0, 10Ch\n",
       "E1A00000 E1A00000 E55F100C E5DF0004", ""},
      {"branch to a number", " org 100h\n b 100h\n bl 0\n", "EAFFFFFF EBFFFFBE", ""},
      {"ADD from PC", " add r0, pc, #0\n", "E28F0000", ""},
      {"S does not leak into the next statement", " movs r0, r1\n mov r0, r1\n", "E1B00001 E1A00001", ""},
      {"data words little-endian", " dd 12345678h\n dw 1234h, 5678h\n", "12345678 56781234", ""},
      {"upper case", " ADD R2, R1, R3\n LDMIA R13!, {R0, R4, R14}\n", "E0812003 E8BD4011", ""},
  };
  ExpectCases(cases, Words);
}

// A message starts with 1 for an error or 2 for a warning, then line:column of the operand.
// Columns count from 1 and include the leading blank, so in " mov r0, #1FEh" column 11 is the
// first digit after the #. 1FEh is refused because it is FFh shifted by one bit, and only even
// shifts can be encoded.
TEST_F(AsmArm7, ErrorsAtTheirPosition) {
  const Case cases[] = {
      {"odd shift", " mov r0, #1FEh\n", "", "1 1:11 Incorrect immediate\n"},
      {"wrapping bits", " mov r0, #0F000000Fh\n", "", "1 1:11 Incorrect immediate\n"},
      {"negative", " mov r0, #-1\n", "", "1 1:12 Incorrect immediate\n"},
      {"label not yet defined", " mov r0, #L\nL: mov r0, r0\n", "", "1 1:11 Unknown operand type\n"},
      {"lsl by 32", " mov r0, r1, lsl #32\n", "", "1 1:19 Incorrect shift counter\n"},
      {"ror by 32", " mov r0, r1, ror #32\n", "", "1 1:19 Incorrect shift counter\n"},
      {"negative shift", " mov r0, r1, lsr #-1\n", "", "1 1:20 Incorrect shift counter\n"},
      {"unknown shift counter", " mov r0, r1, lsr #L\nL:\n", "", "1 1:19 Unknown shift counter\n"},
      {"PC-relative forward", " ldrb r0, F\nF: db 1\n", "", "1 1:11 Unknown address\n"},
      {"PC-relative too far", " ldrb r0, 2000h\n", "", "1 1:11 Incorrect address\n"},
      {"PC-relative in a relocatable segment", "c1 segment code\n rseg c1\n ldrb r0, 10h\n", "",
       "1 3:11 Incorrect address\n"},
      {"offset too large", " ldrb r0, [r1, #4096]\n", "", "1 1:17 Incorrect address\n"},
  };
  ExpectRefused(cases);
  // A branch out of reach keeps its masked bits with a warning.
  EXPECT_EQ(AsmText(" b 4000000h\n"), "2 1:4 Operand 16777215 not in range [-8388608..8388607]\n");
}

// Branches the linker finishes: to another relocatable segment and to an external label.
TEST_F(AsmArm7, BranchesPlacedByTheLinker) {
  // The file order on the link line matters for the expected words: c2 of the second file ends up
  // between c1 and c3 of the first, so the branch from c1 to c3 also has to span a segment of
  // another module.
  WriteFile(dir_ / "a.asm",
            "        extrn far\nc1 segment code\n        rseg c1\nstart:  bl far\n"
            "        b start\n        b two\nc3 segment code\n        rseg c3\n"
            "two:    b start\n        end\n");
  WriteFile(dir_ / "b.asm",
            "c2 segment code\n        rseg c2\n        public far\n        mov r0, r0\n"
            "far:    mov r1, r1\n        end\n");
  ASSERT_EQ(Asm({"a.asm", "b.asm"}).status, 0) << last_.out;
  const RunResult link = RunProgram({Dist("linkcmd"), "-Pab.esi", "-HCODE=hex", "a.obj", "b.obj"}, dir_);
  ASSERT_EQ(link.status, 0) << link.out;
  // From here the image is the linked program, no longer an assembly result. The bl at 0 to far at
  // 10h holds (10h - 4) / 4 = 3, and the branch at 14h back to 0 holds (0 - 18h) / 4 = -6.
  image_ = HexImage(ReadFile(dir_ / "ab.hex"));
  // c1 at 0 (bl, b, b), c2 at 0Ch with far at 10h, c3 at 14h.
  EXPECT_EQ(Words(image_), "EB000003 EAFFFFFE EA000002 E1A00000 E1A01001 EAFFFFFA");
}

// A program assembled, linked and run on the processor: the reset word, a counted loop,
// a store to port A and the stop at an instruction the processor does not have.
TEST_F(AsmArm7, LinkedProgramRunsOnTheProcessor) {
  // The loop adds 10 + 9 + ... + 1 = 55 = 37h into R1. Two moves, ten rounds of three instructions
  // and the store make the 33 instructions expected below. R0 is 0 after the loop, so the store
  // goes to address 4, and the word that stops the run lies at 118h, where PC stays.
  WriteFile(dir_ / "sum.asm",
            "        cseg at 0\n        dd    start\n        cseg at 100h\n"
            "start:  mov   r0, #10\n        mov   r1, #0\nloop:   add   r1, r1, r0\n"
            "        subs  r0, r0, #1\n        bne   loop\n        strb  r1, [r0, #4]\n"
            "        dd    0EF000000h\n        end\n");
  ASSERT_EQ(Asm({"sum.asm"}).status, 0) << last_.out;
  ASSERT_EQ(RunProgram({Dist("linkcmd"), "-Psum.esi", "-HCODE=hex", "sum.obj"}, dir_).status, 0);
  const RunResult run = RunProgram(
      {SIMRUN, Dist("Devices/CpuArm7.so"), "sum.hex", "-n", "100", "-q", "--no-dump", "-r", "PC,R0,R1"}, dir_);
  EXPECT_NE(run.out.find("message (kind 2): Unknown instruction"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("end: instructions 33, tackts 33"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("registers: PC=00000118 R0=00000000 R1=00000037"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------- against arm-none-eabi-as

// Random statements both assemblers encode alike: data processing with registers and
// unrotated immediates under every condition, byte and block transfers, branches to
// labels (written L+4 for the outside assembler, whose targets count from the address + 8).
struct Statement {
  // The texts differ only for branches. With the branch at 0 and the label at 10h, ours stores
  // (10h - 4) / 4 = 3 and theirs (14h - 8) / 4 = 3.
  std::string ours, theirs;
};

std::vector<Statement> AgreedStatements(unsigned count) {
  // The fixed seed makes a failure repeatable with the same toolchain. The standard leaves the
  // distribution's algorithm open, so another library may produce other statements.
  std::mt19937 rng(113);
  // Draws from 0 to n - 1. n must not be 0, since n - 1 would wrap to the largest unsigned value.
  auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
  auto reg = [&] { return "r" + std::to_string(pick(16)); };
  auto low = [&] { return "r" + std::to_string(pick(15)); };  // R15 is refused in transfers
  auto cond = [&]() -> std::string {
    // Five of the twenty draws, 15 to 19, give no suffix; the name table is indexed with 0 to 14
    // only.
    const unsigned c = pick(20);
    return c < 15 ? arm7::kConditionNames[c] : "";
  };
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The order carries meaning: the code below takes 8 to 11 as the compares and 13 and 15 as the
  // moves, so a reordered table would yield statements with the wrong operands.
  static const char* const kOps[] = {"and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc",
                                     "tst", "teq", "cmp", "cmn", "orr", "mov", "bic", "mvn"};
  static const char* const kShifts[] = {"lsl", "lsr", "asr", "ror"};
  std::vector<Statement> out;
  for (unsigned i = 0; i < count; ++i) {
    std::string s;
    const std::string c = lower(cond());
    switch (pick(5)) {
      case 0:
      case 1: {
        const unsigned op = pick(16);
        // The condition comes before the S, as in "addeqs". The compares get no S because they set
        // the flags in any case.
        s = std::string(kOps[op]) + c + (op >= 8 && op <= 11 ? "" : (pick(2) ? "s" : "")) + " ";
        // These operations have a destination and a first operand; the compares and the moves take
        // a single register before the last operand.
        if (op < 8 || op == 12 || op == 14)
          s += reg() + ", " + reg() + ", ";
        else
          s += reg() + ", ";
        switch (pick(4)) {
          // A value such as 4 is drawn again: by the rule in Canonical it is encoded here as 1
          // with shift field 1, while the other assembler keeps 4 with field 0.
          case 0: {
            // Values whose lowest even shift is 0: both assemblers choose rotate field 0.
            unsigned v = pick(256);
            while (v != 0 && (v & 3) == 0) v = pick(256);
            s += "#" + std::to_string(v);
            break;
          }
          case 1: s += reg(); break;
          // Counts run from 1 to 31, which avoids 0 and 32, whose encodings are special: lsr #32
          // is stored with a count of 0.
          case 2: s += reg() + ", " + kShifts[pick(4)] + " #" + std::to_string(1 + pick(31)); break;
          default: s += reg() + ", " + kShifts[pick(4)] + " " + reg(); break;
        }
        break;
      }
      case 2: {
        s = std::string(pick(2) ? "ldr" : "str") + c + "b " + low() + ", [" + low();
        // The cast to int comes before the minus, as negating the unsigned draw would wrap. A
        // drawn zero is written "0" with either sign, so "-0" does not occur.
        const std::string offset = std::to_string(pick(2) ? -int(pick(4096)) : int(pick(4096)));
        switch (pick(4)) {
          case 0: s += "]"; break;
          case 1: s += ", #" + offset + "]" + (pick(2) ? "!" : ""); break;
          case 2: s += "], #" + offset; break;
          default: s += ", " + low() + "]"; break;
        }
        break;
      }
      case 3: {
        static const char* const kModes[] = {"ia", "ib", "da", "db"};
        s = std::string(pick(2) ? "ldm" : "stm") + c + kModes[pick(4)] + " " + low() + (pick(2) ? "!" : "") + ", {";
        // Tracks the separator and also guards against an empty list: if nothing was chosen up to
        // r14, r15 is added regardless of the draw.
        bool first = true;
        for (unsigned r = 0; r < 16; ++r)
          if (pick(3) == 0 || (first && r == 15)) {
            s += (first ? "r" : ", r") + std::to_string(r);
            first = false;
          }
        s += "}";
        break;
      }
      default: {
        const std::string m = (pick(3) == 0 ? "bl" : "b") + c;
        // The number may equal count, one past the last statement; the caller has to define that
        // label at the end of both sources.
        const std::string target = "L" + std::to_string(pick(count + 1));
        out.push_back({m + " " + target, m + " " + target + "+4"});
        // Both texts are already stored, so this skips the common push_back below, which would add
        // an empty statement.
        continue;
      }
    }
    out.push_back({s, s});
  }
  return out;
}

TEST_F(AsmArm7, AgreesWithGnuAs) {
  // Without the outside tools there is nothing to compare with, so the test counts as skipped and
  // not as failed.
  if (!HaveTool("arm-none-eabi-as") || !HaveTool("arm-none-eabi-objcopy"))
    GTEST_SKIP() << "binutils-arm-none-eabi is not installed";
  const std::vector<Statement> statements = AgreedStatements(3000);
  std::string ours, theirs = ".arm\n.text\n";
  for (std::size_t i = 0; i < statements.size(); ++i) {
    ours += "L" + std::to_string(i) + ": " + statements[i].ours + "\n";
    theirs += "L" + std::to_string(i) + ": " + statements[i].theirs + "\n";
  }
  // Closes the source with the label that a branch may name as its target past the last statement.
  ours += "L" + std::to_string(statements.size()) + ":\n";
  theirs += "L" + std::to_string(statements.size()) + ":\n";
  ASSERT_EQ(AsmText(ours), "");
  WriteFile(dir_ / "g.s", theirs);
  testsupport::ChildOptions inDir;
  inDir.Folder = dir_;
  testsupport::ChildResult as = testsupport::RunChild({"arm-none-eabi-as", "-march=armv4t", "-o", "g.o", "g.s"}, inDir);
  // The second tool runs only after the first succeeded, so the status and error text checked
  // below belong to whichever step ran last.
  if (as.Ok()) as = testsupport::RunChild({"arm-none-eabi-objcopy", "-O", "binary", "g.o", "g.bin"}, inDir);
  ASSERT_EQ(as.ExitStatus(), 0) << as.Err;
  const std::string bytes = ReadFile(dir_ / "g.bin");
  Image gnu;
  for (std::size_t i = 0; i < bytes.size(); ++i) gnu[std::uint32_t(i)] = static_cast<std::uint8_t>(bytes[i]);
  // Equal sizes are required before the loop, because looking up a missing address with [] would
  // insert a zero byte and hide a missing word.
  ASSERT_EQ(image_.size(), gnu.size());
  int differences = 0;
  // Gives up after ten differences, as one wrong encoding rule could otherwise report thousands of
  // lines.
  for (std::size_t i = 0; i < statements.size() && differences < 10; ++i) {
    std::uint32_t a = 0, b = 0;
    for (unsigned k = 0; k < 4; ++k) {
      a |= std::uint32_t(image_[std::uint32_t(4 * i + k)]) << (8 * k);
      b |= std::uint32_t(gnu[std::uint32_t(4 * i + k)]) << (8 * k);
    }
    if (a != b) {
      ++differences;
      ADD_FAILURE() << statements[i].ours << ": ours " << std::hex << a << ", arm-none-eabi-as " << b;
    }
  }
}

// ---------------------------------------------------------------- decoder -> assembler

// A decoded line in the assembler's syntax: the immediate's eight digits get the
// hexadecimal suffix, a branch offset d becomes the target $ + 4 + d.
std::string ToSource(const std::string& line) {
  // Expects a mnemonic, blanks and at least one operand; a line without a blank would make the
  // second substr throw.
  const std::size_t blank = line.find(' ');
  const std::string m = line.substr(0, blank);
  std::string ops = line.substr(line.find_first_not_of(' ', blank));
  // The sign test separates branches from BIC, which also starts with B. An offset of +64 after BL
  // becomes "BL $+4+64".
  if (m[0] == 'B' && (ops[0] == '+' || ops[0] == '-')) return m + " $+4" + ops;
  const std::size_t hash = ops.find('#');
  // Eight characters after the # and no comma or bracket behind it mark a data immediate; decimal
  // shift counts are too short and address offsets end in a bracket. "#000000FF" becomes
  // "#0000000FFh", where the leading 0 keeps a value that starts with a letter from reading as a
  // name.
  if (hash != std::string::npos && ops.size() >= hash + 9 && std::isxdigit(static_cast<unsigned char>(ops[hash + 1])) &&
      ops.find_first_of(",]", hash) == std::string::npos)
    ops = ops.substr(0, hash + 1) + "0" + ops.substr(hash + 1) + "h";
  return m + " " + ops;
}

// An immediate operand whose value the assembler encodes with this field.
bool Canonical(std::uint32_t w) {
  // Shifts in 64 bits and then cuts to 32, so bits pushed out at the top are lost. Field 1FFh
  // gives 3FCh, which reduces to FFh with r = 1 and matches. Field 004h gives 4, which reduces to
  // 101h and does not. Zero matches only with shift field 0.
  std::uint32_t v = std::uint32_t(std::uint64_t(w & 0xFF) << (((w >> 8) & 15) * 2)), r = 0;
  while (v != 0 && (v & 3) == 0) {
    v >>= 2;
    ++r;
  }
  return v < 256 && (v | r << 8) == (w & 0xFFF);
}

TEST_F(AsmArm7, DecodedLinesAssembleBack) {
  disasm::test::Disassembler d{"CpuArm7(da).so", "CpuArm7"};
  ASSERT_TRUE(d.Ok());
  // Words the decoder shows whole: the condition AL outside branches, no rotates (shown
  // unshifted), byte transfers with their offset in the address (the others show [Rn]),
  // block transfers without S and with a list that fits, and every branch condition.
  std::mt19937 rng(15102);
  auto pick = [&](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng); };
  std::vector<std::uint32_t> words;
  // Puts every operation in first, so that coverage does not depend on the draws. The compares
  // appear twice with S set.
  for (unsigned op = 0; op < 16; ++op)
    for (unsigned s = 0; s < 2; ++s) words.push_back(0xE0000000u | op << 21 | (op >= 8 && op <= 11 ? 1 : s) << 20);
  while (words.size() < 3000) {
    std::uint32_t w = 0;
    switch (pick(4)) {
      case 0: {
        const unsigned op = pick(16);
        // A compare shows no destination and a move no first operand. Their fields must stay 0,
        // since bits that are not in the text could not come back from it.
        const bool compare = op >= 8 && op <= 11, move = op == 13 || op == 15;
        w = 0xE0000000u | op << 21 | (compare ? 1u : pick(2)) << 20 | (compare ? 0 : pick(16) << 12) |
            (move ? 0 : pick(16) << 16);
        switch (pick(3)) {
          case 0: w |= 1u << 25 | pick(16) << 8 | pick(256); break;
          case 1: w |= pick(32) << 7 | pick(3) << 5 | pick(16); break;
          default: w |= pick(16) << 8 | pick(3) << 5 | 0x10 | pick(16); break;
        }
        // Values have one encoding, the lowest even shift: others are not read back as such.
        if ((w & (1u << 25)) && !Canonical(w)) continue;
        // Clears the shift type when the count is 0: E0812043 becomes E0812003, the word that "asr
        // #0" assembles to.
        if ((w & (1u << 25)) == 0 && (w & 0x10) == 0 && (w & 0xF80) == 0) w &= ~0x60u;  // a shift by 0 is LSL
        break;
      }
      case 1: {
        const std::uint32_t offset = pick(4096);
        // Bit 23 is the direction and bit 20 selects load. The direction is random only for a
        // non-zero offset, because the text for zero carries no sign to restore it from.
        w = 0xE5400000u | (offset ? 1u << 24 : 0x01800000u) | pick(2) << 23 | pick(2) << 20 | pick(16) << 16 |
            pick(16) << 12 | offset;
        if (offset == 0) w |= 0x01800000u;  // [Rn] is written pre-indexed, up
        break;
      }
      case 2: {
        std::uint32_t list = 0;
        while (list == 0 || __builtin_popcount(list) > 12) list = pick(65536);
        // Bits 24 and 23 choose among the four modes, bit 21 is the write-back and bit 20 the
        // load; bit 22, the S bit, stays clear.
        w = 0xE8000000u | pick(2) << 24 | pick(2) << 23 | pick(2) << 21 | pick(2) << 20 | pick(16) << 16 | list;
        break;
      }
      default: {
        // Half of the offsets use the full 24 bits, negative ones included, and the rest are short
        // forward jumps of 0 to 63 words.
        const bool link = pick(4) == 0;
        w = (link ? 0xEB000000u : (pick(15) << 28 | 0x0A000000u)) | (pick(2) ? pick(1u << 24) : pick(64));
        break;
      }
    }
    words.push_back(w);
  }
  std::string source = " org 0\n";
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint8_t code[4] = {std::uint8_t(words[i]), std::uint8_t(words[i] >> 8), std::uint8_t(words[i] >> 16),
                                  std::uint8_t(words[i] >> 24)};
    // The decoder gets the address at which the line will be assembled again, so anything it
    // derives from the address fits the rebuilt source.
    lines.push_back(d.Line({code, code + 4}, unsigned(4 * i)));
    source += " " + ToSource(lines.back()) + "\n";
  }
  const std::string messages = AsmText(source);
  // Comparing the first 400 characters is enough to prove that there are no messages, and it keeps
  // the failure report short.
  ASSERT_EQ(messages.substr(0, 400), "");
  ASSERT_EQ(image_.size(), 4 * words.size());
  int differences = 0;
  for (std::size_t i = 0; i < words.size() && differences < 10; ++i) {
    std::uint32_t w = 0;
    for (unsigned k = 0; k < 4; ++k) w |= std::uint32_t(image_[std::uint32_t(4 * i + k)]) << (8 * k);
    if (w != words[i]) {
      ++differences;
      ADD_FAILURE() << lines[i] << ": decoded from " << std::hex << words[i] << ", assembled to " << w;
    }
  }
}

}  // namespace
