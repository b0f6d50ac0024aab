// Random Seqtor programs against their own schemes: each program is generated into a scheme by
// schemegen, its netlist is checked by yosys and simulated by iverilog on random inputs, and every
// output variable (and the carry flag, copied into one) must end as the interpreter leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "schematic_tools.h"
#include "seqtor/seqmodel.h"
#include "seqtor_program_files.h"

namespace schematic {
namespace {

namespace fs = std::filesystem;

// First cells of the inputs, outputs and constants, with one cell to a bit. The gaps are wider
// than a program can fill: inputs take at most 3 * 12 + 6 = 42 cells from 100, outputs at most 5 *
// 14 + 3 + 1 = 74 from 400. Cell 0 lies outside all three ranges and holds the carry flag.
constexpr uint32_t InCells = 100, OutCells = 400, ConstCells = 1000;
constexpr int Vectors = 48;

// A named register of `size` bits; bit i lives in cell + i, lowest bit first.
struct CVar {
  std::string name;
  uint32_t cell, size;
};

// An operand as the instruction words give it.
struct COp {
  uint32_t cell, size;
  bool sign;
};

struct CProgram {
  std::string kind;
  uint32_t seed = 0;
  // The order matters, because entries are picked by index: inputs[3] is the shift count k,
  // outputs[0] to outputs[4] are the work registers, outputs[5] is the counter n and the last
  // output is the carry copy.
  std::vector<CVar> inputs, outputs;
  std::vector<uint32_t> code;
  std::vector<uint8_t> constBits;  // the constants segment, one cell each
  uint32_t halt = 0;               // the final loop: everything before it has run
};

// What an instruction's words carry after its header.
struct CItem {
  bool operand;
  COp op;
  uint32_t word;
  int label;  // >= 0: the word is that label's address
};
CItem Opd(COp o) { return {true, o, 0, -1}; }
CItem Num(uint32_t w) { return {false, {}, w, -1}; }

class CProgramMaker {
 public:
  // Within one build the same kind and seed give the same program, so the seed in a failure
  // message is enough to get the program back.
  CProgramMaker(const std::string& kind, uint32_t seed) : rng_(seed) {
    p_.kind = kind;
    p_.seed = seed;
  }

  // Lays out the variables, clears the way with known register values, emits a body chosen by
  // kind, then the carry copy and the final loop. Jump targets stay open until the end, when every
  // label that is used has its address.
  CProgram Make() {
    uint32_t cell = InCells;
    for (int i = 0; i < 3; i++) {
      uint32_t size = Rand(1, 12);
      p_.inputs.push_back({"i" + std::to_string(i), cell, size});
      cell += size;
    }
    uint32_t countSize = Rand(0, 3) == 0 ? 6 : Rand(2, 4);  // a count register wider than the shifter's select
    p_.inputs.push_back({"k", cell, countSize});
    cell = OutCells;
    for (int i = 0; i < 5; i++) {
      uint32_t size = Rand(1, 14);
      p_.outputs.push_back({"o" + std::to_string(i), cell, size});
      cell += size;
    }
    p_.outputs.push_back({"n", cell, 3});  // a loop counter
    cell += 3;
    p_.outputs.push_back({"carry", cell, 1});
    // Every register starts known, the carry flag included.
    for (const CVar& v : p_.outputs) Emit(5, {Opd({v.cell, v.size, false})});
    Emit(5, {Opd({0, 1, false})});
    // Made for every kind but bound only when `calls` is set. In the other kinds it keeps -1,
    // which does no harm because no emitted word refers to it.
    int sub = NewLabel();
    bool calls = false;
    if (p_.kind == "logic") {
      for (int i = 0; i < 7; i++) Logic();
    } else if (p_.kind == "add") {
      for (int i = 0; i < 7; i++) Arithmetic();
    } else if (p_.kind == "mul") {
      for (int i = 0; i < 5; i++) MulDiv(72);
    } else if (p_.kind == "div") {
      for (uint32_t opcode : Shuffled({73, 74, 73, 74, 73, 74})) MulDiv(opcode);
    } else if (p_.kind == "shift") {
      // Every rotate and shift once, in an order of the seed's own.
      for (uint32_t opcode : Shuffled({17, 18, 19, 20, 21, 22, 23, 24, 29})) ConstantShift(opcode);
    } else if (p_.kind == "shiftv") {
      for (uint32_t opcode : Shuffled({56, 60, 61, 56, 60, 61})) VariableShift(opcode);
    } else if (p_.kind == "jump") {
      for (uint32_t opcode : Shuffled({34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}))
        Branch(opcode);
      Gcd();
    } else if (p_.kind == "carry") {
      for (int i = 0; i < 6; i++) CarryUse();
    } else {
      calls = true;
      Loop();
      int n = int(Rand(1, 3));
      for (int i = 0; i < n; i++) {
        Logic();
        Emit(2, {Target(sub)});
      }
      Arithmetic();
    }
    // Must come after the body and before the final loop: the flag in cell 0 is not an output
    // itself, so only this copy makes it comparable.
    Emit(4, {Opd({0, 1, false}), Opd(Whole(p_.outputs.back()))});
    int halt = NewLabel();
    Bind(halt);
    // Taken as the index of the loop's first word, which is where the interpreter run stops. The
    // loop assigns o0 to itself and jumps back, so further clocks in the simulation leave the
    // outputs as they are.
    p_.halt = uint32_t(p_.code.size());
    COp o0 = Whole(p_.outputs[0]);
    Emit(4, {Opd(o0), Opd(o0)});
    Emit(33, {Target(halt)});
    // The subroutine sits behind the endless loop, so straight-line execution can't fall into it;
    // it is entered only through the calls made in the body.
    if (calls) {
      Bind(sub);
      Arithmetic();
      Logic();
      Emit(53, {});
    }
    // Forward jumps were emitted with 0 as their address; each recorded word now gets the word
    // index its label was bound to.
    for (auto [at, label] : fixups_) p_.code[at] = uint32_t(labels_[size_t(label)]);
    return p_;
  }

