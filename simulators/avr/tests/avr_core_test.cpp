// The AVR instruction set as both plug-ins execute it: decoding, edge cases of addressing,
// flags, skips, calls and the robustness of the memories' bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "simulators/avr/classic_registers.h"
#include "simulators/avr/forms.h"
#include "simulators/avr/names.h"
#include "simulators/avr/registers.h"
#include "simulators/avr/tests/avr_env.h"

namespace {

using namespace avrtest;

TEST(AvrForms, NoTwoFormsShareAWordAndTheUnmodelledWordsAreUnknown) {
  for (unsigned w = 0; w < 65536; ++w) {
    int matches = 0;
    for (const avr::Form& f : avr::Forms) matches += (w & f.Mask) == f.Pattern;
    ASSERT_LE(matches, 1) << std::hex << w;
  }
  const avr::Op* decode = avr::DecodeTable();
  std::vector<unsigned> unknown = {0x0001, 0x03FF, 0x0100, 0x9003, 0x9008, 0x900B, 0x9203,
                                   0x9208, 0x920B, 0x9404, 0x95F4, 0x940B, 0x940C, 0x940E,
                                   0x94FF, 0x95EB, 0x95FF, 0x95E8, 0x95F8, 0x91F3, 0x93FB};
  for (unsigned w : unknown) EXPECT_EQ(decode[w], avr::Op::Unknown) << std::hex << w;
  struct Known {
    unsigned Word;
    avr::Op Operation;
  };
  const Known known[] = {
      {0x0000, avr::Op::Nop},  {0x9598, avr::Op::Sleep}, {0x95B8, avr::Op::Wdr}, {0x95D8, avr::Op::Lpm},
      {0x94F9, avr::Op::Ijmp}, {0x95F9, avr::Op::Icall}, {0x9568, avr::Op::Ret}, {0x9578, avr::Op::Reti},
      {0x9478, avr::Op::Bset}, {0x94F8, avr::Op::Bclr},  {0xF9FF, avr::Op::Bld}, {0x8000, avr::Op::LddZ},
      {0x8008, avr::Op::LddY}, {0xAFFF, avr::Op::StdY},  {0x91FF, avr::Op::Pop}, {0x93FF, avr::Op::Push},
      {0x95FA, avr::Op::Dec},  {0x9C00, avr::Op::Mul},   {0xBFFF, avr::Op::Out}, {0x97FF, avr::Op::Sbiw},
  };
  for (const Known& k : known) EXPECT_EQ(decode[k.Word], k.Operation) << std::hex << k.Word;
}

// The operand layouts are what the simulator, the assembler and the disassembler all read:
// each field takes back every value it places, and reads the documented bits of real words.
TEST(AvrForms, OperandLayoutsPlaceAndReadBackEveryValue) {
  using avr::Field;
  for (unsigned f = 1; f < static_cast<unsigned>(Field::Count); ++f) {
    const Field field = static_cast<Field>(f);
    const avr::Layout& l = avr::LayoutOf(field);
    if (l.Width() == 0) continue;
    const int first = l.Signed ? -(1 << (l.Width() - 1)) : 0;
    const int count = 1 << l.Width();
    for (int i = 0; i < count; ++i) {
      const unsigned v = l.Signed ? static_cast<unsigned>(first + i) : l.Base + l.Step * static_cast<unsigned>(i);
      const std::uint32_t bits = avr::Put(field, v);
      unsigned back = 0;
      switch (field) {
// clang-format off
#define READ(F) case Field::F: back = avr::Get<Field::F>(bits); break;
        READ(Rd) READ(Rr) READ(RdHigh) READ(RdPair) READ(Imm8) READ(Imm6) READ(Io5) READ(Io6) READ(Bit)
        READ(SregBit) READ(Branch7) READ(Jump12) READ(Disp6) READ(Address16)
#undef READ
        default: FAIL() << "field " << f << " has bits but no reader here";
        // clang-format on
      }
      ASSERT_EQ(back, v) << "field " << f << " value " << static_cast<int>(v);
    }
  }
  struct Case {
    const char* Text;
    std::uint32_t Word;
    unsigned First, Second;
    unsigned (*ReadFirst)(std::uint32_t), (*ReadSecond)(std::uint32_t);
  };
  const Case cases[] = {
      {"IN r5, $3F", 0xB65F, 5, 0x3F, &avr::Get<Field::Rd>, &avr::Get<Field::Io6>},
      {"ADD r1, r31", 0x0E1F, 1, 31, &avr::Get<Field::Rd>, &avr::Get<Field::Rr>},
      {"LDI r31, AB", 0xEAFB, 31, 0xAB, &avr::Get<Field::RdHigh>, &avr::Get<Field::Imm8>},
      {"ADIW r28, 2A", 0x96AA, 28, 42, &avr::Get<Field::RdPair>, &avr::Get<Field::Imm6>},
      {"LDD r13, Z+2D", 0xA4D5, 13, 45, &avr::Get<Field::Rd>, &avr::Get<Field::Disp6>},
      {"SBIC $1F, 7", 0x99FF, 31, 7, &avr::Get<Field::Io5>, &avr::Get<Field::Bit>},
      {"BRNE -1", 0xF7F9, 1, static_cast<unsigned>(-1), &avr::Get<Field::Bit>, &avr::Get<Field::Branch7>},
      {"RJMP -2048", 0xC800, 0, static_cast<unsigned>(-2048), &avr::Get<Field::Bit>, &avr::Get<Field::Jump12>},
      {"LDS r2, $1234", 0x12349020, 2, 0x1234, &avr::Get<Field::Rd>, &avr::Get<Field::Address16>},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ReadFirst(c.Word), c.First) << c.Text;
    EXPECT_EQ(c.ReadSecond(c.Word), c.Second) << c.Text;
  }
  EXPECT_EQ(avr::Put(Field::Rr, 31), 0x020Fu);
  EXPECT_EQ(avr::Put(Field::RdPair, 30), 0x0030u);
  EXPECT_EQ(avr::Put(Field::Branch7, static_cast<unsigned>(-64)), 0x0200u);
}

