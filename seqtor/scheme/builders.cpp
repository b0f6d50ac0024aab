// The operational part: one circuit per operational unit, each writing its register through a tri-state
// result buffer that the unit's control net enables.
#include <algorithm>
#include <climits>

#include "seqtor/scheme/schemegen.h"

namespace seqtor::scheme {
namespace {

std::string Repeat(const std::string& net, int64_t times) {
  Link l;
  for (int64_t i = 0; i < times; i++) l.Add(net);
  return l.Text();
}

std::string Join(std::initializer_list<std::string> parts) {
  Link l;
  for (const std::string& p : parts) l.Add(p);
  return l.Text();
}

bool WritesCarry(int32_t code) { return (code >= 7 && code <= 10) || (code >= 17 && code <= 24); }

}  // namespace

Operation& CGenerator::Op() {
  if (!op) throw Seqtor_Error(NotSynthesable, "No operation");
  return *op;
}

DirectOperand& CGenerator::Need(const OperandPtr& operand) {
  // An instruction written with fewer operands than its operation reads cannot become a circuit.
  if (!operand) throw Seqtor_Error(NotSynthesable, "Missing operand");
  return *operand;
}

void CGenerator::BuildOperationalPart() {
  Ui().ProgressRange(0, int(operations.size()) - 1);
  Ui().ProgressPosition(0);
  Ui().ProgressVisible(true);
  row = 4;
  c0Used = c1Used = false;
  int done = 0;
  for (Operation& o : operations) {
    BuildOperation(o);
    Ui().ProgressPosition(++done);
  }
  op = nullptr;
  if (c0Used) {
    Ref<ICorpus> e = PlaceElement(executive.Get(), "Constants\\0", 2, 1);
    SetContactNet(e.Get(), "O1", "C_0", 0, 1, 0);
  }
  if (c1Used) {
    Ref<ICorpus> e = PlaceElement(executive.Get(), "Constants\\1", 7, 1);
    SetContactNet(e.Get(), "O1", "C_1", 0, 1, 0);
  }
  resultInput.Reset();
  RefreshScheme(executive.Get());
  Ui().ProgressVisible(false);
}

void CGenerator::BuildOperation(Operation& o) {
  op = &o;
  MakeControlNet();
  const int32_t c = o.Code;
  if (c < 0 || c >= BuilderCodes) throw Seqtor_Error(NotImplemented);
  if (c == 0 || c == 1 || c == 3 || c == 54 || c == 2 || c == 33 || c == 53 || c == 55)
    throw Seqtor_Error(NotSynthesable);
  bool built =
      (c >= 4 && c <= 24) || c == 29 || (c >= 34 && c <= 52) || c == 56 || c == 60 || c == 61 || (c >= 72 && c <= 74);
  if (!built) throw Seqtor_Error(NotImplemented);
  // Only the carry jumps do without operands; every other circuit is as wide as its operands, and a
  // zero-wide one has no bits to build.
  if (c != 51 && c != 52 && o.Width < 1)
    throw Seqtor_Error(NotSynthesable, o.Operand1 || o.Dest ? "Operation of zero width" : "Missing operand");
  if (c == 4 || c == 5 || c == 6 || c == 16 || (c >= 13 && c <= 15))
    BuildMoveConstLogic();
  else if (c >= 7 && c <= 12)
    BuildAdder();
  else if (c == 21 || c == 22)
    BuildShlShr();
  else if (c >= 17 && c <= 24)
    BuildConstantShift();
  else if (c == 29)
    BuildShld();
  else if (c >= 34 && c <= 52)
    BuildCondition();
  else if (c == 56)
    BuildRolv();
  else if (c == 60 || c == 61)
    BuildShiftV();
  else
    BuildMulDiv();
}

// ---------------------------------------------------------------- frame

void CGenerator::MakeControlNet() {
  Operation& o = Op();
  if (o.States.size() == 1) {
    controlNet = "C$Y";
    AppendBitRange(controlNet, o.States[0], 1);
    return;
  }
  Ref<ICorpus> gate = PlaceElement(executive.Get(), "Logic\\OR\\ORu8", 5, row);
  controlNet = "CN_" + std::to_string(controlOrCounter++);
  Link lines;
  for (int32_t s : o.States) {
    std::string line = "C$Y";
    AppendBitRange(line, s, 1);
    lines.Add(line);
  }
  SetContactNet(gate.Get(), "A", lines.Text(), 0, int(o.States.size()), 0);
  SetContactNet(gate.Get(), "O", controlNet, 0, 1, 0);
}

void CGenerator::PlaceResultBuffer() {
  Operation& o = Op();
  DirectOperand& dest = Need(o.Dest);
  Ref<ICorpus> buffer = PlaceElement(executive.Get(), "Constants\\BF8", 25, row);
  SetContactNet(buffer.Get(), "OE", controlNet, 0, 1, 0);
  bool carry = WritesCarry(o.Code);
  ConnectOperand(buffer.Get(), "Y", carry ? "D_CF,D_" : "D_", dest, false, nullptr, nullptr, carry ? 1 : 0);
  resultInput = FindContact(buffer.Get(), "X", "X");
  resultInput->SetWidth(dest.GetVariableSize() + (carry ? 1 : 0));
}

void CGenerator::PlaceDoubleResultBuffer() {
  Operation& o = Op();
  DirectOperand &dest = Need(o.Dest), &dest2 = Need(o.Dest2);
  Ref<ICorpus> buffer = PlaceElement(executive.Get(), "Constants\\BF8", 25, row);
  SetContactNet(buffer.Get(), "OE", controlNet, 0, 1, 0);
  int w2 = dest.GetVariableSize() + dest2.GetVariableSize();
  SetContactNet(buffer.Get(), "Y", dest.GetPinText("D_", true) + "," + dest2.GetPinText("D_", true), 0, w2, 0);
  resultInput = FindContact(buffer.Get(), "X", "X");
  resultInput->SetWidth(w2);
}

void CGenerator::ClipSourceWidths() {
  Operation& o = Op();
  if (!o.Dest) return;
  for (OperandPtr* source : {&o.Operand1, &o.Operand2})
    if (*source && o.Dest->Size < (*source)->Size) (*source)->Size = o.Dest->Size;
}

void CGenerator::ConnectResultNets(const std::string& net) {
  resultInput->SetNet(net.c_str());
  row += 3;
}

void CGenerator::StartRegisterWrite() {
  Operation& o = Op();
  o.Width = Need(o.Dest).Size;
  ClipSourceWidths();
  PlaceResultBuffer();
}

// ---------------------------------------------------------------- move, constants, logic

void CGenerator::BuildMoveConstLogic() {
  StartRegisterWrite();
  Operation& o = Op();
  DirectOperand& dest = *o.Dest;
  const int32_t w = o.Width;
  if (o.Code >= 13 && o.Code <= 15) {
    static const char* const paths[] = {"Logic\\AND\\AND2", "Logic\\OR\\OR2", "Logic\\XOR\\XOR2"};
    Ref<ICorpus> gate = PlaceElement(executive.Get(), paths[o.Code - 13], 15, row);
    ConnectOperand(gate.Get(), "A", "Q_", Need(o.Operand1), false);
    ConnectOperand(gate.Get(), "B", "Q_", Need(o.Operand2), false);
    ConnectResult(gate.Get(), "O");
    row += 4;
    return;
  }
  Link text;
  if (o.Code == 5) {
    text.Set(Repeat("C_0", w));
    c0Used = true;
  } else if (o.Code == 6) {
    text.Set(Repeat("C_1", w));
    c1Used = true;
  } else {
    text.Set(Need(o.Operand1).GetPinText("Q_", true));
  }
  std::string net = text.Text();
  dest.AddRestOfVariable(net);
  resultInput->SetNet(net.c_str());
  if (o.Code == 16) resultInput->SetSignalType(dest.GetVariableSize() == 1 ? 1 : 5);
  row += 3;
}

// ---------------------------------------------------------------- adder

void CGenerator::BuildAdder() {
  StartRegisterWrite();
  Operation& o = Op();
  const int32_t w = o.Width;
  ICorpus* holder = executive.Get();
  Ref<ICorpus> adder = PlaceElement(holder, "Mathematics\\SUM", 15, row);
  ICorpus* a = adder.Get();
  const std::string one = Join({Repeat("C_0", w - 1), "C_1"});
  ConnectOperand(a, "A", "Q_", Need(o.Operand1), o.Code == 12);
  switch (o.Code) {
    case 7:
    case 8:
    case 9: ConnectOperand(a, "B", "Q_", Need(o.Operand2), o.Code == 9); break;
    case 10:
    case 12:
      SetContactNet(a, "B", one, 0, w, 0);
      if (w > 1) c0Used = true;
      c1Used = true;
      break;
    default: SetContactNet(a, "B", Repeat("C_1", w), 0, w, 0); c1Used = true;
  }
  if (o.Code == 8) {
    SetContactNet(a, "C0", "Q_CF", 0, 1, 0);
  } else if (o.Code == 9) {
    SetContactNet(a, "C0", "C_1", 0, 1, 0);
    c1Used = true;
  } else {
    RemoveContactByName(a, "C0");
  }
  if (o.Code == 11 || o.Code == 12) {
    RemoveContactByName(a, "P");
    ConnectResult(a, "S");
  } else {
    ConnectResult(a, "S", "P");
  }
  row += 4;
}

// ---------------------------------------------------------------- shifts and rotates by a constant

void CGenerator::ConnectCarryResult(std::string text, int32_t carryBit) {
  Operation& o = Op();
  o.Dest->AddRestOfVariable(text);
  PrependNet(text, Link(o.Operand1->GetText(carryBit, 1)));
  resultInput->SetNet(text.c_str());
  row += 3;
}

void CGenerator::BuildConstantShift() {
  Operation& o = Op();
  DirectOperand& a = Need(o.Operand1);
  Need(o.Dest);
  const int32_t w = o.Width;
  int32_t c = o.Shift;
  if (c < 1) return;
  // Counts past the width wrap around the ring (the rotations) or saturate (the arithmetic shifts), as
  // the processor does them; the bit lists below only name bits inside the operand.
  if (o.Code == 17 || o.Code == 18)
    c = (c - 1) % w + 1;
  else if (o.Code == 19 || o.Code == 20)
    c %= w + 1;
  else
    c = std::min(c, w);
  if (c < 1) return;
  PlaceResultBuffer();
  auto low = [&](int32_t n) { return a.GetLowText(n); };
  auto top = [&](int32_t n) { return a.GetHighText(n); };
  switch (o.Code) {
    case 17: return ConnectCarryResult(Join({low(w - c), top(c)}), w - c);
    case 18: return ConnectCarryResult(Join({low(c), top(w - c)}), c - 1);
    case 19: return ConnectCarryResult(Join({low(w - c), "Q_CF", top(c - 1)}), w - c);
    case 20: return ConnectCarryResult(Join({low(c - 1), "Q_CF", top(w - c)}), c - 1);
    case 23: return ConnectCarryResult(Join({low(w - c), Repeat(low(1), c)}), w - c);
    default: return ConnectCarryResult(Join({Repeat(top(1), c), top(w - c)}), c - 1);
  }
}

void CGenerator::BuildShlShr() {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &dest = Need(o.Dest);
  PlaceResultBuffer();
  const std::string z = "0$" + std::to_string(constNetCounter++);
  {
    Ref<ICorpus> zero = PlaceElement(executive.Get(), "Constants\\0", 1, row);
    SetContactNet(zero.Get(), "O1", z, 0, 1, 0);
  }
  const int32_t w = o.Width, b = a.Size;
  // The count word is unsigned: one that reads negative shifts every bit out.
  if (o.Shift < 0) o.Shift = INT32_MAX;
  std::string text;
  if (o.Code == 21) {
    if (o.Shift > dest.Size) o.Shift = dest.Size;
    const int32_t c = o.Shift;
    if (b < w - c)
      text = Join({Repeat(z, int64_t(w) - c - b), a.GetPinText("Q_", false)});
    else
      text = a.GetLowText(w - c);
    text = Join({text, Repeat(z, c)});
  } else {
    if (o.Shift > b) o.Shift = b;
    const int32_t c = o.Shift;
    if (b - c < w) {
      int64_t k = w < b ? int64_t(c) + w - b : c;
      text = Join({Repeat(z, k), w > b ? Repeat(z, int64_t(w) - b) : std::string(), a.GetHighText(b - c)});
    } else {
      text = a.GetText(c, w);
    }
  }
  dest.AddRestOfVariable(text);
  PrependNet(text, Link(z));
  c0Used = true;
  resultInput->SetNet(text.c_str());
  row += 3;
}

void CGenerator::BuildShld() {
  Operation& o = Op();
  DirectOperand &d1 = Need(o.Dest), &d2 = Need(o.Dest2);
  const int32_t w = o.Width;
  if (o.Shift < 1) return;
  // Beyond the width every bit of the upper part comes from the lower one.
  const int32_t c = std::min(o.Shift, w);
  PlaceDoubleResultBuffer();
  std::string upper = Join({d1.GetLowText(w - c), d2.GetHighText(c)});
  d1.AddRestOfVariable(upper);
  std::string lower = Join({d2.GetLowText(w - c), Repeat("C_0", c)});
  c0Used = true;
  d2.AddRestOfVariable(lower);
  ConnectResultNets(upper + "," + lower);
}

// ---------------------------------------------------------------- shifts and rotates by a variable

void CGenerator::BuildRolv() {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &count = Need(o.Operand2);
  Need(o.Dest);
  const int32_t s = ++rotatorCounter;
  PlaceResultBuffer();
  const int32_t w = o.Width;
  int32_t n = 0;
  while ((int64_t(1) << n) < w) n++;
  std::string text = a.GetPinText("Q_", true);
  if (n == 0) {
    // A one-bit rotation gives the bit itself: no stage is needed.
    o.Dest->AddRestOfVariable(text);
    resultInput->SetNet(text.c_str());
    row += 1;
    return;
  }
  // Bit i of the source as the rotator sees it: extended to the operation's width.
  auto sourceBits = [&](int32_t low, int32_t count) {
    Link bits;
    for (int32_t i = low + count - 1; i >= low; i--) {
      if (i < a.Size) {
        bits.Add(a.GetText(i, 1));
      } else if (a.Signed) {
        bits.Add(a.GetHighText(1));
      } else {
        c0Used = true;
        bits.Add("C_0");
      }
    }
    return bits.Text();
  };
  // A source that is one whole bus can be sliced by a range; any other is listed bit by bit.
  const bool wholeBus = text.find_first_of(",[") == std::string::npos;
  Ref<IContact> y1, y2;
  ICorpus* holder = executive.Get();
  for (int32_t k = 0; k < n; k++) {
    const int32_t m = int32_t(1) << k;
    // Stage k is steered by bit k of the count; a count narrower than the stages reads 0 there.
    std::string sel;
    if (k < count.Size) {
      sel = count.GetText(k, 1);
    } else {
      c0Used = true;
      sel = "C_0";
    }
    const std::string out = "BF_" + std::to_string(s) + "_" + std::to_string(k);
    Ref<ICorpus> pass = PlaceElement(holder, "Constants\\BF8", 15, row);
    SetContactNet(pass.Get(), "OE", sel, 1, 1, 0);
    SetContactNet(pass.Get(), "X", text, 0, w, 0);
    SetContactNet(pass.Get(), "Y", out, 0, w, 0);
    Ref<ICorpus> turn = PlaceElement(holder, "Constants\\BF8", 15, row + 2);
    SetContactNet(turn.Get(), "OE", sel, 0, 1, 0);
    std::string rotated;
    if (k > 0 || wholeBus) {
      std::string lowPart = text, highPart = text;
      AppendBitRange(lowPart, 0, w - m);
      AppendBitRange(highPart, w - m, m);
      rotated = lowPart + "," + highPart;
    } else {
      rotated = sourceBits(0, w - m) + "," + sourceBits(w - m, m);
    }
    SetContactNet(turn.Get(), "X", rotated, 0, w, 0);
    SetContactNet(turn.Get(), "Y", out, 0, w, 0);
    if (k == n - 1) {
      y1 = FindContact(pass.Get(), "Y", "Y");
      y2 = FindContact(turn.Get(), "Y", "Y");
    }
    text = out;
    row += 5;
  }
  JoinThree(resultInput.Get(), y1.Get(), y2.Get());
  row += 1;
}

void CGenerator::BuildShiftV() {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &count = Need(o.Operand2);
  Need(o.Dest);
  c0Used = true;
  PlaceResultBuffer();
  Ref<ICorpus> mux = PlaceElement(executive.Get(), "Another\\MS & DMS\\MSb8x2", 0, 0);
  RemoveContactByName(mux.Get(), "X0");
  RemoveContactByName(mux.Get(), "X1");
  ConnectResult(mux.Get(), "Y");
  const int32_t w = o.Width, b = a.Size;
  const int32_t n = std::min<int32_t>(count.Size, 5), inputs = int32_t(1) << n;
  for (int32_t i = 0; i < inputs; i++) {
    std::string name = "X";
    if (inputs > 10 && i < 10) name += "0";
    if (inputs > 100 && i < 100) name += "0";
    name += std::to_string(i);
    std::string text;
    if (o.Code == 60) {
      const int32_t d = std::min(i, w);
      if (b < w - d)
        text = Join({Repeat("C_0", int64_t(w) - d - b), a.GetPinText("Q_", false)});
      else
        text = a.GetLowText(w - d);
      text = Join({text, Repeat("C_0", d)});
    } else {
      const int32_t d = std::min(i, b);
      if (b - d < w) {
        int64_t k = w < b ? int64_t(d) + w - b : d;
        text = Join({Repeat("C_0", k), w > b ? Repeat("C_0", int64_t(w) - b) : std::string(), a.GetHighText(b - d)});
      } else {
        text = a.GetText(d, w);
      }
    }
    AddCorpusContact(mux.Get(), name, 2, i, w, 0, 0, text.c_str(), 0);
  }
  Ref<IContact> select;
  mux->FindContact("A", select.Out());
  if (!select) throw Seqtor_Error(CantFindContact);
  select->SetPosition(2, inputs);
  select->SetWidth(n);
  // The low n bits of the count select; a count inside a wider variable keeps its own range.
  std::string net = n < count.Size ? count.GetText(0, n) : count.GetPinText("Q_", false);
  select->SetNet(net.c_str());
  MoveCorpus(mux.Get(), 15, row, 0, inputs + 1);
  row += inputs + 2;
}

// ---------------------------------------------------------------- multiply, divide, remainder

void CGenerator::MagnitudeWiring(ICorpus* xorGate, ICorpus* sum, DirectOperand& source) {
  const int32_t w = Op().Width;
  ConnectOperand(xorGate, "A", "Q_", source, false);
  SetContactNet(xorGate, "B", source.GetHighText(1), 0, 1, 0);
  SetContactNet(sum, "B", Join({Repeat("C_0", w - 1), source.GetHighText(1)}), 4, w, 0);
}

void CGenerator::BuildMulDiv() {
  StartRegisterWrite();
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &b = Need(o.Operand2);
  const int32_t w = o.Width;
  ICorpus* holder = executive.Get();
  const bool mul = o.Code == 72, mod = o.Code == 74;
  const char* path = mul ? "Mathematics\\MUL" : "Mathematics\\DIV";
  const std::string in1 = mul ? "In1" : "N", in2 = mul ? "In2" : "D", output = mul ? "Out1" : mod ? "R" : "Q";
  auto placeOperator = [&](int y) {
    Ref<ICorpus> e = PlaceElement(holder, path, 15, y);
    if (!mul) {
      RemoveContactByName(e.Get(), "E");
      RemoveContactByName(e.Get(), mod ? "Q" : "R");
    }
    return e;
  };
  auto placeSum = [&](int y) {
    Ref<ICorpus> e = PlaceElement(holder, "Mathematics\\SUM", 15, y);
    RemoveContactByName(e.Get(), "C0");
    RemoveContactByName(e.Get(), "P");
    return e;
  };
  auto finish = [&](ICorpus* sum, const char* detail) {
    Ref<IContact> s = FindContact(sum, "S", detail);
    s->SetWidth(w);
    JoinByNewNet(s.Get(), resultInput.Get(), nullptr, true, w);
  };

  if (!a.Signed && !b.Signed) {
    Ref<ICorpus> e = placeOperator(row);
    ConnectOperand(e.Get(), in1, "Q_", a, false);
    ConnectOperand(e.Get(), in2, "Q_", b, false);
    Ref<IContact> result = FindContact(e.Get(), output, mul ? "MUL.Out1" : mod ? "R" : "Div Q");
    result->SetWidth(mul ? 2 * w : w);
    JoinByNewNet(result.Get(), resultInput.Get(), nullptr, true, mul ? w : 0);
    row += 4;
    return;
  }

  const int r = row;
  if (w > 1) c0Used = true;
  if (a.Signed && b.Signed) {
    Ref<ICorpus> x1 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r), s1 = placeSum(r + 3);
    Ref<ICorpus> x2 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 6), s2 = placeSum(r + 9);
    Ref<ICorpus> e = placeOperator(r + 12);
    Ref<ICorpus> sign = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 15);
    Ref<ICorpus> x7 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 18), s8 = placeSum(r + 21);
    row = r + 25;
    ConnectOperand(x1.Get(), "A", "Q_", a, false);
    SetContactNet(x1.Get(), "B", a.GetHighText(1), 0, 1, 0);
    ConnectOperand(x2.Get(), "A", "Q_", b, false);
    SetContactNet(x2.Get(), "B", b.GetHighText(1), 0, 1, 0);
    SetContactNet(s1.Get(), "B", Join({Repeat("C_0", w - 1), a.GetHighText(1)}), 4, w, 0);
    SetContactNet(s2.Get(), "B", Join({Repeat("C_0", w - 1), b.GetHighText(1)}), 4, w, 0);
    ConnectContacts(x1.Get(), "O", s1.Get(), "A", true, w);
    ConnectContacts(x2.Get(), "O", s2.Get(), "A", true, w);
    ConnectContacts(s1.Get(), "S", e.Get(), in1, true, w);
    ConnectContacts(s2.Get(), "S", e.Get(), in2, true, w);
    ConnectContacts(e.Get(), output, x7.Get(), "A", true, w);
    FindContact(e.Get(), output, mul ? "Out1 on MUL" : mod ? "R on DIV" : "Q on DIV")->SetWidth(mul ? 2 * w : w);
    SetContactNet(sign.Get(), "A", a.GetHighText(1), 0, 1, 0);
    SetContactNet(sign.Get(), "B", b.GetHighText(1), 0, 1, 0);
    ConnectContacts(x7.Get(), "O", s8.Get(), "A", true, w);
    ConnectContacts(sign.Get(), "O", x7.Get(), "B", false, 1);
    SetContactNet(s8.Get(), "B", Join({Repeat("C_0", w - 1), "I_" + std::to_string(netCounter - 1)}), 4, w, 0);
    finish(s8.Get(), "O on SUM");
    return;
  }

  DirectOperand &s = a.Signed ? a : b, &u = a.Signed ? b : a;
  const std::string sInput = a.Signed ? in1 : in2, uInput = a.Signed ? in2 : in1;
  Ref<ICorpus> x1 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r), s1 = placeSum(r + 3);
  Ref<ICorpus> e = placeOperator(r + 6);
  Ref<ICorpus> x4 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 9), s5 = placeSum(r + 12);
  row = r + 16;
  MagnitudeWiring(x1.Get(), s1.Get(), s);
  ConnectContacts(x1.Get(), "O", s1.Get(), "A", true, w);
  ConnectContacts(s1.Get(), "S", e.Get(), sInput, true, w);
  ConnectOperand(e.Get(), uInput, "Q_", u, false);
  ConnectContacts(e.Get(), output, x4.Get(), "A", true, w);
  if (mul) FindContact(e.Get(), "Out1", "MUL.Out1")->SetWidth(2 * w);
  SetContactNet(x4.Get(), "B", s.GetHighText(1), 0, 1, 0);
  ConnectContacts(x4.Get(), "O", s5.Get(), "A", true, w);
  SetContactNet(s5.Get(), "B", Join({Repeat("C_0", w - 1), s.GetHighText(1)}), 4, w, 0);
  finish(s5.Get(), "SUM.O");
}