 private:
  // Both bounds are included.
  uint32_t Rand(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }
  std::vector<uint32_t> Shuffled(std::vector<uint32_t> codes) {
    for (size_t i = codes.size(); i > 1; i--) std::swap(codes[i - 1], codes[Rand(0, uint32_t(i - 1))]);
    return codes;
  }
  bool Sign() { return Rand(0, 1) == 1; }
  COp Whole(const CVar& v) { return {v.cell, v.size, Sign()}; }
  // A run of bits inside a variable, or the whole of it.
  COp Part(const CVar& v) {
    // One-bit variables, and five out of six of the others, are taken whole. Otherwise the run is
    // kept inside the variable: with 8 bits and low = 5, the size is drawn from 1 to 3, so bit 7
    // is the last it can reach.
    if (v.size < 2 || Rand(0, 5) != 0) return Whole(v);
    uint32_t low = Rand(0, v.size - 1), size = Rand(1, v.size - low);
    return {v.cell + low, size, Sign()};
  }
  // The first five outputs are the program's work registers; the loop counter and the carry copy
  // have their own uses.
  const CVar& WorkOutput() { return p_.outputs[Rand(0, 4)]; }
  COp Dest() { return Part(WorkOutput()); }
  // Appends fresh random bits to the constants segment, so the newest constant is always its tail.
  // MulDiv and Gcd rely on that when they overwrite the bits right after the call.
  COp Constant(uint32_t size) {
    COp c{ConstCells + uint32_t(p_.constBits.size()), size, Sign()};
    for (uint32_t i = 0; i < size; i++) p_.constBits.push_back(uint8_t(Rand(0, 1)));
    return c;
  }
  COp Source() {
    // Six in ten sources are inputs, two are work registers and two are new constants. The count
    // k, the counter n and the carry copy are not drawn here.
    uint32_t r = Rand(0, 9);
    if (r < 6) return Part(p_.inputs[Rand(0, 2)]);
    if (r < 8) return Part(WorkOutput());
    return Constant(Rand(1, 8));
  }
  int NewLabel() {
    labels_.push_back(-1);
    return int(labels_.size()) - 1;
  }
  // A label's address is the index of the next word to be emitted, so bind it just before the
  // instruction it should lead to.
  void Bind(int label) { labels_[size_t(label)] = int32_t(p_.code.size()); }
  CItem Target(int label) { return {false, {}, 0, label}; }

