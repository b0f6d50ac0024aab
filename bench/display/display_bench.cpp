// A full redraw of a display after every command that scrolls it: the start line of the
// controller, the graphic home of the graphic module. The goal is well under 2 ms for
// the largest display.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "devices/display/displays.h"

namespace {

void Write(dev::CResourceData* r, std::uint8_t v) {
  *static_cast<std::uint8_t*>(r->WriteValue) = v;
  r->AfterWrite->AfterWrite(0, 0);
}

// Fills the controller's RAM through its registers so that every pixel has work.
void Fill(disp::CControllerDisplay& d) {
  for (int p = 0; p < 4; ++p) {
    Write(d.InstrRegister(), std::uint8_t(0xB8 | p));
    Write(d.InstrRegister(), 0);
    for (int x = 0; x < 80; ++x) Write(d.DataRegister(), std::uint8_t(x * 37 + p));
  }
}

// args: width, height, grain
void ControllerStartLine(benchmark::State& state) {
  auto* d = new disp::CControllerDisplay("SED");
  d->Model().SetGeometry(int(state.range(0)), int(state.range(1)), false, false, int(state.range(2)));
  Fill(*d);
  std::uint8_t line = 0;
  for (auto _ : state) {
    Write(d->InstrRegister(), std::uint8_t(0xC0 | line));
    line = (line + 1) & 0x1F;
    benchmark::DoNotOptimize(d->Model().Picture().constBits());
  }
  d->Release();
}
BENCHMARK(ControllerStartLine)->Args({80, 32, 3})->Args({122, 32, 4})->Args({80, 32, 8})->Unit(benchmark::kMicrosecond);

// args: width, height, grain
void GraphicHome(benchmark::State& state) {
  auto* d = new disp::CGraphicDisplay("PG");
  d->Model().SetGeometry(int(state.range(0)), int(state.range(1)), false, false, int(state.range(2)));
  Write(d->DataRegister(), 0);
  Write(d->DataRegister(), 0);
  Write(d->InstrRegister(), 0x24);
  Write(d->InstrRegister(), 0xB0);
  for (int i = 0; i < 8192; ++i) Write(d->DataRegister(), std::uint8_t(i * 13));
  Write(d->InstrRegister(), 0xB2);
  int home = 0;
  for (auto _ : state) {
    Write(d->DataRegister(), std::uint8_t(home));
    Write(d->DataRegister(), std::uint8_t(home >> 8));
    Write(d->InstrRegister(), 0x42);
    home = (home + 30) & 0x1FFF;
    benchmark::DoNotOptimize(d->Model().Picture().constBits());
  }
  d->Release();
}
BENCHMARK(GraphicHome)->Args({128, 64, 1})->Args({240, 128, 2})->Args({240, 128, 4})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
