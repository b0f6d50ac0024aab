// The plain-C device libraries and their windows kept in a desktop. Its own unit: the device
// host's headers bring a ProgramFolder of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/dialogs/dialogsupport.h"
#include "controls/toolwindows.h"
#include "core/keywords.h"
#include "core/paths.h"
#include "debugger/hostdialogs/devicewindow.h"
#include "debugger/hostdialogs/hostdialogs.h"
#include "gui/messageboxes.h"
#include "project/messages.h"
#include "shell/mainform.h"
#include "shell/tests/formfixture.h"

using controls::CFlatToolWindow;
using controls::CForm;
using controls::SetDialogDriver;
using controls::SetFilePicker;
using core::CFileDialogModel;
namespace fs = std::filesystem;
using core::CLinkType;
using core::LinkToString;

using gui::SetJobMode;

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
    Form = std::make_unique<TMainForm>(ProgramContexts());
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

// The Device command asks which device and nick, then shows the device's window in a tool
// window over the document area, captioned with the nick and with the dock caption the
// description asks for. Resizing the tool window is answered by the library, which keeps
// its row of LEDs; the LEDs are drawn by the library. Closing the tool window gives the
// device back.
TEST_F(OutsideDesktopTest, DeviceCommandShowsTheDeviceInAToolWindowTheLibrarySizes) {
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  Form->Env.LoadOutsideLibrary({"Models/LedPanel.so", "panel"});
  std::vector<std::string> shown;
  SetJobMode(false);
  SetDialogDriver([&shown](QDialog* d) {
    shown.push_back(d->metaObject()->className());
    if (auto* select = qobject_cast<TSelectDev*>(d)) {
      ASSERT_EQ(select->List->item(0)->text(), "LED bar");
      QTest::mouseClick(select->List->viewport(), Qt::LeftButton, {},
                        select->List->visualItemRect(select->List->item(0)).center());
    } else if (auto* nick = qobject_cast<TEnterNick*>(d)) {
      nick->Nick->setText("bar");
      QTest::mouseClick(nick->Ok, Qt::LeftButton);
    } else {
      d->reject();
    }
  });
  Form->RunCommand("DeviceMIClick");
  SetDialogDriver(nullptr);
  SetJobMode(true);
  EXPECT_EQ(shown, (std::vector<std::string>{"TSelectDev", "TEnterNick"}));
  const std::vector<CDeviceWindowWidget*> windows = DeviceWindows(*Form);
  ASSERT_EQ(windows.size(), 1u);
  CDeviceWindowWidget* window = windows[0];
  QPointer<CFlatToolWindow> tool = qobject_cast<CFlatToolWindow*>(window->parentWidget());
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->parentWidget(), Form->Area()) << "over the document area, not one of its windows";
  EXPECT_EQ(tool->GetCaption(), "bar");
  EXPECT_TRUE(tool->GetDockCaption());
  EXPECT_TRUE(window->LibraryDraws());
  const auto client = [&tool] { return QSize(tool->ClientWidth(), tool->ClientHeight()); };
  EXPECT_EQ(client(), QSize(8 * 24, 32));
  tool->resize(400, 300);
  EXPECT_EQ(client(), QSize(8 * 24, 32)) << "the library keeps its size";
  EXPECT_EQ(window->geometry(), tool->contentsRect());

  CDevices* devices = window->GetDevices();
  ASSERT_TRUE(devices);
  EXPECT_TRUE(devices->Describe(0).Flags & DeviceInUse);
  delete tool.data();
  EXPECT_TRUE(DeviceWindows(*Form).empty());
  EXPECT_FALSE(devices->Describe(0).Flags & DeviceInUse) << "the device went back";
}

// A link from a program variable to a device of a plain-C library follows the program that
// File > Load makes the project and a step loads: the links are made again from its debug
// information.
TEST_F(OutsideDesktopTest, LinksToProgramVariablesFollowTheProgramLoaded) {
  for (const auto& [name, at] : {std::pair{"a", "30h"}, std::pair{"b", "40h"}})
    shelltest::WriteFile(Folder.File(std::string(name) + ".asm"), std::string("        dseg  at ") + at +
                                                                      "\nleds:   ds    1\n        cseg  at 0\n"
                                                                      "start:  sjmp  start\n        end\n");
  Open("counter8051.TKD");
  ASSERT_TRUE(Form->DesktopLoaded);
  for (const char* name : {"b", "a"}) {
    Form->Env.SetProject(Folder.File(std::string(name) + ".asm"));
    ASSERT_TRUE(Form->Env.Build()) << Form->Env.Messages().All().GetText("\n");
    ASSERT_TRUE(fs::exists(Folder.File(std::string(name) + ".esi"))) << Form->Env.Messages().All().GetText("\n");
  }
  const auto load = [this](const char* program) {
    SetFilePicker([this, program](CFileDialogModel& dialog) {
      dialog.FileName = Folder.File(program);
      return true;
    });
    Form->CommandAction("LoadMIClick")->trigger();
    SetFilePicker(nullptr);
    // The program is the project now; a step loads it into the processor (and, with no
    // source to stop in, runs on until it is stopped).
    Form->CommandAction("TraceMIClick")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Env.PacketTarget().IsLoaded(); }, 20000))
        << Form->Env.Messages().All().GetText("\n");
    Form->CommandAction("StopMIClick")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->Env.IsRunning(); }, 20000));
  };
  load("a.esi");
  const std::string file = "Models/LedPanel.so";
  Form->Env.LoadOutsideLibrary({file, "panel"});
  std::unique_ptr<CForm> host = std::make_unique<CForm>(Form.get());
  ASSERT_TRUE(Form->Env.RestoreDeviceWindow(host.get(), {file, "LED bar", "bar", {}}));
  ASSERT_EQ(DeviceWindows(*Form).size(), 1u);
  CDevices* devices = DeviceWindows(*Form)[0]->GetDevices();
  ASSERT_TRUE(devices);
  // The bar shows the variable of the processor's program.
  Form->Env.AddLink("cpu.leds -?> $bar.Leds");
  Form->Env.RelinkOutside();
  const auto linked = [devices]() -> long {
    if (devices->Groups().size() != 1 || devices->Groups()[0].Links.size() != 1) return -1;
    return long(devices->Groups()[0].Links[0].ProcessorFirst);
  };
  EXPECT_EQ(linked(), 0x30);
  load("b.esi");
  EXPECT_EQ(linked(), 0x40) << "the link follows the variable of the program loaded";
  host.reset();
}

}  // namespace