// ---------------------------------------------------------------- conditional jumps

int32_t CGenerator::ConditionNumber() {
  Operation& o = Op();
  if (o.States.empty() || o.States[0] < 0 || size_t(o.States[0]) >= stateLinks.size())
    throw Seqtor_Error(NotSynthesable, "Condition without state");
  return stateLinks[size_t(o.States[0])].Condition;
}

void CGenerator::GateCondition(IContact* condition, int p) {
  const int32_t x = ConditionNumber();
  ICorpus* holder = executive.Get();
  Ref<ICorpus> g1 = PlaceElement(holder, "Logic\\AND\\AND2", 15, row);
  Ref<IContact> a1 = FindContact(g1.Get(), "A");
  SetContactNet(g1.Get(), "B", controlNet, 0, 1, 0);
  SetContactNet(g1.Get(), "O", "C$X[" + std::to_string(x + p) + "]", 0, 1, 0);
  Ref<ICorpus> g2 = PlaceElement(holder, "Logic\\AND\\AND2", 25, row - 1);
  Ref<IContact> a2 = FindContact(g2.Get(), "A");
  JoinThree(condition, a1.Get(), a2.Get());
  a2->SetSignalType(1);
  SetContactNet(g2.Get(), "B", controlNet, 0, 1, 0);
  SetContactNet(g2.Get(), "O", "C$X[" + std::to_string(x + 1 - p) + "]", 0, 1, 0);
  row += 3;
}

