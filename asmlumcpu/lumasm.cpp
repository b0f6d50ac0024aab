/*
 * Turns Lumcpu source text into code bytes and a line table in one pass, and renders such bytes as
 * Intel HEX text. The parser pulls tokens from the scanner one at a time, without lookahead, and
 * matches them against the table of instruction forms. A jump to a label not yet defined gets a
 * placeholder byte and a fixup, settled after the last token. Scanner and parser share one
 * position, the end of the text consumed so far, so a token has to be consumed before a fault in
 * it is raised.
 */
#include "asmlumcpu/lumasm.h"

#include <cctype>
#include <map>

#include "simulators/Lumcpu/formsLumcpu.h"

namespace lumasm {
namespace {

using lumcpu::Opd;

enum class Tok { End, Mnemonic, Register, Align, NoAlign, Comma, Paren, Number, Address, LabelDef, Identifier };

// Reg counts for a Register token and Value for a Number or Address one, where the scanner has
// already checked that it fits a byte.
struct CToken {
  Tok Kind = Tok::End;
  std::string Text;  // mnemonic in lower case, identifier or label name
  Opd Reg = Opd::None;
  unsigned Value = 0;
};

bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
// The 99 for a character that is no hex digit is above every base, so a single comparison with the
// base rejects it.
int DigitValue(char c) {
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}
std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A mnemonic of the form table has to be listed here too: a word missing from the list scans as an
// identifier, and no statement can start with one.
constexpr std::string_view kMnemonics[] = {"mov", "push", "pop", "strst", "nop", "jmp", "jaz", "add",
                                           "sub", "daa",  "das", "and",   "or",  "xor", "not"};

class CScanner {
 public:
  explicit CScanner(std::string_view source) : Src(source) {}

  // Line and column after the last token read, for the errors found by the parser.
  std::int32_t Line() const { return LineNo + 1; }
  std::int32_t Column() const { return Col; }

  CToken Next() {
    const std::int32_t endLine = LineNo, endColumn = Col;
    SkipBlanks();
    CToken t;
    if (Pos >= Src.size()) {
      // A source that ends too early is reported just after its last token.
      LineNo = endLine;
      Col = endColumn;
      return t;
    }
    const char c = Src[Pos];
    if (IsAlpha(c)) return Word();
    if (IsDigit(c)) {
      const std::size_t at = Pos;
      t.Kind = Tok::Number;
      // Take runs before the body of NumberAt, so a number that is too big is reported at its end:
      // column 10 for "mov a, 256".
      t.Value = NumberAt(at, Take(NumberLength(at)));
      return t;
    }
    switch (c) {
      // clang-format off
      case ',': Take(1); t.Kind = Tok::Comma; return t;
      case '(': case ')': Take(1); t.Kind = Tok::Paren; return t;
      // clang-format on
      case '#': {
        // The digit must follow "#" directly. In "mov a, # 5" just the "#" is consumed and the
        // fault lies at column 8.
        const std::size_t n = Pos + 1 < Src.size() && IsDigit(Src[Pos + 1]) ? NumberLength(Pos + 1) : 0;
        if (!n) {
          Take(1);
          Fail("Wrong address base");
        }
        const std::size_t at = Pos + 1;
        Take(n + 1);
        t.Kind = Tok::Address;
        t.Value = NumberAt(at, n);
        return t;
      }
      case '@': {
        std::size_t end = Pos + 1;
        // The name runs to a blank, a comma or a line end, not to the first odd character, so that
        // the error text can quote the whole wrong name.
        while (end < Src.size() && Src[end] != ' ' && Src[end] != '\t' && Src[end] != ',' && Src[end] != '\n' &&
               Src[end] != '\r')
          ++end;
        const std::string name(Src.substr(Pos + 1, end - Pos - 1));
        Take(end - Pos);
        const std::string lower = Lower(name);
        if (lower != "r1" && lower != "r2") Fail("Unknow register " + name);
        t.Kind = Tok::Register;
        t.Reg = lower == "r1" ? Opd::AtR1 : Opd::AtR2;
        return t;
      }
      case '.':
        // A letter or digit right after the word rules the match out, so ".aligned" is not read as
        // ".align" followed by "ed".
        for (auto [word, kind] : {std::pair{std::string_view(".noalign"), Tok::NoAlign}, {".align", Tok::Align}}) {
          const std::size_t n = word.size();
          if (Lower(Src.substr(Pos, n)) == word && !(Pos + n < Src.size() && IsAlnum(Src[Pos + n]))) {
            Take(n);
            t.Kind = kind;
            return t;
          }
        }
        break;
      default: break;
    }
    Take(1);
    Fail("Unknown character");
  }

