// The converter, the keyboard and the seven-segment indicators driven as the host
// drives them: storage written, hooks called, notifications recorded.
#include <gtest/gtest.h>

#include "devices/standard/ad7712.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/sdindicators.h"
#include "testhost.h"

using namespace bptest;
using bp::CAD7712;
using bp::CKeyboard;
using bp::CSDIndicators;

namespace {

std::pair<const void*, unsigned> Call(const void* a, unsigned n) { return {a, n}; }

template <class T>
struct Owned {
  T* Dev;
  explicit Owned(T* d) : Dev(d) {}
  ~Owned() { Dev->Release(); }
  T* operator->() const { return Dev; }
};

// ---- AD7712

struct Converter : ::testing::Test {
  Owned<CAD7712> D{new CAD7712("adc")};
  CHost Host;
  void SetUp() override {
    Host.Attach(D->Data);
    D->PowerOn();
  }
  void Clock() {
    WriteLine(&D->SCLK->Data, 0);
    WriteLine(&D->SCLK->Data, 1);
  }
};

TEST_F(Converter, ShiftsOutCtrlMostSignificantBitFirst) {
  bp::WriteStorage(D->Ctrl->ReadValue, 3, 0xA5C381);
  bp::WriteStorage(D->DataReg->ReadValue, 3, 0x123456);
  Byte(D->RFS) = 0;
  Byte(D->A0) = 0;
  Byte(D->TFS) = 0;  // RFS low wins: the device sends
  std::uint32_t got = 0;
  for (int i = 0; i < 24; ++i) {
    Clock();
    got = (got << 1) | Byte(D->SDATA);
  }
  EXPECT_EQ(got, 0xA5C381u);
  EXPECT_EQ(D->ChannelMode, CAD7712::Sending);
  EXPECT_EQ(D->BitsLeft, 0u);
  // Each sent bit is announced on SDATA.
  EXPECT_EQ(Host.Write.Calls.size(), 24u);
  EXPECT_EQ(Host.Write.Calls.back().first, D->SDATA->ReadValue);
  // The 25th edge starts a new frame: A0 now selects the data register.
  Byte(D->A0) = 1;
  Clock();
  EXPECT_EQ(D->BitsLeft, 23u);
  EXPECT_EQ(Byte(D->SDATA), 0u);  // bit 23 of 0x123456
}

TEST_F(Converter, ReceivesCalibrationAndControl) {
  Byte(D->RFS) = 1;
  Byte(D->TFS) = 0;
  Byte(D->A0) = 1;
  Byte(D->SDATA) = 1;
  for (int i = 0; i < 32; ++i) Clock();
  EXPECT_EQ(bp::ReadStorage(D->Clbr->ReadValue, 4), 0xFFFFFFFFu);
  // A0 low: 24 bits into the control register, 0x800001.
  Byte(D->A0) = 0;
  for (int i = 0; i < 24; ++i) {
    Byte(D->SDATA) = (i == 0 || i == 23) ? 1 : 0;
    Clock();
  }
  EXPECT_EQ(bp::ReadStorage(D->Ctrl->ReadValue, 3), 0x800001u);
  // TFS and RFS high: no frame.
  Byte(D->TFS) = 1;
  Byte(D->RFS) = 1;
  Clock();
  EXPECT_EQ(D->ChannelMode, CAD7712::Idle);
}

TEST_F(Converter, SameClockLevelTwiceIsNoEdge) {
  Byte(D->RFS) = 0;
  WriteLine(&D->SCLK->Data, 0);
  WriteLine(&D->SCLK->Data, 1);
  WriteLine(&D->SCLK->Data, 1);
  WriteLine(&D->SCLK->Data, 1);
  EXPECT_EQ(D->BitsLeft, 23u);
}

TEST_F(Converter, DataReadyToggles) {
  EXPECT_EQ(Byte(D->DRDY), 1);
  int steps = 0;
  while (Byte(D->DRDY) == 1 && steps < 6000) steps += static_cast<int>(D->Execute());
  EXPECT_GE(steps, 5001);
  EXPECT_LE(steps, 5100);
  ASSERT_FALSE(Host.Write.Calls.empty());
  EXPECT_EQ(Host.Write.Calls.back().first, D->DRDY->ReadValue);
}

// ---- Keyboard

struct Keyboard : ::testing::Test {
  Owned<CKeyboard> D{new CKeyboard("kb")};
  CHost Host;
  void SetUp() override { Host.Attach(D->Data); }
  void Clk(std::uint8_t v) { WriteLine(&D->Clk->Data, v); }
  void Shift(std::uint8_t in) {
    Byte(D->DIn, true) = in;
    Clk(1);
    Clk(0);
  }
};

TEST_F(Keyboard, NewKeyboardHasTheFixedResources) {
  ASSERT_EQ(D->SetConfig(nullptr), S_OK);
  EXPECT_EQ(Names(D->Data), (std::vector<std::string>{"Scan code", "Clk", "DIn", "Key"}));
  EXPECT_EQ(D->Data.Registers, D->ScanCode);
  EXPECT_EQ(D->Data.Bits, &D->Clk->Data);
  EXPECT_EQ(D->Data.Flags, &D->Clk->Data);
  ASSERT_EQ(D->GetConfig(), S_OK);
  EXPECT_EQ(D->Data.ConfigSize, 1);
  EXPECT_EQ(CKeyboard::ButtonLine("Up", "1", "0"), "Up(1, 0)");
}

// Buttons A, B, C with only B pressed: a 0 walks through the chain.
TEST_F(Keyboard, ShiftSequence) {
  ASSERT_EQ(D->SetConfig("A(1, 0)\r\nB($10, 0x20)\r\nC(-3, 0)"), S_OK);
  EXPECT_EQ(Names(D->Data), (std::vector<std::string>{"Scan code", "Clk", "DIn", "Key", "A", "B", "C"}));
  D->PowerOn();
  EXPECT_EQ(Byte(D->Key), 1);
  D->PressButton(1, D->ButtonBit(1));
  EXPECT_EQ(bp::ReadStorage(D->ScanCode->ReadValue, 4), 0x10u);
  const struct { std::uint8_t In, Key; } steps[] = {{1, 0}, {1, 1}, {1, 1}, {0, 1}, {1, 0}, {1, 1}};
  // The first shift puts 1 into A's stage: B's stage still holds the 0 of power-on.
  for (const auto& s : steps) {
    Shift(s.In);
    EXPECT_EQ(Byte(D->Key), s.Key);
  }
  // Each shift asks for DIn first and announces Key.
  EXPECT_EQ(Host.Read.Calls.front().first, D->DIn->WriteValue);
  EXPECT_EQ(Host.Write.Calls.back().first, D->Key->ReadValue);
}

TEST_F(Keyboard, ClockEdgesCompareWholeBytes) {
  ASSERT_EQ(D->SetConfig("A(1, 0)"), S_OK);
  D->PowerOn();
  int shifts = 0;
  Host.Read.OnNotify = [&](const void*, unsigned) { ++shifts; };
  const struct {
    std::uint8_t Level;
    int Shifts;
  } writes[] = {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {2, 1}, {0, 2}, {0, 2}};
  for (const auto& w : writes) {
    Clk(w.Level);
    EXPECT_EQ(shifts, w.Shifts);
  }
}

TEST_F(Keyboard, PressAndReleaseNotifyInOrder) {
  ASSERT_EQ(D->SetConfig("A(7, 8)\r\nB(1, 0)"), S_OK);
  D->PowerOn();
  dev::CResourceData* a = D->ButtonBit(0);
  ASSERT_STREQ(a->Name, "A");
  D->PressButton(0, a);
  EXPECT_EQ(Byte(a), 1);
  EXPECT_EQ(bp::ReadStorage(D->ScanCode->ReadValue, 4), 7u);
  EXPECT_EQ(Byte(D->Key), 0);  // A's stage holds 0 after power-on
  ASSERT_EQ(Host.Write.Calls.size(), 3u);
  EXPECT_EQ(Host.Write.Calls[0], Call(a->ReadValue, 1u));
  EXPECT_EQ(Host.Write.Calls[1], Call(D->ScanCode->ReadValue, 4u));
  EXPECT_EQ(Host.Write.Calls[2], Call(D->Key->ReadValue, 1u));
  D->ReleaseButton(0, a);
  EXPECT_EQ(Byte(a), 0);
  EXPECT_EQ(bp::ReadStorage(D->ScanCode->ReadValue, 4), 8u);
  EXPECT_EQ(Byte(D->Key), 1);
  EXPECT_EQ(Host.Write.Calls.size(), 6u);
  // Power-on keeps a held button pressed and empties the chain.
  D->PressButton(1, D->ButtonBit(1));
  Shift(1);
  Shift(1);
  EXPECT_EQ(Byte(D->Key), 1);
  D->PowerOn();
  EXPECT_TRUE(D->States()[1].Pressed);
  EXPECT_EQ(D->States()[1].Stage, 0u);
}

// ---- Seven-segment indicators

TEST(SevenSegment, MemoryAndSettings) {
  Owned<CSDIndicators> d(new CSDIndicators("sd"));
  CHost host;
  host.Attach(d->Data);
  ASSERT_EQ(d->SetConfig(nullptr), S_OK);
  ASSERT_EQ(Names(d->Data), std::vector<std::string>{"SD"});
  EXPECT_EQ(d->Data.Memories, d->Data.Pins);
  EXPECT_EQ(d->Data.Registers, nullptr);
  EXPECT_EQ(d->Data.Memories->Size, 1u);
  ASSERT_EQ(d->GetConfig(), S_OK);
  EXPECT_STREQ(d->Data.ConfigText, "1\r\nSD\r\n");
  ASSERT_EQ(d->SetConfig("4\r\nDigits"), S_OK);
  dev::CResourceData* mem = d->Data.Memories;
  EXPECT_STREQ(mem->Name, "Digits");
  EXPECT_EQ(mem->Count, 4u);
  EXPECT_EQ(mem->Width, 8u);
  // A write of cell 2 records that digit alone for the next update.
  host.Updates.Flags.clear();
  static_cast<std::uint8_t*>(mem->WriteValue)[2] = 0x3F;
  mem->AfterWrite->AfterWrite(2, 1);
  EXPECT_EQ(d->FirstChanged, 2);
  EXPECT_EQ(d->LastChanged, 2);
  EXPECT_EQ(host.Updates.Flags, std::vector<unsigned>{1});
  // With an update still pending, the recorded range is drawn before it is replaced.
  d->Data.UpdateFlags = 1;
  mem->AfterWrite->AfterWrite(0, 1);
  EXPECT_EQ(host.Updates.Flags, (std::vector<unsigned>{1, 0, 1}));
}

TEST(SevenSegment, SegmentsOfACell) {
  struct Case {
    std::uint8_t Cell;
    const char* Lit;  // segments a..g and the point
  } cases[] = {{0x3F, "abcdef"}, {0x06, "bc"}, {0x80, "p"}, {0x00, ""}, {0x7F, "abcdefg"}};
  const char names[] = "abcdefgp";
  for (const Case& c : cases) {
    std::string lit;
    for (int s = 0; s < 8; ++s)
      if (bp::SegmentLit(c.Cell, s)) lit += names[s];
    EXPECT_EQ(lit, c.Lit) << int(c.Cell);
  }
}

TEST(SevenSegment, Geometry) {
  bp::CSegmentGeometry g;
  EXPECT_EQ(g.ImageWidth(1), 19);
  EXPECT_EQ(g.ImageWidth(3), 55);
  EXPECT_EQ(g.ImageHeight(), 28);
  EXPECT_EQ(g.Segment(0, 0), (bp::CSegmentRect{4, 1, 12, 3}));
  EXPECT_EQ(g.Segment(0, 7), (bp::CSegmentRect{16, 25, 18, 27}));
  EXPECT_EQ(g.Segment(1, 0), (bp::CSegmentRect{22, 1, 30, 3}));
}

}  // namespace