// A register the simulator shows and the assembler predefines lies at one address in both.
TEST(AvrNames, SimulatorAndAssemblerAgreeOnSharedRegisterNames) {
  int shared = 0;
  for (const avr::RegisterDef& r : avr::ClassicRegisters) {
    if (r.Form != avr::SfrRegister) continue;
    for (const avr::IoName& n : avr::AssemblerIoNames) {
      if (std::string(n.Name) != r.Name) continue;
      EXPECT_EQ(n.Address + 0x20u, r.Address) << r.Name;
      ++shared;
    }
  }
  EXPECT_GE(shared, 20);
}

class AvrBoth : public ::testing::TestWithParam<const char*> {};

TEST_P(AvrBoth, AddressingWrapsInsideTheDataSpace) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  // LDD r16, Z+63 with Z = 0x00F0 reads (0xF0 + 63) mod 256.
  cpu.D[0x2F] = 0x77;
  cpu.D[30] = 0xF0;
  cpu.D[31] = 0x00;
  // ST X+ with X = 0x01FF stores at 0xFF and leaves X = 0x0200.
  cpu.D[26] = 0xFF;
  cpu.D[27] = 0x01;
  cpu.D[17] = 0x5A;
  // LDS and STS above the data space wrap too.
  cpu.D[0x61] = 0x42;
  std::vector<std::uint16_t> program = {LddZ(16, 63), StXInc(17), 0x9000 | (18 << 4), 0x1261};
  for (std::uint16_t w : Sts(0xFF70, 17)) program.push_back(w);
  cpu.Program(program);
  cpu.Run(4);
  EXPECT_EQ(cpu.D[16], 0x77);
  EXPECT_EQ(cpu.D[0xFF], 0x5A);
  EXPECT_EQ(cpu.Read("X"), 0x0200u);
  EXPECT_EQ(cpu.D[18], 0x42);
  EXPECT_EQ(cpu.D[0x70], 0x5A);
  EXPECT_EQ(*cpu.Pc, 6);
  EXPECT_EQ(cpu.Last().second, 3u);  // STS
}

