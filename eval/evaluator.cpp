// Expression evaluation by recursive descent.
#include "eval/evaluator.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace eval {
namespace {

// A value record that holds its number itself (a label's address): it cannot be written.
constexpr std::uint32_t kConstantValue = 0x20000000;

// Raised anywhere in parsing or reading; the public functions catch it as std::exception and show
// what() behind kEvalErrorMark, so the messages are text for the user.
struct CError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value: a number, or a place in the program (a value record) read when needed.
struct CVal {
  // Selects which member holds the value: Info when true, Number when false. Bits and Signed apply
  // to both.
  bool IsRef = false;
  dbg::CValueInfo Info{};
  std::int64_t Number = 0;
  // At most 64 even for a wider place; the full width stays in Info.TotalBits, which is what the
  // size checks use.
  unsigned Bits = 64;
  bool Signed = true;
  std::string TypeName;
};

// Cuts v to its low bits and extends it again to 64, by sign or by zeros: 200 in 8 bits gives -56
// signed and 200 unsigned. Widths of 64 and more return early because a shift by 64 is undefined,
// and the test of bits before the sign check avoids a shift by -1 when the width is 0.
std::int64_t Truncate(std::int64_t v, unsigned bits, bool isSigned) {
  if (bits >= 64) return v;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::uint64_t u = std::uint64_t(v) & mask;
  if (isSigned && bits && (u >> (bits - 1)) & 1) u |= ~mask;
  return std::int64_t(u);
}

bool SignedType(const char* name) {
  if (!name) return false;
  const std::string n = name;
  // This must be tested first, since "unsigned" also contains "signed".
  if (n.find("unsigned") != std::string::npos) return false;
  return n.find("signed") != std::string::npos || n.find("int") != std::string::npos ||
         n.find("char") != std::string::npos || n.find("short") != std::string::npos ||
         n.find("long") != std::string::npos;
}

// A recursive descent parser that computes while it parses. Names stay unread places until Load is
// called, which lets a result be indexed, split into members or written to. One object parses one
// text once, as P only moves forward apart from the step back in CastType.
class CParser {
 public:
  CParser(const std::string& text, IExpressionHandlers* handlers) : T(text), H(handlers) {}

  // The whole text has to be used up: "1 2" fails with the rest, "2", in the message, cut to ten
  // characters.
  CVal Parse() {
    CVal v = Conditional();
    Blank();
    if (P < T.size()) throw CError("unexpected \"" + T.substr(P, 10) + "\"");
    return v;
  }

  // Turns a value into a number, reading the program if it is a place. The handler gets a copy of
  // the record, so v stays as it was. The buffer starts at zero, so bytes the handler does not
  // fill count as 0, and the memcpy takes the lowest byte first on a little-endian host.
  std::int64_t Load(const CVal& v) {
    if (!v.IsRef) return v.Number;
    dbg::CValueInfo info = v.Info;
    if (info.TotalBits > 64) throw CError("the value has " + std::to_string(info.TotalBits) + " bits");
    char buffer[16] = {};
    if (!H->ReadValue(&info, buffer)) throw CError("the value cannot be read");
    std::uint64_t u = 0;
    std::memcpy(&u, buffer, 8);
    return Truncate(std::int64_t(u), v.Bits, v.Signed);
  }

  std::string ReadText(const CVal& v) {
    dbg::CValueInfo info = v.Info;
    char buffer[260] = {};
    // The handler is offered one byte less than the zeroed buffer has, which keeps a terminating
    // zero behind the longest text.
    const int n = H->ReadString(&info, buffer, int(sizeof buffer) - 1, 0);
    if (n <= 0) throw CError("the value cannot be read");
    return buffer;
  }

 private:
  void Blank() {
    while (P < T.size() && std::isspace(static_cast<unsigned char>(T[P]))) ++P;
  }
  // Skips blanks and takes op if it comes next; otherwise nothing but the blanks is consumed. The
  // checks on single characters are needed because tighter levels are tried first: in "a || b" the
  // level of "|" runs before that of "||" and would take half of the operator.
  bool Take(const char* op) {
    Blank();
    const std::size_t n = std::strlen(op);
    if (T.compare(P, n, op) != 0) return false;
    // "<" is not the start of "<<" or "<=", "&" not of "&&", and so on.
    if (n == 1 && P + 1 < T.size()) {
      const char a = T[P], b = T[P + 1];
      if ((a == '<' || a == '>') && (b == a || b == '=')) return false;
      if ((a == '&' || a == '|') && b == a) return false;
      if ((a == '=' || a == '!') && b == '=') return false;
    }
    P += n;
    return true;
  }
  CVal Num(std::int64_t n, unsigned bits = 64, bool isSigned = true) {
    CVal v;
    v.Number = Truncate(n, bits, isSigned);
    v.Bits = bits;
    v.Signed = isSigned;
    return v;
  }

