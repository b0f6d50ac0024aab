// A structural Verilog netlist of a whole scheme: one top module whose ports are the contacts of the
// designer's corpus, the corpora below flattened into it, and one instance per library element. Every
// element instance uses a module written beside it that gives the element's behaviour for exactly the
// contacts, widths and signal types of that instance. The tri-state buffers that drive one net are
// joined into one driver of it.
#pragma once

#include "schematic/scheme.h"

#include <string>
#include <vector>

namespace schematic {

struct CNetlist {
  std::string text;
  std::string topModule;
  // Net texts that could not be read, contacts joined to nothing inside their corpus.
  std::vector<std::string> warnings;
  // What makes the scheme incomplete: a net that is read but that nothing drives, an element input or
  // an output port with bits that reach no net. The netlist leaves them undriven rather than tying them
  // to a value the scheme does not give.
  std::vector<std::string> errors;
};

CNetlist WriteVerilog(const CSchDocument& doc);

// A Verilog identifier for a name: the name itself when it is a plain identifier, else an escaped one.
std::string VerilogName(const std::string& name);

}  // namespace schematic
