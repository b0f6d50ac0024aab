// AsmCpu8086 through asmcmd: chosen sources and their bytes or messages; every form the
// back end encodes against nasm; and the disassembler's lines read back by the assembler.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "asm/tests/backend_test.h"
#include "disasm/tests/harness.h"
#include "simulators/Cpu8086/forms8086.h"

using namespace asmtest;

namespace {

class Cpu8086Asm : public BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmCpu8086.so"; }

  // The bytes from `from` on, without the closing jump every program ends with.
  std::string Code(unsigned from) {
    Image code;
    for (const auto& [a, b] : image_)
      if (a >= from) code[a] = b;
    std::string text = Hex(code);
    if (text.size() >= 8 && text.compare(text.size() - 8, 8, "E9 FD FF") == 0)
      text.erase(text.size() - 8);
    else if (text == "E9 FD FF")
      text.clear();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

const std::string kRefused = "Инструкцию нельзя использовать с этими операндами";
const std::string kBadSize = "Неверная размерность операнда";
const std::string kMismatch = "Операнды должны иметь одинаковый размер";

// Variables before the code: b (a byte) at 100h, w (a word) at 101h; code from 103h.
const char* const kHead = " org 100h\nb: db 0\nw: dw 0\n";

// An error marker: the message is reported at the statement's last token.
std::string Error(const std::string& text) { return "E" + text; }

int LastTokenColumn(const std::string& line) {
  std::size_t i = line.size() - 1;
  if (!std::isalnum(static_cast<unsigned char>(line[i]))) return int(i + 1);
  while (i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1]))) --i;
  return int(i + 1);
}