TEST_P(AvrBoth, PushAtZeroWrapsTheStackPointerAndRcallAtTheTopWraps) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  cpu.D[20] = 0x99;
  cpu.Program({Push(20)});
  cpu.Run(1);
  EXPECT_EQ(cpu.D[0], 0x99);
  EXPECT_EQ(cpu.D[avr::SPL], 255);
  // RCALL at word 1023, the last word of the code memory, pushes return address 0.
  cpu.Code[1023] = Rcall(5);
  cpu.Write("PC", 1023);
  cpu.Run(1);
  EXPECT_EQ(*cpu.Pc, 5);
  EXPECT_EQ(cpu.Last(), std::make_pair(1u, 3u));
  EXPECT_EQ(cpu.D[255], 0);
  EXPECT_EQ(cpu.D[254], 0);
  EXPECT_EQ(cpu.D[avr::SPL], 253);
}

TEST_P(AvrBoth, TakenSkipBeforeStsRunsItsAddressWord) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  cpu.D[16] = 1;
  // The address word 0xE0F5 is LDI r31, 0x05.
  cpu.Program({Sbrs(16, 0), 0x9200 | (17 << 4), 0xE0F5});
  cpu.Run(2);
  EXPECT_EQ(cpu.Steps.Seen[0], std::make_pair(5u, 3u));
  EXPECT_EQ(cpu.D[31], 0x05);
  EXPECT_EQ(*cpu.Pc, 3);
}

TEST_P(AvrBoth, FlagRules) {
  struct Case {
    const char* What;
    std::uint16_t Word;
    std::uint8_t D16, D17, SregIn;
    std::uint8_t Result;  // r16 (MUL: r0) afterwards
    std::uint8_t SregOut;
  };
  const Case cases[] = {
      {"ADD overflow", TwoReg(0x0C00, 16, 17), 0x7F, 0x01, 0x00, 0x80, avr::FN | avr::FV | avr::FH},
      {"ADD carry to zero", TwoReg(0x0C00, 16, 17), 0x80, 0x80, 0x00, 0x00, avr::FZ | avr::FC | avr::FV | avr::FS},
      {"SUB borrow", TwoReg(0x1800, 16, 17), 0x00, 0x01, 0x00, 0xFF, avr::FN | avr::FS | avr::FH | avr::FC},
      {"SBC equal, C=0, Z=0 stays 0", Sbc(16, 17), 5, 5, 0x00, 0x00, 0x00},
      {"SBC equal, C=0, Z=1 stays 1", Sbc(16, 17), 5, 5, avr::FZ, 0x00, avr::FZ},
      {"SBC with carry", Sbc(16, 17), 5, 5, avr::FC | avr::FZ, 0xFF, avr::FN | avr::FS | avr::FH | avr::FC},
      {"MUL 16 x 16", Mul(16, 17), 16, 16, avr::FZ | avr::FC | avr::FT, 0x00, avr::FT},
      {"MUL 255 x 255", Mul(16, 17), 255, 255, 0x00, 0x01, avr::FC},
      {"ASR", 0x9405 | (16 << 4), 0x81, 0, 0x00, 0xC0, avr::FN | avr::FC | avr::FS},
      {"ROR through carry", 0x9407 | (16 << 4), 0x01, 0, avr::FC, 0x80, avr::FN | avr::FC | avr::FS},
      {"NEG 0x80", 0x9401 | (16 << 4), 0x80, 0, 0x00, 0x80, avr::FN | avr::FV | avr::FC},
      {"COM keeps T and I", 0x9400 | (16 << 4), 0xFF, 0, avr::FT, 0x00, avr::FT | avr::FZ | avr::FC},
      {"INC 0x7F keeps C", Inc(16), 0x7F, 0, avr::FC, 0x80, avr::FC | avr::FN | avr::FV},
  };
  for (const Case& c : cases) {
    Avr cpu(GetParam());
    cpu.PowerOn();
    cpu.D[16] = c.D16;
    cpu.D[17] = c.D17;
    cpu.D[avr::SREG] = c.SregIn;
    cpu.Program({c.Word});
    cpu.Run(1);
    const bool mul = (c.Word & 0xFC00) == 0x9C00;
    EXPECT_EQ(mul ? cpu.D[0] : cpu.D[16], c.Result) << c.What;
    EXPECT_EQ(cpu.D[avr::SREG], c.SregOut) << c.What;
  }
  Avr cpu(GetParam());
  cpu.PowerOn();
  cpu.D[16] = cpu.D[17] = 16;
  cpu.Program({Mul(16, 17)});
  cpu.Run(1);
  EXPECT_EQ(cpu.D[1], 0x01);
  EXPECT_EQ(cpu.Last().second, 2u);
}

