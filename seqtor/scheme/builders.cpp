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

// A copy of an operand taken with another signedness: the instructions that ignore an operand's flag
// extend it their own way.
OperandPtr WithSign(const OperandPtr& operand, bool isSigned) {
  auto copy = std::make_shared<DirectOperand>(*operand);
  copy->Signed = isSigned;
  return copy;
}

// The net list of `bits` (least significant first), most significant first; consecutive bits of one bus
// become a range.
std::string Render(const std::vector<CBit>& bits) {
  Link l;
  for (size_t i = bits.size(); i-- > 0;) {
    const CBit& b = bits[i];
    if (b.index < 0) {
      l.Add(b.bus);
      continue;
    }
    size_t j = i;
    while (j > 0 && bits[j - 1].index >= 0 && bits[j - 1].bus == b.bus && bits[j - 1].index == bits[j].index - 1) j--;
    std::string t = b.bus;
    AppendBitRange(t, bits[j].index, b.index - bits[j].index + 1);
    l.Add(t);
    i = j;
  }
  return l.Text();
}

std::string BitText(const CBit& b) {
  if (b.index < 0) return b.bus;
  std::string t = b.bus;
  AppendBitRange(t, b.index, 1);
  return t;
}

// Bits `count` down to 0 of an internal net `width` bits wide.
std::string Low(const std::string& net, int32_t width, int32_t count) {
  if (width == 1 && count == 1) return net;
  std::string t = net;
  AppendBitRange(t, 0, count);
  return t;
}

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
  bool carry = WritesCarryFlag(o.Code);
  // The flag would take the result and the carry at once from one buffer.
  if (carry && dest.Variable == CarryVariable())
    throw Seqtor_Error(NotSynthesable, "Carry flag as the destination of an operation that sets it");
  ConnectOperand(buffer.Get(), "Y", carry ? "D_CF,D_" : "D_", dest, false, nullptr, nullptr, carry ? 1 : 0);
  resultInput = FindContact(buffer.Get(), "X", "X");
  resultInput->SetWidth(dest.GetVariableSize() + (carry ? 1 : 0));
}

void CGenerator::PlaceDoubleResultBuffer() {
  Operation& o = Op();
  DirectOperand &dest = Need(o.Dest), &dest2 = Need(o.Dest2);
  if (dest.Variable == CarryVariable() || dest2.Variable == CarryVariable())
    throw Seqtor_Error(NotSynthesable, "Carry flag as the destination of an operation that sets it");
  Ref<ICorpus> buffer = PlaceElement(executive.Get(), "Constants\\BF8", 25, row);
  SetContactNet(buffer.Get(), "OE", controlNet, 0, 1, 0);
  // The carry flag in front, as the single shifts write it.
  int w2 = 1 + dest.GetVariableSize() + dest2.GetVariableSize();
  SetContactNet(buffer.Get(), "Y", "D_CF," + dest.GetPinText("D_", true) + "," + dest2.GetPinText("D_", true), 0, w2,
                0);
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
    // Bits above the shorter source come from the longer one alone, and above both the result is 0:
    // the sources enter zero-extended whatever their sign flags.
    Need(o.Operand1);
    Need(o.Operand2);
    ConnectOperand(gate.Get(), "A", "Q_", *WithSign(o.Operand1, false), false);
    ConnectOperand(gate.Get(), "B", "Q_", *WithSign(o.Operand2, false), false);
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
    // NOT sets every bit of the destination above its source: the source enters zero-extended, and
    // the inverting buffer turns those zeros into ones.
    Need(o.Operand1);
    text.Set((o.Code == 16 ? *WithSign(o.Operand1, false) : *o.Operand1).GetPinText("Q_", true));
  }
  std::string net = text.Text();
  std::string whole = net;
  dest.AddRestOfVariable(whole);
  if (o.Code == 16 && whole != net) {
    // Into part of a register the inverting buffer would invert the rest of it as well: the part is
    // inverted by a gate of its own.
    Ref<ICorpus> gate = PlaceElement(executive.Get(), "Logic\\XOR\\XOR2", 15, row);
    SetContactNet(gate.Get(), "A", net, 0, w, 0);
    SetContactNet(gate.Get(), "B", "C_1", 0, 1, 0);
    c1Used = true;
    ConnectResult(gate.Get(), "O");
    row += 4;
    return;
  }
  resultInput->SetNet(whole.c_str());
  if (o.Code == 16) resultInput->SetSignalType(dest.GetVariableSize() == 1 ? 1 : 5);
  row += 3;
}

