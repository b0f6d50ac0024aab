// Intel HEX images: the reader against objcopy, extended address records, malformed lines
// with their messages, the line file, and the writer read back through srec_cat.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "run_doubles.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

// Checks the loading and writing of Intel HEX images on an 8051 processor. Record builds lines
// with correct checksums, the tests write them into the desktop's folder and load them, and then
// compare the code memory and the collected messages. The Hex fixture clears the code memory
// before each test, so bytes an image leaves alone must read as zero. Where objcopy or srec_cat is
// installed, it serves as an independent second opinion on the format.
std::string Record(unsigned type, unsigned address, const std::vector<std::uint8_t>& data) {
  char b[16];
  // Address bits above 16 need no mask here, because only the low byte of the sum is used in the
  // end.
  unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string line = ":";
  std::snprintf(b, sizeof b, "%02X%04X%02X", unsigned(data.size()), address & 0xFFFF, type);
  line += b;
  for (std::uint8_t d : data) {
    std::snprintf(b, sizeof b, "%02X", d);
    line += b;
    sum += d;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. For type 4 with data 00 01 the sum
  // is 2 + 4 + 1 = 7, which gives F9. The outer mask turns 100h into 00 when the sum's low byte is
  // already 0.
  std::snprintf(b, sizeof b, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + b;
}

std::vector<std::uint8_t> ReadBinary(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which the callers' size checks catch.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Have(const char* tool) { return testsupport::HaveProgram(tool); }

struct Hex : ::testing::Test {
  RunDesktop D;
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!fs::exists(D.Folder + "/Devices/Cpu8051.so")) GTEST_SKIP() << "Cpu8051.so not built";
    D.Load("cpu", "Cpu8051");
    // A known start: the code memory cleared.
    std::vector<std::uint8_t> zero(D.Cpu().GetCodeMemory()->Count, 0);
    ASSERT_TRUE(D.Tracer().WriteMemoryWords("%DefaultCodeMemory", 0, 0, zero.data(), std::uint32_t(zero.size())));
  }
};

TEST_F(Hex, ImageMatchesObjcopy) {
  if (!Have("objcopy")) GTEST_SKIP() << "objcopy (binutils) is missing";
  std::string text;
  std::uint8_t x = 7;
  auto bytes = [&](int n) {
    std::vector<std::uint8_t> v;
    // x carries on from call to call (7, 60h, E5h and so on), so the records differ and data
    // loaded at the wrong place shows up.
    for (int i = 0; i < n; ++i) v.push_back(x = std::uint8_t(x * 13 + 5));
    return v;
  };
  // This line ends in CR LF and the next in LF alone; the reader has to take both.
  text += Record(0, 0x0000, bytes(16)) + "\r\n";
  text += Record(0, 0x0010, bytes(5)) + "\n";
  text += Record(4, 0, {0x00, 0x00}) + "\n";  // linear base 0
  text += Record(0, 0x0123, bytes(32)) + "\n";
  text += Record(2, 0, {0x00, 0x40}) + "\n";    // segment 40h: base 400h
  text += Record(0, 0x0010, bytes(16)) + "\n";  // lands at 410h
  text += Record(3, 0, {0, 0, 0, 0}) + "\n";    // start address: no effect
  text += Record(0, 0x0000, {}) + "\n";         // an empty data record
  text += ":00000001FF\n";
  D.Write("image.hex", text);
  ASSERT_TRUE(D.Loader().LoadCode("image.hex")) << ::testing::PrintToString(D.Messages.Lines);
  ASSERT_EQ(testsupport::RunChild({"objcopy", "-I", "ihex", "-O", "binary", D.Path("image.hex"), D.Path("image.bin")})
                .ExitStatus(),
            0);
  const auto expected = ReadBinary(D.Path("image.bin"));
  // The last data record starts at 410h and holds 16 bytes, so the image ends at 420h. objcopy
  // fills the gaps between records with zeros, which matches the cleared memory.
  ASSERT_EQ(expected.size(), 0x420u);
  const auto code = D.Code();
  ASSERT_GE(code.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), code.begin()));
  EXPECT_TRUE(std::all_of(code.begin() + long(expected.size()), code.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Hex, ExtendedAddressBeyondTheMemoryIsRefusedNotWrapped) {
  // Upper half 1 sets the base to 10000h. An address cut to 16 bits would land at 0, which is why
  // byte 0 is checked below.
  D.Write("high.hex", Record(4, 0, {0x00, 0x01}) + "\n" + Record(0, 0x0000, {1, 2, 3, 4}) + "\n:00000001FF\n");
  EXPECT_FALSE(D.Loader().LoadCode("high.hex"));
  const auto code = D.Code();
  EXPECT_EQ(code[0], 0);  // the first bytes are not overwritten
  EXPECT_TRUE(D.Messages.Has("8|0|cpu||Address 10000 lies outside the memory Code Memory"));
}

// Each fixture holds one good record, the bad line and the end record.
TEST_F(Hex, MalformedLinesGiveTheirMessages) {
  const std::string good = Record(0, 0x20, {0xAA, 0xBB});
  std::string sumHigh = Record(0, 0x30, {1, 2});
  // Raises the last checksum digit by one: this record ends in CB and becomes CC. A record ending
  // in 9 would not do here, as the next character after 9 is a colon and no hexadecimal digit.
  sumHigh.back() = sumHigh.back() == 'F' ? '0' : char(sumHigh.back() + 1);
  std::string lower = Record(0, 0x40, {0xAB, 0xCD});
  // Only the data digits change, so this case shows that lower-case digits are refused.
  for (char& c : lower) c = char(std::tolower(c));
  const struct {
    std::string Bad;
    std::string Text;
  } cases[] = {
      {":0000", "Line is too short"},
      {"0200300001020DX", "Line does not begin with \":\""},
      {lower, "Bad hexadecimal digit"},
      {":0G00300001020D", "Bad hexadecimal digit"},
      {Record(0, 0x30, {1, 2}) + " ", "Line length does not match its byte count"},
      {sumHigh, "Checksum error"},
      {Record(4, 0, {1}), "Bad extended address record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bad);
    // The messages pile up over the cases, and the count below expects those of one load.
    D.Messages.Lines.clear();
    D.Write("bad.hex", good + "\n" + c.Bad + "\n:00000001FF\n:garbage after the end\n");
    EXPECT_FALSE(D.Loader().LoadCode("bad.hex"));
    // Exactly two messages, the bad line's and the summary, also show that the garbage after the
    // end record is not read.
    ASSERT_EQ(D.Messages.Lines.size(), 2u) << ::testing::PrintToString(D.Messages.Lines);
    // The 2 is the number of the bad line, which follows the good record.
    EXPECT_EQ(D.Messages.Lines[0], "8|2|cpu|bad.hex|" + c.Text);
    EXPECT_EQ(D.Messages.Lines[1], "0|0|cpu|bad.hex|1 lines rejected");
    EXPECT_EQ(D.Code()[0x20], 0xAA);  // the good record still loads
  }
  D.Messages.Lines.clear();
  EXPECT_FALSE(D.Loader().LoadCode("missing.hex"));
  EXPECT_EQ(D.Messages.Lines, std::vector<std::string>{"0|0|cpu|missing.hex|Cannot read the file"});
}

TEST_F(Hex, FifosAreRefusedWithoutWaitingForAWriter) {
  // Nobody ever writes into these: a reader that opened them blocking would never return.
  ASSERT_EQ(mkfifo(D.Path("pipe.hex").c_str(), 0600), 0);
  // The debug information is asked for by the image's name but read from the .dbg file beside it,
  // so both names need a pipe.
  ASSERT_EQ(mkfifo(D.Path("pipe.dbg").c_str(), 0600), 0);
  EXPECT_FALSE(D.Loader().LoadCode("pipe.hex"));
  EXPECT_EQ(D.Messages.Lines, std::vector<std::string>{"0|0|cpu|pipe.hex|Cannot read the file"});
  EXPECT_FALSE(D.Loader().LoadDebugInfo("pipe.hex"));
}

TEST_F(Hex, LineFileWithoutSourceAreas) {
  D.Write("prog.hex", Record(0, 0, {0, 0, 0, 0, 0, 0}) + "\n:00000001FF\n");
  // Appends a number as four bytes, lowest first.
  auto word = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
  };
  std::string dbg;
  word(dbg, 4), word(dbg, 12), word(dbg, 0), word(dbg, 10), word(dbg, 2), word(dbg, 11);
  dbg += "tail";  // an incomplete pair is ignored
  D.Write("prog.dbg", dbg);
  ASSERT_TRUE(D.Loader().LoadCode("prog.hex"));
  ASSERT_TRUE(D.Loader().LoadDebugInfo("prog.hex"));
  ASSERT_EQ(D.Loader().GetLineCount(), 3);
  EXPECT_EQ(D.Loader().GetLineInfo(0, 2, true)->Line, 11u);
  EXPECT_EQ(D.Loader().GetLineInfo(0, 3, true), nullptr);
  EXPECT_EQ(D.Loader().GetLineInfo(0, 3, false)->Line, 11u);
  EXPECT_EQ(D.Loader().GetLineInfo(0, 100, false)->Line, 12u);
  // The lines belong to the image: a breakpoint on one of them reaches the processor.
  CSourceLineInfo* file = D.Loader().GetLineInfo("prog.hex");
  ASSERT_NE(file, nullptr);
  dbg::CLineInfo** line = D.Loader().GetLineInfo(file, 12);
  ASSERT_NE(line, nullptr);
  D.Tracer().SwitchSourceBreak(line);
  EXPECT_TRUE(D.Cpu().IsBreakpoint(D.Cpu().GetCodeMemory(), 0, 4));
  // Freeing the line records takes the breakpoint off the processor, while the tracer keeps it by
  // file name and line.
  D.Loader().FreeDebugInfo();
  EXPECT_FALSE(D.Cpu().IsBreakpoint(D.Cpu().GetCodeMemory(), 0, 4));
  EXPECT_NE(D.Tracer().GetExtraLineInfo("prog.hex", 12), nullptr);
}

TEST_F(Hex, WriterReadsBackThroughSrecCat) {
  std::vector<std::uint8_t> words(40);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = std::uint8_t(i * 7 + 1);
  std::vector<std::uint8_t> high(36);
  for (std::size_t i = 0; i < high.size(); ++i) high[i] = std::uint8_t(0xF0 - i);
  ASSERT_FALSE(D.Loader().WriteHEXFile(0, words.data(), 1, 1));  // no file open
  ASSERT_TRUE(D.Loader().CreateHEXFile("out.hex"));
  // Address and count are in words of the given size: 20 words from 100h are 40 bytes from byte
  // address 200h.
  ASSERT_TRUE(D.Loader().WriteHEXFile(0x100, words.data(), 20, 2));
  // 16-bit words from word 7FF8h: the bytes cross the 64 KB boundary.
  ASSERT_TRUE(D.Loader().WriteHEXFile(0x7FF8, high.data(), 18, 2));
  ASSERT_TRUE(D.Loader().CloseHEXFile());
  std::ifstream in(D.Path("out.hex"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // The two digits after the header are taken from the text itself, so this checks only the count,
  // address and type of the first record.
  EXPECT_EQ(text.substr(0, 11), ":10020000" + text.substr(9, 2));
  // The 40 bytes are split into records of 16, 16 and 8, at 200h, 210h and 220h.
  EXPECT_NE(text.find("\r\n:10021000"), std::string::npos);
  EXPECT_NE(text.find("\r\n:08022000"), std::string::npos);
  // Word 7FF8h is byte FFF0h, so 16 bytes fit below 10000h and the rest needs a new upper address
  // half of 1.
  EXPECT_NE(text.find("\r\n:020000040001F9\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
  if (!Have("srec_cat")) GTEST_SKIP() << "srec_cat (srecord) is missing";
  ASSERT_EQ(
      testsupport::RunChild({"srec_cat", D.Path("out.hex"), "-Intel", "-o", D.Path("out.bin"), "-Binary"}).ExitStatus(),
      0);
  const auto bin = ReadBinary(D.Path("out.bin"));
  // The binary starts at address 0, so offsets in it equal byte addresses and its size is FFF0h
  // plus the 36 bytes of the second block.
  ASSERT_EQ(bin.size(), 0xFFF0u + high.size());
  EXPECT_TRUE(std::equal(words.begin(), words.end(), bin.begin() + 0x200));
  EXPECT_TRUE(std::equal(high.begin(), high.end(), bin.begin() + 0xFFF0));
}

}  // namespace
