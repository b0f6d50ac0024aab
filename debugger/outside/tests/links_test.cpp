// Links of an outside library to its processor: building and searching the descriptions,
// the data callbacks inside and outside the linked range, notifications of the processor's
// reads and writes, released pins; and the sample library wired to an 8051 running a
// program through the debugger engine.
#include <gtest/gtest.h>

#include "core/keywords.h"
#include "engine_doubles.h"
#include "outside_doubles.h"

using core::CLinkType;
using core::LinkToString;

namespace {

// Link lines are text: they go to the host between BeginLinkLines and EndLinkLines and become the
// CLinkDescribe records that the library's reads and writes and the processor's notifications pass
// through. The Links tests do this on processor "A" with window "w" on device 1, looking at
// processor memory through Data() and at the library's side through the probe's log. The last test
// follows the same path while an 8051 executes instructions. Line takes the type as an int so that
// tests can combine link bits with "|".
std::string Line(int type, const std::string& left, const std::string& right) {
  return LinkToString(static_cast<CLinkType>(type), left, right);
}

// D comes first and so is destroyed last, because the library keeps pointers into its processor.
struct Links : ::testing::Test {
  EngineDesktop D;
  FakeOutsideUi Ui;
  Probe P{ProbePath("ProbeModel")};
  std::unique_ptr<CDeviceManager> M;
  CDevices* Lib = nullptr;
  CDeviceWindow* W = nullptr;

  void SetUp() override {
    // The processor is loaded before the library, so that LoadDevices finds one to connect to.
    D.Load({{"A", "Toy"}}, "A");
    M = std::make_unique<CDeviceManager>(D.Manager->App(), D.Manager.get(), &Ui);
    D.Manager->SetDeviceManager(M.get());
    Lib = M->LoadDevices(ProbePath("ProbeModel"), "probe");
    ASSERT_NE(Lib, nullptr);
    ASSERT_EQ(Lib->GetProcessor(), &D.Cpu("A"));
    W = Window("Probe", "w");
  }
  // Ends the manager and its libraries while the desktop and its processors still exist.
  void TearDown() override { M.reset(); }
  CDeviceWindow* Window(const std::string& name, const std::string& nick) {
    auto* w = new CDeviceWindow;
    w->DeviceName = name;
    w->DeviceNick = nick;
    w->SetDevices(Lib);
    w->Loaded();
    return w;
  }
  // Replaces the whole set of links: Begin clears the old lines, and only End rebuilds the links
  // from the new ones. An empty list therefore removes them all.
  void SetLines(const std::vector<std::string>& lines) {
    Lib->BeginLinkLines();
    for (const auto& l : lines) Lib->AddLinkLine(l);
    Lib->EndLinkLines();
  }
  std::uint8_t* Data() { return static_cast<std::uint8_t*>(D.Cpu("A").GetResource("Data")->ReadValue); }
};

TEST_F(Links, DescriptionsAreSortedAndFoundAndBadLinesSkipped) {
  CDeviceWindow* second = Window("Probe", "v");
  // The good lines for w name resources 20, 10 and 30 in that order, so the sorted result below is
  // not just the input order. Of the bad lines, the last two have a bound that is no number and a
  // range that runs backwards.
  SetLines({Line(1, "$A.Data[0 .. 15]", "$w.Bytes"), Line(1, "$A.A", "$w.Byte"), Line(1, "$A.Data[3.2]", "$w.Bit"),
            Line(1, "$A.A", "$v.Byte"),
            // skipped: unknown window, unknown resource, device range outside, unknown processor resource
            Line(1, "$A.A", "$nobody.Byte"), Line(1, "$A.A", "$w.Nothing"),
            Line(1, "$A.Data[0 .. 16]", "$w.Bytes[0 .. 16]"), Line(1, "$A.Nothing", "$w.Byte"),
            Line(1, "$A.Data[x .. 3]", "$w.Byte"), Line(1, "$A.A", "$w.Bytes[9 .. 2]")});
  ASSERT_EQ(Lib->Groups().size(), 2u);
  EXPECT_EQ(Lib->Groups()[0].Device, 1);
  EXPECT_EQ(Lib->Groups()[1].Device, 1000);
  std::vector<std::int32_t> ids;
  for (const auto& l : Lib->Groups()[0].Links) ids.push_back(l.Resource);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20, 30}));

  const CLinkDescribe* bytes = Lib->GetLinkDescribe(1, 20);
  ASSERT_NE(bytes, nullptr);
  // "$w.Bytes" without a range means the whole resource: 16 elements of 8 bits make 128 bits, or
  // 16 bytes.
  EXPECT_EQ(bytes->DeviceCount, 16u);
  EXPECT_EQ(bytes->DeviceBits, 128u);
  EXPECT_EQ(bytes->DeviceBitsBytes, 16u);
  EXPECT_EQ(Lib->GetLinkDescribe(1, 20), bytes) << "the remembered hit";
  EXPECT_NE(Lib->GetLinkDescribe(1000, 10), nullptr);
  // A device that has links but not to this resource, and a device without a group, both give
  // null.
  EXPECT_EQ(Lib->GetLinkDescribe(1000, 20), nullptr);
  EXPECT_EQ(Lib->GetLinkDescribe(5, 10), nullptr);
  const CLinkDescribe* bit = Lib->GetLinkDescribe(1, 30);
  ASSERT_NE(bit, nullptr);
  // "[3.2]" reads as element 3, bit 2, and such a link is a single bit wide.
  EXPECT_EQ(bit->ProcessorFirst, 3u);
  EXPECT_EQ(bit->ProcessorFirstBit, 2u);
  EXPECT_EQ(bit->DeviceBits, 1u);
  delete second;
  EXPECT_EQ(Lib->Groups().size(), 1u) << "a window given back takes its links along";
}