// ---------------------------------------------------------------- adder

std::string CGenerator::Gate(const char* path, const std::string& a, int kindA, const std::string& b, int kindB) {
  Ref<ICorpus> gate = PlaceElement(executive.Get(), path, 15, row);
  SetContactNet(gate.Get(), "A", a, kindA, 1, 0);
  SetContactNet(gate.Get(), "B", b, kindB, 1, 0);
  const std::string out = NewNet();
  SetContactNet(gate.Get(), "O", out, 0, 1, 0);
  row += 3;
  return out;
}

void CGenerator::BuildAdder() {
  StartRegisterWrite();
  Operation& o = Op();
  DirectOperand& dest = *o.Dest;
  const int32_t code = o.Code, d = o.Width;
  // NEG negates its source as a two's complement number whatever its flag: above the source the result
  // is 0 for zero and the complement of the source's top bit otherwise.
  OperandPtr first = o.Operand1;
  Need(first);
  if (code == 12) first = WithSign(first, true);
  DirectOperand& a = *first;
  // Sums of two sources narrower than the destination are formed over the wider source; the bits above
  // it and the carry follow from the sum's own carry (below).
  int32_t m = d;
  if (code >= 7 && code <= 9) m = std::min(std::max(a.Size, Need(o.Operand2).Size), d);
  o.Width = m;
  ICorpus* holder = executive.Get();
  Ref<ICorpus> adder = PlaceElement(holder, "Mathematics\\SUM", 15, row);
  row += 4;
  ICorpus* s = adder.Get();
  ConnectOperand(s, "A", "Q_", a, code == 12);
  switch (code) {
    case 7:
    case 8:
    case 9: ConnectOperand(s, "B", "Q_", *o.Operand2, code == 9); break;
    case 10:
    case 12:
      SetContactNet(s, "B", Join({Repeat("C_0", m - 1), "C_1"}), 0, m, 0);
      if (m > 1) c0Used = true;
      c1Used = true;
      break;
    default: SetContactNet(s, "B", Repeat("C_1", m), 0, m, 0); c1Used = true;
  }
  if (code == 8) {
    SetContactNet(s, "C0", "Q_CF", 0, 1, 0);
  } else if (code == 9) {
    SetContactNet(s, "C0", "C_1", 0, 1, 0);
    c1Used = true;
  } else {
    RemoveContactByName(s, "C0");
  }
  if (code == 11 || code == 12) {
    o.Width = d;
    RemoveContactByName(s, "P");
    ConnectResult(s, "S");
    return;
  }
  o.Width = d;
  if (code == 10 || (code != 9 && m == d)) {
    // The carry out of the sum is the carry flag; it goes in front of the destination's whole list.
    Ref<IContact> out = FindContact(s, "S");
    out->SetWidth(d);
    Ref<IContact> carryOut = FindContact(s, "P");
    const std::string p = NewNet(), sum = NewNet();
    carryOut->SetNet(p.c_str());
    out->SetNet(sum.c_str());
    std::string text = sum;
    dest.AddRestOfVariable(text);
    ConnectCarryResult(text, p);
    return;
  }

  const std::string sum = NewNet();
  {
    Ref<IContact> out = FindContact(s, "S");
    out->SetWidth(m);
    out->SetNet(sum.c_str());
  }
  auto sumBit = [&](int32_t i) { return m == 1 ? sum : BitText(CBit{sum, i}); };
  std::string carry, upper;  // the carry flag and each bit of the destination above the sum
  if (code == 9 && m == d) {
    // After a subtraction the carry flag is the result's top bit.
    RemoveContactByName(s, "P");
    carry = sumBit(d - 1);
  } else {
    const std::string p = NewNet();
    {
      Ref<IContact> out = FindContact(s, "P");
      out->SetNet(p.c_str());
    }
    DirectOperand& b = *o.Operand2;
    const std::string topA = a.GetHighText(1), topB = b.GetHighText(1);
    if (code == 9) {
      // The bits above a narrower difference: with B's top bit set, the borrow AND A's top bit; else
      // the difference's extension bit OR the borrow (the borrow is the sum's carry inverted). The
      // carry flag is the top bit.
      std::string aLast;
      if (a.Size >= m) {
        aLast = a.GetText(m - 1, 1);
      } else if (a.Signed) {
        aLast = topA;
      } else {
        c0Used = true;
        aLast = "C_0";
      }
      const std::string g1 = Gate("Logic\\OR\\OR2", aLast, 0, p, 1);
      const std::string g2 = Gate("Logic\\AND\\AND2", g1, 0, topB, 1);
      const std::string g3 = Gate("Logic\\AND\\AND2", p, 1, topA, 0);
      const std::string g4 = Gate("Logic\\AND\\AND2", g3, 0, topB, 0);
      upper = carry = Gate("Logic\\OR\\OR2", g2, 0, g4, 0);
    } else if (!dest.Signed) {
      // An unsigned destination takes the carry as its next bit; the carry flag is then 0.
      c0Used = true;
      carry = "C_0";
    } else {
      // A signed destination takes the carry (as all ones above the sum) when both sources have the
      // same top bit; otherwise it repeats the sum's top bit and the carry stays in the carry flag.
      const std::string differ = Gate("Logic\\XOR\\XOR2", topA, 0, topB, 0);
      const std::string into = Gate("Logic\\AND\\AND2", p, 0, differ, 1);
      upper = Gate("Logic\\OR\\OR2", sumBit(m - 1), 0, into, 0);
      carry = Gate("Logic\\AND\\AND2", p, 0, differ, 0);
    }
    if (upper.empty()) {
      upper = Join({Repeat("C_0", int64_t(d) - m - 1), p});
    } else {
      upper = Repeat(upper, int64_t(d) - m);
    }
  }
  std::string text = Join({upper, Low(sum, m, m)});
  dest.AddRestOfVariable(text);
  ConnectCarryResult(text, carry);
}

