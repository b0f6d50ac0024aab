// One update of the debug views while an 8051 runs step by step (as the animated run does):
// a memory dump of 64 words by 32 lines, a disassembly listing of 40 rows and the register
// grid, read and painted together, must take under 16 ms. The same update with the three
// views hidden must cost nothing but the walk over the views. Runs under Qt's offscreen
// platform; the step itself is not timed.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "controls/flatstartup.h"
#include "views/cellviews.h"
#include "views/memviews.h"
#include "views/tests/desktop.h"
#include "views/viewclasses.h"
#include "views/viewdialogs.h"

using controls::CApplication;
using controls::FlatShutdown;
using controls::FlatStartup;

namespace {

// The counter program: P1 counts up with a delay subroutine.
const std::vector<std::uint8_t> kStart = {0x02, 0x00, 0x30};
const std::vector<std::uint8_t> kProgram = {0x75, 0x81, 0x5F, 0x7F, 0x00, 0x8F, 0x90, 0x11, 0x3C,
                                            0x0F, 0x80, 0xF9, 0x7E, 0x03, 0xDE, 0xFE, 0x22};

struct CViews {
  ViewsDesktop Desktop;
  QWidget Host;
  CMemView* Dump = nullptr;
  CDisAsmView* Listing = nullptr;
  CRegView* Registers = nullptr;
  std::vector<QWidget*> Windows;
  CViews() {
    Desktop.Load({{"cpu", "Cpu8051"}});
    Desktop.Poke("cpu", "Code Memory", 0, kStart);
    Desktop.Poke("cpu", "Code Memory", 0x30, kProgram);
    Host.resize(1600, 1000);
    Host.show();
    for (int i = 0; i < 3; ++i) {
      Windows.push_back(new QWidget(&Host));
      Windows.back()->setGeometry(i * 520, 0, 520, 1000);
      Windows.back()->show();
    }
    auto* dump = new CMemView(Windows[0]);
    dump->SetMemoryName("External Data Memory");
    dump->SetLineSize(64);
    dump->SetCountLines(32);
    dump->SetLoaded(true);
    dump->SetDeviceName("cpu");
    dump->SetManager(Desktop.Manager.get());
    dump->show();
    dump->Init();
    Dump = dump;
    Listing = static_cast<CDisAsmView*>(CreateDeviceView("CDisAsmView", Windows[1], Desktop.Manager.get(), "cpu"));
    QSize size(520, 40 * Listing->Box()->Grid().CharHeight + 8);
    Listing->DoSize(size);
    Registers = static_cast<CRegView*>(CreateDeviceView("CRegView", Windows[2], Desktop.Manager.get(), "cpu"));
  }
  void Step() {
    Desktop.Debugger.Tree->Trace();
    Desktop.Debugger.Tree->WaitForStop();
  }
};

CViews* Views = nullptr;

void UpdateVisible(benchmark::State& state) {
  for (QWidget* w : Views->Windows) w->show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    Views->Step();
    QApplication::processEvents();
    state.ResumeTiming();
    Views->Desktop.Cpu("cpu")->FullUpdateViews();
    for (QWidget* w : Views->Windows) w->repaint();  // the paint that the event loop would do
  }
  state.counters["dump_words"] = double(Views->Dump->Model().LineSize * Views->Dump->Model().CountLines);
  state.counters["listing_rows"] = double(Views->Listing->Model().Rows);
  state.counters["registers"] = double(Views->Registers->Model().Count());
}

void UpdateHidden(benchmark::State& state) {
  for (QWidget* w : Views->Windows) w->hide();
  QApplication::processEvents();
  const int draws = Views->Dump->DrawCount();
  for (auto _ : state) {
    state.PauseTiming();
    Views->Step();
    state.ResumeTiming();
    Views->Desktop.Cpu("cpu")->FullUpdateViews();
  }
  if (Views->Dump->DrawCount() != draws) state.SkipWithError("a hidden view was drawn");
}

BENCHMARK(UpdateVisible)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(UpdateHidden)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  CApplication app(argc, argv);
  FlatStartup();
  views::SetInJobMode(true);  // new views take their defaults: nobody answers a dialog here
  Views = new CViews;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete Views;
  FlatShutdown();
  return 0;
}
