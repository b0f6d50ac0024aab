// A long output on the terminal: every iteration the program sends one line of 40
// characters and the view takes the change, as a refresh during a run does. The argument
// is the number of lines the terminal already showed: the cost of a line must not grow
// with it, whether or not the view is painted after each. Runs under Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "devices/standard/terminal.h"
#include "devices/standard/tests/views/viewhost.h"

using namespace bptest;

namespace {

void SendLine(bp::CTerminal& t, int n) {
  for (int i = 0; i < 40; ++i) {
    Byte(t.TI) = 0;
    Byte(t.SBUF) = std::uint8_t('A' + (n + i) % 26);
    t.SBUF->AfterWrite->AfterWrite(0, 0);
  }
  Byte(t.TI) = 0;
  Byte(t.SBUF) = 10;
  t.SBUF->AfterWrite->AfterWrite(0, 0);
}

void LineAfterLongOutput(benchmark::State& state) {
  CDeviceRef<bp::CTerminal> t(new bp::CTerminal("T"));
  t->SetConfig(nullptr);
  CHost callbacks;
  callbacks.Attach(t->Data);
  t->PowerOn();
  CViewHost host;
  if (!host.Open(t.D, "")) {
    state.SkipWithError("no terminal view");
    return;
  }
  // The host here only records what the terminal tells it; the records are dropped as they
  // come, so that their growth is not what is measured.
  auto forget = [&] {
    callbacks.Updates.Flags.clear();
    callbacks.Read.Calls.clear();
    callbacks.Write.Calls.clear();
  };
  const int shown = int(state.range(0));
  for (int n = 0; n < shown; ++n) {
    SendLine(*t, n);
    if (n % 1000 == 0) host.View->View->Update(2);
    forget();
  }
  host.View->View->Update(2);
  QCoreApplication::processEvents();
  const bool painted = state.range(1) != 0;
  int n = shown;
  for (auto _ : state) {
    SendLine(*t, n++);
    host.View->View->Update(2);
    // As in the program, whose event loop lays the view out and paints it after a refresh.
    if (painted) QCoreApplication::processEvents();
    forget();
  }
  state.SetItemsProcessed(state.iterations());
}
// Arguments: the lines shown before, and whether the view is laid out and painted after
// each line.
BENCHMARK(LineAfterLongOutput)
    ->ArgsProduct({{0, 1000, 100000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
