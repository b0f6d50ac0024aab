// What the monitor's indicators show for a register value.
#include <gtest/gtest.h>

#include "devices/standard/monitor.h"
#include "testhost.h"

namespace {

TEST(Monitor, IndicatorValues) {
  struct Case {
    const char* Line;
    std::uint32_t Stored;
    bool Signed;
    const char* Text;
  } cases[] = {
      {"R[8]", 0xFF, true, "-1"},
      {"R[8]", 0xFF, false, "255"},
      {"R[8]", 0x17F, false, "127"},  // bits above the width are not shown
      {"R[4]", 0x8, true, "-8"},
      {"R[32]", 0x80000000, true, "-2147483648"},
      {"R[32]", 0x80000000, false, "2147483648"},
      {"R[16]", 0x7FFF, true, "32767"},
      {"R", 1, true, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Line) + " " + std::to_string(c.Stored));
    auto* m = new bp::CMonitor("m");
    ASSERT_EQ(m->SetConfig(c.Line), S_OK);
    dev::CResourceData* r = m->Data.Registers;
    // Puts the raw value straight into the storage; the device's own code takes no part until the
    // text is made below.
    bp::WriteStorage(r->ReadValue, r->Size, c.Stored);
    // When signed, the top bit of the width is the sign: 0x8 in four bits is 8 - 16 = -8, and a
    // single set bit is 1 - 2 = -1.
    EXPECT_EQ(bp::IndicatorText(bp::IndicatorValue(*r, r->ReadValue, c.Signed), c.Signed), c.Text);
    m->Release();
  }
}

TEST(Monitor, IndicatorLines) {
  struct Case {
    const char* Line;
    bool Ok;
    const char* Name;
    std::uint32_t Width;
  } cases[] = {{"A", true, "A", 1},     {"Bus[16]", true, "Bus", 16}, {"[8]", true, "", 8},
               {"", true, "", 1},       {"X[32]", true, "X", 32},     {"X[0]", false, "", 0},
               {"X[33]", false, "", 0}, {"X[-1]", false, "", 0},      {"X[]", false, "", 0},
               {"X[8]y", false, "", 0}, {"X[ 8]", false, "", 0},      {"X[123456789012]", false, "", 0}};
  for (const Case& c : cases) {
    std::string name;
    std::uint32_t width = 0;
    // The accepted widths are 1 to 32, and nothing may follow the closing bracket. An empty name
    // is allowed.
    EXPECT_EQ(bp::CMonitorBase::ParseIndicator(c.Line, name, width), c.Ok) << c.Line;
    // After a refusal the outputs are not compared, so the empty names and zero widths in those
    // rows promise nothing.
    if (c.Ok) {
      EXPECT_EQ(name, c.Name);
      EXPECT_EQ(width, c.Width);
    }
  }
}

}  // namespace