  [[noreturn]] void Fail(std::string text) const { throw CParseError{Line(), Col, std::move(text)}; }

 private:
  // Advances within one line: the text taken must hold no line feed, since LineNo and Col are
  // reset for that in SkipBlanks alone.
  std::size_t Take(std::size_t n) {
    Pos += n;
    Col += static_cast<std::int32_t>(n);
    return n;
  }

  void SkipBlanks() {
    while (Pos < Src.size()) {
      const char c = Src[Pos];
      if (c == '\n') {
        ++Pos;
        ++LineNo;
        Col = 0;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        Take(1);
      } else if (c == ';' || (c == '/' && Pos + 1 < Src.size() && Src[Pos + 1] == '/')) {
        while (Pos < Src.size() && Src[Pos] != '\n') Take(1);
      } else {
        return;
      }
    }
  }

  // A letter word: a keyword, an identifier, or with blanks and ":" after it a label
  // definition; the longest of them wins, a keyword over an identifier of equal length.
  CToken Word() {
    std::size_t end = Pos;
    while (end < Src.size() && IsAlnum(Src[end])) ++end;
    const std::string word(Src.substr(Pos, end - Pos));
    std::size_t colon = end;
    while (colon < Src.size() && (Src[colon] == ' ' || Src[colon] == '\t')) ++colon;
    CToken t;
    t.Text = word;
    if (colon < Src.size() && Src[colon] == ':') {
      Take(colon + 1 - Pos);
      t.Kind = Tok::LabelDef;
      return t;
    }
    Take(end - Pos);
    // Keywords match in any case, while labels and identifiers keep theirs, so "Loop" and "loop"
    // are two labels.
    const std::string lower = Lower(word);
    for (std::string_view m : kMnemonics)
      if (lower == m) {
        t.Kind = Tok::Mnemonic;
        t.Text = lower;
        return t;
      }
    static const std::pair<const char*, Opd> kRegisters[] = {
        {"a", Opd::A}, {"b", Opd::B}, {"r1", Opd::R1}, {"r2", Opd::R2}};
    for (auto [name, reg] : kRegisters)
      if (lower == name) {
        t.Kind = Tok::Register;
        t.Reg = reg;
        return t;
      }
    t.Kind = Tok::Identifier;
    return t;
  }

  // Length of the longest number form starting at a decimal digit at p.
  std::size_t NumberLength(std::size_t p) const {
    // Each number form is measured on its own and the longest wins, because suffix letters can
    // also be hex digits. In "0bh" the binary reading "0b" has length 2 and the hex reading "0bh"
    // length 3, so the value is 11. A suffix counts only directly after its run of digits: "18o"
    // gives just "18", and the "o" becomes the next token.
    auto run = [&](std::size_t from, auto digit) {
      std::size_t e = from;
      while (e < Src.size() && digit(Src[e])) ++e;
      return e - p;
    };
    auto suffixed = [&](std::size_t n, char s) {
      return p + n < Src.size() && std::tolower(static_cast<unsigned char>(Src[p + n])) == s ? n + 1 : 0;
    };
    auto isHex = [](char c) { return DigitValue(c) < 16; };
    std::size_t best = run(p, IsDigit);
    best = std::max(best, suffixed(best, 'd'));
    best = std::max(best, suffixed(run(p, [](char c) { return c == '0' || c == '1'; }), 'b'));
    best = std::max(best, suffixed(run(p, [](char c) { return c >= '0' && c <= '7'; }), 'o'));
    best = std::max(best, suffixed(run(p, isHex), 'h'));
    if (Src[p] == '0' && p + 2 < Src.size() && (Src[p + 1] == 'x' || Src[p + 1] == 'X') && isHex(Src[p + 2]))
      best = std::max(best, run(p + 2, isHex));
    return best;
  }

