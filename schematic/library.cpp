/*
 * Keeps the fixed table of library elements and finds an element by project name and path. The
 * table is built on the first request and lives until the program ends, so a pointer that
 * FindElement returns stays valid and may be kept. A lookup takes the first row whose path
 * matches, with case counted and both separators taken as one.
 */
#include "schematic/library.h"

#include <cstring>

namespace schematic {

namespace {

using K = EElementKind;

// Inputs sit on the left edge (x 0), outputs on the right edge (x = the box width).
std::vector<CSchElement> MakeElements() {
  // A row holds path, kind, box width and height, then the pins as name, direction, width, x and
  // y: {"O", 1, 1, 3, 1} is the output O, one bit wide, at x 3, y 1. The pin names matter, since
  // the netlist writer picks an element's signals by them.
  return {
      // clang-format off
    {"Constants\\0", K::Zero, 2, 2, {{"O1", 1, 1, 2, 1}}},
    {"Constants\\1", K::One, 2, 2, {{"O1", 1, 1, 2, 1}}},
    {"Constants\\BF", K::Buffer, 3, 3, {{"OE", 0, 1, 0, 1}, {"X", 0, 1, 0, 2}, {"Y", 1, 1, 3, 1}}},
    {"Constants\\BF8", K::Buffer, 3, 3, {{"OE", 0, 1, 0, 1}, {"X", 0, 8, 0, 2}, {"Y", 1, 8, 3, 1}}},
    {"Logic\\AND\\AND2", K::And, 3, 3, {{"A", 0, 1, 0, 1}, {"B", 0, 1, 0, 2}, {"O", 1, 1, 3, 1}}},
    {"Logic\\OR\\OR2", K::Or, 3, 3, {{"A", 0, 1, 0, 1}, {"B", 0, 1, 0, 2}, {"O", 1, 1, 3, 1}}},
    {"Logic\\OR\\ORu8", K::OrReduce, 3, 2, {{"A", 0, 8, 0, 1}, {"O", 1, 1, 3, 1}}},
    {"Logic\\XOR\\XOR2", K::Xor, 3, 3, {{"A", 0, 1, 0, 1}, {"B", 0, 1, 0, 2}, {"O", 1, 1, 3, 1}}},
    {"Logic\\XOR\\XORu8", K::XorReduce, 3, 2, {{"A", 0, 8, 0, 1}, {"O", 1, 1, 3, 1}}},
    {"Mathematics\\CMP", K::Compare, 4, 4,
     {{"A1", 0, 8, 0, 1}, {"B1", 0, 8, 0, 2}, {"E", 1, 1, 4, 1}, {"B", 1, 1, 4, 2}, {"G", 1, 1, 4, 3}}},
    {"Mathematics\\DIV", K::Divide, 4, 4,
     {{"N", 0, 8, 0, 1}, {"D", 0, 8, 0, 2}, {"Q", 1, 8, 4, 1}, {"R", 1, 8, 4, 2}, {"E", 1, 1, 4, 3}}},
    {"Mathematics\\MUL", K::Multiply, 4, 3, {{"In1", 0, 8, 0, 1}, {"In2", 0, 8, 0, 2}, {"Out1", 1, 16, 4, 1}}},
    {"Mathematics\\SUM", K::Sum, 4, 4,
     {{"A", 0, 8, 0, 1}, {"B", 0, 8, 0, 2}, {"C0", 0, 1, 0, 3}, {"S", 1, 8, 4, 1}, {"P", 1, 1, 4, 2}}},
    {"Memory\\CT", K::Counter, 4, 8,
     {{"D", 0, 8, 0, 1}, {"C", 0, 1, 0, 2}, {"L", 0, 1, 0, 3}, {"R", 0, 1, 0, 4}, {"P", 0, 1, 0, 5}, {"M", 0, 1, 0, 6},
      {"Q", 1, 8, 4, 1}, {"O", 1, 1, 4, 2}}},
    {"Memory\\RAM", K::Ram, 4, 6,
     {{"A", 0, 8, 0, 1}, {"DI", 0, 8, 0, 4}, {"R/W", 0, 1, 0, 5}, {"CS", 0, 1, 0, 6}, {"DO", 1, 8, 4, 1}}},
    {"Memory\\RG", K::Register, 3, 4, {{"D", 0, 8, 0, 1}, {"C", 0, 1, 0, 2}, {"R", 0, 1, 0, 3}, {"Q", 1, 8, 3, 1}}},
    {"Memory\\T", K::FlipFlop, 3, 4, {{"D", 0, 1, 0, 1}, {"C", 0, 1, 0, 2}, {"R", 0, 1, 0, 3}, {"Q", 1, 1, 3, 1}}},
    {"Another\\DC", K::Decoder, 3, 3, {{"A", 0, 3, 0, 1}, {"Y", 1, 8, 3, 1}}},
    {"Another\\MS & DMS\\MSb8x2", K::Multiplexer, 3, 4, {{"X0", 0, 8, 0, 1}, {"X1", 0, 8, 0, 2}, {"A", 0, 1, 0, 3},
                                                           {"Y", 1, 8, 3, 1}}},
      // clang-format on
  };
}

bool SamePath(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char x = *a == '/' ? '\\' : *a, y = *b == '/' ? '\\' : *b;
    if (x != y) return false;
  }
  // The loop ends with the shorter text, so a path that is just the start of the other is told
  // apart here.
  return *a == *b;
}

}  // namespace

const std::vector<CSchElement>& StandardElements() {
  static const std::vector<CSchElement> elements = MakeElements();
  return elements;
}

const CSchElement* FindElement(const char* project, const char* path) {
  // The project name must match exactly; a null argument counts as unknown.
  if (!project || !path || std::strcmp(project, StandardProject) != 0) return nullptr;
  for (const CSchElement& e : StandardElements())
    if (SamePath(e.path, path)) return &e;
  return nullptr;
}

std::string ElementShortName(const char* path) {
  std::string p = path ? path : "";
  // Without a separator the whole text is the name; a null path gives an empty one.
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace schematic