  void Emit(uint32_t opcode, std::initializer_list<CItem> items) {
    // The header holds the opcode in its low bits, the number of items from bit 24 and the sign
    // flag of item k at bit 25 + k, counting from 1. Opcode 9 with two operands, the first signed,
    // gives 9 + (2 << 24) + (1 << 26) = 0x06000009. Three items are the limit: a fourth would
    // carry the count into the first sign flag.
    uint32_t header = opcode | uint32_t(items.size()) << 24;
    int k = 0;
    // Numbers and labels have no sign flag but still use up a position, so k advances for them
    // too.
    for (const CItem& i : items) {
      k++;
      if (i.operand && i.op.sign) header |= 1u << (25 + k);
    }
    p_.code.push_back(header);
    for (const CItem& i : items) {
      if (i.operand) {
        p_.code.push_back(i.op.cell);
        p_.code.push_back(i.op.size);
      } else {
        // The size before the push is the index of the word about to be added, which is the one
        // Make patches.
        if (i.label >= 0) fixups_.push_back({p_.code.size(), i.label});
        p_.code.push_back(i.word);
      }
    }
  }

  // The interpreter works bit by bit in place: a source that overlaps its destination from another
  // first cell sees bits the instruction has already written. No circuit does that, so the programs
  // leave such pairs out: the source becomes an input.
  COp Apart(COp source, COp dest) {
    // Both ranges are half-open. With the destination at 400 and 8 bits long, a source at 403
    // overlaps and is replaced, one at 408 doesn't, and one at 400 stays whatever its size. Inputs
    // and constants can't overlap an output, so they pass through.
    bool overlap = source.cell < dest.cell + dest.size && dest.cell < source.cell + source.size;
    return overlap && source.cell != dest.cell ? Part(p_.inputs[Rand(0, 2)]) : source;
  }
  // Two- and three-operand forms of an operation D := A op B; the two-operand one writes A.
  void Binary(uint32_t opcode, COp b) {
    if (Rand(0, 1)) {
      COp a = Dest();
      Emit(opcode, {Opd(a), Opd(Apart(b, a))});
    } else {
      // The destination has to be drawn before the instruction is emitted, since both sources are
      // checked against it.
      COp a = Source(), d = Dest();
      Emit(opcode, {Opd(Apart(a, d)), Opd(Apart(b, d)), Opd(d)});
    }
  }
  void Unary(uint32_t opcode) {
    if (Rand(0, 1)) {
      Emit(opcode, {Opd(Dest())});
    } else {
      COp d = Dest();
      Emit(opcode, {Opd(Apart(Source(), d)), Opd(d)});
    }
  }