  // The value of the number text at p; above 255 is an error (reported after the token).
  unsigned NumberAt(std::size_t p, std::size_t n) const {
    std::string_view text = Src.substr(p, n);
    unsigned base = 10;
    // The 0x prefix is tested before the suffixes, as the final "d" of "0x1d" is a digit there and
    // not the decimal mark.
    if (text.size() > 2 && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      base = 16;
    } else if (!IsDigit(text.back())) {
      const char s = static_cast<char>(std::tolower(static_cast<unsigned char>(text.back())));
      base = s == 'h' ? 16 : s == 'o' ? 8 : s == 'b' ? 2 : 10;
      text.remove_suffix(1);
    }
    unsigned value = 0;
    for (char c : text) {
      value = value * base + static_cast<unsigned>(DigitValue(c));
      // Checked after each digit, so the value stays below 4096 and cannot overflow however long
      // the number is; leading zeros do no harm.
      if (value > 255) Fail("Number too big");
    }
    return value;
  }

  std::string_view Src;
  std::size_t Pos = 0;
  std::int32_t LineNo = 0;
  std::int32_t Col = 0;
};

class CParser {
 public:
  explicit CParser(std::string_view source) : Scan(source) {}

  CProgram Run() {
    // A label has to be followed by some token, be it a statement, a directive or another label;
    // one at the very end of the source is a fault.
    bool labelPending = false;
    for (CToken t = Scan.Next(); t.Kind != Tok::End; t = Scan.Next()) {
      labelPending = false;
      switch (t.Kind) {
        // clang-format off
        case Tok::LabelDef: Define(t.Text); labelPending = true; break;
        // clang-format on
        case Tok::Align: Aligned = true; break;
        case Tok::NoAlign: Aligned = false; break;
        case Tok::Mnemonic: Statement(t.Text); break;
        default: Syntax();
      }
    }
    if (labelPending) Syntax();
    // The map is ordered by code position, so of several unknown labels the one used first in the
    // code is reported. The operand is the byte after the opcode, which relies on label forms
    // being two bytes long.
    for (const auto& [position, name] : Fixups) {
      auto it = Labels.find(name);
      if (it == Labels.end()) throw CParseError{0, 0, "Unknown label " + name};
      Out.Code[position + 1] = it->second;
    }
    return std::move(Out);
  }

 private:
  [[noreturn]] void Syntax() const { Scan.Fail("Unknown instruction"); }

  void Define(const std::string& name) {
    if (Labels.count(name)) Scan.Fail("Duplicate label '" + name + "'");
    // Code addresses are one byte: a label past the 256 bytes of code memory could not be
    // the operand of a jump.
    if (Out.Code.size() > 0xFF) Scan.Fail("Label out of code memory '" + name + "'");
    Labels.emplace(name, static_cast<std::uint8_t>(Out.Code.size()));
  }

  // Tests one operand without regard to the other, so a wrong operand is reported at its own
  // token; whether the pair fits together is settled by FindForm in Statement.
  static bool Names(std::string_view mnemonic, int index, Opd shape) {
    for (const lumcpu::Form& f : lumcpu::kDefinedForms)
      if (mnemonic == f.mnemonic && (index == 0 ? f.o1 : f.o2) == shape) return true;
    return false;
  }

  // Reads an operand and gives its shape; the operand byte or jump target is kept.
  Opd Operand(const std::string& mnemonic, int index, std::uint8_t& byte, std::string& label) {
    const CToken t = Scan.Next();
    Opd shape = Opd::None;
    // clang-format off
    if (t.Kind == Tok::Register) shape = t.Reg;
    else if (t.Kind == Tok::Number) shape = Opd::Imm;
    else if (t.Kind == Tok::Address) shape = Opd::Dir;
    else if (t.Kind == Tok::Identifier) shape = Opd::Label;
    // clang-format on
    if (shape == Opd::None || !Names(mnemonic, index, shape)) Syntax();
    // Both operands share this one byte, so a statement can carry a single number or address.
    if (shape == Opd::Imm || shape == Opd::Dir) byte = static_cast<std::uint8_t>(t.Value);
    if (shape == Opd::Label) label = t.Text;
    return shape;
  }

