// A run in the main window, as a user presses Run on each example desktop: the desktop is
// opened offscreen with its views, built and loaded, run for a stretch of wall-clock time
// while the window's event loop serves the simulation (view refreshes, hand-overs), and
// stopped. The same desktop is then run again with its view windows closed: the engine's
// free run of the same processors, devices (the windows of outside libraries, which are
// devices of the desktop, stay) and links. Reported per desktop: instructions
// per second of both runs ("window", "engine") and their ratio ("of_engine", 1 = the
// window costs nothing).
//
// The rows named "loop, ..." run the compute-bound 8051 loop of bench/cpu8051 (endless, in
// Tarlin's assembler: bench/common/userloop.h) in the window as a user does: on the default
// desktop with only a Cpu8051 and on counter8051.TKD (its indicator linked to P1), the
// project set to the loop, built, loaded and run from the Run command, with and without 100
// breakpoints the program never reaches. Beside the window's rate ("window") they give the
// plug-in's free run of the image the window built, as `simrun --free` runs it ("free"),
// and the ratio ("of_free"): three rounds of a run in the window and a free run each, the
// counters those of the median round, with the lowest and highest ratio beside it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/pin.h"
#include "bench/common/userloop.h"
#include "controls/flatstartup.h"
#include "core/paths.h"
#include "gui/messageboxes.h"
#include "project/tester/tester.h"
#include "shell/mainform.h"
#include "shell/systemobject.h"
#include "tools/dev/scratch.h"

using controls::CApplication;
using controls::CForm;
using controls::FlatShutdown;
using controls::FlatStartup;
using core::AppContext;

using gui::SetJobMode;

namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 1500;

// The start folder's program copied once, so that the configuration the window writes
// stays out of the build output.
const std::string& ProgramFolder() {
  static const std::string folder = [] {
    const std::string dir = devscratch::MakeFolder("windowbench");
    fs::copy(TARLIN_DIST_DIR, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* f : {"Tarlin.cfg", "Tarlin.log", "Devices/Devices.lst", "Platforms/English/Platforms.lst"})
      fs::remove(dir + "/" + f);
    return dir;
  }();
  return folder;
}

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool WaitStopped(TMainForm& form) {
  for (int i = 0; i < 2000 && form.Env.IsRunning(); ++i) Pump(5);
  return !form.Env.IsRunning();
}

// Instructions per second of one run of kRunMs through the window's event loop.
double RunRate(TMainForm& form) {
  ITesterTarget& target = form.Env.TesterTarget();
  const std::uint64_t before = target.Instructions();
  QElapsedTimer clock;
  clock.start();
  form.RunCommand("RunMIClick");
  Pump(kRunMs);
  form.RunCommand("StopMIClick");
  WaitStopped(form);
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  return double(target.Instructions() - before) / seconds;
}

// The main window on the desktop file in the start folder (empty: the default desktop
// with only a Cpu8051), with the project set to `project` where given, shown, built and
// loaded; nullptr when the program did not load.
std::unique_ptr<TMainForm> OpenBuiltAndLoaded(const std::string& start, const std::string& desktop,
                                              const std::string& project) {
  AppContext().ExePath = ProgramFolder();
  AppContext().StartPath = start;
  auto form = std::make_unique<TMainForm>(ProgramContexts());
  form->LoadLanguage("English");
  ShellContext().DesktopFileName = desktop;
  form->OpenDesktop(true);
  if (desktop.empty()) {
    form->Env.SetProcessor("Cpu8051");
    form->Env.SetPlatform("8051");
  }
  if (!project.empty()) form->Env.SetProject(project);
  form->resize(1000, 680);
  form->show();
  form->Env.Build();
  form->RunCommand("ReLoadMIClick");  // loads and stops at the program's first line
  if (!WaitStopped(*form) || !form->Env.TesterTarget().IsLoaded()) return nullptr;
  return form;
}

