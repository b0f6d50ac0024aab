// The instruction loop every core runs, inlined into the core so that its state stays in
// registers: before each instruction the host's hook (which may end the run) or, without
// a hook, the stop flag; then the instruction, the counters, and the step after it.
#pragma once

#include "plugin/interfaces.h"
#include "simulators/framework/inline.h"

namespace sim {

// A plain window of RunLoop (WindowOrPlain answered 2): nothing to add up and no address to look
// at, the loop of a free run with the window's Closed flag looked at together with the
// stop request. False when an instruction did not run. A function of its own, which takes
// the core's and the host's handles in registers: inlined, its copy of the instruction's
// code would move the code of RunLoop's other loops around, which the runs of processors
// taking turns lose by.
template <class Core, class Host>
[[gnu::noinline]] bool RunPlainWindow(Core core, Host host) {
  do {
    if (!core.Step()) [[unlikely]]
      return false;
    host.Instructions() += 1;
    host.Tackts() += core.LastCycles();
    core.AfterInstruction();
  } while (host.StayInPlainWindow());
  return true;
}

// Core provides
//   bool Step();               one instruction; false when it did not run (an unknown
//                              opcode or a leave): the loop ends and nothing is counted;
//   void AfterInstruction();   peripherals, interrupt acceptance, the changed words;
//   unsigned LastKind() const; unsigned LastCycles() const;   of the last instruction;
// and may provide
//   void BeforeHost();         the host's hook is called next (and may look at anything);
//   void HostRan(Host&);       the host's hook ran (and may have changed anything);
// and may declare
//   static constexpr bool kPlainWindowLoop;   whether a plain window (below) runs in
//                              RunPlainWindow: one more copy of the instruction's code.
// Host provides
//   bool HookInstalled();  bool BeforeExecute(unsigned kind, unsigned cycles);
//   bool StopRequested();  (looked at only while no hook is installed)
//   std::uint64_t& Tackts();  std::uint64_t& Instructions();
// and may provide
//   int Window(unsigned kind, unsigned cycles);  looked at while a hook is installed, before
//                              it: 1 the host's run window took the last instruction's time
//                              and the hook is not called, 0 the hook is called, -1 the run
//                              ends (see cpu::CRunWindow)
//   W EnterWindow();  int StayInWindow(W& w, unsigned cycles);   with Window: after Window
//                              answered 1 and one more instruction ran, what Window would
//                              answer for its cycles, where only the instruction's time, the
//                              window's Closed flag and the stop request can have changed what
//                              it looks at (its hook was not called): 1 and -1 as Window, with
//                              its work done; 0 leaves everything as it was for Window, which
//                              is then asked as usual. The loop keeps w, taken when the window
//                              was entered, in registers meanwhile.
//   int WindowOrPlain(unsigned kind, unsigned cycles);  bool StayInPlainWindow();
//                              with EnterWindow: Window, but 2 where its 1 is a plain window,
//                              which nothing but its Closed flag and the stop request can end
//                              (no time to add, no stop map); and whether such a window stays
//                              open after an instruction (false: Window is asked, as after
//                              StayInWindow's 0). A Core whose kPlainWindowLoop is true asks
//                              WindowOrPlain instead of Window and runs a plain window in
//                              RunPlainWindow, which asks only StayInPlainWindow.
// CProcessorImp::Host (processor.h) is the host of a plug-in's processor; a test may
// bring its own.
//
// Core is a small handle (references to the state), taken by value and the loop inlined
// into its caller, so that the handle's references live in registers: a byte store of the
// core could otherwise alias a handle kept in memory and force a reload of it after every
// store.
template <class Core, class Host>
TARLIN_SIM_INLINE void RunLoop(Core core, Host& host) {
  for (;;) {
    if (host.HookInstalled()) {
      int window = 0;
      if constexpr (
          requires { requires Core::kPlainWindowLoop; } && requires { host.WindowOrPlain(0u, 0u); }) {
        window = host.WindowOrPlain(core.LastKind(), core.LastCycles());
        if (window < 0) return;
      } else if constexpr (requires { host.Window(0u, 0u); }) {
        window = host.Window(core.LastKind(), core.LastCycles());
        if (window < 0) return;
      }
      if (window == 0) {
        if constexpr (requires { core.BeforeHost(); }) core.BeforeHost();
        if (host.BeforeExecute(core.LastKind(), core.LastCycles())) return;
        if constexpr (requires { core.HostRan(host); }) core.HostRan(host);
      } else if constexpr (requires { host.EnterWindow(); }) {
        if constexpr (
            requires { requires Core::kPlainWindowLoop; } && requires { host.WindowOrPlain(0u, 0u); }) {
          if (window > 1) [[unlikely]] {
            if (!RunPlainWindow(core, host)) return;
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
          window = host.StayInWindow(w, core.LastCycles());
          if (window <= 0) break;
        }
        if (window < 0) return;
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
