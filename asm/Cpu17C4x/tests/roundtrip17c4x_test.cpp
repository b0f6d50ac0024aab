// Every word the Cpu17C4x disassembler shows as an instruction assembles back to that word.
// The disassembler's text differs from the assembler's source syntax by design: numbers are
// bare hexadecimal or carry "0x" or "#", and MOVFP shows its peripheral register first. The
// lines are rewritten by those rules only, so any other difference is a fault of one side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/Cpu17C4x/tests/asm17c4x_util.h"
#include "disasm/tests/harness.h"
#include "simulators/Cpu17C4x/forms17C4x.h"

using namespace asmtest;

namespace {

class RoundTrip17 : public asm17::BackEnd17 {};

// A disassembled line in the assembler's syntax.
std::string ToSource(const std::string& line, const cpu17c4x::Form& form) {
  const std::size_t blank = line.find(' ');
  std::string out = line.substr(0, blank);
  std::vector<std::string> ops;
  if (blank != std::string::npos) {
    std::string rest = line.substr(line.find_first_not_of(' ', blank));
    std::size_t at = 0;
    while (at <= rest.size()) {
      std::size_t end = rest.find(", ", at);
      if (end == std::string::npos) end = rest.size();
      ops.push_back(rest.substr(at, end - at));
      at = end + 2;
    }
  }
  for (std::string& o : ops) {
    // "0x1A", "#1A" and bare "1A" or "0123" are hexadecimal; a lone digit (destination,
    // table selector) and a two-digit bit number read the same in decimal.
    // clang-format off
    if (o.rfind("0x", 0) == 0) o = "0" + o.substr(2) + "h";
    else if (o[0] == '#') o = "0" + o.substr(1) + "h";
    else if (o.size() >= 2 && form.fmt != cpu17c4x::Fmt::FB) o = "0" + o + "h";
    // clang-format on
  }
  if (form.op == cpu17c4x::Op::Movfp) std::swap(ops[0], ops[1]);
  for (std::size_t i = 0; i < ops.size(); ++i) out += (i ? ", " : " ") + ops[i];
  return out;
}

}  // namespace

TEST_F(RoundTrip17, EveryDisassembledWordAssemblesBack) {
  disasm::test::Disassembler d("Cpu17C4x(da).so", "Cpu17C4x");
  if (!d.Ok()) GTEST_SKIP() << "the Cpu17C4x disassembler is not built";
  std::string source;
  std::vector<std::uint16_t> words;
  std::vector<std::string> lines;
  for (unsigned w = 0; w < 0x10000; ++w) {
    const cpu17c4x::Form& f = cpu17c4x::FormOf(std::uint16_t(w));
    if (f.op == cpu17c4x::Op::Undefined) continue;  // data: nothing to read back
    const std::string line = d.Line({std::uint8_t(w), std::uint8_t(w >> 8)}, unsigned(words.size()));
    source += " " + ToSource(line, f) + "\n";
    words.push_back(std::uint16_t(w));
    lines.push_back(line);
  }
  ASSERT_EQ(words.size(), 0x10000u - 2043u);
  ASSERT_EQ(AsmText(source), "");
  ASSERT_EQ(image_.size(), 2 * words.size());
  // A word with bits the decoder does not show (TLRD and TLWT bit 8, the other nibble of
  // MOVLB and MOVLR, MOVLR's bit 8) comes back with those bits clear: it must still show
  // the same line. Every other word comes back as it was.
  int differing = 0;
  for (std::size_t a = 0; a < words.size(); ++a) {
    const std::uint16_t back = std::uint16_t(image_[2 * a] | image_[2 * a + 1] << 8);
    if (back == words[a]) continue;
    ++differing;
    const cpu17c4x::Fmt fmt = cpu17c4x::FormOf(words[a]).fmt;
    EXPECT_TRUE(fmt == cpu17c4x::Fmt::TF || fmt == cpu17c4x::Fmt::K4L || fmt == cpu17c4x::Fmt::K4H)
        << std::hex << words[a] << " came back as " << back;
    EXPECT_EQ(d.Line({std::uint8_t(back), std::uint8_t(back >> 8)}, unsigned(a)), lines[a]);
  }
  // TLRD and TLWT: 512 words each with bit 8 set; MOVLB 240, MOVLR 496 with other bits.
  EXPECT_EQ(differing, 512 * 2 + 240 + 496);
}
