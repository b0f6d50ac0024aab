// Writes the name rules of the AVR assembler grammars from the AVR table of names, so that
// the names the grammar reads are the ones the back end predefines and the simulator shows.
// Usage: gen_avr_names names.grm reserved.grm
//   names.grm: reg, reg_high (r16..r31), reg_word (r24, r26, r28, r30): a register, its
//     number pushed; io_name: an I/O register, its address pushed
//   reserved.grm: avr_reserved_name: every one of them and the pointer pairs, as names of
//     debug declarations
// Each register and I/O name fires its reference action REF_<NAME>.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "simulators/avr/names.h"

namespace {

std::string Lower(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Upper(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Rule(const std::string& name, const std::vector<std::string>& ways) {
  std::string s = name;
  if (s.size() < 10)
    s.resize(10, ' ');
  else
    s += "\n          ";
  s += ": ";
  for (std::size_t i = 0; i < ways.size(); ++i) s += (i ? "\n          | " : "") + ways[i];
  return s + " ;\n";
}

std::string Register(unsigned n) {
  const char* r = avr::GeneralRegisterNames[n];
  return "\"" + Lower(r) + "\" #" + std::to_string(n) + " @REF_" + Upper(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_avr_names names.grm reserved.grm\n";
    return 2;
  }
  const std::string head = "// Written by gen_avr_names from simulators/avr/names.h; do not edit.\n\n";
  std::vector<std::string> reg, high, word, io, reserved;
  for (unsigned n = 0; n < 32; ++n) {
    reg.push_back(Register(n));
    if (n >= 16) high.push_back(Register(n));
    if (n >= 24 && n % 2 == 0) word.push_back(Register(n));
    reserved.push_back("\"" + Lower(avr::GeneralRegisterNames[n]) + "\"");
  }
  for (const char* p : avr::PointerRegisterNames) reserved.push_back("\"" + Lower(p) + "\"");
  for (const avr::IoName& n : avr::AssemblerIoNames) {
    char address[8];
    std::snprintf(address, sizeof address, "0x%02X", n.Address);
    io.push_back("\"" + Lower(n.Name) + "\" #" + address + " @REF_" + Upper(n.Name));
    reserved.push_back("\"" + Lower(n.Name) + "\"");
  }
  std::ofstream names(argv[1], std::ios::binary);
  names << head << Rule("reg", reg) << Rule("reg_high", high) << Rule("reg_word", word) << Rule("io_name", io);
  std::ofstream reservedNames(argv[2], std::ios::binary);
  reservedNames << head << Rule("avr_reserved_name", reserved);
  return names.good() && reservedNames.good() ? 0 : 1;
}
