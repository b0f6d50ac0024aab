// The run contract: what the instruction loop (RunLoop, runloop.h) asks of the core it
// drives and of the host it reports to, and what a core kept apart from its processor
// object provides to be driven by DriveCore (runner.h). Every part a party may leave out
// is a concept of its own, which the loop asks at compile time (`if constexpr`): a core or
// a host pays nothing for what it does not provide.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

namespace sim {

// What a core's Step returns: kStepped when the instruction ran; otherwise the message the
// run ends with, sent to the host as an error (an empty text ends it without a message).
// An instruction that did not run was neither executed nor counted, and the program
// counter stays on it.
using StepResult = const char*;
inline constexpr StepResult kStepped = nullptr;

// The host's run window (cpu::CRunWindow) as the loop hears of it before an instruction
// while a hook is installed, and after each instruction inside the window.
// The answers are in this order, which the loop compares by.
enum class WindowAnswer : int {
  End = -1,    // the run ends (a run through the window's runner), the time added
  Hook = 0,    // no window: the hook is called as usual (after an instruction inside the
               // window: nothing was done, the window is asked again)
  Inside = 1,  // the window took the last instruction's time: the run goes on, no hook call
  Plain = 2,   // Inside, in a window nothing but its Closed flag, the stop request and its
               // stop map can end (no time to add): a core that asks for it runs it in
               // RunPlainWindow
};

// ---- the host, as the loop sees it

// Every host: the hook (looked at before each instruction; BeforeExecute true ends the
// run), the stop request (looked at only while no hook is installed) and the counters.
template <class H>
concept RunHost = requires(H& h, unsigned kind, unsigned cycles) {
  { h.HookInstalled() } -> std::convertible_to<bool>;
  { h.BeforeExecute(kind, cycles) } -> std::convertible_to<bool>;
  { h.StopRequested() } -> std::convertible_to<bool>;
  { h.Tackts() } -> std::same_as<std::uint64_t&>;
  { h.Instructions() } -> std::same_as<std::uint64_t&>;
};

// A host with a run window: asked before the hook, with the last instruction's kind and
// cycles; End, Hook or Inside.
template <class H>
concept WindowHost = RunHost<H> && requires(H& h, unsigned kind, unsigned cycles) {
  { h.Window(kind, cycles) } -> std::same_as<WindowAnswer>;
};

// What EnterWindow takes of the window when the loop enters it.
template <class H>
using WindowStayOf = decltype(std::declval<H&>().EnterWindow());

// A window host whose window the loop runs in an inner loop: EnterWindow after Window
// answered Inside, then after every instruction StayInWindow(w, cycles), what Window
// would answer where only the instruction's time, the window's Closed flag and the stop
// request can have changed what it looks at (its hook was not called): Inside and End as
// Window, with its work done; Hook leaves everything as it was for Window, which is then
// asked as usual. The loop keeps w in registers meanwhile.
template <class H>
concept WindowLoopHost = WindowHost<H> && requires(H& h) { h.EnterWindow(); } &&
    requires(H& h, WindowStayOf<H>& w, unsigned cycles) {
  { h.StayInWindow(w, cycles) } -> std::same_as<WindowAnswer>;
};

// The addresses a plain window stops at, as PlainWindowStops gives them: false when there
// are none; otherwise Marks tells after an instruction whether the next one's address is
// among them, and MarksAt the same of the address the core gives (AddressedCore).
template <class S>
concept WindowStops = std::copy_constructible<S> && requires(const S& s, std::uint32_t address) {
  { static_cast<bool>(s) };
  { s.Marks() } -> std::convertible_to<bool>;
  { s.MarksAt(address) } -> std::convertible_to<bool>;
};

// A window-loop host that tells a plain window apart: WindowOrPlain is Window answering
// Plain where its Inside is a plain window; StayInPlainWindow whether such a window stays
// open after an instruction, and PlainWindowStops the addresses it ends before (at either,
// Window is asked, as after StayInWindow's Hook). RunPlainWindow takes such a host by
// value: a handle, whose copies share the counters.
template <class H>
concept PlainWindowHost = WindowLoopHost<H> && requires(H& h, unsigned kind, unsigned cycles) {
  { h.WindowOrPlain(kind, cycles) } -> std::same_as<WindowAnswer>;
  { h.StayInPlainWindow() } -> std::convertible_to<bool>;
  { h.PlainWindowStops() } -> WindowStops;
};

// ---- the core, as the loop sees it: a small handle (references to the state), taken by
// value so that its references live in registers

// Every loop core: one instruction (false when it did not run, an unknown opcode or a
// leave: the loop ends and nothing is counted), the work after it (peripherals, interrupt
// acceptance, the changed words), and the kind and cycles of the last instruction.
template <class C>
concept LoopCore = std::copy_constructible<C> && requires(C& c, const C& k) {
  { c.Step() } -> std::same_as<bool>;
  c.AfterInstruction();
  { k.LastKind() } -> std::convertible_to<unsigned>;
  { k.LastCycles() } -> std::convertible_to<unsigned>;
};

// Optional: the host's hook is called next (and may look at anything): what the core has
// put off must be done.
template <class C>
concept BeforeHostCore = requires(C& c) { c.BeforeHost(); };

// Optional: the host's hook ran (and may have changed anything the core keeps).
template <class C, class H>
concept HostRanCore = requires(C& c, H& h) { c.HostRan(h); };

// Optional: a plain window runs in RunPlainWindow, one more copy of the instruction's code
// (worth it where the core's benchmark shows it).
template <class C>
concept PlainWindowCore = requires { requires C::kPlainWindow; };

// Optional: the address of the next instruction, exactly as the host reads the instruction
// pointer: a plain window with a stop map then looks it up without reading it back from
// the core's state.
template <class C>
concept AddressedCore = requires(const C& c) {
  { c.NextAddress() } -> std::convertible_to<std::uint32_t>;
};

// ---- a core kept apart from its processor object (runner.h): Core<Env> is a class of
// static functions over the state

// The state keeps the kind and cycles of the last instruction, as the hook receives them.
template <class S>
concept LastInstructionState = requires(S& s) {
  s.kind = 0u;
  s.cycles = 0u;
  { s.kind } -> std::convertible_to<unsigned>;
  { s.cycles } -> std::convertible_to<unsigned>;
};

// An optional function of a core, where the core names it, must take what the runner
// gives it: a misspelt signature is an error, not a function silently never called. (A
// name that is overloaded or a template cannot be looked at this way and counts as
// missing.)
template <class Core>
concept NamesAfterInstruction = requires { &Core::AfterInstruction; };
template <class Core>
concept NamesQuiet = requires { &Core::Quiet; };
template <class Core>
concept NamesBeforeHost = requires { &Core::BeforeHost; };
template <class Core>
concept NamesHostRan = requires { &Core::HostRan; };
template <class Core>
concept NamesNextAddress = requires { &Core::NextAddress; };

// Optional: the work after an instruction (peripherals, interrupt acceptance).
template <class Core, class State, class Env>
concept AfterInstructionModel = requires(State& s, Env& env) { Core::AfterInstruction(s, env); };
// Optional: true while the work after an instruction (AfterInstruction and the flush of the
// changed words) would change nothing, as no peripheral runs, no interrupt can be taken
// and nothing waits: it is skipped.
template <class Core, class State>
concept QuietModel = requires(State& s) {
  { Core::Quiet(s) } -> std::same_as<bool>;
};
// Optional: the host's hook is called next; what the core has put off must be done.
template <class Core, class State>
concept BeforeHostModel = requires(State& s) { Core::BeforeHost(s); };
// Optional: the host's hook ran (and may have changed what the core keeps).
template <class Core, class State, class Env>
concept HostRanModel = requires(State& s, Env& env) { Core::HostRan(s, env); };
// Optional: the address of the next instruction as the host reads the instruction pointer
// (AddressedCore).
template <class Core, class State>
concept NextAddressModel = requires(const State& s) {
  { Core::NextAddress(s) } -> std::convertible_to<std::uint32_t>;
};
// Optional: the queue of changed output words (changed.h), flushed after every instruction.
template <class State, class Env>
concept ChangedWordsState = requires(State& s, Env& env) { s.changed.Flush(env); };

// A core driven by DriveCore: Step runs one instruction, setting s.kind and s.cycles when
// it ran and leaving them when it did not; the optional functions above where it has them.
// It may declare `static constexpr bool kLoopHost = true` (runs with LoopHost) and
// `kPlainWindow = true` (runs a plain window in RunPlainWindow).
template <class Core, class State, class Env>
concept SteppedModel = LastInstructionState<State> && requires(State& s, Env& env) {
  { Core::Step(s, env) } -> std::same_as<StepResult>;
} && (!NamesAfterInstruction<Core> || AfterInstructionModel<Core, State, Env>) &&
    (!NamesQuiet<Core> || QuietModel<Core, State>) && (!NamesBeforeHost<Core> || BeforeHostModel<Core, State>) &&
    (!NamesHostRan<Core> || HostRanModel<Core, State, Env>) &&
    (!NamesNextAddress<Core> || NextAddressModel<Core, State>);

// What a processor object (CCoreProcessor) and a test's machine ask of any core: its run
// over the framework's loop, whatever runner and host adapter it drives it with.
template <class Core, class State, class Env>
concept RunnableModel = requires(State& s, Env& env) { Core::Run(s, env); };

}  // namespace sim