  // Both branches are parsed, and their operators computed, before the condition is read. The
  // chosen branch is returned unread, so "(c ? a : b)" is still a place that Assign can write. The
  // recursion on the right groups "a ? b : c ? d : e" from the right.
  CVal Conditional() {
    CVal c = Binary(0);
    if (!Take("?")) return c;
    CVal a = Conditional();
    if (!Take(":")) throw CError("\":\" expected");
    CVal b = Conditional();
    return Load(c) ? a : b;
  }

  // Binary operators by precedence level, loosest first.
  CVal Binary(int level) {
    static const std::vector<std::vector<const char*>> levels = {
        {"||"},       {"&&"},     {"|"},          {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"},
        {"<<", ">>"}, {"+", "-"}, {"*", "/", "%"}};
    // Past the tightest level come the unary operators, which end the recursion.
    if (level == int(levels.size())) return Unary();
    CVal left = Binary(level + 1);
    // Looping here instead of recursing makes operators of one level group from the left: 10 - 3 -
    // 2 is (10 - 3) - 2 = 5. If no operator follows, left is returned unread and can still be a
    // place.
    for (;;) {
      const char* op = nullptr;
      for (const char* o : levels[std::size_t(level)])
        if (Take(o)) {
          op = o;
          break;
        }
      if (!op) return left;
      CVal right = Binary(level + 1);
      left = Apply(op, left, right);
    }
  }

  // Reads both operands before looking at the operator, so a failed read on either side raises an
  // error, also for "||" and "&&". Arithmetic is done in 64 bits and then cut to the common width:
  // 0x7FFFFFFF + 1 in signed 32 bits gives -2147483648. Comparisons and logic give a signed 32-bit
  // 0 or 1.
  CVal Apply(const std::string& op, const CVal& l, const CVal& r) {
    const std::int64_t a = Load(l), b = Load(r);
    const bool isSigned = l.Signed && r.Signed;
    // As in C, operands narrower than an int widen to 32 bits.
    const unsigned bits = std::max(32u, std::max(l.Bits, r.Bits));
    auto Num = [&](std::int64_t n) { return this->Num(n, bits, isSigned); };
    auto Truth = [&](bool t) { return this->Num(t, 32, true); };
    const std::uint64_t ua = std::uint64_t(a), ub = std::uint64_t(b);
    if (op == "||") return Truth(a || b);
    if (op == "&&") return Truth(a && b);
    if (op == "|") return Num(a | b);
    if (op == "^") return Num(a ^ b);
    if (op == "&") return Num(a & b);
    if (op == "==") return Truth(a == b);
    if (op == "!=") return Truth(a != b);
    if (op == "<") return Truth(isSigned ? a < b : ua < ub);
    if (op == "<=") return Truth(isSigned ? a <= b : ua <= ub);
    if (op == ">") return Truth(isSigned ? a > b : ua > ub);
    if (op == ">=") return Truth(isSigned ? a >= b : ua >= ub);
    // Shift counts below 0 or from 64 up are undefined in C++, so they get a fixed result: 0, or
    // -1 when a negative signed number is shifted right. Counts from 32 to 63 are handled by the
    // final cut: 1 << 40 in 32 bits gives 0.
    if (op == "<<") return Num(b < 0 || b >= 64 ? 0 : std::int64_t(ua << b));
    if (op == ">>")
      return Num(b < 0 || b >= 64 ? (isSigned && a < 0 ? -1 : 0) : isSigned ? a >> b : std::int64_t(ua >> b));
    // Sums, differences and products go through unsigned numbers, where overflow wraps; in signed
    // ones it would be undefined.
    if (op == "+") return Num(std::int64_t(ua + ub));
    if (op == "-") return Num(std::int64_t(ua - ub));
    if (op == "*") return Num(std::int64_t(ua * ub));
    // Only "/" and "%" get this far, so one check serves both.
    if (b == 0) throw CError("division by zero");
    // INT64_MIN / -1 does not fit 64 bits and can trap the processor, hence the fixed answers for
    // a divisor of -1 here and in the remainder below.
    if (op == "/") return Num(isSigned ? (a == INT64_MIN && b == -1 ? a : a / b) : std::int64_t(ua / ub));
    return Num(isSigned ? (b == -1 ? 0 : a % b) : std::int64_t(ua % ub));
  }

  // A cast: "(" base type words ")"; false (and nothing taken) when the parenthesis
  // does not hold a type.
  bool CastType(unsigned& bits, bool& isSigned) {
    // Kept so that a failed attempt can be undone. For "(int1)" the word "int" is taken, then ")"
    // is missing; P goes back and Primary reads the parenthesis as an expression.
    const std::size_t save = P;
    if (!Take("(")) return false;
    int longs = 0;
    bool any = false, sign = true, boolean = false;
    bits = 32;
    for (;;) {
      Blank();
      std::size_t e = P;
      while (e < T.size() && std::isalpha(static_cast<unsigned char>(T[e]))) ++e;
      // The words may come in any number: "int" leaves the width alone, so "short int" has 16
      // bits, and a second "long" raises 32 to 64. An empty or unknown word ends the loop.
      const std::string w = T.substr(P, e - P);
      // clang-format off
      if (w == "unsigned") sign = false;
      else if (w == "signed") sign = true;
      else if (w == "char") bits = 8;
      else if (w == "short") bits = 16;
      else if (w == "int") ;
      else if (w == "long") bits = ++longs > 1 ? 64 : 32;
      else if (w == "bool") boolean = true, bits = 1, sign = false;
      else break;
      // clang-format on
      any = true;
      P = e;
    }
    if (!any || !Take(")")) {
      P = save;
      return false;
    }
    isSigned = sign && !boolean;
    return true;
  }

  // Casts are tried before everything else because "(" also opens an ordinary parenthesis.
  // Operands recurse into Unary and end in Postfix, so "-a[1]" negates the element.
  CVal Unary() {
    unsigned bits;
    bool isSigned;
    if (CastType(bits, isSigned)) {
      CVal v = Unary();
      const std::int64_t n = Load(v);
      // A cast to bool tests for non-zero rather than keeping the lowest bit: (bool)2 is 1, where
      // truncation would give 0.
      return Num(bits == 1 ? n != 0 : n, bits, isSigned);
    }
    if (Take("-")) {
      CVal v = Unary();
      return Num(-Load(v), std::max(32u, v.Bits), true);
    }
    if (Take("+")) {
      CVal v = Unary();
      return Num(Load(v), std::max(32u, v.Bits), v.Signed || v.Bits < 32);
    }
    if (Take("!")) return Num(!Load(Unary()), 32, true);
    if (Take("~")) {
      CVal v = Unary();
      // An operand narrower than 32 bits becomes a signed 32-bit number, as in C: ~ of an unsigned
      // 8-bit 0x0F is -16. Unary plus follows the same rule.
      return Num(~Load(v), std::max(32u, v.Bits), v.Signed || v.Bits < 32);
    }
    return Postfix(Primary());
  }

  // The place of a part of a value: bitOffset bits after its first bit, bits long.
  CVal Part(const CVal& v, std::uint64_t bitOffset, std::uint32_t bits, const esi::CTypeInfo* type) {
    // Starting from a copy keeps the flags and other record fields of the whole value. With cells
    // of 8 bits, 8 bits at offset 12 move First on by 1 and set FirstBit to 4; the part then
    // touches (4 + 8 + 7) / 8 = 2 cells, while ValueBytes is 1.
    CVal r = v;
    dbg::CValueInfo& i = r.Info;
    const std::uint32_t width = i.Width ? i.Width : 8;
    const std::uint64_t bit = i.FirstBit + bitOffset;
    i.First += std::uint32_t(bit / width);
    i.FirstBit = std::uint32_t(bit % width);
    i.TotalBits = bits;
    i.Count = (i.FirstBit + bits + width - 1) / width;
    i.Bytes = i.Count * ((width + 7) / 8);
    i.ValueBytes = (bits + 7) / 8;
    i.TypeInfo = const_cast<esi::CTypeInfo*>(type);
    r.Bits = bits > 64 ? 64 : bits;
    r.Signed = type ? SignedType(type->Name) : false;
    r.TypeName = type && type->Name ? type->Name : "";
    return r;
  }

  // Each round narrows v to one of its parts, so "a[2].b[1]" is worked off from left to right.
  // Nothing is read from v itself here, only the index expression.
  CVal Postfix(CVal v) {
    for (;;) {
      if (Take("[")) {
        const std::int64_t index = Load(Conditional());
        if (!Take("]")) throw CError("\"]\" expected");
        if (!v.IsRef) throw CError("only values of the program can be indexed");
        const esi::CTypeInfo* type = v.Info.TypeInfo;
        const esi::CTypeInfo* element = type && type->Complex ? type->Complex->Element : nullptr;
        // Sizes are in bits. Without an element type the value is indexed by its own cells, or by
        // bytes if the width is 0. A place of 128 bits with 32-bit elements has 4 of them, and
        // index 3 starts at bit 96.
        std::uint32_t bits = element && element->Size ? element->Size : (v.Info.Width ? v.Info.Width : 8);
        const std::uint64_t count = bits ? v.Info.TotalBits / bits : 0;
        if (index < 0 || std::uint64_t(index) >= count)
          throw CError("index " + std::to_string(index) + " out of range");
        v = Part(v, std::uint64_t(index) * bits, bits, element);
        continue;
      }
      if (Take(".")) {
        const std::string name = Name();
        const esi::CTypeInfo* type = v.IsRef ? v.Info.TypeInfo : nullptr;
        const esi::CComplexTypeInfo* c = type ? type->Complex : nullptr;
        const esi::CFieldInfo* field = nullptr;
        // The first field of that name wins, and at most 4096 fields are searched, whatever Count
        // says.
        for (std::uint32_t k = 0; c && c->Fields && k < c->Count && k < 4096 && !field; ++k)
          if (c->Fields[k].Name && name == c->Fields[k].Name) field = &c->Fields[k];
        if (!field) throw CError("no member \"" + name + "\"");
        v = Part(v, field->BitOffset, field->BitSize, field->Type);
        continue;
      }
      return v;
    }
  }

  // Reads a name of letters, digits, "_" and "$", or anything between backticks, the form
  // ChildrenOf writes for names with other characters. The result is never empty without
  // backticks; that case is an error.
  std::string Name() {
    Blank();
    if (P < T.size() && T[P] == '`') {
      const std::size_t e = T.find('`', P + 1);
      if (e == std::string::npos) throw CError("\"`\" expected");
      std::string n = T.substr(P + 1, e - P - 1);
      P = e + 1;
      return n;
    }
    const std::size_t s = P;
    while (P < T.size() && (std::isalnum(static_cast<unsigned char>(T[P])) || T[P] == '_' || T[P] == '$')) ++P;
    if (s == P) throw CError(P < T.size() ? "unexpected \"" + T.substr(P, 10) + "\"" : "incomplete expression");
    return T.substr(s, P - s);
  }

  CVal Primary() {
    Blank();
    if (Take("(")) {
      CVal v = Conditional();
      if (!Take(")")) throw CError("\")\" expected");
      return v;
    }
    if (P < T.size() && T[P] == '\'') {
      // Exactly one character between the quotes, with no escapes; 'A' is an unsigned 8-bit 65.
      if (P + 2 < T.size() && T[P + 2] == '\'') {
        const unsigned char c = static_cast<unsigned char>(T[P + 1]);
        P += 3;
        return Num(c, 8, false);
      }
      throw CError("bad character constant");
    }
    if (P < T.size() && std::isdigit(static_cast<unsigned char>(T[P]))) {
      int base = 10;
      if (T.compare(P, 2, "0x") == 0 || T.compare(P, 2, "0X") == 0)
        base = 16, P += 2;
      else if (T.compare(P, 2, "0b") == 0 || T.compare(P, 2, "0B") == 0)
        base = 2, P += 2;
      std::uint64_t n = 0;
      const std::size_t s = P;
      while (P < T.size() && std::isxdigit(static_cast<unsigned char>(T[P]))) {
        const char c = char(std::tolower(static_cast<unsigned char>(T[P])));
        const int d = c <= '9' ? c - '0' : c - 'a' + 10;
        // A digit too large for the base ends the number, and the rest is left to the caller:
        // "12ab" stops after 12 and Parse then rejects "ab".
        if (d >= base) break;
        n = n * std::uint64_t(base) + std::uint64_t(d);
        ++P;
      }
      if (s == P) throw CError("bad number");
      // Literals above 0x7FFFFFFF get 64 bits, so 0xFFFFFFFF stays 4294967295 instead of turning
      // into -1.
      return Num(std::int64_t(n), n > 0x7FFFFFFF ? 64 : 32, true);
    }
    const std::string name = Name();
    dbg::CValueInfo* info = H->GetValueInfo(name.c_str());
    if (!info) throw CError("unknown name \"" + name + "\"");
    CVal v;
    v.IsRef = true;
    // Copied, so that narrowing the value later does not change the handler's record.
    v.Info = *info;
    // A missing bit count follows from the cells: 2 cells of 8 bits starting at bit 3 leave 13
    // bits.
    if (!v.Info.TotalBits) v.Info.TotalBits = v.Info.Count * v.Info.Width - v.Info.FirstBit;
    v.Bits = v.Info.TotalBits > 64 ? 64 : v.Info.TotalBits;
    v.Signed = v.Info.TypeInfo ? SignedType(v.Info.TypeInfo->Name) : false;
    v.TypeName = v.Info.TypeInfo && v.Info.TypeInfo->Name ? v.Info.TypeInfo->Name : "";
    return v;
  }

  std::string T;
  std::size_t P = 0;
  IExpressionHandlers* H;
};

std::string Hex(std::uint64_t u, unsigned bits) {
  static const char digits[] = "0123456789ABCDEF";
  // Rounds up to whole digits and gives at least one: 12 bits show 3 digits, 1 bit shows 1.
  const unsigned n = bits >= 64 ? 16 : (bits + 3) / 4 ? (bits + 3) / 4 : 1;
  std::string s(n, '0');
  for (unsigned i = 0; i < n; ++i) s[n - 1 - i] = digits[(u >> (4 * i)) & 15];
  std::string out = "0x";
  out += s;
  return out;
}

std::string Bin(std::uint64_t u, unsigned bits) {
  const unsigned n = bits >= 64 ? 64 : bits ? bits : 1;
  std::string s(n, '0');
  for (unsigned i = 0; i < n; ++i) s[n - 1 - i] = char('0' + ((u >> i) & 1));
  std::string out = "0b";
  out += s;
  return out;
}

}  // namespace

namespace {

// The value text of a parsed expression; throws what reading it throws.
CResultText Format(CParser& p, const CVal& v, bool binary) {
  CResultText r;
  r.Prefix = v.TypeName;
  // Too wide for a number: with 8-bit cells it is shown as quoted text, otherwise it is an error,
  // which Describe may replace by an element count.
  if (v.IsRef && v.Info.TotalBits > 64) {
    if (v.Info.Width == 8) {
      r.Value = '"';
      r.Value += p.ReadText(v);
      r.Value += '"';
      return r;
    }
    throw CError("the value has " + std::to_string(v.Info.TotalBits) + " bits");
  }
  const std::int64_t n = p.Load(v);
  const unsigned bits = v.Bits ? v.Bits : 64;
  // Masked to the width so that the sign extension does not show in the hex and binary forms: a
  // signed 8-bit -1 becomes "-1 (0xFF)".
  const std::uint64_t u = bits >= 64 ? std::uint64_t(n) : std::uint64_t(n) & ((std::uint64_t{1} << bits) - 1);
  r.Value = (v.Signed ? std::to_string(n) : std::to_string(u)) + " (" + Hex(u, bits) + ")";
  if (binary) r.Value += " (" + Bin(u, bits) + ")";
  return r;
}

CResultText ErrorText(const std::exception& e) {
  CResultText r;
  r.Value = std::string(kEvalErrorMark) + e.what();
  return r;
}

// Tells whether a member name can stand in an expression without backticks; a leading digit also
// calls for them.
bool PlainName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; });
}

