// What every processor plug-in tells the host before anything runs: its factory's one type,
// the type's exact spelling, its help index, and the record of a processor it creates.
#include <gtest/gtest.h>

#include <string>

#include "simulators/framework/tests/plugin_fixture.h"

namespace {

struct IdentityCase {
  const char* Library;   // in the start folder's Devices folder
  const char* Type;      // the one type the factory makes
  const char* Misspelt;  // the type in other letter case: refused
  double Frequency;      // default clock, MHz
  bool Parameters;       // settings on the parameter chain
};

// clang-format off
const IdentityCase Cases[] = {
    {TARLIN_DIST_DIR "/Devices/Cpu8051.so",   "Cpu8051",   "cpu8051",   12.0, false},
    {TARLIN_DIST_DIR "/Devices/Cpu2313.so",   "Cpu2313",   "cpu2313",   10.0, false},
    {TARLIN_DIST_DIR "/Devices/CpuDazaze.so", "CpuDazaze", "cpudazaze", 10.0, false},
    {TARLIN_DIST_DIR "/Devices/Cpu80x86.so",  "Cpu80x86",  "cpu80x86",  12.0, false},
    {TARLIN_DIST_DIR "/Devices/Cpu8086.so",   "Cpu8086",   "cpu8086",   12.0, true},
    {TARLIN_DIST_DIR "/Devices/Cpu17C4x.so",  "Cpu17C4x",  "cpu17c4x",  12.0, false},
    {TARLIN_DIST_DIR "/Devices/Cpu68HC08.so", "Cpu68HC08", "cpu68hc08", 10.0, false},
    {TARLIN_DIST_DIR "/Devices/CpuArm7.so",   "CpuArm7",   "cpuarm7",   10.0, false},
    {TARLIN_DIST_DIR "/Devices/Cpu370.so",    "Cpu370",    "cpu370",    10.0, false},
    {TARLIN_DIST_DIR "/Devices/CpuC54x.so",   "CpuC54x",   "cpuc54x",   10.0, false},
    {TARLIN_DIST_DIR "/Devices/Lumcpu.so",    "Lumcpu",    "lumcpu",    1.0, false},
    {TARLIN_DIST_DIR "/Devices/Orvo.so",      "Orvo",      "orvo",      12.0, false},
};
// clang-format on

class PluginIdentity : public simtest::CPluginTest, public ::testing::WithParamInterface<IdentityCase> {
 protected:
  PluginIdentity() : CPluginTest(GetParam().Library, GetParam().Type, "U1") {}
};

TEST_P(PluginIdentity, FactoryHelpIndexAndRecord) {
  const IdentityCase& c = GetParam();
  ASSERT_EQ(devices->Count, 1);
  EXPECT_STREQ(devices->Types[0], c.Type);
  dev::CDeviceData* d = nullptr;
  EXPECT_EQ(devices->Devices->CreateDevice("U2", c.Misspelt, &d), E_FAIL);
  EXPECT_EQ(d, nullptr);
  char help[64];
  EXPECT_EQ(devices->Devices->GetHelpIndex(help, sizeof help), S_OK);
  EXPECT_EQ(std::string(help), std::string("Help\\") + c.Type + ".idx");
  EXPECT_STREQ(cpu->Type, c.Type);
  EXPECT_STREQ(cpu->Name, "U1");
  EXPECT_DOUBLE_EQ(cpu->Frequency, c.Frequency);
  EXPECT_EQ(cpu->Params != nullptr, c.Parameters);
  // An interface the processor does not have leaves the caller's pointer as it was.
  void* rec = reinterpret_cast<void*>(1);
  EXPECT_EQ(cpu->Device->QueryData(&IID_Reserved42, &rec), E_NOINTERFACE);
  EXPECT_EQ(rec, reinterpret_cast<void*>(1));
}

INSTANTIATE_TEST_SUITE_P(Processors, PluginIdentity, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<IdentityCase>& info) {
                           return std::string(info.param.Type);
                         });

}  // namespace