void CGenerator::GateConditionNet(const std::string& net, int p) {
  const int32_t x = ConditionNumber();
  ICorpus* holder = executive.Get();
  Ref<ICorpus> g1 = PlaceElement(holder, "Logic\\AND\\AND2", 15, row);
  SetContactNet(g1.Get(), "A", net, 0, 1, 0);
  SetContactNet(g1.Get(), "B", controlNet, 0, 1, 0);
  SetContactNet(g1.Get(), "O", "C$X[" + std::to_string(x + p) + "]", 0, 1, 0);
  Ref<ICorpus> g2 = PlaceElement(holder, "Logic\\AND\\AND2", 25, row - 1);
  SetContactNet(g2.Get(), "A", net, 1, 1, 0);
  SetContactNet(g2.Get(), "B", controlNet, 0, 1, 0);
  SetContactNet(g2.Get(), "O", "C$X[" + std::to_string(x + 1 - p) + "]", 0, 1, 0);
  row += 3;
}

void CGenerator::GateNamedOutput(ICorpus* element, const std::string& name, int p) {
  Ref<IContact> c = FindContact(element, name);
  GateCondition(c.Get(), p);
}

void CGenerator::Compare(const std::string& c, int p, bool plainOnly) {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &b = Need(o.Operand2);
  ICorpus* holder = executive.Get();
  Ref<ICorpus> cmp = PlaceElement(holder, "Mathematics\\CMP", 15, row);
  row += 3;
  ConnectOperand(cmp.Get(), "A1", "Q_", a, false);
  ConnectOperand(cmp.Get(), "B1", "Q_", b, false);
  if (plainOnly || (!a.Signed && !b.Signed)) {
    for (const char* other : {"E", "B", "G"})
      if (c != other) RemoveContactByName(cmp.Get(), other);
    GateNamedOutput(cmp.Get(), c, p);
    return;
  }
  RemoveContactByName(cmp.Get(), "E");
  if (a.Signed && b.Signed) {
    Ref<ICorpus> x = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, row);
    row += 3;
    SetContactNet(x.Get(), "A", a.GetHighText(1), 0, 1, 0);
    SetContactNet(x.Get(), "B", b.GetHighText(1), 0, 1, 0);
    Ref<ICorpus> orGate = PlaceElement(holder, "Logic\\OR\\OR2", 15, row);
    Ref<ICorpus> and1 = PlaceElement(holder, "Logic\\AND\\AND2", 15, row + 3);
    Ref<ICorpus> and2 = PlaceElement(holder, "Logic\\AND\\AND2", 15, row + 6);
    row += 9;
    JoinThreeByName(x.Get(), "O", and1.Get(), "B", and2.Get(), "B");
    const std::string opposite = c == "G" ? "B" : "G";
    ConnectContacts(cmp.Get(), opposite, and1.Get(), "A", false, 1);
    ConnectContacts(cmp.Get(), c, and2.Get(), "A", false, 1);
    ConnectContacts(orGate.Get(), "A", and1.Get(), "O", false, 1);
    ConnectContacts(orGate.Get(), "B", and2.Get(), "O", false, 1);
    MarkInverted(and2.Get(), "B");
    GateNamedOutput(orGate.Get(), "O", p);
    return;
  }
  RemoveContactByName(cmp.Get(), c == "G" ? "B" : "G");
  const bool andGate = (c == "G") == a.Signed;
  Ref<ICorpus> gate = PlaceElement(holder, andGate ? "Logic\\AND\\AND2" : "Logic\\OR\\OR2", 15, row);
  row += 3;
  DirectOperand& signedOne = a.Signed ? a : b;
  SetContactNet(gate.Get(), "B", signedOne.GetHighText(1), andGate ? 1 : 0, 1, 0);
  ConnectContacts(cmp.Get(), c, gate.Get(), "A", false, 1);
  Ref<IContact> out = FindContact(gate.Get(), "O", "XOR(OR).O");
  GateCondition(out.Get(), p);
}

