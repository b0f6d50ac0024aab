// The table of instruction forms against an outside assembler: one instruction of every
// form is written from the table (mnemonic and operand kinds) and assembled by sdas8051
// and sdld. The linked image must hold the table's opcode and operand bytes at their
// positions, and the listing the table's length and cycle count (AJMP and ACALL get
// their opcode only at link time, so the listing's cycles do not apply to them).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>

#include "simulators/Cpu8051/forms8051.h"
#include "simulators/Cpu8051/tests/ucsim.h"

namespace cpu8051::test {
namespace {

namespace fs = std::filesystem;

// Operand values: every operand of a form gets a distinct byte so its position shows.
struct Written {
  std::string text;
  uint8_t byteAt[3] = {0, 0, 0};  // expected byte at positions 1 and 2 (index 1, 2)
  bool check[3] = {false, false, false};
};

Written writeForm(int op, unsigned address) {
  const Form& f = kForms[size_t(op)];
  Written w;
  std::string name = f.name;
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  w.text = name;
  const Opd ops[3] = {f.o1, f.o2, f.o3};
  const uint8_t pos[3] = {f.p1, f.p2, f.p3};
  uint8_t nextDirect = 0x31;
  for (int i = 0; i < 3 && ops[i] != Opd::None; ++i) {
    std::string t;
    const uint8_t p = pos[i];
    auto expect = [&](uint8_t v) {
      if (p) w.byteAt[p] = v, w.check[p] = true;
    };
    switch (ops[i]) {
      case Opd::A: t = "a"; break;
      case Opd::AB: t = "ab"; break;
      case Opd::C: t = "c"; break;
      case Opd::DPTR: t = "dptr"; break;
      case Opd::R: t = "r" + std::to_string(op & 7); break;
      // clang-format off
      case Opd::IR: case Opd::XIR: t = "@r" + std::to_string(op & 1); break;
      case Opd::Dir: t = hex(nextDirect); expect(nextDirect++); break;
      case Opd::Imm: t = "#0x41"; expect(0x41); break;
      case Opd::Bit: t = "0x22"; expect(0x22); break;
      case Opd::NBit: t = "/0x23"; expect(0x23); break;
      case Opd::Rel: t = "."; expect(uint8_t(-int(f.len))); break;
      // clang-format on
      case Opd::Addr11: {
        const unsigned target = ((address + f.len) & 0xF800) | unsigned((op >> 5) << 8) | 0x44;
        t = hex(target, 4);
        expect(0x44);
        break;
      }
      // clang-format off
      case Opd::Addr16: t = "0x1234"; expect(0x12); w.byteAt[2] = 0x34, w.check[2] = true; break;
      case Opd::Imm16: t = "#0x1234"; expect(0x12); w.byteAt[2] = 0x34, w.check[2] = true; break;
      // clang-format on
      case Opd::AtADptr: t = "@a+dptr"; break;
      case Opd::AtAPc: t = "@a+pc"; break;
      case Opd::AtDptr: t = "@dptr"; break;
      case Opd::None: break;
    }
    w.text += (i == 0 ? " " : ",") + t;
  }
  return w;
}

TEST(Cpu8051Forms, TableAgreesWithTheAssembler) {
  const std::string sdas = findProgram("sdas8051"), sdld = findProgram("sdld");
  if (sdas.empty() || sdld.empty()) GTEST_SKIP() << "sdas8051 or sdld not installed (package sdcc)";
  const fs::path dir = fs::temp_directory_path() / ("cpu8051-forms-" + std::to_string(getpid()));
  fs::create_directories(dir);

  // One instruction per line at known addresses (each form on its own 8-byte slot).
  std::ostringstream src;
  src << "        .area CODE (ABS)\n";
  std::vector<Written> written(256);
  for (int op = 0; op < 256; ++op) {
    if (kForms[size_t(op)].op == Op::Undefined) continue;
    const unsigned address = unsigned(op) * 8;
    written[size_t(op)] = writeForm(op, address);
    src << "        .org " << hex(address, 4) << "\n        " << written[size_t(op)].text << "\n";
  }
  const std::string asmFile = (dir / "forms.asm").string();
  writeFile(asmFile, src.str());
  ASSERT_EQ(runProgram({sdas, "-plosgff", (dir / "forms.rel").string(), asmFile}, "", (dir / "as.log").string()), 0)
      << readFile((dir / "as.log").string());
  ASSERT_EQ(runProgram({sdld, "-i", (dir / "forms.ihx").string(), (dir / "forms.rel").string()}, "",
                       (dir / "ld.log").string()),
            0)
      << readFile((dir / "ld.log").string());
  std::vector<uint8_t> image;
  ASSERT_TRUE(readIntelHex(readFile((dir / "forms.ihx").string()), image));

  // Listing lines: "      000808 75 31 41         [24]   12         mov 0x31,#0x41".
  std::istringstream lst(readFile((dir / "forms.lst").string()));
  std::string line;
  int seen = 0;
  while (std::getline(lst, line)) {
    std::istringstream in(line);
    std::string addrText;
    if (!(in >> addrText) || addrText.size() != 6) continue;
    char* end = nullptr;
    const unsigned address = unsigned(std::strtoul(addrText.c_str(), &end, 16));
    if (*end != 0 || address % 8 != 0) continue;
    std::vector<uint8_t> bytes;
    std::string tok;
    unsigned clocks = 0;
    while (in >> tok) {
      if (tok.size() == 2 && std::isxdigit(static_cast<unsigned char>(tok[0])) &&
          std::isxdigit(static_cast<unsigned char>(tok[1]))) {
        bytes.push_back(uint8_t(std::stoul(tok, nullptr, 16)));
      } else {
        if (tok.front() == '[') clocks = unsigned(std::stoul(tok.substr(1)));
        break;
      }
    }
    if (bytes.empty() || clocks == 0) continue;
    const int op = int(address / 8);
    const Form& f = kForms[size_t(op)];
    SCOPED_TRACE(written[size_t(op)].text);
    ASSERT_EQ(image[address], op);
    EXPECT_EQ(bytes.size(), f.len);
    if (f.o1 != Opd::Addr11) {
      EXPECT_EQ(clocks, 12u * f.cycles);
    }
    for (int p = 1; p < 3; ++p) {
      if (written[size_t(op)].check[p]) {
        EXPECT_EQ(image[address + unsigned(p)], written[size_t(op)].byteAt[p]) << p;
      }
    }
    ++seen;
  }
  EXPECT_EQ(seen, 255);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cpu8051::test
