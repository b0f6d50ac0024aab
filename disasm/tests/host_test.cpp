// The disassembler host finds the three plug-ins in its folder by processor name.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "core/sectionslist.h"
#include "devicehost/disassemblers.h"
#include "harness.h"

using core::AppContext;
using core::CSectionsList;

namespace {

using namespace disasm::test;
namespace fs = std::filesystem;

TEST(DisasmHost, FindsEachPluginByProcessorName) {
  ScratchFolder program;
  // Points the global ExePath at the scratch folder and puts the old path back in its destructor,
  // so a failed ASSERT, which returns early, cannot leave it changed for later tests. Being
  // declared after `program`, it is destroyed first, while the folder still exists.
  struct ProgramFolder {
    explicit ProgramFolder(const std::string& path) : Saved(AppContext().ExePath) { AppContext().ExePath = path; }
    ~ProgramFolder() { AppContext().ExePath = Saved; }
    std::string Saved;
  } stand(program.Path);
  fs::create_directories(program.File("Dis"));
  for (const char* file : {"Cpu8051(da).so", "Cpu2313(da).so", "CpuDazaze(da).so"})
    fs::copy_file(PluginPath(file), program.File(std::string("Dis/") + file));
  {
    CDisAssemblers host{core::AppContext()};
    host.SetRoot("Dis");
    CSectionsList cache;
    // The test never writes this list itself, so three sections in it show that the host scanned
    // the folder and saved one per plug-in.
    cache.LoadFromFile(program.File("Dis/DisAssemblers.lst"));
    EXPECT_EQ(cache.SectionsCount(), 3);

    struct Case {
      const char* Name;
      std::vector<std::uint8_t> Code;
      const char* Line;
      unsigned Next;
    } cases[] = {
        {"Cpu8051", {0x12, 0x01, 0x02}, "LCALL 0102", 0x13},
        {"Cpu2313", {0x11, 0x27}, "EOR   r17, r17", 0x11},
        {"CpuDazaze", {0x00, 0x90, 0x34, 0x12}, "LDS   r0, $1234", 0x12},
    };
    // Addresses start at 0x10 and move in the processor's own unit: three bytes of Cpu8051 code
    // lead to 0x13, but two bytes for Cpu2313 to 0x11 and four for CpuDazaze to 0x12, one step per
    // 16-bit word.
    for (const Case& c : cases) {
      dis::CDisAssemblerData* d = host.GetDisAssembler(c.Name);
      ASSERT_NE(d, nullptr) << c.Name;
      EXPECT_STREQ(d->Name, c.Name);
      EXPECT_EQ(d->Destroy, &host);
      std::uint8_t code[8] = {};
      std::copy(c.Code.begin(), c.Code.end(), code);
      unsigned address = 0x10;
      EXPECT_STREQ(d->DisAssembler->Disassemble(0, &address, code), c.Line);
      EXPECT_EQ(address, c.Next);
      d->DisAssembler->Release();  // the plug-in tells the host, which forgets the record
    }
    EXPECT_EQ(host.GetDisAssembler("cpu8051"), nullptr);
    EXPECT_EQ(host.GetDisAssembler("Cpu8052"), nullptr);
  }
}

}  // namespace
