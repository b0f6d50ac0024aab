// A host for a processor core tested alone, without the plug-in around it: the counters
// the run loop advances, a hook that lets a given number of instructions through, and
// logs of the kinds, cycles and messages. Cores that report more to their host add it
// in a derived host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

struct CCoreHost {
  std::uint64_t tacktsValue = 0, instructionsValue = 0;
  bool hook = true;   // a hook is installed (otherwise the stop flag is looked at)
  bool stop = false;  // the stop flag
  long budget = 0;    // instructions still allowed through the hook
  std::vector<unsigned> kinds, cycles;
  std::vector<std::string> texts;

  bool HookInstalled() const { return hook; }
  bool StopRequested() const { return stop; }
  bool BeforeExecute(unsigned kind, unsigned c) {
    kinds.push_back(kind);
    cycles.push_back(c);
    if (budget <= 0) return true;
    --budget;
    return false;
  }
  void SendText(unsigned kind, const char* text) { texts.push_back(std::to_string(kind) + ":" + text); }
  std::uint64_t& Tackts() { return tacktsValue; }
  std::uint64_t& Instructions() { return instructionsValue; }
};

}  // namespace simtest
