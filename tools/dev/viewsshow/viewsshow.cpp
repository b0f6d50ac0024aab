// Opens every resource view on an 8051 that runs a counter program for a while, and writes
// a picture of each into the folder given on the command line.
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/flatstartup.h"
#include "controls/toolwindows.h"
#include "core/stringlist.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/otherviews.h"
#include "views/tests/desktop.h"
#include "views/varviews.h"
#include "views/viewclasses.h"
#include "views/viewdialogs.h"
#include "views/viewsupport.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;
using controls::SetDialogDriver;
using core::CStringList;

namespace {

// The counter example, assembled by hand: P1 counts up with a delay subroutine.
const std::vector<std::uint8_t> kStart = {0x02, 0x00, 0x30};
const std::vector<std::uint8_t> kProgram = {0x75, 0x81, 0x5F, 0x7F, 0x00, 0x8F, 0x90, 0x11, 0x3C,
                                            0x0F, 0x80, 0xF9, 0x7E, 0x03, 0xDE, 0xFE, 0x22};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CApplication app(argc, argv);
  FlatStartup();
  // New views take their defaults instead of asking; the dialogs are pictured afterwards.
  views::SetInJobMode(true);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("viewsshow");
  QDir().mkpath(folder);
  int written = 0;
  {
    ViewsDesktop d;
    d.Load({{"cpu", "Cpu8051"}, {"digits", "SDIndicators"}});
    // Four seven-segment digits, so the plug-in's view has something to draw.
    if (CDevice* digits = d.Dev("digits")) {
      digits->GetData()->Config->SetConfig("4\r\nSD");
      digits->ResourcesChanged();
      // Segment patterns of "8051" (a = bit 0 .. g = bit 6).
      int index = -1;
      if (dev::CResourceData* cells = digits->GetMemory("SD", &index);
          cells && cells->WriteValue && cells->Count >= 4) {
        const std::uint8_t segments[4] = {0x7F, 0x3F, 0x6D, 0x06};
        std::memcpy(cells->WriteValue, segments, 4);
        views::NotifyAfterWrite(cells, cells->BaseIndex, 4);
      }
    }
    CProcessor* cpu = d.Cpu("cpu");
    if (!cpu || !d.Poke("cpu", "Code Memory", 0, kStart) || !d.Poke("cpu", "Code Memory", 0x30, kProgram)) {
      std::fprintf(stderr, "viewsshow: the 8051 plug-in did not load\n");
      return 1;
    }
    struct Shown {
      const char* Class;
      const char* File;
      QString Caption;
      const char* Device = "cpu";
    } shown[] = {
        {"CRegView", "registers.png", "Registers"},
        {"CDisAsmView", "disassembly.png", "Disassembler: Code"},
        {"CMemView", "memory.png", "Dump: Data"},
        {"CStackView", "stack.png", "Stack"},
        {"CBitView", "bits.png", "Bits"},
        {"CPinView", "pins.png", "Pins"},
        {"CStatsView", "statistics.png", "Statistics"},
        {"CWatchView", "watches.png", "Watches"},
        {"CVarView", "variables.png", "Variables"},
        {"CCustomView", "plugin.png", "Indicators", "digits"},
    };
    std::vector<std::unique_ptr<QWidget>> hosts;
    std::vector<CDeviceView*> views;
    for (const Shown& s : shown) {
      auto host = std::make_unique<QWidget>();
      host->setWindowTitle(s.Caption);
      host->resize(420, 320);
      host->show();
      CDeviceView* view = nullptr;
      if (std::string(s.Class) == "CVarView") {
        // Variables need a list before they bind: the counter and the port.
        auto* vars = new CVarView(host.get());
        CStringList list{"cpu.Register.R7 \"Count\"", "cpu.Register.P1 \"Port 1\"", "cpu.Flag.CY \"Carry\""};
        vars->SetListVars(&list);
        vars->SetLoaded(true);
        vars->SetManager(d.Manager.get());
        vars->SetDeviceName("cpu");
        vars->show();
        vars->Init();
        view = vars;
      } else {
        view = CreateDeviceView(s.Class, host.get(), d.Manager.get(), s.Device);
      }
      if (auto* bits = qobject_cast<CBitView*>(view)) {
        bits->CountBitCols = 4;
        bits->ReCreate();
      }
      if (auto* watch = qobject_cast<CWatchView*>(view)) {
        watch->List()->Add("R7");
        watch->List()->Add("P1 * 2");
      }
      views.push_back(view);
      hosts.push_back(std::move(host));
    }
    // Run the program for a while, a step at a time, so the views show a running state
    // with the values of the last step marked.
    for (int i = 0; i < 40; ++i) {
      d.Debugger.Tree->Trace();
      d.Debugger.Tree->WaitForStop();
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
      QWidget* host = hosts[i].get();
      if (views[i] && views[i]->GetReady()) host->resize(views[i]->size().expandedTo(QSize(120, 40)));
      QApplication::processEvents();
      const QString file = folder + "/" + shown[i].File;
      if (host->grab().save(file)) ++written;
      std::printf("%s: %s%s\n", shown[i].Class, qPrintable(file),
                  views[i] && views[i]->GetReady() ? "" : " (the view did not open)");
    }
    // Each view's properties dialog as a person sees it, then cancelled.
    views::SetInJobMode(false);
    QString of;  // the view whose dialog is shown
    SetDialogDriver([&](QDialog* dialog) {
      QApplication::processEvents();
      const QString file = folder + "/dialog_" + dialog->metaObject()->className() + of + ".png";
      if (dialog->grab().save(file)) ++written;
      std::printf("%s: %s\n", dialog->metaObject()->className(), qPrintable(file));
      dialog->reject();
    });
    for (CDeviceView* view : views)
      if (view && view->GetReady() && !qobject_cast<CDisAsmView*>(view)) {
        of = QString("_of_") + view->metaObject()->className();
        view->Properties();
      }
    of.clear();
    std::string label = "Carry";
    EditNameExecute("CY", label);
    views::CUserVariable counter;
    views::StringToVar(*cpu, "cpu.Register.R7 \"Count\"", counter);
    EditVarExecute(cpu, counter);
    QString variable = "$cpu.Register.R7 \"Count\"";
    SelectVarExecute(cpu, {}, variable);
    SetDialogDriver(nullptr);
    views::SetInJobMode(true);
  }
  FlatShutdown();
  return written > 0 ? 0 : 1;
}
