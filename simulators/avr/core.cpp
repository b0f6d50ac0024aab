#include "simulators/avr/core.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

namespace avr {

namespace {

struct Tables {
  std::array<const Form*, static_cast<unsigned>(Op::Count)> ByOp{};
  Tables() {
    std::fill(std::begin(DecodedOperations), std::end(DecodedOperations), Op::Unknown);
    for (const Form& f : Forms) ByOp[static_cast<unsigned>(f.Operation)] = &f;
    // The first form that matches a word decides it; no two forms overlap (tested).
    for (unsigned w = 0; w < 65536; ++w) {
      for (const Form& f : Forms) {
        if ((w & f.Mask) == f.Pattern) {
          DecodedOperations[w] = f.Operation;
          break;
        }
      }
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const Form* FormOf(Op op) {
  const unsigned i = static_cast<unsigned>(op);
  return i < TheTables().ByOp.size() ? TheTables().ByOp[i] : nullptr;
}

alignas(64) Op DecodedOperations[65536];

const Op* DecodeTable() {
  TheTables();
  return DecodedOperations;
}

State::State(const Variant& variant) : Var(variant) {
  DecodeTable();
  for (unsigned n = 0; n < 2; ++n) {
    IoEffect[Var.Ports[n].Pin - 0x20] = static_cast<std::uint8_t>(0x10 | n);
    IoEffect[Var.Ports[n].Port - 0x20] = static_cast<std::uint8_t>(0x20 | n);
  }
  // The UART's data register is announced to the host: a device linked to it (a terminal)
  // takes the byte the program writes and hands over the byte the program reads.
  IoEffect[UDR - 0x20] |= 0x40;
  IClearEvent.Callback = [](State& s) { s.D[SREG] &= ~FI; };
  ISetEvent.Callback = [](State& s) { s.D[SREG] |= FI; };
  RetiEvent.Callback = [](State& s) { s.InstructionEvents.Schedule(s.ISetEvent, 1); };
}

std::int32_t DelayCycles(double frequency, double milliseconds) {
  const double cycles = std::round(frequency * 1000.0 * milliseconds);
  if (!(cycles > 0)) return 0;  // also a clock that is not a number
  if (cycles >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(cycles);
}

}  // namespace avr