TEST_P(AvrBoth, UnknownInstructionStopsWithTheMessageAndCountsNothing) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  cpu.Program({Nop, 0x940C, 0x0000});
  cpu.Run(5);
  ASSERT_EQ(cpu.Messages.Seen.size(), 1u);
  EXPECT_EQ(cpu.Messages.Seen[0], "Unknown instruction");
  EXPECT_EQ(*cpu.Pc, 1);
  EXPECT_EQ(cpu.P->Instructions, 1u);
  cpu.Run(5);  // meets it again
  EXPECT_EQ(cpu.Messages.Seen.size(), 2u);
  EXPECT_EQ(*cpu.Pc, 1);
}

TEST_P(AvrBoth, FetchesAndLpmStayInsideTheCodeMemory) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  cpu.Code[512] = 0x1234;
  cpu.Code[1023] = 0x95C8;  // LPM in the last word
  cpu.Write("Z", 0xFC01);   // word 0x7E00 wraps to word 512, high byte
  cpu.Write("PC", 1023);
  cpu.Run(1);
  EXPECT_EQ(cpu.D[0], 0x12);
  EXPECT_EQ(*cpu.Pc, 0);
}

TEST_P(AvrBoth, RetiWithoutInterruptKeepsTheContextStackAndInterruptsStillWork) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  const bool dazaze = std::string(GetParam()) == "CpuDazaze";
  const unsigned vector = dazaze ? 16 : 6;
  // A RETI out of a plain call, then one more with nothing on the context stack.
  std::vector<std::uint16_t> program = {Ldi(16, 0xD0), Out(0x3D, 16), Rcall(1), Rjmp(-1), Reti};
  cpu.Program(program);
  cpu.Run(4);
  EXPECT_EQ(cpu.Last().first, 4u);
  EXPECT_EQ(*cpu.Pc, 3);
  cpu.Write("PC", 4);
  cpu.Run(1);
  EXPECT_EQ(cpu.Last().first, 4u);
  // Timer 0 overflow is still accepted afterwards.
  cpu.Code[vector] = Reti;
  cpu.Write("TCNT0", 0xFF);
  cpu.Write("TIMSK", 0x02);
  cpu.Write("TCCR0", 0x01);
  cpu.D[avr::SREG] |= avr::FI;
  cpu.Run(1);
  EXPECT_EQ(*cpu.Pc, vector);
  EXPECT_EQ(cpu.Last().first, 2u);
  EXPECT_EQ(cpu.D[avr::TIFR] & 0x02, 0);
}

TEST_P(AvrBoth, InterruptResponseGoesIntoTacktsOnlyAndIsReenabledAfterOneInstruction) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  const bool dazaze = std::string(GetParam()) == "CpuDazaze";
  const unsigned vector = dazaze ? 16 : 6;
  cpu.Program({Ldi(16, 0xD0), Out(0x3D, 16), Nop, Nop, Nop, Nop});
  cpu.Code[vector] = Reti;
  cpu.Run(2);
  cpu.Write("TIMSK", 0x02);
  cpu.Write("TIFR", 0x02);
  cpu.D[avr::SREG] = avr::FI;
  const std::uint64_t before = cpu.P->Tackts;
  cpu.Run(1);  // NOP, then the interrupt is entered
  EXPECT_EQ(cpu.P->Tackts - before, 1u + 4u);
  EXPECT_EQ(*cpu.Pc, vector);
  EXPECT_EQ(cpu.D[avr::SREG] & avr::FI, 0);
  // The return address of word 3 on the stack, in the plug-in's byte order.
  EXPECT_EQ(cpu.D[0xD0], dazaze ? 0x00 : 0x03);
  EXPECT_EQ(cpu.D[0xCF], dazaze ? 0x03 : 0x00);
  cpu.Write("TIFR", 0x02);  // pending again
  const std::uint64_t beforeReti = cpu.P->Tackts;
  cpu.Run(1);  // RETI: 4 + 4 cycles, I comes back after the next instruction
  EXPECT_EQ(cpu.Last(), std::make_pair(4u, 4u));
  EXPECT_EQ(cpu.P->Tackts - beforeReti, 8u);
  EXPECT_EQ(*cpu.Pc, 3);
  EXPECT_EQ(cpu.D[avr::SREG] & avr::FI, 0);
  cpu.Run(1);  // one instruction runs before the pending interrupt is taken again
  EXPECT_EQ(cpu.Last(), std::make_pair(2u, 1u));
  EXPECT_EQ(*cpu.Pc, vector);
  EXPECT_EQ(cpu.D[0xD0], dazaze ? 0x00 : 0x04);
}