void Desktop(benchmark::State& state, const std::string& desktop) {
  const std::string start = devscratch::MakeFolder("windowbench start");
  for (const auto& e : fs::directory_iterator(std::string(TARLIN_SOURCE_DIR) + "/examples"))
    if (e.path().extension() == ".TKD" || e.path().extension() == ".asm")
      fs::copy_file(e.path(), start + "/" + e.path().filename().string());
  auto form = OpenBuiltAndLoaded(start, desktop, {});
  if (!form) {
    state.SkipWithError("the desktop's program did not load");
    return;
  }
  double window = 0, engine = 0;
  for (auto _ : state) {
    window = RunRate(*form);
    // The views go; the windows of outside libraries are devices of the desktop and stay.
    for (CForm* f : form->ViewWindows())
      for (QWidget* w : f->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->inherits("CDeviceView") || w->inherits("CSrcView")) {
          delete f;
          break;
        }
    Pump(10);
    engine = RunRate(*form);
  }
  state.counters["window"] = window;
  state.counters["engine"] = engine;
  state.counters["of_engine"] = engine > 0 ? window / engine : 0;
  form.reset();
  ShellContext().DesktopFileName.clear();
}

// The plug-in's free run of an image by simrun --free for a second: instructions per second
// (0 when it printed none).
double FreeRate(const std::string& esi) {
  unsigned long long n = 0;
  double t = 0;
  return pbench::SimrunFree(ProgramFolder() + "/Devices/Cpu8051.so", esi, {}, n, t) ? double(n) / t : 0;
}

// The loop in the window: desktop is a desktop file of examples/, or empty for the default
// desktop with only a Cpu8051.
void Loop(benchmark::State& state, const std::string& desktop, unsigned breakpoints) {
  const std::string start = devscratch::MakeFolder("windowbench loop");
  if (!desktop.empty()) fs::copy_file(std::string(TARLIN_SOURCE_DIR) + "/examples/" + desktop, start + "/" + desktop);
  const std::string source = start + "/loop.asm";
  std::ofstream(source, std::ios::binary) << pbench::UserLoop(0, breakpoints, true);
  auto form = OpenBuiltAndLoaded(start, desktop, source);
  if (!form) {
    state.SkipWithError("the loop did not load");
    return;
  }
  struct Round {
    double window, free, ratio;
  };
  std::vector<Round> rounds;
  for (auto _ : state) {
    const double window = RunRate(*form), free = FreeRate(start + "/loop.esi");
    rounds.push_back({window, free, free > 0 ? window / free : 0});
  }
  std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.ratio < b.ratio; });
  const Round& median = rounds[rounds.size() / 2];
  state.counters["window"] = median.window;
  state.counters["free"] = median.free;
  state.counters["of_free"] = median.ratio;
  state.counters["of_free_min"] = rounds.front().ratio;
  state.counters["of_free_max"] = rounds.back().ratio;
  form.reset();
  ShellContext().DesktopFileName.clear();
}

}  // namespace

int main(int argc, char** argv) {
  pbench::PinToOneProcessor();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  CApplication app(argc, argv);
  FlatStartup();
  SetJobMode(true);  // no box waits for a person
  TarlinInit();
  for (const char* desktop :
       {"counter8051.TKD", "counter_avr.TKD", "serial8051.TKD", "display8051.TKD", "ledpanel8051.TKD"})
    benchmark::RegisterBenchmark(desktop, [d = std::string(desktop)](benchmark::State& s) { Desktop(s, d); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  struct LoopRow {
    const char* name;
    const char* desktop;
    unsigned breakpoints;
  };
  for (const LoopRow& r : {LoopRow{"loop, processor only", "", 0}, LoopRow{"loop, processor only 100 bp", "", 100},
                           LoopRow{"loop, counter8051.TKD", "counter8051.TKD", 0},
                           LoopRow{"loop, counter8051.TKD 100 bp", "counter8051.TKD", 100}})
    benchmark::RegisterBenchmark(r.name, [r](benchmark::State& s) { Loop(s, r.desktop, r.breakpoints); })
        ->Iterations(3)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TarlinDone();
  FlatShutdown();
  return 0;
}
