// A long output on the terminal: every iteration the program sends one line of 40
// characters and the view takes the change, as a refresh during a run does. The argument
// is the number of lines the terminal already showed: the cost of a line must not grow
// with it. Runs under Qt's offscreen platform.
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
  const int shown = int(state.range(0));
  for (int n = 0; n < shown; ++n) {
    SendLine(*t, n);
    if (n % 1000 == 0) host.View->View->Update(2);
  }
  host.View->View->Update(2);
  int n = shown;
  for (auto _ : state) {
    SendLine(*t, n++);
    host.View->View->Update(2);
    callbacks.Updates.Flags.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LineAfterLongOutput)->Arg(0)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
