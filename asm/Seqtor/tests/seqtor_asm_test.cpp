// AsmSeqtor through asmcmd and linkcmd: a program assembled, linked into code and data
// images, run on the interpreter and disassembled back; the back end's errors.
#include <dlfcn.h>

#include <memory>

#include "asm/Cpu8051/tests/asm_test_util.h"
#include "plugin/exports.h"
#include "plugin/plugin.h"
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqmodel.h"

namespace {

using namespace asmtest;
using namespace seqtor;

class AsmSeqtor : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmSeqtor.so"; }
  unsigned CodeUnitBytes() const override { return 4; }
  void SetUp() override {
    BackEndTest::SetUp();
    for(const char* need : {"linkcmd", "Linkcore.so", "AsmSeqtor.so"})
      if(!fs::exists(Dist(need)))
        GTEST_SKIP() << need << " is not built";
  }
  // Assembles and links p.asm into p.hex (code) and p.dat (data); the model with them loaded.
  std::unique_ptr<CSeqModel> Build(const std::string& source) {
    WriteFile(dir_ / "p.asm", source);
    RunResult r = Asm({"p.asm"});
    EXPECT_EQ(r.status, 0) << r.out << Messages("p.asm");
    r = RunProgram({Dist("linkcmd"), "-Pp.esi", "-HCODE=hex", "-HDATA=dat", "p.obj"}, dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    auto m = std::make_unique<CSeqModel>();
    EXPECT_TRUE(m->LoadProgram((dir_ / "p.asm").string()));
    return m;
  }
  static uint64_t Value(CSeqModel& m, uint32_t cell, uint32_t size) {
    uint64_t v = 0;
    for(uint32_t i = 0; i < size; i++)
      v |= uint64_t(m.Data()[cell + i]) << i;
    return v;
  }
};

// The disassembler of the processor plug-in.
struct CDisassembler {
  void* lib = dlopen((std::string(TARLIN_DIST_DIR) + "/Devices/Seqtor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  dis::CDisAssemblersData* library = nullptr;
  dis::CDisAssemblerData* d = nullptr;
  CDisassembler() {
    auto create = lib ? reinterpret_cast<CreateDisAssemblersProc>(dlsym(lib, CreateDisAssemblersName)) : nullptr;
    if(create && create(&library) == S_OK)
      library->DisAssemblers->CreateDisAssembler("Seqtor", &d);
  }
  ~CDisassembler() {
    if(d)
      d->DisAssembler->Release();
    if(library)
      library->DisAssemblers->Release();
    if(lib)
      dlclose(lib);
  }
};

TEST_F(AsmSeqtor, AssembledProgramRunsAndDisassemblesBack) {
  auto m = Build(
      "reg a 8\nreg b 8\nreg c 16\narray tab 4, 8\n"
      "start: mov #5, a\n mov #7, b\n add a, b, c\n shl c, 2\n mov c, tab[2]\n"
      "loop: inc a\n dec b\n jnz b, loop\n"
      "done: jmp done\n");
  ASSERT_TRUE(m);
  // Run until the program sits on its last jump (bounded).
  m->Reset();
  int steps = 0;
  uint32_t last = 0;
  while(steps < 1000) {
    last = uint32_t(m->Ip());
    m->Step();
    steps++;
    if(uint32_t(m->Ip()) == last)
      break;
  }
  ASSERT_LT(steps, 1000);
  // The variables lie in "#REGS" one after another: a, b, c; tab in "#ARR".
  const uint32_t* code = m->Code();
  const uint32_t a = code[3];  // "mov #5, a": header, constant (2 words), a
  // Operand words of "add a, b, c" (the third instruction, at word 10): a, 8, b, 8, c, 16.
  const uint32_t add = 10;
  ASSERT_EQ(code[add] & SeqOpcodeMask, uint32_t(opAdd));
  const uint32_t ca = code[add + 1], cb = code[add + 3], cc = code[add + 5];
  EXPECT_EQ(code[add + 2], 8u);
  EXPECT_EQ(code[add + 6], 16u);
  EXPECT_EQ(ca, a);
  EXPECT_EQ(Value(*m, ca, 8), 12u);  // 5 + 7 rounds of INC
  EXPECT_EQ(Value(*m, cb, 8), 0u);
  EXPECT_EQ(Value(*m, cc, 16), 48u);

  CDisassembler dis;
  ASSERT_NE(dis.d, nullptr);
  std::vector<std::string> lines;
  unsigned address = 0;
  while(address < 60 && lines.size() < 9) {
    const char* line = dis.d->DisAssembler->Disassemble(0, &address, reinterpret_cast<const unsigned char*>(code + address));
    lines.emplace_back(line);
  }
  std::vector<std::string> mnemonics;
  for(const std::string& l : lines)
    mnemonics.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(mnemonics, (std::vector<std::string>{"MOV", "MOV", "ADD", "SHL", "MOV", "INC", "DEC", "JNZ", "JMP"}));
  // The element tab[2] of 8 bits: cell tab + 16 through a 2-bit constant index 2.
  EXPECT_NE(lines[4].find("("), std::string::npos) << lines[4];
}

TEST_F(AsmSeqtor, ErrorTable) {
  struct Case {
    const char* source;
    const char* text;
  };
  const Case cases[] = {
    {" inc nothing\n", "Undefined symbol 'nothing'"},
    {"reg a 8\nreg i 2\n mov a[i], a\n", "invalid parameter 'i'"},
    {"thread t1\nthread t2\n", "Thread definition not terminated"},
    {" endthread\n", "Thread definition not started"},
    {"thread t1\n nop\n", "Thread definition should be terminated"},
  };
  for(const Case& c : cases) {
    std::string messages = AsmText(c.source);
    EXPECT_NE(messages.find(c.text), std::string::npos) << c.source << messages;
  }
}

TEST_F(AsmSeqtor, WordsOfTheForms) {
  // Header bits 26-28 always set; counts; an indexed element takes a constant index of
  // enough bits (5 elements: 3 bits).
  EXPECT_EQ(AsmText("reg v 8\narray arr 5, 4\n inc v\n mov arr[2], v\n mov v[3], v\n jc 0\n"), "");
  auto word = [&](uint32_t w) {
    uint32_t v = 0;
    for(int i = 0; i < 4; i++)
      v |= uint32_t(image_[4 * w + i]) << (8 * i);
    return v;
  };
  EXPECT_EQ(word(0), uint32_t(opInc) | 0x1Du << 24);
  EXPECT_EQ(word(2), 8u);
  EXPECT_EQ(word(3), uint32_t(opMov) | 0x1Eu << 24 | 1u << 29);
  EXPECT_EQ(word(5), 4u);  // element size
  EXPECT_EQ(word(7), 3u);  // index constant of 3 bits
  EXPECT_EQ(word(10), uint32_t(opMov) | 0x1Eu << 24);
  EXPECT_EQ(word(11), 3u);  // v + 3 (relocated later)
  EXPECT_EQ(word(12), 1u);  // one bit
  EXPECT_EQ(word(15), uint32_t(opJc) | 0x1Du << 24);
  EXPECT_EQ(SeqInstructionWords(word(0)), 3u);
  EXPECT_EQ(SeqInstructionWords(word(3)), 7u);
}

}  // namespace
