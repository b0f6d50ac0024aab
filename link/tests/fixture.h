// Object files for the linker's tests and benchmark, written record by record with the
// compiled-in object-file container: memories with their segments and sections, values,
// expression trees and relocations exactly as a test needs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/link_api.h"

namespace linkfx {

struct Value {
  std::string name;
  std::uint32_t flags = 0;  // 1 public, 2 external, state 8/16/32
  std::uint32_t first = 0;  // address or constant
  std::uint8_t type = 2;    // resource kind
  std::uint32_t count = 0;
  std::string resource;  // resource name ("" none; "=" the value's own name)
  int expression = -1;   // root node index
  int index = -1;        // index value (a value index)
};

struct Node {
  std::uint32_t word = 0;  // kind | operator code
  std::uint32_t value = 0;
  int left = -1, right = -1, leaf = -1;
};

struct Relocation {
  std::uint32_t kind = 2, offset = 0, width = 8, position = 0, shift = 0;
  std::int32_t minimum = 0, maximum = 0;
  int value = 0;  // a value index
};

struct Section {
  std::uint32_t start = 0;
  std::uint32_t size = 0;          // units; 0 takes the data's size
  std::vector<std::uint8_t> data;  // empty: a reservation without data
  std::vector<Relocation> relocations;
};

struct Segment {
  std::string name;
  bool relocatable = false;
  std::vector<Section> sections;
  int valueFirst = -1, valueCount = 0;  // the segment's values: a run of the value array
  std::vector<std::uint32_t> lines;     // line addresses
};

struct Memory {
  std::string name = "CODE";
  std::string resource = "%DefaultCodeMemory";
  std::uint32_t bits = 8, first = 0, last = 0xFFFF;
  std::vector<Segment> segments;
};

struct Module {
  std::uint32_t version = 10;
  std::string source = "m.asm";
  std::vector<Memory> memories;
  std::vector<Value> values;
  std::vector<Node> nodes;
  std::vector<int> scope;  // values listed by the module's scope (externals among them)
  std::vector<std::pair<std::string, std::uint32_t>> pointers;  // pointer records (name, size)
};

// Writes the module; false when the container refuses it.
bool Write(const Module& m, const std::string& path);

// Calls Link of build/dist/Linkcore.so; the messages it sends are collected.
struct LinkResult {
  bool ok = false;
  std::vector<std::string> errors;  // texts of kind 1
  std::vector<std::string> other;   // texts of other kinds
};
LinkResult RunLink(const std::vector<std::string>& args, const std::string& name, const char* language = "English",
                   const std::string& folder = "");

// The contents of a linked file's memories: byte address -> byte, for a memory by name.
std::vector<std::pair<std::uint32_t, std::uint8_t>> MemoryBytes(const std::string& file, const std::string& memory);

}  // namespace linkfx