TEST_F(Links, DataCallbacksCopyInsideTheLinkedRangeAndRefuseOutside) {
  for (int i = 0; i < 32; ++i) Data()[i] = static_cast<std::uint8_t>(i * 3);
  // Type 9 is 1 and 8 together, a link that can be read and written. The two of type 1 can only be
  // read.
  SetLines({Line(9, "$A.Data[16 .. 31]", "$w.Bytes"), Line(1, "$A.Data[3.2]", "$w.Bit"), Line(1, "$A.A", "$w.Byte")});
  const std::int32_t h = Lib->GetHostHandle();
  std::uint8_t b[16] = {};
  ASSERT_TRUE(P.Read(h, 1, 20, 0, b, 16));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], (16 + i) * 3);
  std::uint8_t one[2] = {0, 0x77};
  // Device indexes count from the start of the link: 5 means Data[16 + 5], which holds 21 * 3 =
  // 63.
  ASSERT_TRUE(P.Read(h, 1, 20, 5, one, 1));
  EXPECT_EQ(one[0], 21 * 3);
  EXPECT_EQ(one[1], 0x77) << "one element copied";
  // Data[3] = 9 = 0b1001: bit 2 is 0; then set it.
  Data()[3] = 0x04;
  std::uint8_t bit = 0;
  // A linked bit arrives shifted down to bit 0: 0x04 has only bit 2 set, and the buffer receives
  // 1.
  ASSERT_TRUE(P.Read(h, 1, 30, 0, &bit, 1));
  EXPECT_EQ(bit, 1);

  const std::uint8_t v = 0xAB;
  // The answer is 0 even when the write succeeds, so only the memory tells: device index 2 is
  // Data[18].
  EXPECT_FALSE(P.Write(h, 1, 20, 2, &v, 1)) << "writes answer 0";
  EXPECT_EQ(Data()[18], 0xAB);
  EXPECT_FALSE(P.Write(h, 1, 10, 0, &v, 1));
  EXPECT_NE(Data()[0], 0xAB);
  EXPECT_EQ(Lib->GetRefusedCount(), 0) << "a link without the write bit is no refusal";

  // The link has 16 elements. The cases start past the end, run over it by one from either side,
  // ask for nothing, and wrap: 0xFFFFFFFF + 2 is 1 in 32 bits, which a plain check of index +
  // count against 16 would let through.
  struct {
    std::uint32_t Index, Count;
  } outside[] = {{16, 1}, {15, 2}, {0, 17}, {0, 0}, {0xFFFFFFFFu, 2}};
  int refused = 0;
  for (const auto& c : outside) {
    std::uint8_t guard[64];
    // The buffer is larger than the 17 elements asked for at most in the plain cases, and its
    // pattern shows whether a refused read touched it.
    std::memset(guard, 0x5A, sizeof guard);
    EXPECT_FALSE(P.Read(h, 1, 20, c.Index, guard, c.Count)) << c.Index << "+" << c.Count;
    EXPECT_FALSE(P.Write(h, 1, 20, c.Index, guard, c.Count));
    EXPECT_EQ(guard[0], 0x5A);
    refused += 2;
  }
  EXPECT_EQ(Lib->GetRefusedCount(), refused);
  // A refusal is both counted and reported: five cases with a read and a write each make 10.
  ASSERT_EQ(Ui.Reports.size(), static_cast<std::size_t>(refused));
  EXPECT_NE(Ui.Reports[0].find("refused"), std::string::npos);
  // The fill above stopped at 31, so these bytes are still 0 unless a refused write put the 0x5A
  // pattern there.
  for (int i = 32; i < 48; ++i) EXPECT_EQ(Data()[i], 0) << "nothing beyond the link written";
}

