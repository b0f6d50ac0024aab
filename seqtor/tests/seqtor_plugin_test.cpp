// The Seqtor plug-in as the environment loads it: the processor through its factory, the
// disassembler through the disassembler host, both from the one library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "devicehost/disassemblers.h"
#include "plugin/exports.h"
#include "seqtor/formsSeqtor.h"
#include "simulators/framework/tests/plugin_fixture.h"

using core::AppContext;

namespace {

using namespace seqtor;
namespace fs = std::filesystem;

// TARLIN_DIST_DIR comes from the build, so the tests load the libraries as laid out in the
// distribution folder.
const std::string Dist = TARLIN_DIST_DIR;
const std::string DevicePath = Dist + "/Devices/Seqtor.so";
const std::string OlderPath = Dist + "/Devices/SeqtorOld.so";

// Builds an instruction's first word. The shift binds tighter than the ors, so n lands in its
// count field; flags must already be in position, as SeqIndexedBit returns them.
uint32_t Word(uint32_t opcode, uint32_t n, uint32_t flags = 0) { return opcode | n << SeqCountShift | flags; }

class SeqtorPlugin : public simtest::CPluginTest {
 protected:
  SeqtorPlugin() : CPluginTest(DevicePath.c_str(), "Seqtor", "S1") {}
  // Views the code memory as 32-bit words, so an index is a word address: code()[3] is at byte 12.
  uint32_t* code() { return reinterpret_cast<uint32_t*>(bytes("Code")); }
  // Reads through the resource's own value pointer, so a test sees the number the environment
  // would show.
  int32_t ip() { return *static_cast<int32_t*>(find("IP")->ReadValue); }
};

TEST_F(SeqtorPlugin, ResourcesInTheirChainAndGroups) {
  EXPECT_EQ(group(cpu->Pins, nullptr), (std::vector<std::string>{"Data", "%Info memory", "Code", "IP", "CF"}));
  EXPECT_EQ(cpu->Memories, cpu->Pins);
  EXPECT_STREQ(cpu->Registers->Name, "IP");
  EXPECT_STREQ(cpu->Flags->Name, "CF");
  EXPECT_EQ(cpu->Bits, nullptr);
  EXPECT_STREQ(cpu->Type, "Seqtor");
  // The carry flag is data cell 0.
  bytes("Data")[0] = 1;
  EXPECT_EQ(*bytes("CF") & 1, 1);

  // Starts as null so that the check after the refused call has a meaning. The name differs from
  // the accepted "Seqtor" by case alone.
  dev::CDeviceData* other = nullptr;
  EXPECT_EQ(devices->Devices->CreateDevice("S2", "seqtor", &other), E_FAIL);
  EXPECT_EQ(other, nullptr);
  // It has no help file to name.
  char help[64] = "x";
  EXPECT_EQ(devices->Devices->GetHelpIndex(help, sizeof help), E_FAIL);
}

// The older build is a library and a processor type of its own.
class SeqtorOlderPlugin : public simtest::CPluginTest {
 protected:
  SeqtorOlderPlugin() : CPluginTest(OlderPath.c_str(), "SeqtorOld", "S1") {}
};

TEST_F(SeqtorOlderPlugin, IsItsOwnTypeAndRunsTheOlderOperations) {
  EXPECT_STREQ(cpu->Type, "SeqtorOld");
  dev::CDeviceData* other = nullptr;
  EXPECT_EQ(devices->Devices->CreateDevice("S2", "Seqtor", &other), E_FAIL);
  // ADD of two 4-bit ones into 8 bits: the older build keeps the carry in CF.
  uint32_t program[] = {Word(opAdd, 3), 100, 4, 200, 4, 300, 8};
  std::copy(std::begin(program), std::end(program), reinterpret_cast<uint32_t*>(bytes("Code")));
  EXPECT_EQ(cpu->Processor->PowerOn(), S_OK);
  uint8_t* data = bytes("Data");
  // One data cell holds one bit, lowest first, so four cells of 1 make the operand 15.
  std::fill_n(data + 100, 4, 1);
  std::fill_n(data + 200, 4, 1);
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  // 15 + 15 = 30, or 11110 in binary. The low four bits (14) land in cells 300 to 303, lowest
  // first; the fifth goes to cell 0 as the carry instead of to cell 304.
  EXPECT_EQ(std::vector<uint8_t>(data + 300, data + 308), (std::vector<uint8_t>{0, 1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(data[0], 1);
}

TEST_F(SeqtorPlugin, PowerOnRunExecuteAndTheHook) {
  // INC takes words 0 to 2 (opcode, cell, size) and JMP words 3 and 4, so the program loops until
  // the hook stops it.
  uint32_t program[] = {Word(opInc, 1), 100, 8, Word(opJmp, 1), 0};
  std::copy(std::begin(program), std::end(program), code());
  EXPECT_EQ(cpu->Processor->PowerOn(), S_OK);
  EXPECT_EQ(ip(), 0);
  EXPECT_EQ(code()[3], Word(opJmp, 1));  // the memories keep the program

  simtest::CBudgetHook hook;
  cpu->BeforeExecute = &hook;
  hook.budget = 0;  // stop at once: nothing counted
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  EXPECT_EQ(cpu->Tackts, 0u);
  ASSERT_EQ(hook.kinds.size(), 1u);
  // The hook is asked before the first instruction too; no instruction has run yet, so it gets
  // this kind instead of a previous one's.
  EXPECT_EQ(hook.kinds[0], 255u);
  EXPECT_NE(hook.code, nullptr);

  hook.budget = 3;  // INC, JMP, INC, then stop before the JMP
  EXPECT_EQ(cpu->Processor->Run(), S_OK);
  // The first run counted nothing, so the total is the three instructions of this run.
  EXPECT_EQ(cpu->Tackts, 3u);
  EXPECT_EQ(bytes("Data")[100], 0);
  EXPECT_EQ(bytes("Data")[101], 1);  // 2
  // The stop came before the JMP, so the pointer rests on its first word, just past the three
  // words of INC.
  EXPECT_EQ(ip(), 3);

  // Execute: one tick, and the instruction pointer the environment reads follows it.
  cpu->BeforeExecute = nullptr;
  // Runs the JMP left pending at word 3, which takes the tick count from 3 to 4 and the pointer
  // back to 0.
  EXPECT_EQ(cpu->Execute->Execute(), 1u);
  EXPECT_EQ(cpu->Tackts, 4u);
  EXPECT_EQ(ip(), 0);
}

TEST_F(SeqtorPlugin, ErrorsReachTheTextSink) {
  simtest::CTextRecorder sink;
  cpu->SendText = &sink;
  // The faults sit at words 0, 2 and 3. The last operand would cover cells 65530 to 65537, two
  // past the final cell 65535.
  uint32_t program[] = {Word(opTcreate, 1), 5, 79, Word(opSet, 1), 65530, 8};
  std::copy(std::begin(program), std::end(program), code());
  cpu->Processor->PowerOn();
  // The first two errors let the program go on, so three single steps reach all three messages.
  for (int i = 0; i < 3; i++) cpu->Execute->Execute();
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"2:Unknown thread", "2:неизвестная инструкция",
                                                  "2:выход индекса за границы массива"}));
  // The out-of-range operand stopped the program on that instruction.
  EXPECT_EQ(ip(), 3);
}

// The disassembler part of the library.
struct CDis {
  // Member initialisers run before the constructor body, so the library is already open when the
  // factory is looked up.
  void* lib = dlopen(DevicePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  dis::CDisAssemblersData* library = nullptr;
  dis::CDisAssemblerData* d = nullptr;
  CDis() {
    auto create = reinterpret_cast<CreateDisAssemblersProc>(dlsym(lib, CreateDisAssemblersName));
    // If the factory is absent or fails, d stays null, which the test asserts before using it.
    if (create && create(&library) == S_OK) library->DisAssemblers->CreateDisAssembler("Seqtor", &d);
  }
  // The order matters: both Release calls run code inside the library, so it may be unloaded only
  // after them.
  ~CDis() {
    if (d) d->DisAssembler->Release();
    if (library) library->DisAssemblers->Release();
    if (lib) dlclose(lib);
  }
  // Disassembles one instruction of at most SeqMaxInstructionWords words and moves address on by
  // its length.
  std::string Line(const std::vector<uint32_t>& words, unsigned& address) {
    // The buffer is full length and zero-filled, so a short case still gives the disassembler a
    // whole instruction's worth of readable bytes.
    std::vector<uint8_t> bytes(4 * SeqMaxInstructionWords);
    // Stores each word low byte first: 0x12345678 becomes 78 56 34 12.
    for (size_t i = 0; i < words.size(); i++)
      for (int b = 0; b < 4; b++) bytes[4 * i + b] = uint8_t(words[i] >> (8 * b));
    return d->DisAssembler->Disassemble(0, &address, bytes.data());
  }
};

TEST(SeqtorDisassembler, LinesAndLengths) {
  CDis dis;
  ASSERT_NE(dis.d, nullptr);
  EXPECT_STREQ(dis.d->Name, "Seqtor");
  EXPECT_EQ(dis.d->InstrMaxBytes, int(4 * SeqMaxInstructionWords));
  struct Case {
    std::vector<uint32_t> words;
    const char* line;
    unsigned length;
  };
  // A data operand takes two words (cell, size) and prints the cell alone; an index adds two more,
  // shown in brackets; a count or jump target is one word. The indexed MOV is thus 1 + 4 + 2 = 7
  // words, and ROL with a count is 1 + 2 + 1 + 2 = 6. Cells print as signed numbers, hence -1.
  const Case cases[] = {
      {{0}, "NOP ", 1},
      {{Word(opNop3, 0)}, "NOP  ", 1},
      {{Word(opMov, 2, SeqIndexedBit(1)), 100, 8, 50, 4, 200, 8}, "MOV  100(50), 200", 7},
      {{Word(opJc, 1), 40}, "JC   40", 2},
      {{Word(opJa, 3), 1, 8, 9, 8, 40}, "JA   1, 9, 40", 6},
      {{Word(opJeven, 2), 3, 1, 12}, "JEVEN 3, 12", 4},
      {{Word(opRol, 3), 10, 8, 3, 20, 8}, "ROL  10, 3, 20", 6},
      {{Word(opShld, 3), 10, 8, 20, 8, 2}, "SHLD 10, 20, 2", 6},
      {{Word(opCall, 1), 77}, "CALL 77", 2},
      {{Word(opTcreate, 1), 0}, "TCREATE 0", 2},
      {{Word(opRet2, 0)}, "RET  ", 1},
      {{Word(opLsb, 2), 1, 8, 9, 4}, "LSB  1, 9", 5},
      {{Word(opClr, 1), 0xFFFFFFFF, 1}, "CLR  -1", 3},
      {{79}, "- - - -", 1},  // an unknown opcode still moves on by one word
      {{0xFFFFFFFF}, "- - - -", 1},
  };
  for (const Case& c : cases) {
    // Starting from 10 instead of 0 shows that the length is added to the address, not stored over
    // it.
    unsigned address = 10;
    EXPECT_EQ(dis.Line(c.words, address), c.line);
    EXPECT_EQ(address, 10 + c.length) << c.line;
  }
}

TEST(SeqtorDisassembler, TheHostFindsTheLibraryInBothFolders) {
  // The start folder links the disassembler folder's entry to the device library.
  EXPECT_TRUE(fs::equivalent(Dist + "/DisAssemblers/Seqtor.so", DevicePath));

  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  fs::path program = fs::temp_directory_path() / ("seqtor_host_" + std::to_string(::getpid()));
  fs::create_directories(program / "Devices");
  fs::create_directories(program / "DisAssemblers");
  fs::copy_file(DevicePath, program / "Devices/Seqtor.so", fs::copy_options::overwrite_existing);
  // A relative link target is resolved from the link's own folder, so it leads to the copy under
  // this temporary tree.
  fs::create_symlink("../Devices/Seqtor.so", program / "DisAssemblers/Seqtor.so");
  // The older build beside it: each answers for its own processor type.
  fs::copy_file(OlderPath, program / "Devices/SeqtorOld.so", fs::copy_options::overwrite_existing);
  fs::create_symlink("../Devices/SeqtorOld.so", program / "DisAssemblers/SeqtorOld.so");
  // The path is shared by the whole process, so it is saved here and put back at the end.
  std::string saved = AppContext().ExePath;
  AppContext().ExePath = program.string();
  {
    // The inner scope destroys the host before the path is restored and the folder deleted.
    CDisAssemblers host{core::AppContext()};
    host.SetRoot("DisAssemblers");
    for (const char* type : {"Seqtor", "SeqtorOld"}) {
      SCOPED_TRACE(type);
      dis::CDisAssemblerData* d = host.GetDisAssembler(type);
      ASSERT_NE(d, nullptr);
      uint32_t word = Word(opJmp, 1), target = 5;
      uint8_t bytes[4 * SeqMaxInstructionWords] = {};
      std::memcpy(bytes, &word, 4);
      std::memcpy(bytes + 4, &target, 4);
      unsigned address = 0;
      EXPECT_STREQ(d->DisAssembler->Disassemble(0, &address, bytes), "JMP  5");
      // The address counts words, not bytes: JMP and its target make 2.
      EXPECT_EQ(address, 2u);
      d->DisAssembler->Release();
    }
  }
  AppContext().ExePath = saved;
  fs::remove_all(program);
}

}  // namespace