// ---------------------------------------------------------------- shifts and rotates by a constant

CBit CGenerator::SourceBit(DirectOperand& a, int64_t i) {
  if (a.Variable >= vars.size()) return CBit{a.GetText(int32_t(i), 1), -1};
  const SVar& v = vars[a.Variable];
  if (v.address == 0 && v.size == 1) return CBit{"Q_" + v.name, -1};
  return CBit{"Q_" + v.name, int32_t(int64_t(a.Address) - v.address + i)};
}

CBit CGenerator::Zero() {
  c0Used = true;
  return CBit{"C_0", -1};
}

std::vector<CBit> CGenerator::ShiftedBits(int32_t code, DirectOperand& a, uint64_t k, int32_t d, CBit& carry) {
  std::vector<CBit> r(size_t(std::max(d, 0)));
  carry = CBit{"Q_CF", -1};  // a count that shifts nothing out leaves the flag as it was
  const int64_t A = a.Size, l = std::min<int64_t>(A, d);
  auto src = [&](int64_t i) { return SourceBit(a, i); };
  if (A > 0) {
    switch (code) {
      case 17:
      case 18: {
        const int64_t s = int64_t(k % uint64_t(A));
        for (int64_t i = 0; i < l; i++) r[size_t(i)] = src(code == 17 ? (i - s + A) % A : (i + s) % A);
        carry = src(code == 17 ? (A - s) % A : (s + A - 1) % A);
        break;
      }
      case 19:
      case 20: {
        // The ring is the source with the carry flag above its top bit.
        const int64_t ring = A + 1, s = int64_t(k % uint64_t(ring)), shift = code == 19 ? ring - s : s;
        auto bit = [&](int64_t j) { return j < A ? src(j) : CBit{"Q_CF", -1}; };
        for (int64_t i = 0; i < l; i++) r[size_t(i)] = bit((i + shift) % ring);
        if (s) carry = bit((A + shift) % ring);
        break;
      }
      case 21:
      case 23: {
        if (k) carry = uint64_t(A) < k ? (code == 21 ? Zero() : src(0)) : src(A - int64_t(k));
        const uint64_t end = std::min<uint64_t>(uint64_t(A) + k, uint64_t(d));
        for (int64_t i = 0; i < d; i++)
          if (uint64_t(i) >= k && uint64_t(i) < end)
            r[size_t(i)] = src(i - int64_t(k));
          else if (code == 23 && uint64_t(i) < k)
            r[size_t(i)] = src(0);
        break;
      }
      default: {
        if (k) carry = uint64_t(A) < k ? (code == 22 ? Zero() : src(A - 1)) : src(int64_t(k) - 1);
        const int64_t kk = int64_t(std::min<uint64_t>(k, uint64_t(A))), n = std::min<int64_t>(A - kk, d);
        // SHR fills with the source's sign when it is signed, SAR always.
        const bool sign = code != 22 || a.Signed;
        for (int64_t i = 0; i < d; i++)
          if (i < n)
            r[size_t(i)] = src(i + kk);
          else if (sign)
            r[size_t(i)] = src(A - 1);
      }
    }
  }
  for (CBit& b : r)
    if (b.bus.empty()) b = Zero();
  return r;
}

