// Shared data of a generation, program loading and the operands' net texts.
#include <algorithm>
#include <cstring>

#include "seqtor/scheme/schemegen.h"
#include "seqtor/seqmodel.h"

namespace seqtor::scheme {

std::string Seqtor_Error::Text() const {
  // Indexed by error code, so the order must match the codes. Codes 0 and 7 have no text and, like
  // codes out of range, read "Unknown error". Code 4 with the detail D gives "Can't find contact
  // (D)".
  static const char* const texts[] = {nullptr,
                                      "Can't get scheme",
                                      "Can't add new text to corpus",
                                      "Can't add new corpus",
                                      "Can't find contact",
                                      "Can't add new contact",
                                      "Incorrect data in object code",
                                      nullptr,
                                      "Hex file can't be loaded",
                                      "MicroInstruction not implemented yet",
                                      "Unknown extension code"};
  std::string text = Code >= 1 && Code <= 10 && texts[Code] ? texts[Code] : "Unknown error";
  if (!Detail.empty()) text += " (" + Detail + ")";
  return text;
}

// Writes the high bit first: low 4 and count 3 give "[6-4]", count 1 gives "[4]", and a count of
// zero or less adds nothing.
void AppendBitRange(std::string& text, int32_t low, int32_t count) {
  if (count <= 0) return;
  text += "[" + std::to_string(int64_t(low) + count - 1);
  if (count > 1) text += "-" + std::to_string(low);
  text += "]";
}

void AppendNet(std::string& text, const Link& link) {
  // An empty link must not leave a stray comma, since the list's parts are matched to bits by
  // position.
  if (link.Text().empty()) return;
  if (!text.empty()) text += ',';
  text += link.Text();
}

// Puts the link on the high side of the list. The comma is written without a test, so text must
// already hold a net.
void PrependNet(std::string& text, const Link& link) {
  if (link.Text().empty()) return;
  text = link.Text() + "," + text;
}

int CountCommas(const std::string& text) { return int(std::count(text.begin(), text.end(), ',')); }

// Both images get their full size once; LoadImages later fills them by index without resizing.
CGenerator::CGenerator() : code(CodeWords, 0), dataImage(SeqImageBytes, 0) {}

// An offset outside the code reads as the end mark, so walks over a truncated program stop and
// callers need no range checks.
uint32_t CGenerator::Word(int64_t offset) const {
  return offset >= 0 && offset < int64_t(code.size()) ? code[size_t(offset)] : EndWord;
}

uint8_t CGenerator::DataCell(int64_t cell) const {
  // The image holds the constants from index 0: with consts.address 100, cell 103 is dataImage[3].
  // Cells outside the constants read as 0.
  int64_t i = cell - int64_t(consts.address);
  return i >= 0 && i < int64_t(consts.length) && i < int64_t(dataImage.size()) ? dataImage[size_t(i)] : 0;
}

bool WritesCarryFlag(int32_t c) {
  // BuildStates splits states by this list and WriteStates collects the flag's writers from it. A
  // code missing here would let a later operation read the old flag.
  return (c >= 7 && c <= 10) || (c >= 17 && c <= 24) || c == 29 || c == 56 || c == 60 || c == 61;
}

bool ReadsCarryFlag(int32_t c) { return c == 8 || c == 19 || c == 20 || c == 51 || c == 52; }

// The flag is the variable at address 0. Without one the result is vars.size(), which is the spare
// mark in BuildStates.
uint32_t CGenerator::CarryVariable() const {
  for (size_t i = 0; i < vars.size(); i++)
    if (vars[i].address == 0 && vars[i].size > 0) return uint32_t(i);
  return uint32_t(vars.size());
}

// Lists the states in which a variable is written, in the order of the operations. A state can
// occur more than once, for instance when two operations write different bits of the variable
// there.
std::vector<int32_t> CGenerator::WriteStates(size_t index) const {
  std::vector<int32_t> list;
  const bool carry = index == CarryVariable();
  for (const Operation& u : operations) {
    if (u.Dest && u.Dest->GetVariable() == index) list.insert(list.end(), u.States.begin(), u.States.end());
    if (u.Dest2 && u.Dest2->GetVariable() == index) list.insert(list.end(), u.States.begin(), u.States.end());
    if (carry && WritesCarryFlag(u.Code)) list.insert(list.end(), u.States.begin(), u.States.end());
  }
  return list;
}

void CGenerator::ReleaseGenerationData() {
  // The lists of threads, calls and returns are left alone here; BuildStates empties them at the
  // next load.
  vars.clear();
  operations.clear();
  stateLinks.clear();
  for (Ref<ICorpus>* r : {&top, &ca, &oa, &executive, &writeControl, &registers}) r->Reset();
}

// ---------------------------------------------------------------- loading

std::string CGenerator::ProjectIdPath(ICorpus* corpus) {
  Ref<ICorpusParameter> parameter;
  corpus->FindParameter("Project ID", parameter.Out());
  if (!parameter) {
    Ui().ShowError("Can't find Project ID parameter");
    return {};
  }
  const char* text = corpus->GetParameterText(parameter.Get(), 1);
  return text ? text : "";
}

bool CGenerator::LoadProgram(IDesigner* designer) {
  Ref<ICorpus> corpus = DesignerCorpus(designer);
  if (!corpus) return false;
  std::string path;
  Ref<ICorpusParameter> parameter;
  std::string value;
  // A source file that is set is taken relative to the project path. When the parameter is absent
  // or empty, the path comes from "Project ID" instead.
  if (corpus->FindParameter("File,src", parameter.Out()) && parameter) {
    const char* project = designer->GetProjectPath();
    path = project ? project : "";
    const char* v = parameter->GetValue();
    value = v ? v : "";
    parameter.Reset();
  }
  if (!value.empty())
    path += value;
  else
    path = ProjectIdPath(corpus.Get());
  corpus.Reset();
  return LoadImages(path);
}

// Parses and checks into a local copy first, so a refused list leaves the variables of the
// generator as they were.
bool CGenerator::TakeInfo(const uint8_t* info, size_t length) {
  CSeqInfo parsed;
  // A list without its terminating empty name is broken: nothing of it is taken.
  if (!ParseInfo(info, length, parsed)) return false;
  // Every width the scheme gives a variable is its size: one reaching past the last data cell (a
  // size word of 2^32 - 1 reads as width -1) cannot be drawn, as no operand can reach it.
  for (const SVar& v : parsed.vars)
    if (uint64_t(v.address) + v.size > SeqDataCells) return false;
  vars.clear();
  regs = parsed.regs, in = parsed.in, out = parsed.out, bi = parsed.bi, consts = parsed.consts;
  // An internal variable gets its index as a suffix, so that equal names do not end up on one net:
  // "tmp" at index 2 becomes "tmp$2".
  for (SVar& v : parsed.vars) {
    // Cell 0 is the carry flag, whose nets every carry-writing circuit names "Q_CF" and "D_CF".
    if (v.address == 0)
      v.name = "CF";
    else if (IsInternal(v.address))
      v.name += "$" + std::to_string(vars.size());
    vars.push_back(std::move(v));
  }
  // Carry circuits need the flag even if the program does not declare it. It is added at the end,
  // which leaves the other indices unchanged.
  if (std::none_of(vars.begin(), vars.end(), [](const SVar& v) { return v.address == 0; }))
    vars.push_back(SVar{"CF", 0, 1});
  return true;
}

bool CGenerator::LoadImages(const std::string& path) {
  // The prefix is the bare file name: "work/plant.hex" gives "plant_". Both kinds of slash are
  // accepted, and a dot in a folder name does not count.
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  prefix = name + "_";

  std::vector<uint8_t> buffer(SeqImageBytes, 0);
  // The info file comes first: its constant range is needed to check the data image, and its
  // variables to build the states.
  if (!ReadHexFile(path, ".inf", buffer.data()) || !TakeInfo(buffer.data(), buffer.size())) return false;

  // Words that the program file does not cover then read as 0xFFFFFFFF. Left at zero they would
  // have code 0, which BuildStates steps over.
  std::fill(buffer.begin(), buffer.end(), 0xFF);
  if (!ReadHexFile(path, ".hex", buffer.data())) return false;
  // The bytes are stored low first: 01 02 03 04 becomes 0x04030201.
  for (uint32_t w = 0; w < SeqImageBytes / 4; w++)
    code[w] = uint32_t(buffer[4 * w]) | uint32_t(buffer[4 * w + 1]) << 8 | uint32_t(buffer[4 * w + 2]) << 16 |
              uint32_t(buffer[4 * w + 3]) << 24;

  // The constants must come from the data image itself: a cell that no record of it names would
  // otherwise take whatever the buffer held. Reading into two differently filled buffers shows them.
  std::vector<uint8_t> low(SeqImageBytes, 0x00), high(SeqImageBytes, 0xFF);
  if (!ReadHexFile(path, ".dat", low.data()) || !ReadHexFile(path, ".dat", high.data())) return false;
  uint64_t end = uint64_t(consts.address) + consts.length;
  // Checked before the loop below, which indexes both buffers up to end.
  if (end > SeqImageBytes) return false;
  for (uint64_t a = consts.address; a < end; a++)
    if (low[a] != high[a]) return false;
  std::copy(low.begin() + consts.address, low.begin() + end, dataImage.begin());

  // Sized for the new variables here, because BuildStates enlarges the marks but does not shrink
  // them.
  written.assign(vars.size() + 1, 0);
  BuildStates();
  LinkSharedOperations();
  return true;
}

// ---------------------------------------------------------------- operands

DirectOperand::DirectOperand(CGenerator& gen, int32_t address, int32_t size, bool isSigned)
    : Address(address), Size(size), Signed(isSigned), gen_(gen) {
  // The start value means that no variable holds the operand. The first cell alone decides, and
  // the first variable that contains it wins. The index is valid for the present vars, so operands
  // must not outlive a reload.
  Variable = uint32_t(gen.vars.size());
  for (size_t i = 0; i < gen.vars.size(); i++) {
    const SVar& v = gen.vars[i];
    if (v.address <= uint32_t(address) && uint64_t(uint32_t(address)) < uint64_t(v.address) + v.size) {
      Variable = uint32_t(i);
      break;
    }
  }
}

// Null stands for an operand outside every variable, which the text methods below treat as a
// constant.
const SVar* DirectOperand::Var() const { return Variable < gen_.vars.size() ? &gen_.vars[Variable] : nullptr; }

// Also notes which of the two constant nets is in use. A cell outside the constants counts as 0
// and gives "C_0".
std::string DirectOperand::ConstantBit(int64_t cell) {
  if (gen_.DataCell(cell)) {
    gen_.c1Used = true;
    return "C_1";
  }
  gen_.c0Used = true;
  return "C_0";
}

std::string DirectOperand::GetText(int32_t offset, int32_t width) {
  if (width < 1) return {};
  const SVar* v = Var();
  std::string text;
  if (!v) {
    // Lists run from the high bit to the low one: cells 1, 0, 0 in rising order give
    // "C_0,C_0,C_1".
    for (int32_t i = width - 1; i >= 0; i--) {
      if (!text.empty()) text += ',';
      text += ConstantBit(int64_t(Address) + offset + i);
    }
    return text;
  }
  text = "Q_" + v->name;
  // The range is counted from the start of the variable: an operand at 44 in variable x at 40,
  // with offset 0 and width 4, gives "Q_x[7-4]".
  if (!(uint32_t(width) == v->size && Address == 0))
    AppendBitRange(text, int32_t(int64_t(Address) - v->address + offset), width);
  return text;
}

// The top bits of the operand itself: for an operand inside a wider variable, counting from the
// variable's size would name bits above the operand, or past the variable's end.
std::string DirectOperand::GetHighText(int32_t n) { return GetText(Size - n, n); }

int32_t DirectOperand::GetVariableSize() {
  const SVar* v = Var();
  // A register input needs a register: an operand outside every variable cannot be written.
  if (!v) throw Seqtor_Error(NotSynthesable, "Destination outside every variable");
  return int32_t(v->size);
}

std::string DirectOperand::GetPinText(const std::string& pre, bool extend) {
  const SVar* v = Var();
  // Sources are brought to the width of the current operation. Without one the operand keeps its
  // own size.
  int32_t w = gen_.op ? gen_.op->Width : Size;
  // A register's data input is always the whole register (the carry flag's "D_CF," may come first):
  // the rest of it is fed back by the result's own list.
  if (pre.size() >= 2 && pre.compare(pre.size() - 2, 2, "D_") == 0) {
    if (!v) throw Seqtor_Error(NotSynthesable, "Destination outside every variable");
    return pre + v->name;
  }
  std::string text = pre;
  if (!v) {
    // Constants have nets of their own, so the "Q_" meant for a variable's name is taken off
    // again.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "Q_") == 0) text.resize(text.size() - 2);
    for (int32_t i = w - 1; i >= 0; i--) {
      if (i >= Size && !extend) continue;
      if (!text.empty()) text += ',';
      // Above the operand a signed constant repeats its top cell, while an unsigned one takes -1,
      // which becomes "C_0" below.
      int64_t cell = i < Size ? int64_t(Address) + i : (Signed ? int64_t(Address) + Size - 1 : -1);
      if (cell < 0) {
        gen_.c0Used = true;
        text += "C_0";
      } else {
        text += ConstantBit(cell);
      }
    }
    return text;
  }
  if (uint32_t(Size) < v->size || v->address != uint32_t(Address)) {
    std::string bits = GetText(0, Size);
    // GetText brings its own "Q_", which is cut off because pre already supplies the prefix.
    text += bits.size() > 2 ? bits.substr(2) : std::string();
  } else {
    text += v->name;
  }
  if (extend) {
    // Extra bits go in front, on the high side: an unsigned variable a of size 4 in an operation
    // of width 6 becomes "C_0,C_0,Q_a".
    for (int32_t i = Size; i < w; i++) {
      if (Signed) {
        text = GetHighText(1) + "," + text;
      } else {
        gen_.c0Used = true;
        text = "C_0," + text;
      }
    }
  }
  return text;
}

// Completes a result that covers part of a register with the register's own outputs, so the other
// bits keep their value. For x of 16 cells at 40 and a result of 4 cells at 44, list becomes
// "Q_x[15-8],", the result, then ",Q_x[3-0]".
void DirectOperand::AddRestOfVariable(std::string& list) {
  const SVar* v = Var();
  if (!v) return;
  int64_t w = gen_.op ? gen_.op->Width : Size;
  if (v->address < uint32_t(Address)) {
    std::string upper = "Q_" + v->name;
    // These are the cells below the operand, so they go to the end of the list.
    AppendBitRange(upper, 0, int32_t(int64_t(Address) - v->address));
    AppendNet(list, Link(upper));
  }
  if (w + Address < int64_t(v->address) + v->size) {
    std::string rest = "Q_" + v->name;
    AppendBitRange(rest, int32_t(int64_t(Address) + Size - v->address),
                   int32_t(int64_t(v->address) + v->size - Address - w));
    PrependNet(list, Link(rest));
  }
}

}  // namespace seqtor::scheme
