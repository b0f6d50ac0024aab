// 8051 and AVR sources assembled with their plug-ins and linked with linkcmd: relocatable
// segments placed by name after the absolute block, and every patched operand checked by hand.
#include <gtest/gtest.h>

#include <map>

#include "objfile/esi.h"
#include "tools/tests/driver_test_util.h"

using namespace drivertest;

namespace {

class Cpu8051Link : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!fs::exists(Dist("AsmCpu8051.so"))) GTEST_SKIP() << "AsmCpu8051.so is not in the start folder";
    fs::copy(fs::path(TARLIN_SOURCE_DIR) / "link/tests/cpu8051", dir_, fs::copy_options::recursive);
    const RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpu8051.so"), "a.asm", "b.asm", "c.asm", "d.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Byte address -> byte of memory CODE of the linked file.
  std::map<std::uint32_t, int> Code(const std::string& name) {
    std::map<std::uint32_t, int> out;
    IESIFile* f = esi::CreateFileObject(true);
    if (f->LoadFromFile((dir_ / name).c_str())) {
      IESISection* s = f->GetSection(esi::kSegmentGroupInfo);
      const auto* g = static_cast<const esi::CSegmentGroupInfo*>(s->GetData());
      for (int i = 0; i < s->GetCount(); ++i) {
        if (std::string(g[i].Name) != "CODE") continue;
        for (std::uint32_t k = 0; k < g[i].Segments[0].SectionCount; ++k) {
          const esi::CSectionInfo& sec = g[i].Segments[0].Sections[k];
          for (std::uint32_t b = 0; b < sec.Size; ++b) out[sec.Start + b] = sec.Data[b];
        }
      }
    }
    f->Release();
    return out;
  }
};

}  // namespace

TEST_F(Cpu8051Link, PlacesAndPatches) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-HCODE=hex", "a.obj", "b.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  // The absolute ljmp at 0; then the relocatable segments by name: lib (b, 6 bytes) at 3 and
  // prog (a, 17 bytes) at 9, so start = 9, helper = 3, back = 7 and table = 13h.
  const std::vector<int> expected = {
      0x02, 0x00, 0x09,                    // ljmp start
      0x78, 0x0A,                          // mov r0, #table - start
      0x01, 0x07,                          // ajmp back
      0x22,                                // ret
      0x0A,                                // db table - start
      0x74, 0x55,                          // mov a, #55h
      0x12, 0x00, 0x03,                    // lcall helper
      0x90, 0x00, 0x13,                    // mov dptr, #table
      0x80, 0xF6,                          // sjmp start
      0x01, 0x02, 0x03,                    // db 1, 2, 3
      0x00, 0x13, 0x00, 0x03,              // dw table, helper (high byte first)
  };
  std::map<std::uint32_t, int> want;
  for (std::size_t i = 0; i < expected.size(); ++i) want[static_cast<std::uint32_t>(i)] = expected[i];
  EXPECT_EQ(Code("out.esi"), want);
  EXPECT_EQ(ReadFile(dir_ / "out.hex"),
            ":03000000020009F2\r\n:06000300780A0107220A41\r\n"
            ":10000900745512000390001380F6010203001300D7\r\n:0100190003E3\r\n:00000001FF\r\n");
}

TEST_F(Cpu8051Link, JumpOutOfReach) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pbad.esi", "c.obj", "d.obj"}, dir_);
  EXPECT_EQ(r.status, 255);
  // far = 1000h, the jump's next instruction at 2: 1000h - 2 = 4094.
  EXPECT_EQ(StripElapsed(r.out), "Linkcore : c.obj d.obj\n"
                                 "Error : c.obj : code2 : far : Operand 4094 not in range [-128..127]\n"
                                 "1 Errors 0 Warnings (T sec)\n");
}

namespace {

class AvrLink : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    if (!fs::exists(Dist("AsmCpu2313.so"))) GTEST_SKIP() << "AsmCpu2313.so is not in the start folder";
    fs::copy(fs::path(TARLIN_SOURCE_DIR) / "link/tests/avr", dir_, fs::copy_options::recursive);
    const RunResult r = RunProgram({Dist("asmcmd"), "-L" + Dist("AsmCpu2313.so"), "a.asm", "b.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
  }
};

}  // namespace

TEST_F(AvrLink, WordAddressedCode) {
  const RunResult r = RunProgram({Dist("linkcmd"), "-Pout.esi", "-HCODE=hex", "a.obj", "b.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  // Units are 16-bit words: the reset jump at word 0, lib (b, 4 words) at 1, prog (a) at 5.
  // rjmp main = C004; inc r16; brne done (+1) = F409; rjmp main (+1) = C001; ret;
  // ldi r16, 5 = E005; rcall blink (-6) = DFFA; rjmp main (-3) = CFFD; .dw blink, main.
  EXPECT_EQ(ReadFile(dir_ / "out.hex"),
            ":0200000004C03A\r\n"
            ":08000200039509F401C0089503\r\n"
            ":0A000A0005E0FADFFDCF010005005C\r\n"
            ":00000001FF\r\n");
}