void CGenerator::ConnectCarryResult(const std::string& bits, const std::string& carry) {
  std::string text = bits;
  PrependNet(text, Link(carry));
  resultInput->SetNet(text.c_str());
}

void CGenerator::BuildConstantShift() {
  Operation& o = Op();
  DirectOperand& a = Need(o.Operand1);
  DirectOperand& dest = Need(o.Dest);
  PlaceResultBuffer();
  CBit carry;
  std::string text = Render(ShiftedBits(o.Code, a, uint32_t(o.Shift), o.Width, carry));
  dest.AddRestOfVariable(text);
  ConnectCarryResult(text, BitText(carry));
  row += 3;
}

void CGenerator::BuildShld() {
  Operation& o = Op();
  DirectOperand &d1 = Need(o.Dest), &d2 = Need(o.Dest2);
  PlaceDoubleResultBuffer();
  // One value of both: the second register is its low part. A count of 0 changes nothing.
  const int64_t a = d1.Size, b = d2.Size, w = a + b;
  const uint64_t k = uint32_t(o.Shift);
  auto bit = [&](int64_t j) { return j < b ? SourceBit(d2, j) : SourceBit(d1, j - b); };
  std::vector<CBit> r;
  CBit carry{"Q_CF", -1};
  for (int64_t i = 0; i < w; i++) r.push_back(k == 0 ? bit(i) : uint64_t(i) >= k ? bit(i - int64_t(k)) : Zero());
  if (k) carry = k <= uint64_t(w) ? bit(w - int64_t(k)) : Zero();
  std::string upper = Render(std::vector<CBit>(r.begin() + b, r.end())),
              lower = Render(std::vector<CBit>(r.begin(), r.begin() + b));
  const int32_t width = o.Width;
  o.Width = int32_t(a);
  d1.AddRestOfVariable(upper);
  o.Width = int32_t(b);
  d2.AddRestOfVariable(lower);
  o.Width = width;
  ConnectResultNets(Join({BitText(carry), upper, lower}));
}

// ---------------------------------------------------------------- shifts and rotates by a variable

