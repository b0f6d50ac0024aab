// The instruction loop every core runs, inlined into the core so that its state stays in
// registers: before each instruction the host's hook (which may end the run) or, without
// a hook, the stop flag; then the instruction, the counters, and the step after it. What
// it asks of the core and the host is the run contract (contract.h); the drivers differ
// only in the core handle and the host adapter they give it (runner.h, countinghost.h).
#pragma once

#include "plugin/interfaces.h"
#include "simulators/framework/contract.h"
#include "simulators/framework/inline.h"

namespace sim {

// What the loop asks while a hook is installed, as far as the core and the host provide it.
template <class Core, class Host>
struct LoopPolicy {
  // The host's window is asked before the hook.
  static constexpr bool kWindow = WindowHost<Host>;
  // Inside the window an inner loop runs that looks only at what can change there.
  static constexpr bool kWindowLoop = WindowLoopHost<Host>;
  // A plain window runs in RunPlainWindow.
  static constexpr bool kPlainWindow = PlainWindowCore<Core> && PlainWindowHost<Host>;
};

// The stops of a plain window that has none.
struct NoWindowStops {
  explicit operator bool() const { return false; }
  bool Marks() const { return false; }
  bool MarksAt(std::uint32_t) const { return false; }
};

// A plain window (WindowOrPlain answered Plain): the loop of a free run with the window's
// Closed flag looked at together with the stop request and, where the window has a stop
// map, the next instruction's address looked up in it. False when an instruction did not
// run. A function of its own for each kind of stops, which takes the core's and the host's
// handles in registers (the host is a handle, PlainWindowHost): inlined, its copy of the
// instruction's code would move the code of RunLoop's other loops around, which the runs of
// processors taking turns lose by.
template <LoopCore Core, PlainWindowHost Host, WindowStops Stops>
[[gnu::noinline]] bool RunPlainWindow(Core core, Host host, Stops stops) {
  do {
    if (!core.Step()) [[unlikely]]
      return false;
    host.Instructions() += 1;
    host.Tackts() += core.LastCycles();
    core.AfterInstruction();
    bool marked;
    if constexpr (AddressedCore<Core>)
      marked = stops.MarksAt(core.NextAddress());
    else
      marked = stops.Marks();
    if (marked) [[unlikely]]
      break;  // the window asks the hook there
  } while (host.StayInPlainWindow());
  return true;
}

// Whether the answer ends the run (End: the answers are ordered, and the loop compares them
// as such).
constexpr bool Ends(WindowAnswer answer) { return answer < WindowAnswer::Hook; }

// The loop. A host of the plug-in's processor is CProcessorImp::Host (processor.h); a test
// may bring its own. Each of its three loops (the run, the window's inner loop and the
// plain window) writes out the instruction and its counting: where they shared one
// function, the compiler allocated the registers of the cores' code differently, and
// slower.
template <LoopCore Core, RunHost Host>
TARLIN_SIM_INLINE void RunLoop(Core core, Host& host) {
  using Policy = LoopPolicy<Core, Host>;
  for (;;) {
    if (host.HookInstalled()) {
      WindowAnswer answer = WindowAnswer::Hook;
      if constexpr (Policy::kPlainWindow) {
        answer = host.WindowOrPlain(core.LastKind(), core.LastCycles());
        if (Ends(answer)) return;
      } else if constexpr (Policy::kWindow) {
        answer = host.Window(core.LastKind(), core.LastCycles());
        if (Ends(answer)) return;
      }
      if (answer == WindowAnswer::Hook) {
        if constexpr (BeforeHostCore<Core>) core.BeforeHost();
        if (host.BeforeExecute(core.LastKind(), core.LastCycles())) return;
        if constexpr (HostRanCore<Core, Host>) core.HostRan(host);
      } else if constexpr (Policy::kWindowLoop) {
        if constexpr (Policy::kPlainWindow) {
          if (answer > WindowAnswer::Inside) [[unlikely]] {  // Plain
            const auto stops = host.PlainWindowStops();
            if (!(stops ? RunPlainWindow(core, host, stops) : RunPlainWindow(core, host, NoWindowStops{}))) return;
            continue;
          }
        }
        // Inside the window only its own checks remain between the instructions.
        auto w = host.EnterWindow();
        for (;;) {
          if (!core.Step()) [[unlikely]]
            return;
          host.Instructions() += 1;
          host.Tackts() += core.LastCycles();
          core.AfterInstruction();
          answer = host.StayInWindow(w, core.LastCycles());
          if (answer <= WindowAnswer::Hook) break;  // not Inside
        }
        if (Ends(answer)) return;
        continue;
      }
    } else if (host.StopRequested()) {
      return;
    }
    if (!core.Step()) [[unlikely]]
      return;
    host.Instructions() += 1;
    host.Tackts() += core.LastCycles();
    core.AfterInstruction();
  }
}

}  // namespace sim