  void Logic() {
    // Cases 3 and 4 share the default, so two in five instructions are two-source operations.
    switch (Rand(0, 4)) {
      case 0: {
        COp d = Dest();
        Emit(4, {Opd(Apart(Source(), d)), Opd(d)});
        break;
      }
      case 1: Emit(Rand(5, 6), {Opd(Dest())}); break;
      case 2: Unary(16); break;
      default: Binary(Rand(13, 15), Source());
    }
  }
  void Arithmetic() {
    switch (Rand(0, 4)) {
      case 0: Emit(Rand(10, 11), {Opd(Dest())}); break;
      case 1: Unary(12); break;
      default: Binary(Rand(7, 9), Source());
    }
  }
  void MulDiv(uint32_t opcode) {
    COp b = Source();
    // One division in six gets an all-zero divisor, so that the scheme is held to whatever the
    // interpreter does there. Constant has just appended the b.size bits, so clearing the tail of
    // the segment clears exactly this divisor. Binary's overlap check leaves it alone because
    // constants lie above the outputs.
    if (opcode != 72 && Rand(0, 5) == 0) {
      b = Constant(Rand(1, 4));  // a divisor of zero
      std::fill(p_.constBits.end() - b.size, p_.constBits.end(), 0);
    }
    Binary(opcode, b);
  }
  void ConstantShift(uint32_t opcode) {
    if (opcode == 29) {
      // The double shift: both registers are written.
      COp a = Whole(p_.outputs[0]), b = Whole(p_.outputs[1 + Rand(0, 3)]);
      if (Rand(0, 1))
        Emit(29, {Opd(a), Opd(b)});
      else
        Emit(29, {Opd(a), Opd(b), Num(Rand(0, a.size + b.size + 1))});
      return;
    }
    // The three forms are: no count, a count in place, and a count with a separate destination.
    // Counts run from 0 to two more than the operand's width, so for 5 bits from 0 to 7, which
    // covers shifting by nothing and shifting past the end.
    switch (Rand(0, 2)) {
      case 0: Emit(opcode, {Opd(Dest())}); break;
      case 1: {
        COp a = Dest();
        Emit(opcode, {Opd(a), Num(Rand(0, a.size + 2))});
        break;
      }
      default: {
        COp a = Source();
        Emit(opcode, {Opd(a), Num(Rand(0, a.size + 2)), Opd(Dest())});
      }
    }
  }
  void VariableShift(uint32_t opcode) {
    // Three times in four the count is the whole of k, which has 2, 3, 4 or 6 bits; otherwise it
    // is any source, which may be a constant or a work register.
    COp count = Rand(0, 3) ? Whole(p_.inputs[3]) : Source();
    if (Rand(0, 1))
      Emit(opcode, {Opd(Dest()), Opd(count)});
    else
      Emit(opcode, {Opd(Source()), Opd(count), Opd(Dest())});
  }
  // A conditional jump: two compared sources for JA ... JLE, JEQ and JNEQ, one for the others.
  void Branch(uint32_t opcode) {
    // The target always lies ahead, so a branch can't make the program run on without end.
    int skip = NewLabel();
    if (opcode <= 41 || opcode == 46 || opcode == 49)
      Emit(opcode, {Opd(Source()), Opd(Source()), Target(skip)});
    else
      Emit(opcode, {Opd(Source()), Target(skip)});
    Jumped(skip);
  }
  // What follows a conditional jump to `skip`: an instruction it passes over, or a jump over one.
  void Jumped(int skip) {
    // In one case out of four the Arithmetic instruction runs only if the jump is taken, and the
    // fall-through path jumps over it; in the others it runs only if the jump is not taken. A
    // wrong decision therefore shows up in the registers either way. The closing Logic runs on
    // both paths, after they meet.
    if (Rand(0, 3) == 0) {
      int over = NewLabel();
      Emit(33, {Target(over)});
      Bind(skip);
      Arithmetic();
      Bind(over);
    } else {
      Arithmetic();
      Bind(skip);
    }
    Logic();
  }
  void CarryUse() {
    // An instruction that may change the carry flag comes first, and a jump with no operand but
    // its target follows directly, so nothing between them can disturb the flag. The last case may
    // have a count of 0.
    switch (Rand(0, 3)) {
      case 0: Arithmetic(); break;
      case 1: ConstantShift(Rand(17, 24)); break;
      case 2: Binary(8, Source()); break;
      default: Emit(Rand(19, 20), {Opd(Dest()), Num(Rand(0, 3))});
    }
    int skip = NewLabel();
    Emit(Rand(51, 52), {Target(skip)});
    Jumped(skip);
  }
  // A loop that jumps back on its comparisons: the greatest common divisor of two odd numbers by
  // subtraction, of i0 and i1 in n (three bits) and the low bits of o0.
  void Gcd() {
    const CVar &n = p_.outputs[5], &o0 = p_.outputs[0];
    // Both numbers are unsigned, and b is narrower than four bits when o0 is. The comparisons and
    // subtractions below work on these two operands only.
    COp a{n.cell, n.size, false}, b{o0.cell, std::min(o0.size, 4u), false};
    for (auto [x, input] : {std::pair{a, 0}, std::pair{b, 1}}) {
      Emit(4, {Opd(Whole(p_.inputs[size_t(input)])), Opd(x)});
      COp one = Constant(x.size);
      // The random bits of the new constant are replaced by the value 1, lowest bit first.
      // Combining it with x makes x odd and so never zero; with a zero on one side, subtraction
      // would make no progress and the loop would not end.
      std::fill(p_.constBits.end() - x.size, p_.constBits.end(), 0);
      p_.constBits[one.cell - ConstCells] = 1;
      Emit(14, {Opd(x), Opd(one)});
    }
    int top = NewLabel(), done = NewLabel(), greater = NewLabel();
    // Equal numbers end the loop; otherwise the smaller is subtracted from the larger. From a = 5
    // and b = 3 it goes to a = 2, b = 1, a = 1, and then leaves with 1 in both.
    Bind(top);
    Emit(46, {Opd(a), Opd(b), Target(done)});
    Emit(34, {Opd(a), Opd(b), Target(greater)});
    Emit(9, {Opd(b), Opd(a)});
    Emit(33, {Target(top)});
    Bind(greater);
    Emit(9, {Opd(a), Opd(b)});
    Emit(33, {Target(top)});
    Bind(done);
  }
  // n := i0 (three bits); do o := o + source; n := n - 1 while n is not zero.
  void Loop() {
    const CVar& n = p_.outputs[5];
    Emit(4, {Opd(Whole(p_.inputs[0])), Opd({n.cell, n.size, false})});
    Emit(10, {Opd({n.cell, n.size, false})});  // at least one pass
    // Adding one first gives between 1 and 8 passes: a start of 0 becomes 1 and runs once, while 7
    // wraps to 0 in three bits, is decremented to 7 and runs eight times. The body writes only
    // work registers, so it can't upset the count in n.
    int top = NewLabel();
    Bind(top);
    Binary(7, Source());
    Emit(11, {Opd({n.cell, n.size, false})});
    Emit(43, {Opd({n.cell, n.size, false}), Target(top)});
  }