TEST_F(Cpu8086Asm, EdgeCases) {
  struct Case {
    const char* source;
    const char* bytes;  // of the code from 103h
    std::string messages;
  } cases[] = {
      {" mov ax,bx\n add ax,bx\n test ax,bx", "8B C3 03 C3 85 C3", ""},
      {" mov ax,1234h", "B8 34 12", ""},
      {" mov al,300", "B0 2C", "2 4:9 Operand 300 not in range [-128..255]\n"},
      {" mov w,5", "C7 06 01 01 05 00", ""},
      {" mov b,-1\n mov al,b\n mov w,ax", "C6 06 00 01 FF 8A 06 00 01 89 06 01 01", ""},
      {" mov [bx],5", "", Error(kBadSize)},
      {" inc [bx]", "", Error(kBadSize)},
      {" push [bx]\n pop [bx]", "FF 37 8F 07", ""},
      {" mov [bp],ax\n mov ax,[bp+di]\n mov [1234h],al", "89 46 00 8B 03 88 06 34 12", ""},
      {" in al,dx\n out 60h,ax\n in ax,80h\n out dx,al", "EC E7 60 E5 80 EE", ""},
      {" in bl,dx", "", Error(kRefused)},
      {" shl ax,1\n shl ax,cl\n sal al,1\n rcr b,1", "D1 E0 D3 E0 D0 F0 D0 1E 00 01", ""},
      {" shl ax,2", "", Error(kBadSize)},
      {" je $+2+127", "74 7F", ""},
      {" je $+2+128", "74 80", "2 4:9 Operand 128 not in range [-128..127]\n"},
      {" jmp next\nnext:\n call next", "E9 00 00 E8 FD FF", ""},
      {" jmp ax", "", Error(kRefused)},
      {" jmp w\n call [bx]", "FF 26 01 01 FF 17", ""},
      {" push al", "", Error(kRefused)},
      {" lea al,w", "", Error(kRefused)},
      {" lea si,w\n lds di,[bx+si]\n les ax,[1000h]", "8D 36 01 01 C5 38 C4 06 00 10", ""},
      {" mov al,w", "", Error(kMismatch)},
      {" add w,1\n and b,0Fh\n test w,8000h\n cmp [bx],al", "81 06 01 01 01 00 80 26 00 01 0F F7 06 01 01 00 80 38 07",
       ""},
      {" xchg ax,bx\n xchg [si],cl\n xchg dl,[di]", "87 C3 86 0C 86 15", ""},
      {" mul bl\n idiv w\n neg ax\n not b", "F6 E3 F7 3E 01 01 F7 D8 F6 16 00 01", ""},
      {" int 21h\n ret\n ret 4\n aam\n aad\n rep\n movsb\n cld\n nop", "CD 21 C3 C2 04 00 D4 0A D5 0A F3 A4 FC 90", ""},
      {" dw 1234h, w\n db 'ab', 1\n dd 12345678h", "34 12 01 01 61 62 01 78 56 34 12", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string expected = c.messages;
    if (!expected.empty() && expected[0] == 'E')
      expected = "1 4:" + std::to_string(LastTokenColumn(c.source)) + " " + expected.substr(1) + "\n";
    EXPECT_EQ(AsmText(kHead + std::string(c.source) + "\n"), expected);
    if (expected.empty() || expected[0] == '2')
      EXPECT_EQ(Code(0x103), c.bytes);
    else
      EXPECT_FALSE(ObjectWritten());
  }
}

TEST_F(Cpu8086Asm, IncrementAndStackForms) {
  EXPECT_EQ(AsmText(std::string(kHead) + " inc ax\n dec bh\n dec w\n push si\n pop di\n"), "");
  EXPECT_EQ(Code(0x103), "40 FE CF FF 0E 01 01 56 5F");
}

// An unknown mnemonic is named at its own column, as the other back ends do.
TEST_F(Cpu8086Asm, UnknownMnemonicIsNamed) {
  EXPECT_EQ(AsmText(" nop\n jump 3\n nop\n"), "1 2:2 Unknown instruction or directive 'jump'\n");
  EXPECT_EQ(AsmText(" movv ax, 1\n"), "1 1:2 Unknown instruction or directive 'movv'\n");
}

// Every program ends in a near jump to itself, also an empty one.
TEST_F(Cpu8086Asm, ProgramEndsInALoop) {
  EXPECT_EQ(AsmText(" cseg at 200h\n"), "");
  EXPECT_EQ(Hex(image_), "E9 FD FF");
  EXPECT_EQ(image_.begin()->first, 0x200u);
  // No room left for the jump at the end of the 64 KB: an error, no object file.
  EXPECT_NE(AsmText(" cseg at 0FFFEh\n nop\n").find("segment bounds violation"), std::string::npos);
  EXPECT_FALSE(ObjectWritten());
}

// "end start" gives the program start, "$stack" the stack value: both written as entries
// of the code memory. A start that is no constant here is refused.
TEST_F(Cpu8086Asm, StartAndStackEntries) {
  ASSERT_EQ(AsmText(" cseg at 100h\n $stack 0FFFEh\nstart: nop\n end start\n"), "");
  const RunResult dump = RunProgram({ESIDUMP, "s.obj"}, dir_);
  EXPECT_NE(dump.out.find("+4=100 +8=\"%DefaultCodeMemory\""), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("+4=fffe +8=\"%DefaultStackMemory\""), std::string::npos) << dump.out;
  EXPECT_EQ(AsmText(" extrn far\n nop\n end far\n"), "1 3:6 Undefined argument of 'end'\n");
  EXPECT_EQ(AsmText(" extrn far\n $stack far\n"), "1 2:9 Undefined argument of 'org'\n");
}

// A DOS program: assembled, linked to Intel HEX and run on the processor model, which
// writes its text to the console (standard output here) and ends at INT 21h, 4Ch.
TEST_F(Cpu8086Asm, LinkedDosProgramRuns) {
  WriteFile(dir_ / "hello.asm",
            "        cseg  at 0\n"
            "start:  mov   ah, 40h            ; write to a handle\n"
            "        mov   bx, 1              ; the console\n"
            "        mov   cx, 6\n"
            "        mov   dx, msg\n"
            "        int   21h\n"
            "        mov   ax, 4C00h          ; exit with code 0\n"
            "        int   21h\n"
            "msg:    db    \"Hello\", 10\n"
            "        end\n");
  ASSERT_EQ(Asm({"hello.asm"}).status, 0);
  const RunResult link = RunProgram({Dist("linkcmd"), "-Phello.esi", "-HCODE=hex", "hello.obj"}, dir_);
  ASSERT_EQ(link.status, 0) << link.out;
  const RunResult run =
      RunProgram({SIMRUN, Dist("Devices/Cpu8086.so"), "hello.hex", "-q", "--no-dump", "-r", "AX,IP"}, dir_);
  EXPECT_EQ(run.out.rfind("Hello\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("exit code: 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("registers: AX=4C00 IP=0010"), std::string::npos) << run.out;
}

// ---------------------------------------------------------------- against nasm

std::string Disassembly(const std::string& ndisasm, const fs::path& dir, const std::string& bin) {
  const RunResult r = RunProgram({ndisasm, "-b", "16", "-o", "0x103", bin}, dir);
  std::string text;
  for (const std::string& line : disasm::test::Lines(r.out)) {
    if (line.size() <= 28) continue;
    std::string insn = line.substr(28);
    // TEST and XCHG read the same with their operands swapped (ours puts the first
    // register in the reg field, nasm the second).
    const std::size_t comma = insn.find(',');
    if ((insn.rfind("test ", 0) == 0 || insn.rfind("xchg ", 0) == 0) && comma != std::string::npos) {
      std::string a = insn.substr(5, comma - 5), b = insn.substr(comma + 1);
      if (b < a) std::swap(a, b);
      insn = insn.substr(0, 5) + a + "," + b;
    }
    text += insn + "\n";
  }
  return text;
}

// Each form in our syntax and in nasm's (nasm names the size of a memory operand where
// ours takes it from the variable). nasm picks other encodings for some of them (the
// register-to-register direction, the accumulator and sign-extended immediate forms); there
// the two are compared by what ndisasm reads from them.
TEST_F(Cpu8086Asm, FormsAgreeWithNasm) {
  if (!HaveTool("nasm") || !HaveTool("ndisasm"))
    GTEST_SKIP() << "nasm and ndisasm are not installed (Debian package nasm)";
  const std::string ndisasm = disasm::test::FindProgram("ndisasm");
  const std::string nasm = disasm::test::FindProgram("nasm");
  struct Form {
    const char* ours;
    const char* theirs;
  };
  std::vector<Form> forms = {
      // clang-format off
      {"mov ax,bx", nullptr}, {"mov bl,ah", nullptr}, {"mov ax,[bx+si]", nullptr}, {"mov [bp+di],cx", nullptr},
      {"mov dl,[si]", nullptr}, {"mov [di],dh", nullptr}, {"mov [bp],sp", nullptr}, {"mov ax,[1234h]", nullptr},
      {"mov [1234h],al", nullptr}, {"mov w,ax", "mov [w],ax"}, {"mov al,b", "mov al,[b]"},
      {"mov si,0FFFFh", nullptr}, {"mov ch,7Fh", nullptr}, {"mov w,1234h", "mov word [w],1234h"},
      {"mov b,80h", "mov byte [b],80h"},
      {"xchg ax,bx", nullptr}, {"xchg cl,[bx+di]", nullptr}, {"xchg [si],dx", nullptr},
      {"lea bx,[bp+si]", nullptr}, {"lea si,w", "lea si,[w]"}, {"lds ax,[bx]", nullptr}, {"les di,[1000h]", nullptr},
      {"in al,60h", nullptr}, {"in ax,dx", nullptr}, {"out 43h,al", nullptr}, {"out dx,ax", nullptr},
      {"push bp", nullptr}, {"pop dx", nullptr}, {"push [bx]", "push word [bx]"}, {"pop w", "pop word [w]"},
      {"inc cx", nullptr}, {"dec si", nullptr}, {"inc bl", nullptr}, {"dec w", "dec word [w]"}, {"inc b", "inc byte [b]"},
      {"mul cx", nullptr}, {"imul b", "imul byte [b]"}, {"div bl", nullptr}, {"idiv w", "idiv word [w]"},
      {"neg ax", nullptr}, {"not b", "not byte [b]"},
      {"int 21h", nullptr}, {"ret", nullptr}, {"ret 6", nullptr},
      {"jmp [bx]", "jmp word [bx]"}, {"call w", "call word [w]"}, {"call [1234h]", "call word [1234h]"},
      // clang-format on
  };
  const char* alu[] = {"add", "adc", "sub", "sbb", "cmp", "and", "or", "xor"};
  for (const char* m : alu) {
    static std::vector<std::string> keep;
    auto add = [&](const std::string& ours, const std::string& theirs) {
      keep.push_back(ours);
      const char* o = keep.back().c_str();
      keep.push_back(theirs);
      forms.push_back({o, theirs.empty() ? nullptr : keep.back().c_str()});
    };
    const std::string s = m;
    keep.reserve(1000);
    add(s + " ax,dx", "");
    add(s + " bl,[si]", "");
    add(s + " [bx+di],cl", "");
    add(s + " ax,1234h", "");
    add(s + " al,12h", "");
    add(s + " w,5", s + " word [w],strict word 5");
    add(s + " b,0F0h", s + " byte [b],0F0h");
  }
  forms.push_back({"test ax,bx", nullptr});
  forms.push_back({"test bl,[bx]", nullptr});
  forms.push_back({"test [bx],bl", nullptr});
  forms.push_back({"test al,1", nullptr});
  forms.push_back({"test w,1234h", "test word [w],1234h"});
  const char* shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sar"};
  for (const char* m : shifts) {
    static std::vector<std::string> keep2;
    keep2.reserve(100);
    const std::string s = m;
    keep2.push_back(s + " ax,1");
    forms.push_back({keep2.back().c_str(), nullptr});
    keep2.push_back(s + " bl,cl");
    forms.push_back({keep2.back().c_str(), nullptr});
    keep2.push_back(s + " w,cl");
    const char* o = keep2.back().c_str();
    keep2.push_back(s + " word [w],cl");
    forms.push_back({o, keep2.back().c_str()});
  }
  const char* plain[] = {"xlat",  "lahf",  "sahf",  "pushf", "popf",  "cbw",   "cwd",   "daa",   "das",
                         "aaa",   "aas",   "aam",   "aad",   "movsb", "movsw", "lodsb", "lodsw", "stosb",
                         "stosw", "cmpsb", "cmpsw", "scasb", "scasw", "into",  "clc",   "stc",   "cmc",
                         "cld",   "std",   "cli",   "sti",   "hlt",   "nop",   "rep",   "repne", "lock"};
  for (const char* p : plain) forms.push_back({p, nullptr});
  forms.push_back({"int3", "int3"});
  const char* branches[] = {"jl", "jge", "jg", "jle", "ja", "jbe", "jb",   "jae",  "je",    "jne",
                            "jp", "jnp", "jo", "jno", "js", "jns", "jcxz", "loop", "loope", "loopne"};
  for (const char* j : branches) {
    static std::vector<std::string> keep3;
    keep3.reserve(100);
    keep3.push_back(std::string(j) + " $-20h");
    forms.push_back({keep3.back().c_str(), nullptr});
  }
  forms.push_back({"jmp $+1000h", "jmp near $+1000h"});
  forms.push_back({"call $-10h", nullptr});

  std::size_t same = 0, sameMeaning = 0;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.ours);
    ASSERT_EQ(AsmText(std::string(kHead) + " " + f.ours + "\n"), "");
    const std::string ours = Code(0x103);
    WriteFile(dir_ / "n.asm",
              std::string("cpu 8086\norg 100h\nb: db 0\nw: dw 0\n") + (f.theirs ? f.theirs : f.ours) + "\n");
    const RunResult r = RunProgram({nasm, "-f", "bin", "-O0", "-o", "n.bin", "n.asm"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bin = ReadFile(dir_ / "n.bin");
    Image theirs;
    for (std::size_t i = 3; i < bin.size(); ++i) theirs[0x103 + unsigned(i - 3)] = std::uint8_t(bin[i]);
    if (Hex(theirs) == ours) {
      ++same;
      continue;
    }
    // Another encoding of the same instruction: ndisasm reads the same text from both.
    std::string oursBin = bin.substr(0, 3);
    Image mine;
    for (const auto& [a, v] : image_)
      if (a >= 0x103) oursBin += char(v);
    oursBin.erase(oursBin.size() - 3);  // the closing jump
    WriteFile(dir_ / "o.bin", oursBin.substr(3));
    WriteFile(dir_ / "t.bin", bin.substr(3));
    const std::string a = Disassembly(ndisasm, dir_, "o.bin"), t = Disassembly(ndisasm, dir_, "t.bin");
    EXPECT_EQ(a, t) << "ours " << ours << ", nasm " << Hex(theirs);
    if (a == t) ++sameMeaning;
  }
  EXPECT_GT(same, forms.size() / 2);
  RecordProperty("same_bytes", int(same));
  RecordProperty("same_meaning", int(sameMeaning));
}

// ---------------------------------------------------------------- decoder -> assembler

// A disassembled line in our assembler's syntax, or "" where the assembler has no way to
// write it (displacements, a memory operand without a size, LEA of a register, a jump
// through a register).
std::string AsSource(const std::string& line) {
  std::string m = line.substr(0, std::min<std::size_t>(6, line.size()));
  while (!m.empty() && m.back() == ' ') m.pop_back();
  std::string ops = line.size() > 6 ? line.substr(6) : "";
  if (m == "db" || ops.find(" + ") != std::string::npos) return "";
  std::string out;
  // Numbers: hexadecimal with a leading zero and the suffix h.
  for (std::size_t i = 0; i < ops.size();) {
    const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(ops[i - 1]));
    std::size_t j = i;
    while (j < ops.size() && std::isxdigit(static_cast<unsigned char>(ops[j]))) ++j;
    if (start && j > i && (j == ops.size() || !std::isalnum(static_cast<unsigned char>(ops[j])))) {
      out += "0" + ops.substr(i, j - i) + "h";
      i = j;
    } else {
      out += char(std::tolower(static_cast<unsigned char>(ops[i])));
      ++i;
    }
  }
  const bool memory = out.find('[') != std::string::npos;
  const bool hasRegister = out.find("[") == 0
                               ? out.find(", ") != std::string::npos && out.find(", 0") == std::string::npos
                               : !out.empty() && out[0] != '0' && out[0] != '[';
  static const char* const shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};
  const char last = m.empty() ? 0 : m.back();
  std::string base = m;
  if ((last == 'b' || last == 'w') && m != "jnb" && m != "jb" && m != "lahf" && m.size() >= 3)
    base = m.substr(0, m.size() - 1);
  for (const char* s : shifts) {
    if (base == s || base == std::string(s) + "c") {
      if (memory) return "";
      return std::string(s) + " " + out + (base == s ? ",1" : ",cl");
    }
  }
  if (base == "in" || base == "out") {
    const std::string acc = last == 'w' ? "ax" : "al";
    return base == "in" ? "in " + acc + "," + out : "out " + out + "," + acc;
  }
  if (m == "retn") return "ret " + out;
  static const char* const sized[] = {"mov", "xchg", "add", "adc", "sub",  "sbb", "cmp",  "and", "test", "or",
                                      "xor", "inc",  "dec", "mul", "imul", "div", "idiv", "neg", "not"};
  bool isSized = false;
  for (const char* s : sized) isSized |= base == s && m != base;
  if (!isSized) base = m;
  if (memory && !hasRegister && base != "push" && base != "pop" && base != "jmp" && base != "call") return "";
  if (base == "lea" && !memory) return "";
  // Jumps and calls through a register have no form in the assembler.
  if ((base == "jmp" || base == "call") && !memory && !out.empty() && out[0] != '0') return "";
  return out.empty() ? base : base + " " + out;
}

