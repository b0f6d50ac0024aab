// Shows every dialog of the device host with realistic contents and writes a PNG of each.
#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "controls/flatstartup.h"
#include "debugger/hostdialogs/hostdialogs.h"
#include "gui/messageboxes.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::SetDialogDriver;

using gui::SetJobMode;

namespace {

std::string Folder;

// Runs as the dialog driver, with the dialog the host function has built. Events are processed
// before the grab so that the layout is finished, and reject() then ends the dialog as cancelled,
// so no user is needed to close it.
void Shoot(QDialog* d, const char* name) {
  d->show();
  QApplication::processEvents();
  const std::string path = Folder + "/" + name + ".png";
  if (!d->grab().save(QString::fromStdString(path))) std::fprintf(stderr, "can't write %s\n", path.c_str());
  d->reject();
}

// Installs the driver first and then calls the function that opens the dialog. The driver stays
// installed until the next Show replaces it. It keeps only the pointer to the name, which suits
// the string literals main passes.
template <class T, class F>
void Show(const char* name, F&& run) {
  SetDialogDriver([name](QDialog* d) { Shoot(d, name); });
  run();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hostdialogsshow <folder>\n");
    return 2;
  }
  // Has to be set before the first Show, since Shoot builds its paths from it.
  Folder = argv[1];
  CApplication app(argc, argv);
  FlatStartup();
  SetJobMode(false);

  // The values handed over by address or reference are locals of main, declared outside the
  // lambdas, so they outlive the calls that may change them.
  std::string line = "$CPU.Register.P1 -> $bar.Leds";
  Show<TLinkEdit>("linkedit", [&] { LinkEditExecute(nullptr, &line); });
  Show<TLinksEdit>("linksedit", [] { LinksEditExecute(nullptr); });
  Show<TNotCreatedDevices>("notcreated", [] {
    NotCreatedDevicesExecute({"Devices/Cpu8051.so", "CPU", "Cpu8051", "Not found", "Display", "Seg7"});
  });
  Show<TNotLoadedViews>("notloaded", [] { NotLoadedViewsExecute({"Registers of CPU", "TRegistersView", "CPU"}); });
  Show<TNeedFunc>("needfunc", [] { NeedFuncExecute("Models/Broken.so", {"DoneModel", "GetState", "SetSize"}); });
  std::vector<std::string> libs = {"Models/LedPanel.so \"panel\"", "Models/Keys.so"};
  Show<TDeviceManager>("devicemanager", [&] { DeviceManagerExecute(core::AppContext(), libs); });
  std::string file = "Models/LedPanel.so", nick = "panel";
  Show<TEnterLibrary>("enterlibrary", [&] { EnterLibraryExecute(core::AppContext(), file, nick); });
  std::string name = "Display1";
  Show<TEnterDeviceName>("enterdevicename", [&] { EnterDeviceNameExecute(nullptr, &name); });
  std::string state;
  // Reuses the variable from the library dialog above, so it gets a new value before its address
  // is passed on.
  nick = "LED bar";
  Show<TEnterNick>("enternick", [&] { EnterNickExecute(core::AppContext(), &nick, &state); });
  Show<TSelectDev>("selectdev", [] { SelectDevExecute(nullptr); });
  std::string d1 = "Devices", d2 = "DisAssemblers", d3 = "Platforms";
  Show<TDevicesOptions>("devicesoptions", [&] { DevicesOptionsExecute(core::AppContext(), &d1, &d2, &d3); });
  Show<TSaveLoadDevice>("saveloaddevice", [] { SaveLoadDeviceExecute(nullptr); });
  Show<TDeviceProperties>("deviceproperties", [] { DevicePropertiesExecute(nullptr, nullptr); });
  // Removes the last driver, which still refers to Shoot and the name "deviceproperties", before
  // the shutdown.
  SetDialogDriver(nullptr);
  FlatShutdown();
  return 0;
}