  void Statement(const std::string& mnemonic) {
    std::uint8_t byte = 0;
    std::string label;
    Opd o1 = Opd::None, o2 = Opd::None;
    // Operands are read only while the mnemonic has no form for those read so far. No token of the
    // next statement is touched, which lets "nop nop" stand on one line.
    if (!lumcpu::FindForm(mnemonic)) {
      o1 = Operand(mnemonic, 0, byte, label);
      if (!lumcpu::FindForm(mnemonic, o1)) {
        if (Scan.Next().Kind != Tok::Comma) Syntax();
        o2 = Operand(mnemonic, 1, byte, label);
      }
    }
    const lumcpu::Form* form = lumcpu::FindForm(mnemonic, o1, o2);
    if (!form) Syntax();
    if (o1 == Opd::Label) {
      auto it = Labels.find(label);
      if (it != Labels.end())
        byte = it->second;
      else {
        byte = 0xFF;
        // The key is the address of the opcode, so this must come before the instruction is
        // appended.
        Fixups.emplace(Out.Code.size(), label);
      }
    }
    // Taken before the next token is scanned, while the scanner still stands on the line of this
    // statement's last token.
    Out.Lines.push_back({static_cast<std::uint32_t>(Scan.Line()), static_cast<std::uint32_t>(Out.Code.size())});
    // The second byte starts at zero, the code of nop, and so serves as the padding in alignment
    // mode.
    std::uint8_t bytes[2] = {0, 0};
    const unsigned n = lumcpu::Encode(*form, byte, bytes);
    // In alignment mode every instruction takes two bytes, a one-byte one padded with nop.
    const unsigned length = Aligned ? 2 : n;
    // The code memory holds 256 bytes: an instruction (or its operand byte) past its end
    // could not be loaded, and its address would not fit a jump's operand.
    if (Out.Code.size() + length > 0x100) Scan.Fail("Instruction out of code memory");
    Out.Code.insert(Out.Code.end(), bytes, bytes + length);
  }

  CScanner Scan;
  CProgram Out;
  // Changes the length of later instructions and does not move the current address: in "nop .align
  // daa" the daa still starts at address 1.
  bool Aligned = false;
  std::map<std::string, std::uint8_t> Labels;
  std::map<std::size_t, std::string> Fixups;
};

}  // namespace

CProgram Assemble(std::string_view source) { return CParser(source).Run(); }

// Each record holds the byte count, a 16-bit address, type 00, the data and a checksum. The
// address field limits the code to 64 KB; empty code gives the end record alone.
std::string HexImage(const std::vector<std::uint8_t>& code, const char* eol) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t at = 0; at < code.size(); at += 16) {
    const std::size_t count = std::min<std::size_t>(16, code.size() - at);
    unsigned sum = 0;
    out += ':';
    auto put = [&](unsigned byte) {
      out += kDigits[(byte >> 4) & 15];
      out += kDigits[byte & 15];
      sum += byte;
    };
    put(static_cast<unsigned>(count));
    put(static_cast<unsigned>(at >> 8) & 0xFF);
    put(static_cast<unsigned>(at) & 0xFF);
    put(0);
    for (std::size_t i = 0; i < count; ++i) put(code[at + i]);
    // The checksum brings the sum of the record's bytes to 0 modulo 256. One byte 01 at address
    // 10h sums to 01+00+10+00+01 = 12h and gives EE; the outer mask turns 100h into 00 when the
    // sum is already a multiple of 256.
    put((0x100 - (sum & 0xFF)) & 0xFF);
    out += eol;
  }
  out += ":00000001FF";
  out += eol;
  return out;
}

}  // namespace lumasm
