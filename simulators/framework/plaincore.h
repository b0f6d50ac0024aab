// What the cores kept apart from their processor object (runner.h) write the same: the
// run through the framework's loop, and the creation and power-on of the contact words a
// core shares with the host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulators/framework/changed.h"
#include "simulators/framework/runner.h"

namespace sim {

// The base of a core's class template Core<Env>, giving it the run the processor object
// calls: the framework's instruction loop over the core's step.
//   template <class Env>
//   class Core : public sim::DrivenCore<Core<Env>, State, Env> { ... Step ... };
template <class Core, class State, class Env>
struct DrivenCore {
  static void Run(State& s, Env& env) { DriveCore<Core>(s, env); }
};

// A contact word the outside writes, or each of several, as at power-on: released, all
// ones, until the host writes it.
inline void ReleaseOutside(std::uint32_t& word) { word = 0xFFFFFFFFu; }
template <std::size_t N>
inline void ReleaseOutside(std::uint32_t (&words)[N]) {
  for (std::uint32_t& w : words) w = 0xFFFFFFFFu;
}

// The creation of a core that drives contact words of its own (own[], each with its size
// word in front): every byte zero but those size words.
template <class State>
inline void ZeroStateDriving(State& s) {
  ZeroState(s);
  for (OutputWord& w : s.own) w.Size = 1;
}

// The power-on of a core's ports: the outside's words released, none read yet in this
// instruction (readMarks), no driven word queued for the host.
template <class State>
inline void PowerOnPorts(State& s) {
  ReleaseOutside(s.outside);
  s.readMarks = 0;
  s.changed.Reset();
}

}  // namespace sim