// The members of a record, else the elements of an array or of a resource of several
// elements, as expressions over the parent's text.
std::vector<CNodeInfo::CChild> ChildrenOf(const std::string& text, const CVal& v) {
  std::vector<CNodeInfo::CChild> children;
  if (!v.IsRef) return children;
  const esi::CTypeInfo* type = v.Info.TypeInfo;
  const esi::CComplexTypeInfo* c = type ? type->Complex : nullptr;
  // The parentheses keep the parent whole when it contains operators: without them, ".x" after "c
  // ? a : b" would apply to b alone.
  const std::string parent = "(" + text + ")";
  if (c && c->Fields && c->Count > 0 && !c->Element) {
    for (std::uint32_t k = 0; k < c->Count && children.size() < kMaxChildren; ++k) {
      const char* name = c->Fields[k].Name;
      if (!name || !*name) continue;
      const std::string n = name;
      children.push_back({n, parent + "." + (PlainName(n) ? n : "`" + n + "`")});
    }
    return children;
  }
  const esi::CTypeInfo* element = c ? c->Element : nullptr;
  const std::uint32_t bits = element && element->Size ? element->Size : (v.Info.Width ? v.Info.Width : 8);
  const std::uint64_t count = bits ? v.Info.TotalBits / bits : 0;
  // A single element would only repeat its parent, so it gets no child.
  if (count < 2) return children;
  for (std::uint64_t i = 0; i < count && children.size() < kMaxChildren; ++i) {
    const std::string index = "[" + std::to_string(i) + "]";
    children.push_back({index, parent + index});
  }
  return children;
}

}  // namespace

