// Pictures of the device views (monitor panel, ports, keyboard, seven-segment digits,
// terminal) and of every dialog of the device library, with sample contents, in English
// and in Russian: <folder>/<language>/<name>.png.
#include <QApplication>
#include <QDialog>
#include <QDir>

#include <cstdio>
#include <string>

#include "controls/dialogs/dialogsupport.h"
#include "devices/standard/keyboard.h"
#include "devices/standard/monitor.h"
#include "devices/standard/ports.h"
#include "devices/standard/sdindicators.h"
#include "devices/standard/systemobject.h"
#include "devices/standard/terminal.h"
#include "devices/standard/views/deviceviews.h"
#include "devices/standard/views/dialogs.h"

using controls::SetDialogDriver;

namespace {

QString Folder;
int Failures = 0;

// Unlike a plain grab, this pumps events before and after the repaint so that layout and painting
// are done first. The widget stays visible; closing it is left to the caller.
void Save(QWidget* w, const QString& name) {
  w->show();
  QApplication::processEvents();
  w->repaint();
  QApplication::processEvents();
  const QString file = Folder + "/" + name + ".png";
  const bool ok = w->grab().save(file);
  std::printf("%s %s\n", ok ? "saved" : "could not save", file.toLocal8Bit().constData());
  if (!ok) ++Failures;
}

// A view in a host window of the size it asks for.
struct CHostWindow {
  QWidget Window;
  win::CDeviceViewData* View = nullptr;
  // Asks the device for a view inside Window. If the device offers no views or creation fails,
  // View stays null, which Shot reports and the destructor tolerates. The size is passed on before
  // the configuration.
  CHostWindow(dev::IDevice* device, const char* config) {
    Window.resize(260, 160);
    auto* views = dynamic_cast<win::IDeviceViews*>(device);
    if (!views || views->CreateView("Standart", &Window, &View) != S_OK) return;
    SIZE s{Window.width(), Window.height()};
    View->View->SetSize(&s);
    View->View->SetConfig(config);
  }
  // Runs before the member Window is destroyed, so the view is released while its parent window
  // still exists.
  ~CHostWindow() {
    if (View) View->View->Release();
  }
  // Updates the view, fits the host to the size the view has taken, though no smaller than 40 by
  // 20, and saves it. A missing view counts as a failure and gives no picture. The cast relies on
  // the views being derived from bp::CViewBase.
  void Shot(const QString& name) {
    if (!View) {
      std::printf("no view for %s\n", name.toLocal8Bit().constData());
      ++Failures;
      return;
    }
    View->View->Update(0);
    if (QWidget* w = static_cast<bp::CViewBase*>(View->View)->Window()) Window.resize(w->size().expandedTo({40, 20}));
    Save(&Window, name);
  }
};

// Each device is configured, given sample values and released at the end. The hosts sit in inner
// blocks so that a view is gone before its device is released.
void ShowViews() {
  auto* monitor = new bp::CMonitor("Monitor");
  monitor->SetConfig("Acc[8]\r\nCounter[16]\r\nFlags[4]\r\nAddress[32]\r\nCarry");
  // In the order of the names in the configuration above. The loop below is bounded by the list of
  // pins and not by this array, so there must be a value for each resource. 0xF3 in the signed
  // 8-bit Acc stands for 243 - 256 = -13.
  const std::uint32_t values[] = {0xF3, 1234, 5, 0xC0DE0042, 1};
  int i = 0;
  for (dev::CResourceData* r = monitor->Data.Pins; r; r = r->Next) bp::WriteStorage(r->ReadValue, r->Size, values[i++]);
  {
    CHostWindow host(monitor,
                     "\r\n+signed Acc : clRed (8, 8)\r\n+unsigned Counter (8, 28)\r\n"
                     "+unsigned Flags : clBlue (8, 48)\r\n+unsigned Address (8, 68)\r\n+unsigned Carry (120, 8)");
    host.Shot("monitor_panel");
  }
  monitor->Release();

  auto* ports = new bp::CPorts("Ports");
  // The process number in the names keeps two runs at the same time from using the same ports. The
  // view text below has to build exactly the same names.
  ports->SetConfig(
      ("ShowP1_" + std::to_string(getpid()) + "[8]\r\nShowP2_" + std::to_string(getpid()) + "[4]").c_str());
  ports->PowerOn();
  {
    const std::string p1 = "ShowP1_" + std::to_string(getpid()), p2 = "ShowP2_" + std::to_string(getpid());
    const std::string view = "\r\n+unsigned " + p1 + " (8, 8)\r\n+signed " + p2 + " : clGreen (8, 28)";
    CHostWindow host(ports, view.c_str());
    host.Shot("ports_panel");
  }
  ports->Release();

  auto* keyboard = new bp::CKeyboard("Keyboard");
  std::string buttons;
  const char* names[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  // Makes one line per button, numbered from 1: "9(9, 0)", then "*(10, 0)", "0(11, 0)" and "#(12,
  // 0)".
  for (int k = 0; k < 12; ++k) buttons += std::string(names[k]) + "(" + std::to_string(k + 1) + ", 0)\r\n";
  keyboard->SetConfig(buttons.c_str());
  {
    std::string view = "\r\ntrue\r\n8\r\n140\r\n100\r\n22\r\n";
    // Lays the buttons out in three columns, 32 apart and 28 wide, which leaves gaps of 4. For k =
    // 5 the column is 2 and the row 1, giving "+6(Ctrl+6, false) (72, 40) <28, 28>". Only the
    // first nine have a hot key, and only "*" at k = 9 gets "true".
    for (int k = 0; k < 12; ++k)
      view += "+" + std::string(names[k]) + "(" + (k < 9 ? "Ctrl+" + std::string(names[k]) : std::string()) + ", " +
              (k == 9 ? "true" : "false") + ") (" + std::to_string(8 + 32 * (k % 3)) + ", " +
              std::to_string(8 + 32 * (k / 3)) + ") <28, 28>\r\n";
    CHostWindow host(keyboard, view.c_str());
    host.Shot("keyboard_view");
  }
  keyboard->Release();

  auto* sd = new bp::CSDIndicators("Digits");
  sd->SetConfig("4\r\nSD");
  const std::uint8_t digits[] = {0x06, 0x5B | 0x80, 0x4F, 0x66};  // "12.34"
  // Copies four bytes, one for each of the 4 digits configured above; a longer array needs a
  // larger configuration.
  std::copy(std::begin(digits), std::end(digits), static_cast<std::uint8_t*>(sd->Data.Pins->WriteValue));
  {
    CHostWindow host(sd, "");
    host.Shot("sdindicators_default");
  }
  {
    CHostWindow host(sd, "\r\n16\r\n4\r\n2\r\nclRed\r\n$00202020");
    host.Shot("sdindicators_large");
  }
  sd->Release();

  auto* terminal = new bp::CTerminal("Terminal");
  terminal->SetConfig(nullptr);
  terminal->PowerOn();
  // Sends the text as an 8051 program would: clear the transmit flag, put the byte into the serial
  // buffer, then announce the write. The announcement must come last, as nothing else tells the
  // terminal here that the byte is there.
  for (char c : std::string("Hello, world!\r\nTarlin terminal\r\n> 42 + 1 = 43\r\n> ")) {
    *static_cast<std::uint8_t*>(terminal->TI->ReadValue) = 0;
    *static_cast<std::uint8_t*>(terminal->SBUF->ReadValue) = std::uint8_t(c);
    terminal->SBUF->AfterWrite->AfterWrite(0, 0);
  }
  {
    CHostWindow host(terminal, "");
    // The size is set through the view itself, so a failed creation has to be skipped here; Shot
    // then reports it.
    if (host.View) {
      SIZE s{240, 110};
      host.View->View->SetSize(&s);
    }
    host.Shot("terminal_view");
  }
  terminal->Release();
}

// Runs a dialog with sample values and saves its picture instead of waiting for a person.
template <class F>
void ShotDialog(const QString& name, F run) {
  // Installs a driver that takes the picture and rejects the dialog, which ends it without input.
  // The lambda holds references to the arguments of this function, so the driver is removed again
  // before returning.
  SetDialogDriver([&](QDialog* d) {
    Save(d, name);
    d->reject();
  });
  run();
  SetDialogDriver(nullptr);
}

// The samples are locals that the lambdas capture by reference; this is sound because ShotDialog
// runs each lambda before it returns.
void ShowDialogs() {
  int x = 4, y = 1;
  ShotDialog("TAligns", [&] { bp::AlignDialog(x, y); });
  int w = -3, h = 24;
  ShotDialog("TSizes", [&] { bp::SizesDialog(w, h); });
  std::vector<std::string> regs{"Acc[8]", "Counter[16]", "Flags[4]", "Carry"};
  ShotDialog("TDeviceProperties", [&] {
    bp::ListDialog(bp::SystemText(&bp::CDevicesSystemObject::MonitorName),
                   bp::SystemText(&bp::CDevicesSystemObject::IndicatorsName), regs, [](std::string&) { return false; });
  });
  // The first six entries are settings of the whole view and the rest are buttons. The 6 passed to
  // ViewListDialog is the index of the first button, so adding a setting here means raising that
  // number.
  std::vector<std::string> view{
      "", "false", "0", "0", "24", "24", "+1(Ctrl+1, false)", "-2(, false)", "+Enter(Ctrl+E, true) (40, 8)"};
  ShotDialog("TViewProperties", [&] {
    bp::ViewListDialog(
        bp::SystemText(&bp::CDevicesSystemObject::KeyboardName), bp::SystemText(&bp::CDevicesSystemObject::ButtonsName),
        view, 6, [](std::string&) { return false; }, [] { return false; });
  });
  std::string name = "Counter";
  int width = 16;
  ShotDialog("TIndicatorProperties", [&] { bp::IndicatorPropertiesExecute("Indicator", name, width); });
  std::int32_t color = 0x0000FF;
  bool sign = true;
  int px = 40, py = 16;
  ShotDialog("TIndicatorViewProperties", [&] { bp::IndicatorViewPropertiesExecute("Counter", color, sign, px, py); });
  std::string bname = "Enter", press = "13", release = "0";
  ShotDialog("TButtonProperties", [&] { bp::ButtonPropertiesExecute(bname, press, release); });
  int bx = 40, by = 8, bw = 32, bh = 24;
  std::uint16_t hot = 0x4045;
  bool trigger = true;
  ShotDialog("TButtonViewProperties", [&] { bp::ButtonViewPropertiesExecute("Enter", bx, by, bw, bh, hot, trigger); });
  bool show = true;
  int fx = 8, fy = 140, fw = 100, fh = 22;
  ShotDialog("TKeyboardViewProperties", [&] { bp::KeyboardViewPropertiesExecute(show, fx, fy, fw, fh); });
  int count = 4;
  std::string rname = "SD";
  ShotDialog("TSDIndicatorsProperties", [&] { bp::SDIndicatorsPropertiesExecute(count, rname); });
  int l = 8, sw = 2, si = 1;
  std::int32_t seg = 0x00FF00, back = 0;
  ShotDialog("TSDIndicatorsViewProperties", [&] { bp::SDIndicatorsViewPropertiesExecute(l, sw, si, seg, back); });
  bp::CTerminalOptions options{true, false, "input.txt", true, "expected.txt", false, true};
  ShotDialog("TTerminalOptions", [&] { bp::TerminalOptionsExecute(options); });
  int size = 2048;
  std::string file = "eeprom.mem";
  bool clear = false;
  ShotDialog("TFlashProperties", [&] { bp::FlashPropertiesExecute(size, file, clear); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: devicesshow <folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  // The folder is set before the language support starts and the first language is loaded.
  bp::Library().Folder = TARLIN_DIST_DIR "/Devices";
  bp::StartLibraryLanguage();
  for (const char* language : {"English", "Russian"}) {
    Folder = root + "/" + language;
    QDir().mkpath(Folder);
    // The language is chosen before the devices and dialogs of this round are made. A language
    // that fails to load is counted, but its pictures are still taken.
    if (bp::SetLibraryLanguage(language) != S_OK) {
      std::printf("could not load the language %s\n", language);
      ++Failures;
    }
    ShowViews();
    ShowDialogs();
  }
  bp::StopLibraryLanguage();
  // A missing picture, view or language makes the exit code 1; a missing argument has already
  // ended with 2.
  return Failures == 0 ? 0 : 1;
}
