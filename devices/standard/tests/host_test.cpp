// Baseparts.so in the device host: loaded from the devices folder, configured from a
// desktop's settings lines, and driven through links between its devices.
#include <gtest/gtest.h>

#include "core/components/tests/testui.h"
#include "devicehost/tests/host_doubles.h"
#include "devices/standard/keyboard.h"

using core::CSectionsList;
using core::CStringList;
using core::CStrings;

namespace {

struct InHost : ::testing::Test, ManagerFixture {
  InHost() : ManagerFixture("Baseparts.so") {}
  void TearDown() override { Manager.reset(); }
  // Devices as a desktop stores them: (name, type, settings lines).
  void Load(const std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>& devices) {
    Manager->Loading = true;
    for (const auto& [name, type, lines] : devices) {
      Manager->Names.Add(name);
      Manager->Types.Add(type);
      Manager->Nicks.Add(name);
      auto* list = new CStringList;
      for (const auto& l : lines) list->Add(l);
      Manager->ExtraProps.AddSection(name, list, true);
    }
    Manager->Loaded();
  }
  void SetLinks(const std::vector<std::string>& lines) {
    Manager->Links.BeginUpdate();
    Manager->Links.Clear();
    for (const auto& l : lines) Manager->Links.Add(l);
    Manager->Links.EndUpdate();
  }
  CDevice& Dev(const std::string& name) {
    CDevice* d = Manager->GetDevice(name);
    EXPECT_NE(d, nullptr) << name;
    return *d;
  }
  std::uint8_t& Value(const std::string& device, const std::string& resource, bool write = false) {
    dev::CResourceData* r = Dev(device).GetResource(resource);
    EXPECT_NE(r, nullptr) << resource;
    return *static_cast<std::uint8_t*>(write ? r->WriteValue : r->ReadValue);
  }
  // A register of the monitor changes and its device announces the write.
  void Drive(const std::string& reg, std::uint8_t v) {
    Value("m", reg) = v;
    Dev("m").GetData()->WriteNotify->Notify(&Value("m", reg), 1);
  }
};

// The keyboard object behind a device record of the loaded library.
bp::CKeyboard& Keyboard(CDevice& d) {
  auto* views = static_cast<win::IDeviceViews*>(d.GetData()->Device);
  return *static_cast<bp::CKeyboard*>(static_cast<IDeviceBase*>(views));
}

TEST_F(InHost, KeyboardScannedThroughLinks) {
  Load({{"m", "Monitor", {"C", "D", "K"}}, {"kb", "Keyboard", {"A(1, 0)", "B(2, 0)"}}});
  ASSERT_TRUE(Messages.Lines.empty());
  // The clock reaches the keyboard at once (its hook runs), DIn when the keyboard reads
  // it, Key whenever the monitor's links are processed.
  SetLinks({"$m.C -?> $kb.Clk", "$m.D -~> $kb.DIn", "$kb.Key -> $m.K"});
  Manager->DevicesPowerOn();
  {
    // A press from the view arrives inside the engine's pause.
    CCriticalSectionGuard pause(&Debugger.Tree);
    bp::CKeyboard& kb = Keyboard(Dev("kb"));
    kb.PressButton(1, kb.ButtonBit(1));
  }
  EXPECT_EQ(Value("kb", "B"), 1);
  // Only B is pressed: a single 0 shifted in reaches B's stage on the second clock.
  const struct { std::uint8_t In, Key; } steps[] = {{1, 0}, {1, 1}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& s : steps) {
    Value("m", "D") = s.In;
    Drive("C", 1);
    Drive("C", 0);
    Dev("m").ProcessLinks();
    EXPECT_EQ(Value("m", "K"), s.Key);
  }
}

TEST_F(InHost, SettingsRoundTripAndErrorsReachTheMessagesPane) {
  Load({{"t", "Terminal", {"0", "1", "in.txt", "1", "out.txt", "0", "1"}},
        {"sd", "SDIndicators", {"4", "Digits"}},
        {"ee", "AT24Cxx", {"0", ""}}});
  CSectionsList& extra = Manager->GetExtraProps();
  CStrings* t = extra.GetSectionData(extra.GetSectionIndex("t"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Count(), 7);
  EXPECT_EQ(t->Get(2), "in.txt");
  EXPECT_EQ(t->Get(6), "1");
  CStrings* sd = extra.GetSectionData(extra.GetSectionIndex("sd"));
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(sd->Get(0), "4");
  EXPECT_EQ(Dev("sd").GetResource("Digits")->Count, 4u);
  // The EEPROM's size 0 is refused with an error line; the device keeps one byte.
  ASSERT_EQ(Messages.Lines.size(), 1u);
  EXPECT_EQ(Messages.Lines[0].Source, "ee");
  EXPECT_EQ(Messages.Lines[0].Kind, mtError);
  EXPECT_EQ(Dev("ee").GetResource("EEPROM")->Count, 1u);
}

}  // namespace

// The library shows its boxes through the program's: a language file that is missing beside
// the library is reported in a box of the program, not only in the library's log.
TEST(InHostBoxes, AMissingLanguageFileOfTheLibraryIsShownByTheProgram) {
  CTestUI ui;
  ManagerFixture host("Baseparts.so");
  host.Manager->SetLanguage("Nolanguage");
  host.Load({{"m", "Monitor"}});
  ASSERT_EQ(ui.Fatals.size(), 1u);
  EXPECT_NE(ui.Fatals[0].find("Nolanguage.Lng\" not exists."), std::string::npos) << ui.Fatals[0];
  host.Manager.reset();
}
