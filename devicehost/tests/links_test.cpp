#include <gtest/gtest.h>

#include <cstring>

#include "host_doubles.h"

using core::CParamList;
using core::CStringList;
using core::ValToContactOD;

namespace {

// A processor host with one program variable: "counter", 8 bits at RAM[4].
class VarProcessor final : public CProcessorBase {
 public:
  using CProcessorBase::CProcessorBase;
  const CVariableInfo* GetVariable(const std::string& name) override {
    if (name != "counter") return nullptr;
    Var.Resource = GetResource("RAM");
    Var.FirstElement = 4;
    Var.Width = 8;
    Var.TotalBits = 8;
    return &Var;
  }
  int BeginChanges = 0, EndChanges = 0;
  void BeginChangeLinks() override { ++BeginChanges; }
  void EndChangeLinks() override { ++EndChanges; }
  CVariableInfo Var;
};

struct Links : ::testing::Test {
  ManagerFixture F;

  void SetUp() override {
    F.Manager->ProcessorFactory = [](const std::string& nick, cpu::CProcessorData* data,
                                     std::unique_ptr<CParamList> params, CDevicesManager* manager) {
      return new VarProcessor(nick, data, std::move(params), manager);
    };
  }
  void Start(const std::vector<std::string>& echo = {}) {
    for (const std::string& name : echo) F.Manager->ExtraProps.AddSection(name, new CStringList{"echo"}, true);
    F.Load({{"cpu", "TestCpu"}, {"port", "TestPort"}, {"plain", "TestPlain"}});
  }
  void SetLinks(const std::vector<std::string>& lines) {
    F.Manager->Links.BeginUpdate();
    F.Manager->Links.Clear();
    for (const auto& l : lines) F.Manager->Links.Add(l);
    F.Manager->Links.EndUpdate();
  }
  CDevice& Dev(const std::string& name) { return *F.Manager->GetDevice(name); }
  dev::CResourceData& Res(const std::string& device, const std::string& name) { return *Dev(device).GetResource(name); }
  template <class T>
  T& Value(const std::string& device, const std::string& name, bool write = false) {
    dev::CResourceData& r = Res(device, name);
    return *static_cast<T*>(write ? r.WriteValue : r.ReadValue);
  }
  std::uint32_t& PinOut(const std::string& device, const std::string& pin) { return Value<std::uint32_t>(device, pin); }
  std::uint32_t& PinIn(const std::string& device, const std::string& pin) {
    return Value<std::uint32_t>(device, pin, true);
  }
  void NotifyWrite(const std::string& device, const std::string& name) {
    dev::CResourceData& r = Res(device, name);
    ASSERT_NE(Dev(device).GetData()->WriteNotify, nullptr);
    Dev(device).GetData()->WriteNotify->Notify(r.ReadValue, r.Size);
  }
  void NotifyRead(const std::string& device, const std::string& name, unsigned offset = 0, unsigned size = 0) {
    dev::CResourceData& r = Res(device, name);
    ASSERT_NE(Dev(device).GetData()->ReadNotify, nullptr);
    Dev(device).GetData()->ReadNotify->Notify(static_cast<std::uint8_t*>(r.WriteValue) + offset, size ? size : r.Size);
  }
};

// One link line, a write of the source register R of "port", the way the copy is
// triggered, and the destination word expected in "plain" afterwards.
TEST_F(Links, ValueLinksTable) {
  Start();
  enum Trigger { Step, Notify, Read, Nothing };
  struct Case {
    const char* Line;
    std::uint16_t Source;
    Trigger How;
    const char* Dest;
    std::uint32_t Before, Expected;
  } cases[] = {
      // polled: copied on every step of the destination
      {"$port.R -> $plain.R", 0x1234, Step, "R", 0, 0x1234},
      // inverted direction: the right end drives the left one
      {"$plain.R <- $port.R", 0xBEEF, Step, "R", 0, 0xBEEF},
      // masked and shifted: bits 4..7 of R into bits 0..3 of RAM[2]
      {"$port.R[4 : 7] -> $plain.RAM[2.0 : 3]", 0x00A0, Step, "RAM", 0xF0F0F0F0, 0xF0FAF0F0},
      // across words: R's bits 8..15 into RAM[1]
      {"$port.R[8 : 15] -> $plain.RAM[1]", 0x5A00, Step, "RAM", 0, 0x5A00},
      // on notification the passive destination takes the value at once
      {"$port.R -?> $plain.R", 0x4321, Notify, "R", 0, 0x4321},
      // on read of the destination
      {"$port.R -~> $plain.R", 0x0777, Read, "R", 0, 0x0777},
      // a notify link is not copied by a step of the destination once it was copied
      {"$port.R -?> $plain.R", 0x1111, Nothing, "R", 0x2222, 0x2222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    std::string dest = c.Dest;
    const std::size_t size = std::min<std::size_t>(4, Res("plain", dest).Size);
    SetLinks({c.Line});
    Dev("plain").ProcessLinks();  // every new link is copied once
    std::memcpy(Res("plain", dest).WriteValue, &c.Before, size);
    Value<std::uint16_t>("port", "R") = c.Source;
    switch (c.How) {
      case Step: Dev("plain").ProcessLinks(); break;
      case Notify: NotifyWrite("port", "R"); break;
      case Read: NotifyRead("plain", "R"); break;
      case Nothing: Dev("plain").ProcessLinks(); break;
    }
    std::uint32_t got = 0;
    std::memcpy(&got, Res("plain", dest).WriteValue, size);
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(Links, PinsAndOpenDrainJunction) {
  Start();
  // One pin to one pin: bit 3 of port.P0 drives bit 5 of plain.P1.
  SetLinks({"$port.P0.3 -> $plain.P1.5", "$cpu.P0.0 -> $plain.P1.5"});
  ASSERT_EQ(Dev("plain").GetPolledLinks().Items().size(), 1u);
  EXPECT_EQ(Dev("plain").GetPolledLinks().Items()[0].Sources.size(), 2u);
  PinIn("plain", "P1") = ValToContactOD(0xFF);
  PinOut("port", "P0") = ValToContactOD(0xFF);
  PinOut("cpu", "P0") = ValToContactOD(0xFF);
  Dev("plain").ProcessLinks();
  EXPECT_EQ(dev::ContactToVal(PinIn("plain", "P1")), 0xFF);
  // Either source low pulls the joined pin low; the other pins of the word keep their level.
  PinOut("cpu", "P0") = ValToContactOD(0xFE);
  Dev("plain").ProcessLinks();
  EXPECT_EQ(dev::ContactToVal(PinIn("plain", "P1")), 0xDF);
  PinOut("cpu", "P0") = ValToContactOD(0xFF);
  PinOut("port", "P0") = ValToContactOD(0xF7);
  Dev("plain").ProcessLinks();
  EXPECT_EQ(dev::ContactToVal(PinIn("plain", "P1")), 0xDF);
  PinIn("plain", "P1") = ValToContactOD(0x00);  // all other pins driven low from outside
  PinOut("port", "P0") = ValToContactOD(0xFF);
  Dev("plain").ProcessLinks();
  EXPECT_EQ(dev::ContactToVal(PinIn("plain", "P1")), 0x20);
  // A one-bit pin link moves the same bit position in all four bytes.
  EXPECT_EQ(PinIn("plain", "P1") & 0x20202020u, ValToContactOD(0xFF) & 0x20202020u);
  // Removing the links releases the linked pin (all ones in its field) and nothing else.
  SetLinks({});
  EXPECT_EQ(PinIn("plain", "P1"), ValToContactOD(0x00) | 0x20202020u);
}

TEST_F(Links, ValuesIntoPinsAndPinsIntoValues) {
  Start();
  // The last line is the usual one: a whole port into a byte, copied as a plain store.
  SetLinks({"$port.R[0 : 1] -> $plain.P1[2 : 3]", "$port.P0[4 : 7] -> $plain.R[8 : 11]", "$port.P0 -> $plain.RAM[3]"});
  PinIn("plain", "P1") = ValToContactOD(0xFF);
  Value<std::uint16_t>("port", "R") = 0x0001;  // bit 1 low, bit 0 high
  PinOut("port", "P0") = ValToContactOD(0x5F);
  Value<std::uint16_t>("plain", "R") = 0;
  Dev("plain").ProcessLinks();
  EXPECT_EQ(dev::ContactToVal(PinIn("plain", "P1")), 0xF7);
  EXPECT_EQ(Value<std::uint16_t>("plain", "R"), 0x0500);
  const auto* ram = static_cast<const std::uint8_t*>(Res("plain", "RAM").WriteValue);
  EXPECT_EQ(ram[3], 0x5F);
  EXPECT_EQ(ram[2], 0);
  EXPECT_EQ(ram[4], 0);
}

// Flags that sit at a bit of a byte they share with others (a serial port's TI is bit 1
// of its control register, a carry bit 7 of the status): a link reaches them at that bit
// in both directions and leaves the other bits of the byte alone.
TEST_F(Links, FlagsAtTheirBitOfASharedByte) {
  Start();
  Res("port", "B").BitOffset = 7;
  Res("plain", "F").BitOffset = 1;
  // port.B takes plain.F after plain writes it; plain.F takes port.B when plain reads it.
  SetLinks({"$port.B <?-~> $plain.F"});
  Dev("port").ProcessLinks();  // every new link is copied once
  Value<std::uint8_t>("port", "B") = 0x00;
  Value<std::uint8_t>("plain", "F") = 0x02;
  NotifyWrite("plain", "F");
  Dev("port").ProcessLinks();
  EXPECT_EQ(Value<std::uint8_t>("port", "B"), 0x80);
  Value<std::uint8_t>("port", "B") = 0x7F;
  Value<std::uint8_t>("plain", "F") = 0xFF;
  NotifyRead("plain", "F");
  EXPECT_EQ(Value<std::uint8_t>("plain", "F"), 0xFD);
  EXPECT_EQ(Value<std::uint8_t>("port", "B"), 0x7F);
}

TEST_F(Links, ProgramVariablesAndUnknownEnds) {
  Start();
  auto& cpu = static_cast<VarProcessor&>(Dev("cpu"));
  const int begins = cpu.BeginChanges;
  SetLinks({"cpu.counter -> $plain.R[0 : 7]", "$nobody.R -> $plain.R", "$port.NoSuch -> $plain.R",
            "$port.R -> $plain.R[0 .. 40]", "no arrow", "$port.R[x] -> $plain.R"});
  EXPECT_EQ(cpu.BeginChanges, begins + 1);
  EXPECT_EQ(cpu.EndChanges, cpu.BeginChanges);
  EXPECT_EQ(F.Debugger.Tree.Depth, 0);
  EXPECT_GE(F.Debugger.Tree.MaxDepth, 1);
  ASSERT_EQ(Dev("plain").GetPolledLinks().Items().size(), 1u);  // only the variable's line
  Value<std::uint8_t>("cpu", "RAM") = 0;
  static_cast<std::uint8_t*>(Res("cpu", "RAM").ReadValue)[4] = 0x99;
  Value<std::uint16_t>("plain", "R") = 0xFF00;
  Dev("plain").ProcessLinks();
  EXPECT_EQ(Value<std::uint16_t>("plain", "R"), 0xFF99);
}

TEST_F(Links, ImmediateCycleEnds) {
  Start({"port", "plain"});
  SetLinks({"$port.R -?> $plain.R", "$plain.R -?> $port.R"});
  EXPECT_NE(Dev("plain").GetPolledLinks().Items()[0].State & CLinks::StateImmediate, 0u);
  const std::uint32_t writesBefore = Res("port", "R").Reserved & 0xFFFF;
  Value<std::uint16_t>("port", "R") = 0x6262;
  NotifyWrite("port", "R");  // would recurse for ever without the guard
  EXPECT_EQ(Value<std::uint16_t>("plain", "R"), 0x6262);
  EXPECT_EQ((Res("port", "R").Reserved & 0xFFFF) - writesBefore, 1u);  // copied back once
}

TEST_F(Links, NotificationSinksFollowTheLinks) {
  Start();
  EXPECT_EQ(Dev("port").GetData()->WriteNotify, nullptr);
  SetLinks({"$port.R -?> $plain.R", "$port.RAM[3] -~> $plain.RAM[5]"});
  EXPECT_NE(Dev("port").GetData()->WriteNotify, nullptr);
  EXPECT_NE(Dev("plain").GetData()->ReadNotify, nullptr);
  // A read that does not touch RAM[5] copies nothing; one that touches it partly does.
  static_cast<std::uint8_t*>(Res("port", "RAM").ReadValue)[3] = 0x42;
  NotifyRead("plain", "RAM", 0, 5);
  EXPECT_EQ(static_cast<std::uint8_t*>(Res("plain", "RAM").WriteValue)[5], 0);
  NotifyRead("plain", "RAM", 4, 4);
  EXPECT_EQ(static_cast<std::uint8_t*>(Res("plain", "RAM").WriteValue)[5], 0x42);
  SetLinks({});
  EXPECT_EQ(Dev("port").GetData()->WriteNotify, nullptr);
  EXPECT_EQ(Dev("plain").GetData()->ReadNotify, nullptr);
  EXPECT_FALSE(Dev("plain").GetHasLinks());
}

TEST_F(Links, DeletedDeviceTakesItsLinksAlong) {
  Start();
  SetLinks({"$port.R -> $plain.R", "$plain.RAM[0] -?> $port.RAM[0]", "$cpu.R -> $plain.RAM[1]"});
  F.Manager->DeleteDevice("port");
  // The remaining link still works; nothing reads the storage of the deleted device.
  Value<std::uint16_t>("cpu", "R") = 0x77;
  Dev("plain").ProcessLinks();
  EXPECT_EQ(static_cast<std::uint8_t*>(Res("plain", "RAM").WriteValue)[1], 0x77);
  ASSERT_EQ(Dev("plain").GetPolledLinks().Items().size(), 1u);
  EXPECT_EQ(Dev("plain").GetData()->WriteNotify, nullptr);
}

TEST_F(Links, PowerOnMarksLinksChanged) {
  Start();
  SetLinks({"$port.R -?> $plain.R"});
  Dev("plain").ProcessLinks();
  Value<std::uint16_t>("port", "R") = 0x0A0A;
  Dev("plain").ProcessLinks();
  EXPECT_NE(Value<std::uint16_t>("plain", "R"), 0x0A0A);
  EXPECT_TRUE(Dev("plain").PowerOn());
  Dev("plain").ProcessLinks();
  EXPECT_EQ(Value<std::uint16_t>("plain", "R"), 0x0A0A);
}

}  // namespace
