// The library through its export, as the host sees it: types, records, resources,
// settings texts and their errors.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "devices/standard/tarlinports.h"
#include "plugin/exports.h"
#include "testhost.h"

using namespace bptest;

namespace {

// Opens the shared object anew for each test and holds one reference to its factory. Handle and
// Factory start as null so that TearDown can cope with a SetUp that stopped halfway.
struct Library : ::testing::Test {
  void* Handle = nullptr;
  dev::CDevicesData* Factory = nullptr;
  // The helper's own fatal assertions only leave the helper; this wrapper makes them end SetUp as
  // well, and the test body is then skipped.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(bptest::OpenLibrary("Baseparts.so", Handle, Factory)); }
  void TearDown() override {
    // The factory's code lives in the library, so its reference must go before dlclose unmaps that
    // code.
    if (Factory) Factory->Devices->Release();
    if (Handle) dlclose(Handle);
  }
  // Returns null when the factory refuses the type. Otherwise the caller owns one reference and
  // gives it back with Device->Release(). The downcast relies on each type using the larger
  // record, even the one that does not offer views.
  win::CDeviceViewsData* Create(const char* type, const char* name = "dev") {
    dev::CDeviceData* d = nullptr;
    if (Factory->Devices->CreateDevice(name, type, &d) != S_OK) return nullptr;
    return static_cast<win::CDeviceViewsData*>(d);
  }
};

TEST_F(Library, TypesAndCreation) {
  const char* expected[] = {"Monitor", "Keyboard", "Ports", "Terminal", "AT24Cxx", "AD7712", "SDIndicators"};
  ASSERT_EQ(Factory->Count, 7);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(Factory->Types[i], expected[i]);
  // A marker that is never dereferenced: it shows that a refused creation leaves the output
  // pointer alone. Type names are case-sensitive, so "monitor" is not "Monitor".
  dev::CDeviceData* d = reinterpret_cast<dev::CDeviceData*>(0x1);
  EXPECT_EQ(Factory->Devices->CreateDevice("m", "monitor", &d), E_FAIL);
  EXPECT_EQ(d, reinterpret_cast<dev::CDeviceData*>(0x1));
  void* q = nullptr;
  EXPECT_EQ(Factory->Devices->QueryData(&IID_DeviceViewsData, &q), E_NOINTERFACE);

  // Views are offered by every type but the converter; only "Standart" is a view type.
  for (const char* type : expected) {
    SCOPED_TRACE(type);
    win::CDeviceViewsData* dev = Create(type, "inst");
    ASSERT_NE(dev, nullptr);
    EXPECT_STREQ(dev->Type, type);
    EXPECT_STREQ(dev->Name, "inst");
    EXPECT_EQ(dev->Frequency, 1.0);
    void* views = nullptr;
    const bool offers = std::strcmp(type, "AD7712") != 0;
    EXPECT_EQ(dev->Device->QueryData(&IID_DeviceViewsData, &views), offers ? S_OK : E_NOINTERFACE);
    if (offers) {
      // The answer is the device's own record, not a copy. A successful query adds a reference,
      // which the next line returns; without that the final Release would not reach 0.
      EXPECT_EQ(views, dev);
      dev->DeviceViews->Release();
    }
    GUID wrong = IID_DeviceViewsData;
    // Flips a single bit in the last byte, so a comparison that stops short of the full id would
    // wrongly accept it.
    wrong.Data4[7] ^= 1;
    void* untouched = &wrong;
    EXPECT_EQ(dev->Device->QueryData(&wrong, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &wrong);
    win::CDeviceViewData* view = nullptr;
    // Differs from the valid view type only in the case of its first letter.
    EXPECT_EQ(dev->DeviceViews->CreateView("standart", nullptr, &view), E_FAIL);
    // Execute is null for the other types, so a host has to test it before calling.
    const bool executes = std::strcmp(type, "Ports") == 0 || std::strcmp(type, "AD7712") == 0;
    EXPECT_EQ(dev->Execute != nullptr, executes);
    EXPECT_EQ(dev->Device->Release(), 0u);
  }
}

TEST_F(Library, HelpIndexAndLanguage) {
  char buffer[1024];
  ASSERT_EQ(Factory->Devices->GetHelpIndex(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "Help//Corekit.Idx");
  // Six bytes hold five characters and the terminator: the path is cut to "Help/" and still ends
  // properly.
  ASSERT_EQ(Factory->Devices->GetHelpIndex(buffer, 6), S_OK);
  EXPECT_STREQ(buffer, "Help/");
  EXPECT_EQ(Factory->Devices->SetLanguage("NoSuchLanguage"), E_FAIL);
  EXPECT_EQ(Factory->Devices->SetLanguage(""), E_FAIL);

  // The English file the build puts beside the library.
  EXPECT_EQ(Factory->Devices->SetLanguage("English"), S_OK);
  EXPECT_EQ(Factory->Devices->SetLanguage("English"), S_OK);
  ASSERT_EQ(Factory->Devices->GetHelpIndex(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "Help/English/Corekit.Idx");
  // After a failed switch the index below still names English, the last language that loaded.
  EXPECT_EQ(Factory->Devices->SetLanguage("NoSuchLanguage"), E_FAIL);
  ASSERT_EQ(Factory->Devices->GetHelpIndex(buffer, sizeof buffer), S_OK);
  EXPECT_STREQ(buffer, "Help/English/Corekit.Idx");
}

TEST_F(Library, AD7712ResourcesAndRelease) {
  win::CDeviceViewsData* d = Create("AD7712");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Names(*d), (std::vector<std::string>{"Ctrl", "Data", "Clbr", "A0", "RFS", "TFS", "SCLK", "SDATA", "DRDY"}));
  // These pointers are entry points into one chain of resources, not separate lists. Pins,
  // Registers and Memories all start at Ctrl, while Flags and Bits start further along, at A0.
  EXPECT_EQ(d->Pins, d->Registers);
  EXPECT_EQ(d->Memories, d->Registers);
  EXPECT_EQ(d->Flags, d->Bits);
  EXPECT_STREQ(d->Bits->Name, "A0");
  const dev::CResourceData* ctrl = d->Registers;
  // Three bytes give the 24 bits checked next.
  EXPECT_EQ(ctrl->Size, 3u);
  EXPECT_EQ(ctrl->TotalBits, 24u);
  EXPECT_EQ(ctrl->Count, 1u);
  EXPECT_EQ(ctrl->Flags, 0x20000003u);
  // Compares addresses, not characters: both fields point to the same string.
  EXPECT_EQ(ctrl->Name, ctrl->Alias);
  // This device has no settings text to hand out.
  EXPECT_EQ(d->Config->GetConfig(), E_FAIL);
  d->Device->AddRef();
  // Release returns the references that remain, so the added one goes first and the second call
  // ends the device.
  EXPECT_EQ(d->Device->Release(), 1u);
  EXPECT_EQ(d->Device->Release(), 0u);
}

TEST_F(Library, MonitorSettingsAndGroups) {
  win::CDeviceViewsData* d = Create("Monitor");
  // Lives until the end of the test, past the device's last Release, because the device is
  // attached to it.
  CHost host;
  host.Attach(*d, false);
  ASSERT_EQ(d->Config->SetConfig("A\r\nBus[16]"), S_OK);
  // One notification for the whole text, not one per indicator.
  EXPECT_EQ(host.Changed.Count, 1);
  ASSERT_EQ(Names(*d), (std::vector<std::string>{"A", "Bus"}));
  EXPECT_EQ(d->Pins, d->Registers);
  EXPECT_EQ(d->Memories, d->Registers);
  EXPECT_EQ(d->Flags, nullptr);
  EXPECT_EQ(d->Bits, nullptr);
  // A line without brackets means one bit.
  EXPECT_EQ(d->Registers->Width, 1u);
  EXPECT_EQ(d->Registers->Next->Width, 16u);
  ASSERT_EQ(d->Config->GetConfig(), S_OK);
  // The text comes back with a line end after the last line too, though the input had none. The
  // size includes the terminator: 12 characters make 13.
  EXPECT_STREQ(d->ConfigText, "A\r\nBus[16]\r\n");
  EXPECT_EQ(d->ConfigSize, int(std::strlen(d->ConfigText) + 1));
  EXPECT_NE(d->Properties, nullptr);
  // Null is accepted and empties the list; the settings text is then just its terminator, hence
  // size 1.
  ASSERT_EQ(d->Config->SetConfig(nullptr), S_OK);
  EXPECT_EQ(d->Registers, nullptr);
  ASSERT_EQ(d->Config->GetConfig(), S_OK);
  EXPECT_STREQ(d->ConfigText, "");
  EXPECT_EQ(d->ConfigSize, 1);
  d->Device->Release();
}

// Settings texts from a saved desktop that do not fit their device: an error message,
// E_FAIL, and the device keeps working with what it had.
TEST_F(Library, MalformedSettingsAreReported) {
  // Good is a text the device accepts, Bad one it must refuse afterwards. A null Good stands for a
  // port line built in the loop, because it needs the process id.
  struct Case {
    const char* Type;
    const char* Good;
    const char* Bad;
  } cases[] = {
      {"Monitor", "A[8]", "A[x]"},
      {"Monitor", "A[8]", "A[0]"},
      {"Monitor", "A[8]", "A[33]"},
      {"Ports", nullptr, "Q[8"},
      {"Keyboard", "K(1, 0)", "K(1)"},
      {"Keyboard", "K(1, 0)", "K(one, 0)"},
      {"Keyboard", "K(1, 0)", "K"},
      {"Terminal", "1\r\n1\r\n\r\n0\r\n\r\n0\r\n0", "1\r\n1\r\n\r\n0"},
      {"Terminal", "1\r\n1\r\n\r\n0\r\n\r\n0\r\n0", "1\r\nyes\r\n\r\n0\r\n\r\n0\r\n0"},
      {"AT24Cxx", "16\r\n", "0\r\n"},
      {"AT24Cxx", "16\r\n", "-5\r\n"},
      {"AT24Cxx", "16\r\n", "sixteen\r\n"},
      {"AT24Cxx", "16\r\n", ""},
      {"SDIndicators", "4\r\nSD", ""},
      {"SDIndicators", "4\r\nSD", "0\r\nSD"},
      {"SDIndicators", "4\r\nSD", "x\r\nSD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " <" + c.Bad + ">");
    std::string name = "Bad" + std::to_string(getpid());
    win::CDeviceViewsData* d = Create(c.Type, name.c_str());
    ASSERT_NE(d, nullptr);
    CHost host;
    host.Attach(*d, false);
    std::string good = c.Good ? c.Good : "Q";
    // Yields a line such as Q1234[8] for process 1234, so test runs side by side do not serve the
    // same port.
    if (c.Good == nullptr) good.append(std::to_string(getpid())).append("[8]");
    ASSERT_EQ(d->Config->SetConfig(good.c_str()), S_OK);
    // No message so far, so the single one expected later must come from the bad text.
    ASSERT_TRUE(host.Texts.Texts.empty());
    ASSERT_EQ(d->Config->GetConfig(), S_OK);
    // Copied into a string, because ConfigText belongs to the device and is filled again by the
    // next GetConfig.
    const std::string before = d->ConfigText;
    EXPECT_EQ(d->Config->SetConfig(c.Bad), E_FAIL);
    ASSERT_EQ(host.Texts.Texts.size(), 1u);
    EXPECT_EQ(host.Texts.Texts[0].first, 2u);
    ASSERT_EQ(d->Config->GetConfig(), S_OK);
    EXPECT_EQ(d->ConfigText, before);
    EXPECT_NE(d->Pins, nullptr);
    d->Device->Release();
  }
}

// A new device whose first settings text is malformed still has its fixed resources.
TEST_F(Library, MalformedFirstSettingsKeepFixedResources) {
  win::CDeviceViewsData* kb = Create("Keyboard");
  EXPECT_EQ(kb->Config->SetConfig("("), E_FAIL);
  EXPECT_EQ(Names(*kb), (std::vector<std::string>{"Scan code", "Clk", "DIn", "Key"}));
  kb->Device->Release();
  win::CDeviceViewsData* ee = Create("AT24Cxx");
  EXPECT_EQ(ee->Config->SetConfig("0\r\n"), E_FAIL);
  EXPECT_EQ(Names(*ee), (std::vector<std::string>{"EEPROM", "SCL", "SDA"}));
  // The refused size of 0 did not reach the memory's record.
  EXPECT_EQ(ee->Memories->Count, 1u);
  ee->Device->Release();
}

TEST_F(Library, MemoriesAndTwoSidedBits) {
  win::CDeviceViewsData* d = Create("AT24Cxx");
  ASSERT_EQ(d->Config->SetConfig("256\r\n"), S_OK);
  dev::CResourceData* mem = d->Memories;
  EXPECT_EQ(mem->Size, 256u);
  EXPECT_EQ(mem->Flags, 0x20000003u);
  void* answer = nullptr;
  ASSERT_EQ(mem->Resource->QueryData(&IID_MemoryData, &answer), S_OK);
  auto* m = static_cast<cpu::CMemoryData*>(answer);
  // The memory record extends the resource record, so converting it back must give the very
  // address found in the device's chain.
  EXPECT_EQ(static_cast<dev::CResourceData*>(m), mem);
  EXPECT_EQ(static_cast<dev::IResource*>(m->Memory), mem->Resource);
  EXPECT_EQ(m->Pointer, nullptr);
  // The query added a reference; the one that remains is the device's own.
  EXPECT_EQ(m->Memory->Release(), 1u);
  dev::CResourceData* scl = mem->Next;
  dev::CResourceData* sda = scl->Next;
  // SCL has one storage for both directions. SDA has two, so the level written to the line and the
  // level read from it can differ.
  EXPECT_EQ(scl->ReadValue, scl->WriteValue);
  EXPECT_NE(sda->ReadValue, sda->WriteValue);
  // Registers and Bits skip the memory at the head of the chain and start at SCL.
  EXPECT_EQ(d->Registers, scl);
  EXPECT_EQ(d->Bits, scl);
  d->Device->Release();
}

TEST_F(Library, PortLinkExport) {
  auto create = reinterpret_cast<CreateTarlinPortsProc>(dlsym(Handle, CreateTarlinPortsName));
  ASSERT_NE(create, nullptr);
  ITarlinPorts* ports = nullptr;
  ASSERT_EQ(create(&ports), S_OK);
  ITarlinPort* port = nullptr;
  // A name longer than the system allows for a shared object is refused.
  EXPECT_EQ(ports->GetPort(std::string(300, 'x').c_str(), &port), E_FAIL);
  // The refused name left the output pointer null, so there is no port to release.
  EXPECT_EQ(port, nullptr);
  // Reaching 0 also shows that the failed GetPort kept no reference.
  EXPECT_EQ(ports->Release(), 0u);
}

}  // namespace