TEST_F(Links, NotificationsReachTheLibraryWithDeviceElements) {
  SetLines({Line(1 | 4, "$A.Data[16 .. 23]", "$w.Bytes[2 .. 9]"),
            Line(8 | 32, "$A.Data[40 .. 41]", "$w.Bytes[10 .. 11]"), Line(1, "$A.Data[64]", "$w.Byte")});
  CProcessor& cpu = D.Cpu("A");
  P.ClearLog();
  // Data[18] is 2 elements into the link, whose device side starts at 2, so the library hears of
  // element 2 + 2 = 4, with 2 elements of 8 bits, 16 in all.
  cpu.GetWriteConnects().Notify(Data() + 18, 2);
  EXPECT_EQ(P.Log(), "AfterWrite 1 20 4 2 0 16;");
  P.ClearLog();
  auto* data = cpu.GetResource("Data");
  // Before-read registrations go by the address in WriteValue, whereas Data() gives ReadValue.
  // Data[41] is 1 into its link, hence device element 10 + 1 = 11.
  cpu.GetReadConnects().Notify(static_cast<std::uint8_t*>(data->WriteValue) + 41, 1);
  EXPECT_EQ(P.Log(), "BeforeRead 1 20 11 1 0 8;");
  P.ClearLog();
  // Data[64] has a link without a notification bit, and Data[24] lies one past the end of 16 ..
  // 23.
  cpu.GetWriteConnects().Notify(Data() + 64, 1);
  cpu.GetWriteConnects().Notify(Data() + 24, 1);
  EXPECT_EQ(P.Log(), "") << "a plain link registers nothing";

  delete W;
  W = nullptr;
  P.ClearLog();
  cpu.GetWriteConnects().Notify(Data() + 18, 2);
  EXPECT_EQ(P.Log(), "") << "registrations leave with the window";
}

TEST_F(Links, ReleasingAPinLinkReleasesItsPins) {
  SetLines({Line(9, "$A.P1", "$w.Byte")});
  dev::CResourceData* pins = D.Cpu("A").GetResource("P1");
  ASSERT_NE(pins, nullptr);
  ASSERT_TRUE(pins->Flags & 0x10000000u);
  const std::uint8_t v = 0x0F;
  P.Write(Lib->GetHostHandle(), 1, 10, 0, &v, 1);
  auto* word = static_cast<std::uint32_t*>(pins->WriteValue);
  EXPECT_NE(*word, 0xFFFFFFFFu) << "pins driven low";
  SetLines({});
  // Once the link is gone its pins must all be ones again. The mask limits the check to this
  // port's field in the word.
  EXPECT_EQ(*word & ContactFieldMask(pins->BitOffset, pins->TotalBits),
            ContactFieldMask(pins->BitOffset, pins->TotalBits));
}

// The sample LED bar and key panel wired to an 8051 that a small program drives.
TEST(SamplePanel, LedBarFollowsTheProgramAndKeysReachTheProcessor) {
  EngineDesktop d;
  // The plugin must be in the desktop's folder before Load looks for it by name.
  fs::copy_file(CPU8051_PLUGIN, d.Folder + "/Devices/Cpu8051.so");
  d.Load({{"CPU", "Cpu8051"}}, "CPU");
  FakeOutsideUi ui;
  CDeviceManager m(d.Manager->App(), d.Manager.get(), &ui);
  d.Manager->SetDeviceManager(&m);
  CDevices* lib = m.LoadDevices(LEDPANEL, "panel");
  ASSERT_NE(lib, nullptr);
  auto window = [&](const char* name, const char* nick) {
    auto* w = new CDeviceWindow;
    w->DeviceName = name;
    w->DeviceNick = nick;
    w->SetDevices(lib);
    w->Loaded();
    return w;
  };
  CDeviceWindow* bar = window("LED bar", "bar");
  CDeviceWindow* keys = window("Key panel", "keys");
  lib->BeginLinkLines();
  // The bar reads P1 and is told after the processor writes it; the keys write P3 and are told
  // before the processor reads it.
  lib->AddLinkLine(Line(1 | 4, "$CPU.P1", "$bar.Leds"));
  lib->AddLinkLine(Line(8 | 32, "$CPU.P3", "$keys.Keys"));
  lib->EndLinkLines();
  ASSERT_EQ(lib->Groups().size(), 2u);

  // MOV P1,#55h; INC P1; MOV A,P3; SJMP $
  d.Poke("CPU", "Code Memory", 0, {0x75, 0x90, 0x55, 0x05, 0x90, 0xE5, 0xB0, 0x80, 0xFE});
  d.SetReg("CPU", "PC", 0);
  keys->SetDeviceState({"Keys=165"});
  // The step runs on the simulation thread, so the results may be read only after WaitForStop.
  auto step = [&] {
    d.Tree().Trace();
    d.Tree().WaitForStop();
  };
  step();
  // 55h is 85, and the INC of the next step makes it 86.
  EXPECT_EQ(bar->GetDeviceState(), std::vector<std::string>{"Leds=85"});
  step();
  EXPECT_EQ(bar->GetDeviceState(), std::vector<std::string>{"Leds=86"});
  step();
  // The program never writes P3, so its latch keeps the ones of reset and MOV A,P3 sees what the
  // keys put on the pins: 165, or A5h.
  EXPECT_EQ(d.Reg("CPU", "ACC"), 165u) << "the keys pulled the port's pins";
  EXPECT_EQ(lib->GetRefusedCount(), 0);
  m.CloseDevices();
}

}  // namespace