void CGenerator::BuildRolv() {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &count = Need(o.Operand2), &dest = Need(o.Dest);
  const int32_t s = ++rotatorCounter;
  PlaceResultBuffer();
  const int32_t d = o.Width, w = a.Size;
  ICorpus* holder = executive.Get();
  // The source rotates within its own width, by the count modulo that width.
  int32_t n = 0;
  while ((int64_t(1) << n) < w) n++;
  std::vector<std::string> steer(static_cast<size_t>(n));
  const bool below = count.Size < 31 && (int64_t(1) << count.Size) <= w;  // the count never reaches the width
  if ((int64_t(1) << n) == w || below) {
    for (int32_t k = 0; k < n; k++) steer[size_t(k)] = k < count.Size ? count.GetText(k, 1) : BitText(Zero());
  } else {
    // The remainder of the count divided by the width steers the stages.
    Ref<ICorpus> div = PlaceElement(holder, "Mathematics\\DIV", 15, row);
    row += 4;
    RemoveContactByName(div.Get(), "Q");
    RemoveContactByName(div.Get(), "E");
    const int32_t cw = count.Size;
    o.Width = cw;
    ConnectOperand(div.Get(), "N", "Q_", *WithSign(o.Operand2, false), false);
    Link divisor;
    for (int32_t i = cw - 1; i >= 0; i--) divisor.Add(i < 32 && (uint32_t(w) >> i & 1) ? "C_1" : "C_0");
    c0Used = c1Used = true;
    SetContactNet(div.Get(), "D", divisor.Text(), 0, cw, 0);
    const std::string rest = NewNet();
    SetContactNet(div.Get(), "R", rest, 0, cw, 0);
    for (int32_t k = 0; k < n; k++)
      steer[size_t(k)] = k < cw ? (cw == 1 ? rest : BitText(CBit{rest, k})) : BitText(Zero());
  }
  o.Width = w;
  std::string text = a.GetPinText("Q_", false);
  // A source that is one whole bus can be sliced by a range; any other is listed bit by bit.
  const bool wholeBus = text.find_first_of(",[") == std::string::npos;
  auto sourceBits = [&](int32_t low, int32_t bits) {
    std::vector<CBit> v;
    for (int32_t i = low; i < low + bits; i++) v.push_back(SourceBit(a, i));
    return Render(v);
  };
  std::string rotated;  // the w rotated bits
  for (int32_t k = 0; k < n; k++) {
    const int32_t m = int32_t(1) << k;
    const std::string out = "BF_" + std::to_string(s) + "_" + std::to_string(k);
    Ref<ICorpus> pass = PlaceElement(holder, "Constants\\BF8", 15, row);
    SetContactNet(pass.Get(), "OE", steer[size_t(k)], 1, 1, 0);
    SetContactNet(pass.Get(), "X", text, 0, w, 0);
    SetContactNet(pass.Get(), "Y", out, 0, w, 0);
    Ref<ICorpus> turn = PlaceElement(holder, "Constants\\BF8", 15, row + 2);
    SetContactNet(turn.Get(), "OE", steer[size_t(k)], 0, 1, 0);
    std::string turned;
    if (k > 0 || wholeBus) {
      std::string lowPart = text, highPart = text;
      AppendBitRange(lowPart, 0, w - m);
      AppendBitRange(highPart, w - m, m);
      turned = lowPart + "," + highPart;
    } else {
      turned = sourceBits(0, w - m) + "," + sourceBits(w - m, m);
    }
    SetContactNet(turn.Get(), "X", turned, 0, w, 0);
    SetContactNet(turn.Get(), "Y", out, 0, w, 0);
    text = out;
    row += 5;
  }
  o.Width = d;
  // The carry flag takes the rotated value's bit 0; the destination its low bits, zeros above.
  std::vector<CBit> r;
  for (int32_t i = 0; i < std::min(w, d); i++) r.push_back(n == 0 ? SourceBit(a, i) : CBit{text, i});
  const CBit carry = n == 0 ? SourceBit(a, 0) : CBit{text, 0};
  while (int32_t(r.size()) < d) r.push_back(Zero());
  std::string result = Render(r);
  dest.AddRestOfVariable(result);
  ConnectCarryResult(result, BitText(carry));
  row += 1;
}

