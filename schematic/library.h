// The element library "Standard.prj": every element a scheme can place from it, with its contacts
// (name, direction, width when placed) and the kind of behaviour the netlist writer gives it.
#pragma once

#include <string>
#include <vector>

namespace schematic {

inline constexpr char StandardProject[] = "Standard.prj";

enum class EElementKind {
  // clang-format off
  Zero, One, Buffer, And, Or, Xor, OrReduce, XorReduce, Compare, Divide, Multiply, Sum, Counter, Ram, Register,
  FlipFlop, Decoder, Multiplexer
  // clang-format on
};

struct CSchElementPin {
  const char* name;
  int direction;  // 0 input, 1 output, 2 bidirectional
  int width;
  int x, y;  // on the element's box, grid units
};

struct CSchElement {
  const char* path;  // inside the project, parts separated by "\"
  EElementKind kind;
  int width, height;  // box size in grid units
  std::vector<CSchElementPin> pins;
};

// The element at `path` of `project`, or null when the project or the path is unknown. Only
// "Standard.prj" exists; a path may use "/" as well as "\".
const CSchElement* FindElement(const char* project, const char* path);
const std::vector<CSchElement>& StandardElements();
// The last part of an element path ("AND2" for "Logic\AND\AND2").
std::string ElementShortName(const char* path);

}  // namespace schematic