CResultText Evaluate(const std::string& text, IExpressionHandlers* handlers, bool binary) {
  // Checked up front because the parser uses the handler without testing it; with none, even a
  // plain number gives this error.
  if (!handlers) return ErrorText(std::runtime_error("no values"));
  try {
    CParser p(text, handlers);
    CVal v = p.Parse();
    return Format(p, v, binary);
  } catch (const std::exception& e) {
    return ErrorText(e);
  }
}

CNodeInfo Describe(const std::string& text, IExpressionHandlers* handlers, bool binary) {
  CNodeInfo n;
  if (!handlers) {
    n.Text = ErrorText(std::runtime_error("no values"));
    return n;
  }
  CVal v;
  try {
    CParser p(text, handlers);
    v = p.Parse();
    // Found before formatting, since the fallback below needs them: a 96-bit record in 32-bit
    // cells with three named fields cannot be formatted and shows "{3}". Without children the
    // error goes on to the outer handler.
    n.Children = ChildrenOf(text, v);
    try {
      n.Text = Format(p, v, binary);
    } catch (const std::exception&) {
      if (n.Children.empty()) throw;
      // An array or a record too wide for one number shows as its element count.
      n.Text.Prefix = v.TypeName;
      n.Text.Value = "{" + std::to_string(n.Children.size()) + "}";
      return n;
    }
    // Editing is offered under the conditions that Assign also checks, so calculated numbers and
    // constant values stay read-only.
    if (v.IsRef && v.Info.TotalBits <= 64 && !(v.Info.Flags & kConstantValue)) {
      const std::int64_t value = p.Load(v);
      const unsigned bits = v.Bits ? v.Bits : 64;
      // Plain decimal without the hex part, so Assign can parse the text again as it stands.
      n.Edit = v.Signed ? std::to_string(value)
                        : std::to_string(bits >= 64 ? std::uint64_t(value)
                                                    : std::uint64_t(value) & ((std::uint64_t{1} << bits) - 1));
      n.ReadOnly = false;
    }
  } catch (const std::exception& e) {
    // Drops children already collected, so a failed node carries nothing but its error.
    n = CNodeInfo{};
    n.Text = ErrorText(e);
  }
  return n;
}