void CGenerator::BuildShiftV() {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &count = Need(o.Operand2), &dest = Need(o.Dest);
  PlaceResultBuffer();
  const int32_t d = o.Width, w = a.Size;
  ICorpus* holder = executive.Get();
  // One input per count that gives its own result: 0 up to the larger of one past the source's
  // width and the destination's width (every larger count gives that one's result). Count bits above
  // those select the last input through one more select line, the OR of them.
  const int64_t past = std::max<int64_t>(int64_t(w) + 1, d);
  int32_t bits = 1;
  while ((int64_t(1) << bits) <= past) bits++;
  const int32_t low = std::min(count.Size, bits);
  const bool over = count.Size > bits;
  const int32_t n = low + (over ? 1 : 0), inputs = int32_t(1) << n;
  std::string overNet;
  if (over) {
    const int32_t high = count.Size - bits;
    if (high == 1) {
      overNet = count.GetText(bits, 1);
    } else {
      Ref<ICorpus> gate = PlaceElement(holder, "Logic\\OR\\ORu8", 5, row);
      SetContactNet(gate.Get(), "A", count.GetText(bits, high), 0, high, 0);
      overNet = NewNet();
      SetContactNet(gate.Get(), "O", overNet, 0, 1, 0);
    }
  }
  Ref<ICorpus> mux = PlaceElement(holder, "Another\\MS & DMS\\MSb8x2", 0, 0);
  RemoveContactByName(mux.Get(), "X0");
  RemoveContactByName(mux.Get(), "X1");
  const std::string y = NewNet();
  SetContactNet(mux.Get(), "Y", y, 0, d + 1, 0);
  const int32_t code = o.Code == 60 ? 21 : 22;
  for (int32_t i = 0; i < inputs; i++) {
    std::string name = "X";
    if (inputs > 10 && i < 10) name += "0";
    if (inputs > 100 && i < 100) name += "0";
    name += std::to_string(i);
    const uint64_t k = over && i >= (int32_t(1) << low) ? uint64_t(past) : uint64_t(i);
    CBit carry;
    std::string text = Render(ShiftedBits(code, a, k, d, carry));
    PrependNet(text, Link(BitText(carry)));
    AddCorpusContact(mux.Get(), name, 2, i, d + 1, 0, 0, text.c_str(), 0);
  }
  Ref<IContact> select;
  mux->FindContact("A", select.Out());
  if (!select) throw Seqtor_Error(CantFindContact);
  select->SetPosition(2, inputs);
  select->SetWidth(n);
  Link net;
  net.Add(overNet);
  net.Add(count.GetText(0, low));
  select->SetNet(net.Text().c_str());
  MoveCorpus(mux.Get(), 15, row, 0, inputs + 1);
  row += inputs + 2;
  std::string result = Low(y, d + 1, d);
  dest.AddRestOfVariable(result);
  ConnectCarryResult(result, BitText(CBit{y, d}));
}

// ---------------------------------------------------------------- multiply, divide, remainder

void CGenerator::MagnitudeWiring(ICorpus* xorGate, ICorpus* sum, DirectOperand& source) {
  const int32_t w = Op().Width;
  ConnectOperand(xorGate, "A", "Q_", source, false);
  SetContactNet(xorGate, "B", source.GetHighText(1), 0, 1, 0);
  SetContactNet(sum, "B", Join({Repeat("C_0", w - 1), source.GetHighText(1)}), 4, w, 0);
}

