/*
 * Checks the plug-in boundary as both sides rely on it: reference counts, data queries, identifier
 * bytes, element addressing, resource groups, 80-bit reals and contact words. Small stand-alone
 * objects built on the shared templates play the plug-in, and the test bodies play the host by
 * calling them through interface pointers and record self fields. Each test creates its own
 * objects and releases its own references, so the tests share no state.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "plugin/plugin.h"

namespace {

// A resource-like object that records its own destruction.
class Probe : public CUnknownData<dev::IResource> {
 public:
  // The self field must be set before a query is answered, because the receiver releases its
  // reference through it. The log belongs to the test and must outlive the object, whose
  // destructor writes to it.
  explicit Probe(std::vector<int>* log, int id) : Log(log), Id(id) { Data.Resource = this; }
  ~Probe() override { Log->push_back(Id); }
  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerData(iid, IID_MemoryData, &Data, data); }
  cpu::CMemoryData Data{};
  std::vector<int>* Log;
  int Id;
};

TEST(PluginContract, NewObjectHoldsOneReferenceAndDiesAtZero) {
  std::vector<int> log;
  auto* p = new Probe(&log, 7);
  IUnknown* u = p;
  EXPECT_EQ(u->AddRef(), 2u);
  EXPECT_EQ(u->Release(), 1u);
  EXPECT_TRUE(log.empty());
  // The count reaches 0 here and the object deletes itself, so neither p nor u may be used
  // afterwards; only the log can still tell what happened.
  EXPECT_EQ(u->Release(), 0u);
  EXPECT_EQ(log, std::vector<int>{7});
}

TEST(PluginContract, QueryInterfaceIsNeverAnswered) {
  std::vector<int> log;
  auto* p = new Probe(&log, 1);
  // Starts as a recognisable non-null address, so the last check shows that a refused query leaves
  // the output untouched rather than clearing it.
  void* out = &log;
  EXPECT_EQ(p->QueryInterface(&IID_MemoryData, &out), E_NOINTERFACE);
  EXPECT_EQ(out, &log);
  p->Release();
}

TEST(PluginContract, QueryDataComparesAllSixteenBytes) {
  std::vector<int> log;
  auto* p = new Probe(&log, 1);
  void* out = &log;
  GUID near = IID_MemoryData;
  near.Data4[7] ^= 1;  // differs in the last byte only
  // The braced list below needs one common element type: &near is a GUID*, while the identifiers'
  // addresses are const GUID*, so deduction would fail without this pointer.
  const GUID* nearest = &near;
  for (const GUID* other : {nearest, &IID_ProcessorData, &IID_Reserved42, &IID_Reserved43, &IID_DeviceViewsData}) {
    EXPECT_EQ(p->QueryData(other, &out), E_NOINTERFACE);
    EXPECT_EQ(out, &log);
  }
  ASSERT_EQ(p->QueryData(&IID_MemoryData, &out), S_OK);
  EXPECT_EQ(out, &p->Data);
  // The answer carries one reference, released through the record's self field.
  auto* record = static_cast<cpu::CMemoryData*>(out);
  EXPECT_EQ(record->Resource->Release(), 1u);
  EXPECT_TRUE(log.empty());
  p->Release();
  EXPECT_EQ(log.size(), 1u);
}

TEST(PluginContract, IdentifiersKeepTheirBytes) {
  const unsigned char expected[16] = {0x40, 0x74, 0xE8, 0xBF, 0x20, 0x60, 0xD5, 0x11,
                                      0x96, 0xD6, 0xAC, 0x95, 0xBE, 0xEF, 0xD4, 0x5A};
  EXPECT_EQ(std::memcmp(&IID_ProcessorData, expected, 16), 0);
  const GUID* all[] = {&IID_ProcessorData, &IID_MemoryData, &IID_Reserved42, &IID_Reserved43, &IID_DeviceViewsData};
  // The first fields are consecutive, from 0xBFE87440 for the processor record to 0xBFE87444 for
  // the device views record, so the order of the array matters.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(all[i]->Data1, 0xBFE87440u + i);
  EXPECT_EQ(S_OK, 0);
  EXPECT_EQ(static_cast<std::uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<std::uint32_t>(E_NOINTERFACE), 0x80004002u);
}

// A bundle object: IUnknown answers the same on every interface pointer.
class Bundle : public CUnknownData<IResourceBase> {
 public:
  void BeforeRead(unsigned, unsigned) override {}
  void AfterWrite(unsigned, unsigned) override {}
  // Destroyed has to point at a counter before the last Release, since the destructor dereferences
  // it without a null test.
  ~Bundle() override { ++*Destroyed; }
  int* Destroyed = nullptr;
};

TEST(PluginContract, BundleSharesOneCount) {
  int destroyed = 0;
  auto* b = new Bundle;
  b->Destroyed = &destroyed;
  dev::IBeforeRead* r = b;
  dev::IAfterWrite* w = b;
  dev::IResource* primary = b;
  // The two interfaces are separate base subobjects at different addresses, so the counts below
  // agree only if each pointer reaches one common counter.
  EXPECT_NE(static_cast<void*>(r), static_cast<void*>(primary));
  EXPECT_EQ(r->AddRef(), 2u);
  EXPECT_EQ(w->AddRef(), 3u);
  EXPECT_EQ(primary->Release(), 2u);
  EXPECT_EQ(w->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(r->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

// A device of a device library and a disassembler: every bundle and family builds on the
// templates, and each facet reaches the same object.
class Device final : public CUnknownData<IDeviceBase> {
 public:
  Device() {
    // Assigns right to left: this becomes an IDevice pointer first, which then converts to its
    // IConfig base. Each self field gets its own conversion, as the facets may lie at different
    // addresses.
    Data.Config = Data.Device = this;
    Data.DeviceViews = this;
    Data.Execute = this;
    Data.Properties = this;
  }
  HRESULT QueryData(const GUID* iid, void** data) override { return AnswerData(iid, IID_DeviceViewsData, &Data, data); }
  HRESULT GetConfig() override { return E_FAIL; }
  HRESULT SetConfig(const char*) override { return E_FAIL; }
  // clang-format off
  HRESULT PowerOn() override { Data.Tackts = 0; return S_OK; }
  // clang-format on
  HRESULT CreateView(const char*, HWND, win::CDeviceViewData**) override { return E_FAIL; }
  HRESULT Properties() override { return S_OK; }
  unsigned Execute() override { return 3; }
  win::CDeviceViewsData Data{};
};

class Lines final : public CUnknownData<dis::IDisAssembler> {
 public:
  const char* Disassemble(unsigned, unsigned* address, const unsigned char*) override {
    ++*address;
    return "NOP";
  }
};

TEST(PluginContract, DeviceAndDisassemblerFamilies) {
  auto* d = new Device;
  void* answer = nullptr;
  ASSERT_EQ(d->Data.Device->QueryData(&IID_DeviceViewsData, &answer), S_OK);
  auto* views = static_cast<win::CDeviceViewsData*>(answer);
  EXPECT_EQ(views->Execute->Execute(), 3u);
  EXPECT_EQ(views->Properties->Properties(), S_OK);
  // Gives back the reference that the successful query added, through yet another facet; the one
  // from creation remains.
  EXPECT_EQ(views->DeviceViews->Release(), 1u);
  EXPECT_EQ(d->Data.Execute->AddRef(), 2u);
  EXPECT_EQ(d->Data.Properties->Release(), 1u);
  EXPECT_EQ(d->Data.Device->Release(), 0u);

  dis::IDisAssembler* l = new Lines;
  unsigned address = 7;
  EXPECT_STREQ(l->Disassemble(0, &address, nullptr), "NOP");
  EXPECT_EQ(address, 8u);
  EXPECT_EQ(l->Release(), 0u);
}

TEST(PluginContract, ElementAddressing) {
  unsigned char storage[64] = {};
  dev::CResourceData r{};
  r.Width = 12;
  r.BaseIndex = 0x100;
  // Twelve bits take (12 + 7) / 8 = 2 bytes, and index 0x102 is 2 elements past the base 0x100,
  // which gives offset 4. One-bit elements still take a whole byte each.
  EXPECT_EQ(dev::ElementAddress(r, storage, 0x102), storage + 4);
  r.Width = 1;
  r.BaseIndex = 0;
  EXPECT_EQ(dev::ElementAddress(r, storage, 5), storage + 5);
  r.Width = 32;
  EXPECT_EQ(dev::ElementAddress(r, storage, 3), storage + 12);
}

TEST(PluginContract, GroupsOfTheOneChain) {
  dev::CResourceData res[4]{};
  // Links 0 to 1 to 2 to 3; the last Next stays null from the zero initialisation and ends the
  // chain.
  for (int i = 0; i < 3; ++i) res[i].Next = &res[i + 1];
  cpu::CProcessorData d{};
  // Every group pointer equal: no pins, memories, registers or flags; all four are bits.
  d.Pins = d.Memories = d.Registers = d.Flags = d.Bits = &res[0];
  // The member pointer selects the group's start and, through GroupEnd, where it stops. The lambda
  // captures d by reference, so it sees the regrouping done further down.
  auto count = [&](dev::CResourceData* dev::CDeviceData::*group) {
    int n = 0;
    dev::ForEachInGroup(d, group, [&](dev::CResourceData&) { ++n; });
    return n;
  };
  EXPECT_EQ(count(&dev::CDeviceData::Pins), 0);
  EXPECT_EQ(count(&dev::CDeviceData::Memories), 0);
  EXPECT_EQ(count(&dev::CDeviceData::Registers), 0);
  EXPECT_EQ(count(&dev::CDeviceData::Flags), 0);
  // Bits has no following group, so the walk runs until Next is null and visits all four.
  EXPECT_EQ(count(&dev::CDeviceData::Bits), 4);
  // One pin, memories equal to registers (none), two registers, one flag, no bits.
  d.Pins = &res[0];
  d.Memories = d.Registers = &res[1];
  d.Flags = &res[3];
  d.Bits = nullptr;
  EXPECT_EQ(count(&dev::CDeviceData::Pins), 1);
  EXPECT_EQ(count(&dev::CDeviceData::Memories), 0);
  EXPECT_EQ(count(&dev::CDeviceData::Registers), 2);
  // With Bits null the end of the flags is null too, so the walk from the last element stops at
  // the chain's end after one.
  EXPECT_EQ(count(&dev::CDeviceData::Flags), 1);
  EXPECT_EQ(count(&dev::CDeviceData::Bits), 0);
}

TEST(PluginContract, ExtendedRealKnownEncodings) {
  struct Case {
    double value;
    unsigned char bytes[10];
  };
  // Bytes run from lowest to highest: eight of significand with an explicit leading 1 bit, then
  // sign and exponent biased by 0x3FFF. For 3.5 = 1.75 * 2 the significand starts with 0xE0
  // (binary 1.11) and the exponent is 0x4000.
  const Case cases[] = {
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3.5, {0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00, 0x40}},
      {HUGE_VAL, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    const Extended80 e = Extended80::FromDouble(c.value);
    EXPECT_EQ(std::memcmp(e.Bytes, c.bytes, 10), 0) << c.value;
    Extended80 back;
    std::memcpy(back.Bytes, c.bytes, 10);
    EXPECT_EQ(back.ToDouble(), c.value);
  }
}

TEST(PluginContract, ExtendedRealRoundTripsEveryDouble) {
  const double values[] = {1e-300,     -12345.678, DBL_MAX, DBL_MIN, DBL_TRUE_MIN,
                           5e-324 * 3, -0.0,       0.1,     1e300,   std::numeric_limits<double>::denorm_min() * 12345};
  for (double v : values) {
    const double back = Extended80::FromDouble(v).ToDouble();
    EXPECT_EQ(back, v);
    // Needed besides the equality check because -0.0 compares equal to 0.0.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  EXPECT_TRUE(std::isnan(Extended80::FromDouble(std::nan("")).ToDouble()));
  // Values beyond the range of a double saturate to infinity; tiny ones become 0.
  Extended80 big{{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F}};
  // Exponent 0x7FFE means 2 to the power 16383, finite in 80 bits but far above DBL_MAX.
  EXPECT_EQ(big.ToDouble(), HUGE_VAL);
  Extended80 tiny{{0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00}};
  EXPECT_EQ(tiny.ToDouble(), 0.0);
}

TEST(PluginContract, ContactWords) {
  // Levels: (NOT b1 AND b2) OR b3 for each pin.
  EXPECT_EQ(dev::ContactToVal(0x00FF0000u), 0xFF);  // b2 high, b1 low
  EXPECT_EQ(dev::ContactToVal(0x00FFFF00u), 0x00);  // b1 masks b2
  EXPECT_EQ(dev::ContactToVal(0x0FFFFF00u), 0x0F);  // b3 forces
  // Processor-driven output pins: b0 = 1, b1 = 0, b2 = b3 = latch.
  const std::uint32_t driven = 0xA5A500FFu;
  // The low byte carries the pin levels, here the latch 0xA5; the high byte is 0 because every pin
  // is driven.
  EXPECT_EQ(dev::ContactToPin(driven), 0x00A5);
  EXPECT_EQ(dev::ContactToPin(0u) >> 8, 0xFF);  // nothing drives any pin
  // The four bits go to the same pin position in each byte of the word: 0xD is binary 1101, so pin
  // 3 (mask 0x08) is set in bytes 0, 2 and 3 and clear in byte 1.
  EXPECT_EQ(dev::SetContactPin(0u, 3, 0xD), 0x08080008u);
  // Writing 0 clears pin 0 in all four bytes and leaves the other seven pins as they were.
  EXPECT_EQ(dev::SetContactPin(0xFFFFFFFFu, 0, 0), 0xFEFEFEFEu);
}

}  // namespace
