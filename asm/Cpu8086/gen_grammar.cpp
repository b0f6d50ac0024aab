// Writes the Cpu8086 grammar from its hand-written head: the opcodes the head pushes are
// named there by mnemonic, "#<xlat>" or "#<rolb>" for the one row of the processor's table
// of forms with that mnemonic, "#<daa>" for an instruction only the assembler
// builds, "#<addb/RmRegDir>" for the row with that mnemonic and operand decoder, and taken
// from those tables. A row of one first byte gives that byte (with the size bit clear); a
// row of two bytes gives its first byte with the size bit clear and the number in the reg
// field (bits 5-3) of its second byte, the two numbers the shift, unary, multiply and
// increment actions take; "#<addb/RmImmSigned/reg>" gives the reg field alone.
// Usage: gen_grammar head.grm out.grm  (out = the filled head).
#include <cstddef>
#include <iterator>
#include <set>
#include <string>

#include "asm/engine/grammar_gen.h"
#include "simulators/Cpu8086/forms8086.h"

namespace {

// The fixed bits of a pattern's first byte (free bits clear), or -1 for a malformed one.
int FirstByte(const char* pattern) {
  int byte = 0;
  for (int i = 0; i < 8; ++i) {
    if (pattern[i] == '\0') return -1;
    byte = byte << 1 | (pattern[i] == '1');
  }
  return byte;
}

// The numbers a row pushes, or "" when it is not of one of the two shapes.
std::string CodesOf(const cpu8086::PatternRow& row) {
  const std::string p = row.Pattern;
  const int first = FirstByte(row.Pattern);
  if (first < 0) return {};
  if (p.size() == 8) return p.find('X') == std::string::npos ? grammargen::Hex(unsigned(first), 2) : "";
  if (p.size() != 16 || p.substr(0, 7).find_first_of("XW") != std::string::npos) return {};
  const std::string reg = p.substr(10, 3);
  if (reg.find_first_not_of("01") != std::string::npos) return {};
  return grammargen::Hex(unsigned(first), 2) + " #" + std::to_string(std::stoi(reg, nullptr, 2));
}

// The names of the operand decoders as the head writes them, in the order of Decoder.
const char* const kDecoderNames[] = {"Unknown", "RmRegDir", "RmReg",  "RmImmSigned", "RmImm", "RegImm", "AccImm",
                                     "AccMem",  "XchgAcc",  "RmWord", "RegWord",     "Rm",    "Lea",    "PortDx",
                                     "Rel8",    "Rel16",    "Imm8",   "Imm16",       "None"};
static_assert(std::size(kDecoderNames) == std::size_t(cpu8086::Decoder::None) + 1, "one name per decoder");

// "mnemonic/Decoder": the form's first byte (size bit clear); "mnemonic/Decoder/reg": the
// reg field of its second byte.
std::string QualifiedCodes(const std::string& key) {
  const std::size_t slash = key.find('/');
  const std::size_t second = key.find('/', slash + 1);
  const std::string decoder = key.substr(slash + 1, second == std::string::npos ? second : second - slash - 1);
  const bool reg = second != std::string::npos;
  if (reg && key.substr(second + 1) != "reg") return {};
  for (std::size_t d = 0; d < std::size(kDecoderNames); ++d) {
    if (decoder != kDecoderNames[d]) continue;
    const cpu8086::Encoding e = cpu8086::EncodingOf(key.substr(0, slash), cpu8086::Decoder(d));
    if (e.First < 0 || (reg && e.Reg < 0)) return {};
    return reg ? "#" + std::to_string(e.Reg) : grammargen::Hex(unsigned(e.First), 2);
  }
  return {};
}

bool Fill(std::string& head) {
  std::set<std::string> used;
  const bool filled = grammargen::FillCodes(head, [&](const std::string& key) -> std::string {
    if (key.find('/') != std::string::npos) return QualifiedCodes(key);
    const cpu8086::PatternRow* found = nullptr;
    for (const cpu8086::PatternRow& row : cpu8086::PatternTable) {
      if (key != row.Mnemonic) continue;
      if (found) {
        std::cerr << "gen_grammar: more than one form is \"" << key << "\"\n";
        return {};
      }
      found = &row;
    }
    if (found) return CodesOf(*found);
    for (const cpu8086::AssemblerOpcode& a : cpu8086::AssemblerOpcodes)
      if (key == a.Mnemonic) return used.insert(key), grammargen::Hex(a.Code, 2);
    return {};
  });
  if (!filled) return false;
  for (const cpu8086::AssemblerOpcode& a : cpu8086::AssemblerOpcodes) {
    if (used.count(a.Mnemonic)) continue;
    std::cerr << "gen_grammar: the grammar has no way to write \"" << a.Mnemonic << "\"\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return grammargen::Run(argc, argv, Fill, [](std::ostream&) { return true; });
}