void CGenerator::BuildMulDiv() {
  Operation& o = Op();
  const bool mul = o.Code == 72, mod = o.Code == 74;
  DirectOperand& dest = Need(o.Dest);
  OperandPtr first = o.Operand1, second = o.Operand2;
  Need(first);
  Need(second);
  const int32_t d = dest.Size;
  if (mul) {
    // The low bits of a product depend only on the low bits of its factors.
    StartRegisterWrite();
  } else {
    // A quotient or remainder depends on every bit of its sources: they are divided whole, as wide as
    // the widest of them and the destination, and only the result is cut to the destination.
    o.Width = std::max({first->Size, second->Size, d});
    PlaceResultBuffer();
    // The remainder is taken of the sources' unsigned values.
    if (mod) first = WithSign(first, false), second = WithSign(second, false);
  }
  DirectOperand &a = *first, &b = *second;
  const int32_t w = o.Width;
  ICorpus* holder = executive.Get();
  const char* path = mul ? "Mathematics\\MUL" : "Mathematics\\DIV";
  const std::string in1 = mul ? "In1" : "N", in2 = mul ? "In2" : "D", output = mul ? "Out1" : mod ? "R" : "Q";
  std::string zero;  // the divider's "divisor is zero" line
  auto placeOperator = [&](int y) {
    Ref<ICorpus> e = PlaceElement(holder, path, 15, y);
    if (!mul) {
      RemoveContactByName(e.Get(), mod ? "Q" : "R");
      zero = NewNet();
      SetContactNet(e.Get(), "E", zero, 0, 1, 0);
    }
    return e;
  };
  auto placeSum = [&](int y) {
    Ref<ICorpus> e = PlaceElement(holder, "Mathematics\\SUM", 15, y);
    RemoveContactByName(e.Get(), "C0");
    RemoveContactByName(e.Get(), "P");
    return e;
  };
  std::string result;  // the operation's result, w bits (the product's low half)
  auto take = [&](ICorpus* e, const std::string& name, const char* detail, int width) {
    Ref<IContact> c = FindContact(e, name, detail);
    c->SetWidth(width);
    result = NewNet();
    c->SetNet(result.c_str());
  };

  if (!a.Signed && !b.Signed) {
    Ref<ICorpus> e = placeOperator(row);
    ConnectOperand(e.Get(), in1, "Q_", a, false);
    ConnectOperand(e.Get(), in2, "Q_", b, false);
    take(e.Get(), output, mul ? "MUL.Out1" : mod ? "R" : "Div Q", mul ? 2 * w : w);
    row += 4;
  } else if (a.Signed && b.Signed) {
    const int r = row;
    if (w > 1) c0Used = true;
    Ref<ICorpus> x1 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r), s1 = placeSum(r + 3);
    Ref<ICorpus> x2 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 6), s2 = placeSum(r + 9);
    Ref<ICorpus> e = placeOperator(r + 12);
    Ref<ICorpus> sign = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 15);
    Ref<ICorpus> x7 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 18), s8 = placeSum(r + 21);
    row = r + 25;
    MagnitudeWiring(x1.Get(), s1.Get(), a);
    MagnitudeWiring(x2.Get(), s2.Get(), b);
    ConnectContacts(x1.Get(), "O", s1.Get(), "A", false, w);
    ConnectContacts(x2.Get(), "O", s2.Get(), "A", false, w);
    ConnectContacts(s1.Get(), "S", e.Get(), in1, false, w);
    ConnectContacts(s2.Get(), "S", e.Get(), in2, false, w);
    ConnectContacts(e.Get(), output, x7.Get(), "A", false, w);
    FindContact(e.Get(), output, mul ? "Out1 on MUL" : mod ? "R on DIV" : "Q on DIV")->SetWidth(mul ? 2 * w : w);
    SetContactNet(sign.Get(), "A", a.GetHighText(1), 0, 1, 0);
    SetContactNet(sign.Get(), "B", b.GetHighText(1), 0, 1, 0);
    ConnectContacts(x7.Get(), "O", s8.Get(), "A", false, w);
    ConnectContacts(sign.Get(), "O", x7.Get(), "B", false, 1);
    SetContactNet(s8.Get(), "B", Join({Repeat("C_0", w - 1), "I_" + std::to_string(netCounter - 1)}), 4, w, 0);
    take(s8.Get(), "S", "O on SUM", w);
  } else {
    const int r = row;
    if (w > 1) c0Used = true;
    DirectOperand &s = a.Signed ? a : b, &u = a.Signed ? b : a;
    const std::string sInput = a.Signed ? in1 : in2, uInput = a.Signed ? in2 : in1;
    Ref<ICorpus> x1 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r), s1 = placeSum(r + 3);
    Ref<ICorpus> e = placeOperator(r + 6);
    Ref<ICorpus> x4 = PlaceElement(holder, "Logic\\XOR\\XOR2", 15, r + 9), s5 = placeSum(r + 12);
    row = r + 16;
    MagnitudeWiring(x1.Get(), s1.Get(), s);
    ConnectContacts(x1.Get(), "O", s1.Get(), "A", false, w);
    ConnectContacts(s1.Get(), "S", e.Get(), sInput, false, w);
    ConnectOperand(e.Get(), uInput, "Q_", u, false);
    ConnectContacts(e.Get(), output, x4.Get(), "A", false, w);
    if (mul) FindContact(e.Get(), "Out1", "MUL.Out1")->SetWidth(2 * w);
    SetContactNet(x4.Get(), "B", s.GetHighText(1), 0, 1, 0);
    ConnectContacts(x4.Get(), "O", s5.Get(), "A", false, w);
    SetContactNet(s5.Get(), "B", Join({Repeat("C_0", w - 1), s.GetHighText(1)}), 4, w, 0);
    take(s5.Get(), "S", "SUM.O", w);
  }

  o.Width = d;
  std::string text = Low(result, mul && !a.Signed && !b.Signed ? 2 * w : w, d);
  if (!mul) {
    // Division by zero leaves the destination as it was: two buffers choose between the result and
    // the register's own value by the divider's zero line.
    const std::string kept = NewNet();
    Ref<ICorpus> fresh = PlaceElement(holder, "Constants\\BF8", 15, row);
    SetContactNet(fresh.Get(), "OE", zero, 1, 1, 0);
    SetContactNet(fresh.Get(), "X", text, 0, d, 0);
    SetContactNet(fresh.Get(), "Y", kept, 0, d, 0);
    Ref<ICorpus> old = PlaceElement(holder, "Constants\\BF8", 15, row + 2);
    SetContactNet(old.Get(), "OE", zero, 0, 1, 0);
    SetContactNet(old.Get(), "X", dest.GetLowText(d), 0, d, 0);
    SetContactNet(old.Get(), "Y", kept, 0, d, 0);
    row += 5;
    text = kept;
  }
  dest.AddRestOfVariable(text);
  resultInput->SetNet(text.c_str());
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

