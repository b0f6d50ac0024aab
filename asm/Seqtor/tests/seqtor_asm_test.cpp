// AsmSeqtor through asmcmd and linkcmd: a program assembled, linked into code and data
// images, run on the interpreter and disassembled back; the back end's errors.
#include <dlfcn.h>

#include <memory>

#include "asm/tests/backend_test.h"
#include "plugin/exports.h"
#include "plugin/plugin.h"
#include "seqtor/formsSeqtor.h"
#include "seqtor/seqimages.h"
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
    for (const char* need : {"linkcmd", "Linkcore.so", "AsmSeqtor.so"})
      if (!fs::exists(Dist(need))) GTEST_SKIP() << need << " is not built";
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
    for (uint32_t i = 0; i < size; i++) v |= uint64_t(m.Data()[cell + i]) << i;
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
    if (create && create(&library) == S_OK) library->DisAssemblers->CreateDisAssembler("Seqtor", &d);
  }
  ~CDisassembler() {
    if (d) d->DisAssembler->Release();
    if (library) library->DisAssemblers->Release();
    if (lib) dlclose(lib);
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
  while (steps < 1000) {
    last = uint32_t(m->Ip());
    m->Step();
    steps++;
    if (uint32_t(m->Ip()) == last) break;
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
  while (address < 60 && lines.size() < 9) {
    const char* line =
        dis.d->DisAssembler->Disassemble(0, &address, reinterpret_cast<const unsigned char*>(code + address));
    lines.emplace_back(line);
  }
  std::vector<std::string> mnemonics;
  for (const std::string& l : lines) mnemonics.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(mnemonics, (std::vector<std::string>{"MOV", "MOV", "ADD", "SHL", "MOV", "INC", "DEC", "JNZ", "JMP"}));
  // The element tab[2] of 8 bits: cell tab + 16 through a 2-bit constant index 2.
  EXPECT_NE(lines[4].find("("), std::string::npos) << lines[4];
}

TEST_F(AsmSeqtor, PostLinkWritesTheThreeImages) {
  WriteFile(dir_ / "p.asm",
            "reg acc 8\nreg flag\nin x 8\nout y 4\nbit b 2\narray tab 5, 4\n"
            "start: add acc, x\n add acc, #3\n mov tab[2], acc\n"
            "thread t1\n inc acc\nendthread\n jmp start\n");
  RunResult r = Asm({"p.asm"});
  ASSERT_EQ(r.status, 0) << r.out << Messages("p.asm");
  r = RunProgram({Dist("linkcmd"), "-Pp.esi", "-A" + Dist("AsmSeqtor.so"), "p.obj"}, dir_);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* ext : {"p.hex", "p.dat", "p.inf"}) EXPECT_TRUE(fs::exists(dir_ / ext)) << ext;

  std::vector<uint8_t> buffer(SeqImageBytes, 0);
  ASSERT_TRUE(ReadHexFile((dir_ / "p.asm").string(), ".inf", buffer.data()));
  CSeqInfo info;
  ASSERT_TRUE(ParseInfo(buffer.data(), buffer.size(), info));
  EXPECT_EQ(info.regs.length, 9u);  // acc and flag
  EXPECT_EQ(info.in.length, 8u);
  EXPECT_EQ(info.out.length, 4u);
  EXPECT_EQ(info.bi.length, 2u);
  EXPECT_EQ(info.consts.length, 8u + 3u);  // 3 as 8 bits, the index 2 as 3 bits
  EXPECT_EQ(info.arrays.length, 20u);
  // The scalar variables in name order, each in its area; CF at bit 0.
  std::vector<std::string> names;
  for (const SVar& v : info.vars) names.push_back(v.name + "@" + std::to_string(v.size));
  EXPECT_EQ(names, (std::vector<std::string>{"acc@8", "b@2", "CF@1", "flag@1", "x@8", "y@4"}));
  for (const SVar& v : info.vars) {
    if (v.name == "acc") {
      EXPECT_TRUE(info.regs.Holds(v.address) && info.regs.Holds(v.address + 7));
    } else if (v.name == "x") {
      EXPECT_TRUE(info.in.Holds(v.address));
    } else if (v.name == "CF") {
      EXPECT_EQ(v.address, 0u);
    }
  }
  // The array and thread tables follow the scalar one: tab (address, 5 elements of 4 bits),
  // then t1 from its start label to the word after its end.
  size_t at = 48;
  while (buffer[at]) at += std::strlen(reinterpret_cast<const char*>(&buffer[at])) + 9;
  at++;
  EXPECT_STREQ(reinterpret_cast<const char*>(&buffer[at]), "tab");
  auto word = [&](size_t pos) {
    return uint32_t(buffer[pos]) | uint32_t(buffer[pos + 1]) << 8 | uint32_t(buffer[pos + 2]) << 16 |
           uint32_t(buffer[pos + 3]) << 24;
  };
  EXPECT_EQ(word(at + 4), info.arrays.address);
  EXPECT_EQ(word(at + 8), 5u);
  EXPECT_EQ(word(at + 12), 4u);
  at += 16;
  ASSERT_EQ(buffer[at], 0);
  at++;
  EXPECT_STREQ(reinterpret_cast<const char*>(&buffer[at]), "t1");
  EXPECT_EQ(word(at + 3), 17u);  // add (5) + add #3 (5) + mov tab[2] (7)
  EXPECT_EQ(word(at + 7), 22u);  // inc (3) + the thread's end (2)
  EXPECT_EQ(buffer[at + 11], 0);

  // The code and data images load into the interpreter; the thread ends with TRET of its id.
  auto m = std::make_unique<CSeqModel>();
  ASSERT_TRUE(m->LoadProgram((dir_ / "p.asm").string()));
  EXPECT_EQ(m->Code()[20] & SeqOpcodeMask, uint32_t(opTret));
  EXPECT_EQ(m->Code()[21], 17u);
  // The constant 3 of "add acc, #3" lies in the data image bit by bit.
  const uint32_t constCell = m->Code()[8];
  EXPECT_EQ(m->Code()[9], 8u);
  EXPECT_EQ(Value(*m, constCell, 8), 3u);
}

TEST_F(AsmSeqtor, PostLinkWithoutVariablesOrThreads) {
  WriteFile(dir_ / "e.asm", " nop\n");
  ASSERT_EQ(Asm({"e.asm"}).status, 0);
  ASSERT_EQ(RunProgram({Dist("linkcmd"), "-Pe.esi", "-A" + Dist("AsmSeqtor.so"), "e.obj"}, dir_).status, 0);
  std::vector<uint8_t> buffer(SeqImageBytes, 0xEE);
  ASSERT_TRUE(ReadHexFile((dir_ / "e.asm").string(), ".inf", buffer.data()));
  // Only "CF" is a variable: its entry, then the three closing zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[48])), "CF");
  EXPECT_EQ(buffer[48 + 11], 0);
  EXPECT_EQ(buffer[48 + 12], 0);
  EXPECT_EQ(buffer[48 + 13], 0);
  EXPECT_EQ(buffer[48 + 14], 0xEE);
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
  for (const Case& c : cases) {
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
    for (int i = 0; i < 4; i++) v |= uint32_t(image_[4 * w + i]) << (8 * i);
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