  std::mt19937 rng_;
  CProgram p_;
  // Word index of each label, or -1 until it is bound.
  std::vector<int32_t> labels_;
  // Index of a code word still waiting for an address, with the label it refers to.
  std::vector<std::pair<size_t, int>> fixups_;
};

// ---------------------------------------------------------------- running

uint32_t Value(const uint8_t* data, const CVar& v) {
  uint32_t x = 0;
  // Only the low bit of a cell counts, so cells 1, 0, 1 give 5.
  for (uint32_t i = 0; i < v.size; i++) x |= uint32_t(data[v.cell + i] & 1) << i;
  return x;
}

// The text must match what the bench's $display prints, character for character, because the two
// are compared as strings.
std::string Line(const CProgram& p, const std::vector<uint32_t>& outputs) {
  std::string s;
  for (size_t i = 0; i < p.outputs.size(); i++)
    s += (i ? " " : "") + p.outputs[i].name + "=" + std::to_string(outputs[i]);
  return s;
}

struct CResult {
  std::string kind;
  uint32_t seed = 0;
  int agree = 0, total = Vectors;
  std::string failure;  // why the program did not run, or its first differing vector
};

// Gives up at the first step that leaves nothing to simulate. A complaint from yosys is only
// noted, and the simulation still runs, so a result can have all vectors agreeing and a failure
// text as well.
CResult RunProgram(const CProgram& p, const std::string& dir, bool yosys) {
  CResult r{p.kind, p.seed, 0, Vectors, {}};
  // Starting from an empty directory keeps a netlist from an earlier run from being mistaken for
  // this one's.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The image is indexed from cell 0, so it has zeros for everything below the constants.
  std::vector<uint8_t> data(ConstCells + p.constBits.size(), 0);
  std::copy(p.constBits.begin(), p.constBits.end(), data.begin() + ConstCells);
  std::vector<test::CImageVar> vars;
  for (const auto* list : {&p.inputs, &p.outputs})
    for (const CVar& v : *list) vars.push_back({v.name, v.cell, v.size});
  test::CImageLayout layout;
  layout.in = {InCells, OutCells - InCells};
  layout.out = {OutCells, ConstCells - OutCells};
  layout.consts = {ConstCells, uint32_t(p.constBits.size())};
  test::WriteImages(dir, layout, vars, p.code, data);

  int status = 0;
  std::string out = test::Capture({SCHEMEGEN, dir + "/prog.asm"}, status);
  if (status != 0) {
    r.failure = "schemegen failed: " + out;
    return r;
  }
  std::ifstream in(dir + "/prog.v");
  std::stringstream text;
  text << in.rdbuf();
  std::string netlist = text.str();
  size_t m = netlist.find("\nmodule ");
  if (m == std::string::npos) {
    r.failure = "no module in the netlist";
    return r;
  }
  // The 8 skipped characters are the newline, the word and the space; the name runs to the next
  // space. The first module in the netlist is taken as the top one.
  std::string top = netlist.substr(m + 8, netlist.find(' ', m + 8) - m - 8);
  if (yosys) {
    std::string check = test::Capture(
        {"yosys", "-q", "-p",
         "read_verilog " + dir + "/prog.v; hierarchy -top " + top + "; proc; flatten; tribuf; check -assert"},
        status);
    if (status != 0) r.failure = "yosys check: " + check;
  }

  // The interpreter, and the vectors for the bench.
  std::mt19937 rng(p.seed * 7919u + 1);
  seqtor::CSeqModel model;
  model.WriteCode(0, p.code.data(), uint32_t(p.code.size()));
  std::vector<std::vector<uint32_t>> inputs(Vectors);
  std::vector<std::string> want(Vectors);
  uint64_t longest = 0;
  for (int v = 0; v < Vectors; v++) {
    // The order matters: the image also covers the input cells with zeros, so the inputs must be
    // written after it. Clearing everything first keeps one vector's leftovers out of the next.
    model.Reset();
    std::fill(model.Data(), model.Data() + seqtor::SeqDataCells, 0);
    model.WriteData(0, data.data(), uint32_t(data.size()));
    for (const CVar& x : p.inputs) {
      uint32_t mask = (1u << x.size) - 1, r3 = rng() % 8;
      // One vector value in eight is 0 and one in eight is all ones, so that edge values turn up
      // often; the rest are random within the width.
      uint32_t value = r3 == 0 ? 0 : r3 == 1 ? mask : rng() & mask;
      inputs[size_t(v)].push_back(value);
      for (uint32_t i = 0; i < x.size; i++) model.Data()[x.cell + i] = uint8_t(value >> i & 1);
    }
    uint64_t steps = 0;
    // Stops on reaching the final loop; the step limit keeps a program that never gets there from
    // hanging the test.
    while (model.Ip() != int32_t(p.halt) && steps < 20000) {
      model.Step();
      steps++;
    }
    // The longest run over all vectors sets how many clocks the bench gives each of them.
    longest = std::max(longest, steps);
    std::vector<uint32_t> outputs;
    for (const CVar& x : p.outputs) outputs.push_back(Value(model.Data(), x));
    want[size_t(v)] = Line(p, outputs);
  }

  std::ostringstream bench;
  bench << "module bench;\n  reg clk = 0, reset = 1;\n  integer c;\n";
  for (const CVar& x : p.inputs) bench << "  reg [" << x.size - 1 << ":0] " << x.name << ";\n";
  for (const CVar& x : p.outputs) bench << "  wire [" << x.size - 1 << ":0] " << x.name << ";\n";
  bench << "  " << top << " dut(";
  for (const auto* list : {&p.inputs, &p.outputs})
    for (const CVar& x : *list) bench << "." << x.name << "(" << x.name << "), ";
  bench << ".Reset(reset), .CLK(clk));\n";
  // Reset is held over one rising clock edge, so each vector starts afresh. A vector that finishes
  // sooner than the longest one spends its remaining clocks in the final loop.
  bench << "  task run;\n    begin\n      reset = 1; #1 clk = 1; #1 clk = 0; #1 reset = 0;\n"
        << "      for(c = 0; c < " << longest + 8 << "; c = c + 1) begin #1 clk = 1; #1 clk = 0; end\n"
        << "    end\n  endtask\n  initial begin\n";
  for (int v = 0; v < Vectors; v++) {
    bench << "   ";
    for (size_t i = 0; i < p.inputs.size(); i++)
      bench << " " << p.inputs[i].name << " = " << inputs[size_t(v)][i] << ";";
    bench << " run;\n    $display(\"";
    for (size_t i = 0; i < p.outputs.size(); i++) bench << (i ? " " : "") << p.outputs[i].name << "=%0d";
    bench << "\"";
    for (const CVar& x : p.outputs) bench << ", " << x.name;
    bench << ");\n";
  }
  bench << "    $finish;\n  end\nendmodule\n";
  test::WriteText(dir + "/bench.v", bench.str());
  std::string compile = test::Capture({"iverilog", "-o", dir + "/sim", dir + "/prog.v", dir + "/bench.v"}, status);
  if (status != 0) {
    r.failure = "iverilog: " + compile;
    return r;
  }
  std::string sim = test::Capture({"vvp", "-n", dir + "/sim"}, status);
  std::istringstream lines(sim);
  std::string line;
  int v = 0;
  while (std::getline(lines, line) && v < Vectors) {
    // Lines of other output are passed over without advancing v, so the n-th result line is always
    // compared with vector n. An unknown output prints as x and can't match a number.
    if (line.rfind("o0=", 0) != 0) continue;
    if (line == want[size_t(v)])
      r.agree++;
    else if (r.failure.empty()) {
      std::ostringstream f;
      f << "vector " << v << " (";
      for (size_t i = 0; i < p.inputs.size(); i++)
        f << (i ? " " : "") << p.inputs[i].name << "=" << inputs[size_t(v)][i];
      f << "): scheme " << line << ", interpreter " << want[size_t(v)];
      r.failure = f.str();
    }
    v++;
  }
  // A simulation that stops early is caught here by its missing result lines.
  if (v < Vectors && r.failure.empty()) r.failure = "the simulation ended early: " + sim;
  return r;
}

std::string Words(const CProgram& p) {
  std::ostringstream s;
  s << std::hex;
  for (uint32_t w : p.code) s << w << " ";
  return s.str();
}

TEST(SeqtorDifferential, SchemesComputeWhatTheInterpreterComputes) {
  // Without a simulator there is nothing to compare, so the test is skipped; yosys is optional and
  // only adds its check.
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  const bool yosys = test::HaveTool("yosys");
  const char* kinds[] = {"logic", "add", "mul", "div", "shift", "shiftv", "jump", "carry", "call"};
  // More programs of each kind, or other ones, for a longer hunt: SEQTOR_DIFF_PROGRAMS=<n>,
  // SEQTOR_DIFF_SEED=<first seed>.
  const char* more = std::getenv("SEQTOR_DIFF_PROGRAMS");
  const char* first = std::getenv("SEQTOR_DIFF_SEED");
  const int perKind = more ? std::max(1, std::atoi(more)) : 4;
  const uint32_t base = first ? uint32_t(std::strtoul(first, nullptr, 10)) : 1;
  std::vector<CProgram> programs;
  // Kinds are 100000 seeds apart. A failing mul program with seed 200004 can be run as the first
  // of its kind with SEQTOR_DIFF_SEED=4, since 200000 + 0 + 4 gives the same seed.
  for (size_t k = 0; k < std::size(kinds); k++)
    for (int i = 0; i < perKind; i++)
      programs.push_back(CProgramMaker(kinds[k], uint32_t(100000 * k + i) + base).Make());
  // Sized before the threads start, so each worker writes its own element without a lock and
  // nothing is reallocated under it.
  std::vector<CResult> results(programs.size());
  std::mutex lock;
  size_t next = 0;
  auto worker = [&] {
    for (;;) {
      size_t i;
      {
        // The lock covers only the choice of the next index; the long work runs outside it.
        std::lock_guard<std::mutex> g(lock);
        if (next >= programs.size()) return;
        i = next++;
      }
      // A directory per program keeps parallel runs from overwriting each other's files.
      std::string dir = (fs::path(TARLIN_BINARY_DIR) / "seqtor_differential" / std::to_string(i)).string();
      results[i] = RunProgram(programs[i], dir, yosys);
    }
  };
  std::vector<std::thread> pool;
  // Between 2 and 4 threads: an unknown core count, reported as 0, gives 2, and 16 cores give 4.
  unsigned workers = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < workers; w++) pool.emplace_back(worker);
  for (auto& t : pool) t.join();

  std::map<std::string, std::pair<int, int>> byKind;
  for (size_t i = 0; i < programs.size(); i++) {
    const CResult& r = results[i];
    byKind[r.kind].first += r.agree;
    byKind[r.kind].second += r.total;
    // Both conditions are needed, since a failed yosys check can come with 48 of 48 vectors
    // agreeing.
    EXPECT_TRUE(r.failure.empty() && r.agree == r.total)
        << r.kind << " program (seed " << r.seed << "): " << r.agree << "/" << r.total << " vectors agree; "
        << r.failure << "\n  code: " << Words(programs[i]);
  }
  for (const char* kind : kinds)
    std::printf("%-7s %d/%d vectors agree\n", kind, byKind[kind].first, byKind[kind].second);
  if (!yosys) std::printf("yosys not installed: the netlists were not checked\n");
}

}  // namespace
}  // namespace schematic