void CGenerator::ZeroOrParity(const char* path, int p) {
  Operation& o = Op();
  DirectOperand& a = Need(o.Operand1);
  if (o.Width < 2) {
    GateConditionNet(a.GetPinText("Q_", true), p);
    return;
  }
  Ref<ICorpus> gate = PlaceElement(executive.Get(), path, 15, row);
  row += 1;
  ConnectOperand(gate.Get(), "A", "Q_", a, false);
  GateNamedOutput(gate.Get(), "O", p);
}

void CGenerator::BuildCondition() {
  Operation& o = Op();
  switch (o.Code) {
    case 34:
    case 36: return Compare("G", 0, false);
    case 35:
    case 37: return Compare("B", 0, false);
    case 38:
    case 40: return Compare("B", 1, false);
    case 39:
    case 41: return Compare("G", 1, false);
    case 42: return ZeroOrParity("Logic\\OR\\ORu8", 1);
    case 43: return ZeroOrParity("Logic\\OR\\ORu8", 0);
    case 44: return GateConditionNet(Need(o.Operand1).GetLowText(1), 0);
    case 45: return GateConditionNet(Need(o.Operand1).GetLowText(1), 1);
    case 46: return Compare("E", 0, true);
    case 47: return ZeroOrParity("Logic\\XOR\\XORu8", 1);
    case 48: return ZeroOrParity("Logic\\XOR\\XORu8", 0);
    case 49: return Compare("E", 1, true);
    case 50: return GateConditionNet(Need(o.Operand1).GetHighText(1), 0);
    case 51: return GateConditionNet("Q_CF", 0);
    default: return GateConditionNet("Q_CF", 1);
  }
}

}  // namespace seqtor::scheme