// The comparator's unsigned "B" or "G" of the two sources extended to the operation's width; as signed
// numbers, the opposite outcome decides when their signs differ.
void CGenerator::Compare(const std::string& c, int p, DirectOperand& a, DirectOperand& b, bool asSigned) {
  ICorpus* holder = executive.Get();
  Ref<ICorpus> cmp = PlaceElement(holder, "Mathematics\\CMP", 15, row);
  row += 3;
  ConnectOperand(cmp.Get(), "A1", "Q_", a, false);
  ConnectOperand(cmp.Get(), "B1", "Q_", b, false);
  if (!asSigned) {
    for (const char* other : {"E", "B", "G"})
      if (c != other) RemoveContactByName(cmp.Get(), other);
    GateNamedOutput(cmp.Get(), c, p);
    return;
  }
  RemoveContactByName(cmp.Get(), "E");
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
}

// Equal as two signed numbers when both are signed, as unsigned ones when neither is; a signed source
// whose top bit is set never equals an unsigned one.
void CGenerator::Equality(int p) {
  Operation& o = Op();
  DirectOperand &a = Need(o.Operand1), &b = Need(o.Operand2);
  ICorpus* holder = executive.Get();
  Ref<ICorpus> cmp = PlaceElement(holder, "Mathematics\\CMP", 15, row);
  row += 3;
  ConnectOperand(cmp.Get(), "A1", "Q_", a, false);
  ConnectOperand(cmp.Get(), "B1", "Q_", b, false);
  RemoveContactByName(cmp.Get(), "B");
  RemoveContactByName(cmp.Get(), "G");
  if (a.Signed == b.Signed) return GateNamedOutput(cmp.Get(), "E", p);
  Ref<ICorpus> gate = PlaceElement(holder, "Logic\\AND\\AND2", 15, row);
  row += 3;
  SetContactNet(gate.Get(), "B", (a.Signed ? a : b).GetHighText(1), 1, 1, 0);
  ConnectContacts(cmp.Get(), "E", gate.Get(), "A", false, 1);
  GateNamedOutput(gate.Get(), "O", p);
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
  const int32_t code = o.Code;
  if (code >= 34 && code <= 41) {
    // JA, JB, JAE and JBE compare unsigned numbers, JG, JL, JGE and JLE signed ones, whatever the
    // operands' own flags.
    Need(o.Operand1);
    Need(o.Operand2);
    const bool asSigned = code == 36 || code == 37 || code == 40 || code == 41;
    OperandPtr a = WithSign(o.Operand1, asSigned), b = WithSign(o.Operand2, asSigned);
    const bool greater = code == 34 || code == 36 || code == 39 || code == 41;
    const int polarity = code >= 38 ? 1 : 0;
    return Compare(greater ? "G" : "B", polarity, *a, *b, asSigned);
  }
  switch (code) {
    case 42: return ZeroOrParity("Logic\\OR\\ORu8", 1);
    case 43: return ZeroOrParity("Logic\\OR\\ORu8", 0);
    case 44: return GateConditionNet(Need(o.Operand1).GetLowText(1), 0);
    case 45: return GateConditionNet(Need(o.Operand1).GetLowText(1), 1);
    case 46: return Equality(0);
    case 47: return ZeroOrParity("Logic\\XOR\\XORu8", 1);
    case 48: return ZeroOrParity("Logic\\XOR\\XORu8", 0);
    case 49: return Equality(1);
    case 50: return GateConditionNet(Need(o.Operand1).GetHighText(1), 0);
    case 51: return GateConditionNet("Q_CF", 0);
    default: return GateConditionNet("Q_CF", 1);
  }
}

}  // namespace seqtor::scheme
