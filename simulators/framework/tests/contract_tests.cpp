// The run contract: which hosts and cores the concepts accept, and what the loop does with
// each answer of a host's run window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "simulators/framework/countinghost.h"
#include "simulators/framework/framework.h"
#include "simulators/framework/tests/core_host.h"

namespace {

using sim::WindowAnswer;
using PluginHost = sim::CProcessorImp::Host;

// The hosts the framework brings, and a test's host, offer the parts of the contract they
// should.
static_assert(sim::RunHost<simtest::CCoreHost> && !sim::WindowHost<simtest::CCoreHost>);
static_assert(sim::PlainWindowHost<PluginHost>);
static_assert(sim::PlainWindowHost<sim::LoopHost<PluginHost>>);
static_assert(!sim::WindowHost<sim::LoopHost<simtest::CCoreHost>>);
static_assert(sim::WindowHost<sim::CountingHost<PluginHost>> && !sim::WindowLoopHost<sim::CountingHost<PluginHost>>);

struct MiniState {
  unsigned kind = 0, cycles = 0;
};
template <class Env>
struct Stepping {
  static sim::StepResult Step(MiniState&, Env&) { return sim::kStepped; }
};
// An optional function named with a signature the runner cannot call is refused, not
// silently left out of the loop.
template <class Env>
struct HostRanWithoutEnv : Stepping<Env> {
  static void HostRan(MiniState&) {}
};
template <class Env>
struct QuietNotBool : Stepping<Env> {
  static void Quiet(MiniState&) {}
};
template <class Env>
struct AllOptional : Stepping<Env> {
  static void AfterInstruction(MiniState&, Env&) {}
  static bool Quiet(MiniState&) { return false; }
  static void BeforeHost(MiniState&) {}
  static void HostRan(MiniState&, Env&) {}
};
template <class Env>
struct StepAnswersBool {
  static bool Step(MiniState&, Env&) { return true; }
};
using H = simtest::CCoreHost;
static_assert(sim::SteppedModel<Stepping<H>, MiniState, H>);
static_assert(sim::SteppedModel<AllOptional<H>, MiniState, H>);
static_assert(!sim::SteppedModel<HostRanWithoutEnv<H>, MiniState, H>);
static_assert(!sim::SteppedModel<QuietNotBool<H>, MiniState, H>);
static_assert(!sim::SteppedModel<StepAnswersBool<H>, MiniState, H>);
static_assert(sim::BeforeHostCore<sim::CoreRunner<AllOptional<H>, MiniState, H>> &&
              !sim::BeforeHostCore<sim::CoreRunner<Stepping<H>, MiniState, H>>);

// A host whose window answers from a script, one answer a question (Hook once the script
// is used up); its inner window stays open for `inside` instructions, then answers
// `after`. The host is a handle over the script (RunPlainWindow takes a copy of it).
struct Script {
  std::vector<WindowAnswer> answers;
  std::size_t next = 0;
  unsigned inside = 0;
  WindowAnswer after = WindowAnswer::Hook;
  unsigned plainLeft = 0;  // instructions a plain window stays open for after the first
  unsigned plainMark = 0;  // 0: no stop map; otherwise the plain window's instruction before
                           // whose successor the map marks an address
  unsigned plainRan = 0;
  long budget = 0;         // instructions the hook lets through
  std::uint64_t tackts = 0, instructions = 0;
  std::vector<char> log;  // W a window question, H a hook call, S an instruction
};
// The stop map of the scripted plain window.
struct ScriptedStops {
  Script* s;
  explicit operator bool() const { return s->plainMark != 0; }
  bool Marks() const { return ++s->plainRan == s->plainMark; }
  bool MarksAt(std::uint32_t) const { return Marks(); }
};
static_assert(sim::WindowStops<ScriptedStops>);

struct ScriptedHost {
  Script* s;
  bool HookInstalled() const { return true; }
  bool StopRequested() const { return false; }
  bool BeforeExecute(unsigned, unsigned) {
    s->log.push_back('H');
    return s->budget-- <= 0;
  }
  std::uint64_t& Tackts() { return s->tackts; }
  std::uint64_t& Instructions() { return s->instructions; }
  WindowAnswer Ask() {
    s->log.push_back('W');
    return s->next < s->answers.size() ? s->answers[s->next++] : WindowAnswer::Hook;
  }
  WindowAnswer Window(unsigned, unsigned) { return Ask(); }
  WindowAnswer WindowOrPlain(unsigned, unsigned) { return Ask(); }
  int EnterWindow() { return 0; }
  WindowAnswer StayInWindow(int&, unsigned) {
    if (s->inside == 0) return s->after;
    --s->inside;
    return WindowAnswer::Inside;
  }
  bool StayInPlainWindow() {
    if (s->plainLeft == 0) return false;
    --s->plainLeft;
    return true;
  }
  ScriptedStops PlainWindowStops() const { return {s}; }
};
static_assert(sim::PlainWindowHost<ScriptedHost>);

// A core handle that logs its instructions and asks for the plain window.
struct LoggingCore {
  Script* s;
  static constexpr bool kPlainWindow = true;
  bool Step() {
    s->log.push_back('S');
    return true;
  }
  void AfterInstruction() {}
  unsigned LastKind() const { return 0; }
  unsigned LastCycles() const { return 1; }
};
static_assert(sim::LoopCore<LoggingCore> && sim::PlainWindowCore<LoggingCore>);

TEST(RunContract, EachWindowAnswerLeadsWhereTheContractSays) {
  struct Case {
    const char* name;
    std::vector<WindowAnswer> script;
    unsigned inside, plain;
    WindowAnswer after;
    long budget;
    const char* log;
    unsigned mark = 0;
  };
  const Case cases[] = {
      // Hook: the hook decides (a budget of 1 lets one instruction through).
      {"hook", {}, 0, 0, WindowAnswer::Hook, 1, "WHSWH"},
      // End before any instruction: nothing runs, no hook call.
      {"end", {WindowAnswer::End}, 0, 0, WindowAnswer::Hook, 0, "W"},
      // Inside: two instructions in the inner loop, then the window is asked again.
      {"inside", {WindowAnswer::Inside}, 1, 0, WindowAnswer::Hook, 0, "WSSWH"},
      // Inside, ended by the window after the instructions.
      {"inside then end", {WindowAnswer::Inside}, 2, 0, WindowAnswer::End, 0, "WSSS"},
      // Plain: the plain window's loop, then the window is asked again.
      {"plain", {WindowAnswer::Plain}, 0, 2, WindowAnswer::Hook, 0, "WSSSWH"},
      // Plain with a stop map: it ends before the marked address although it would stay
      // open, and the window is asked there.
      {"plain to a mark", {WindowAnswer::Plain}, 0, 5, WindowAnswer::Hook, 0, "WSSWH", 2},
      // A mark the window would close before anyway.
      {"plain closed before a mark", {WindowAnswer::Plain}, 0, 1, WindowAnswer::Hook, 0, "WSSWH", 9},
  };
  for (const Case& c : cases) {
    Script script;
    script.answers = c.script;
    script.inside = c.inside;
    script.plainLeft = c.plain;
    script.plainMark = c.mark;
    script.after = c.after;
    script.budget = c.budget;
    ScriptedHost host{&script};
    sim::RunLoop(LoggingCore{&script}, host);
    EXPECT_EQ(std::string(script.log.begin(), script.log.end()), c.log) << c.name;
    const auto steps = static_cast<std::uint64_t>(std::count(script.log.begin(), script.log.end(), 'S'));
    EXPECT_EQ(script.instructions, steps) << c.name;
    EXPECT_EQ(script.tackts, steps) << c.name;
  }
}

}  // namespace
