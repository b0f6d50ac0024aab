// The plain-C device libraries and their windows kept in a desktop. Its own unit: the device
// host's headers bring a ProgramFolder of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "core/paths.h"
#include "devicehost/dialogs/devicewindow.h"
#include "shell/mainform.h"
#include "shell/tests/formfixture.h"

namespace {

using OutsideDesktopTest = shelltest::MainFormFixture;

// The device windows of a plain-C library in the document area.
std::vector<CDeviceWindowWidget*> DeviceWindows(TMainForm& form) {
  const QList<CDeviceWindowWidget*> list = form.findChildren<CDeviceWindowWidget*>();
  return {list.begin(), list.end()};
}

// A desktop keeps the plain-C libraries and their device windows: read back, the library is
// loaded again, the window made without a question, its device given its state and its
// link to the processor in place (the keys pressed are the user's: a reset keeps them).
TEST_F(OutsideDesktopTest, DesktopKeepsTheDeviceLibraryAndItsWindows) {
  const std::string file = "Models/LedPanel.so";
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  Form->Env.LoadOutsideLibrary({file, "panel"});
  // The first window lives outside the document area: it goes before its engine does.
  std::unique_ptr<CForm> host = std::make_unique<CForm>(Form.get());
  ASSERT_TRUE(Form->Env.RestoreDeviceWindow(host.get(), {file, "Key panel", "keys", {}}));
  Form->Env.AddLink(LinkToString(static_cast<CLinkType>(8 | 32), "$cpu.P3", "$keys.Keys"));
  Form->Env.RelinkOutside();
  ASSERT_EQ(DeviceWindows(*Form).size(), 1u);
  DeviceWindows(*Form)[0]->SetDeviceState({"Keys=165"});

  // What the library cannot show is not brought back: an unknown device, a state it refuses.
  for (const CEnvironment::COutsideWindow& bad : {CEnvironment::COutsideWindow{file, "Buzzer", "b", {}},
                                                  CEnvironment::COutsideWindow{"Models/None.so", "LED bar", "b", {}},
                                                  CEnvironment::COutsideWindow{file, "LED bar", "b", {"Leds=999"}}}) {
    SCOPED_TRACE(bad.DeviceName + " " + bad.Devices);
    auto* other = new CForm(Form.get());
    EXPECT_EQ(Form->Env.RestoreDeviceWindow(other, bad), nullptr);
    delete other;
  }
  ASSERT_EQ(DeviceWindows(*Form).size(), 1u);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Form->WriteDesktop();
    host.reset();
    Form = std::make_unique<TMainForm>(nullptr);
    Form->LoadLanguage("English");
    Open("counter8051.TKD");
    ASSERT_TRUE(Form->DesktopLoaded);
    const std::vector<CEnvironment::COutsideLibrary> libraries = Form->Env.OutsideLibraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(libraries[0].NameDLL, file);
    EXPECT_EQ(libraries[0].DevicesNick, "panel");
    const std::vector<CDeviceWindowWidget*> windows = DeviceWindows(*Form);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->CheckDevice());
    EXPECT_EQ(windows[0]->DeviceName, "Key panel");
    EXPECT_EQ(windows[0]->DeviceNick, "keys");
    EXPECT_EQ(windows[0]->GetDeviceState(), std::vector<std::string>{"Keys=165"});
    CDevices* devices = windows[0]->GetDevices();
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->Groups().size(), 1u);
    EXPECT_EQ(devices->Groups()[0].Links.size(), 1u);
  }
}

}  // namespace