TEST_P(AvrBoth, ConditionalBranchesReportTheStatusRegister) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  Notes reads;
  cpu.P->ReadNotify = &reads;
  cpu.Program({0xF009, Nop, 0xF409});  // BREQ +1 word (not taken), NOP, BRNE +1 word (taken)
  cpu.Run(3);
  std::size_t sreg = 0;
  for (const void* a : reads.Seen) sreg += a == &cpu.D[avr::SREG];
  EXPECT_EQ(sreg, 2u);
  EXPECT_EQ(cpu.Steps.Seen[0], std::make_pair(5u, 1u));
  EXPECT_EQ(cpu.Steps.Seen[2], std::make_pair(5u, 2u));
  EXPECT_EQ(*cpu.Pc, 4);
  cpu.P->ReadNotify = nullptr;
}

// Random code, random pointers and random host writes of the program counter, stack
// pointer and EEPROM address: the models must stay inside their state (the sanitizer
// build checks every access) and keep the program counter within 10 bits.
TEST_P(AvrBoth, RandomCodeStaysInsideTheModel) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (unsigned i = 0; i < 512; ++i) cpu.Code[i] = static_cast<std::uint16_t>(next());
  for (unsigned round = 0; round < 200; ++round) {
    cpu.Write("PC", next() & 0xFFFF);
    cpu.Write("SPL", next() & 0xFF);
    cpu.Write("EEAR", next() & 0xFF);
    cpu.Write("EECR", next() & 0x07);
    for (unsigned a = 26; a < 32; ++a) cpu.D[a] = static_cast<std::uint8_t>(next());
    cpu.Run(500);
    ASSERT_LT(*cpu.Pc & ~1023u, 1u);
    // After an unknown instruction, step over it.
    if (!cpu.Messages.Seen.empty()) {
      cpu.Messages.Seen.clear();
      cpu.Write("PC", (*cpu.Pc + 1) & 1023);
    }
  }
  EXPECT_GT(cpu.P->Instructions, 1000u);
}

// A write by the host takes effect as the same write by the program would: a register or a
// data-memory byte feeds the next instruction, and a port latch reaches the devices at once
// (the write sink hears of the port's driven word without an instruction).
TEST_P(AvrBoth, HostWritesTakeEffectOnTheNextInstruction) {
  Avr cpu(GetParam());
  cpu.PowerOn();
  auto writeData = [&](unsigned address, std::uint8_t v) {
    dev::CResourceData& data = cpu.Memory("Data Memory");
    static_cast<std::uint8_t*>(data.WriteValue)[address] = v;
    data.AfterWrite->AfterWrite(address, 1);
  };
  cpu.Program({Inc(16), Push(16), Sbrs(16, 0), Inc(17)});
  writeData(16, 0x40);
  cpu.Write("SPL", 0x70);
  cpu.Run(2);
  EXPECT_EQ(cpu.D[0x70], 0x41) << "INC then PUSH use r16 and SP as the host wrote them";
  cpu.Write("r16", 0x01);
  cpu.D[17] = 0;
  cpu.Run(2);
  EXPECT_EQ(cpu.D[17], 0) << "SBRS skips over INC r17 on the bit the host set";

  Notes sink;
  cpu.P->WriteNotify = &sink;
  const void* portD = cpu.R("PD").ReadValue;
  const struct {
    const char* What;
    std::function<void()> Write;
  } ports[] = {
      {"PORTD register", [&] { cpu.Write("PORTD", 0x0F); }},
      {"PORTD byte of the data memory", [&] { writeData(0x32, 0xF0); }},
  };
  for (const auto& p : ports) {
    SCOPED_TRACE(p.What);
    sink.Seen.clear();
    p.Write();
    EXPECT_EQ(std::count(sink.Seen.begin(), sink.Seen.end(), portD), 1);
  }
  cpu.P->WriteNotify = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Models, AvrBoth, ::testing::Values("CpuDazaze", "Cpu2313"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