// Returns an empty string on success and the marked error otherwise. The new value is itself an
// expression and is fully evaluated before WriteValue is called, so an error in it leaves the
// target untouched.
std::string Assign(const std::string& text, const std::string& valueText, IExpressionHandlers* handlers) {
  if (!handlers) return std::string(kEvalErrorMark) + "no values";
  try {
    CParser target(text, handlers);
    CVal place = target.Parse();
    if (!place.IsRef || place.Info.TotalBits > 64 || place.Info.TotalBits == 0 || (place.Info.Flags & kConstantValue))
      throw CError("the expression names no place to write");
    CParser source(valueText, handlers);
    const std::int64_t n = source.Load(source.Parse());
    char data[16] = {};
    std::uint64_t u = std::uint64_t(n);
    // Lowest byte first, matching how Load reads. All 8 bytes are passed whatever the size of the
    // place; its width goes along in info.
    for (std::size_t i = 0; i < 8; ++i) data[i] = char(std::uint8_t(u >> (8 * i)));
    dbg::CValueInfo info = place.Info;
    if (!handlers->WriteValue(&info, data)) throw CError("the value cannot be written");
  } catch (const std::exception& e) {
    return std::string(kEvalErrorMark) + e.what();
  }
  return {};
}

}  // namespace eval