// TEST and XCHG mean the same with their operands swapped: both lines in one order.
std::string OperandsInOrder(const std::string& line) {
  const std::size_t comma = line.find(", ");
  if ((line.rfind("test", 0) != 0 && line.rfind("xchg", 0) != 0) || comma == std::string::npos) return line;
  std::string a = line.substr(6, comma - 6), b = line.substr(comma + 2);
  if (b < a) std::swap(a, b);
  return line.substr(0, 6) + a + ", " + b;
}

TEST_F(Cpu8086Asm, DisassembledLinesAssembleBack) {
  disasm::test::Disassembler d{"Cpu8086(da).so", "Cpu8086"};
  ASSERT_TRUE(d.Ok());
  // One instruction every 16 bytes from 1000h; the bytes after the key are fixed.
  std::string source;
  std::vector<std::pair<unsigned, std::string>> lines;
  unsigned address = 0x1000;
  for (const cpu8086::PatternRow& row : cpu8086::PatternTable) {
    cpu8086::ForEachKey(row, [&](unsigned key, bool, bool) {
      const unsigned second = key >> 8;
      // ModRM forms: every mod 0 and mod 3 r/m; other forms: a few second bytes.
      const bool modrm = row.Pattern[8] != '\0';
      if (modrm ? (second >> 6) == 1 || (second >> 6) == 2 : second != 0x00 && second != 0x7F && second != 0x80) return;
      if (address > 0xFF00) return;
      const std::string line = d.Line({std::uint8_t(key), std::uint8_t(second), 0x12, 0x34, 0x56, 0x78}, address);
      const std::string text = AsSource(line);
      if (text.empty()) return;
      char org[32];
      std::snprintf(org, sizeof org, " org 0%04Xh\n", address);
      source += org + std::string(" ") + text + "\n";
      lines.push_back({address, line});
      address += 16;
    });
  }
  ASSERT_GT(lines.size(), 1000u);
  const std::string messages = AsmText(source);
  if (!messages.empty()) {
    const int line = std::atoi(messages.c_str() + 2);
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = source.find('\n', at) + 1;
    FAIL() << messages << source.substr(at, source.find('\n', at) - at);
  }
  std::size_t mismatches = 0;
  for (const auto& [at, line] : lines) {
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < 6; ++i) {
      const auto found = image_.find(at + i);
      bytes.push_back(found == image_.end() ? 0 : found->second);
    }
    const std::string again = d.Line(bytes, at);
    if (OperandsInOrder(again) != OperandsInOrder(line) && ++mismatches <= 10)
      ADD_FAILURE() << disasm::test::Hex(at, 4) << ": \"" << line << "\" assembles to \"" << again << "\"";
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
