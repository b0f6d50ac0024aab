/*
 * Checks the way from Intel HEX text to a program in memory. Text is decoded into a 64 KB buffer,
 * files are looked up beside the source name and refused if unsuitable, and a model is loaded from
 * them. The binary info image is parsed into segments and a list of variables. Tests that need
 * files work in a directory named after the process and remove it at their end.
 */
#include "seqtor/seqimages.h"
#include "seqtor/seqmodel.h"
#include "tools/dev/testsupport/childprocess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace seqtor;
namespace fs = std::filesystem;

namespace {

fs::path TempDir(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("seqtor_") + name + "_" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
void WriteAll(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// No buffer size is passed on, so each caller brings SeqImageBytes bytes.
bool Read(const std::string& text, std::vector<uint8_t>& buffer) {
  return ReadHexText(text.data(), text.size(), buffer.data());
}

TEST(SeqImages, RecordEdgeTable) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    uint32_t at;
    std::vector<uint8_t> bytes;
  };
  // A failed read still leaves what came before the fault: without an end record 1 and 2 are
  // stored, and text broken off in the data has stored 0x11. Four bytes at 0xFFFE keep 1 and 2; 3
  // and 4 would lie beyond 0xFFFF.
  const Case cases[] = {
      {"first character not a colon", " x:0100000001FE\n:00000001FF", false, 0, {0xEE}},
      {"no end record", ":020010000102EB\n", false, 0x10, {1, 2}},
      {"type 02 is data at its address", ":02002002ABCD00\n:00000001FF", true, 0x20, {0xAB, 0xCD}},
      {"type 10 fails", ":01003010AA00\n:00000001FF", false, 0x30, {0xEE}},
      {"wrong checksum accepted", ":0100400077FF\n:00000001FF", true, 0x40, {0x77}},
      {"blanks and tabs inside records", " : 01 0050 00 \t 5A 00 \r\n:00000001FF", true, 0x50, {0x5A}},
      {"broken off in the data", ":0400600011", false, 0x60, {0x11, 0xEE}},
      {"bytes past 64 KB dropped", ":04FFFE0001020304F5\n:00000001FF", true, 0xFFFE, {1, 2}},
      {"empty file", "", false, 0, {0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0xEE marks bytes that the reader has not written.
    std::vector<uint8_t> buffer(SeqImageBytes, 0xEE);
    EXPECT_EQ(Read(c.text, buffer), c.ok);
    for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(buffer[c.at + i], c.bytes[i]) << i;
  }
}

TEST(SeqImages, EqualToSrecCatOverEveryLineEnd) {
  if (!testsupport::HaveProgram("srec_cat")) GTEST_SKIP() << "srec_cat not installed";
  fs::path dir = TempDir("srec");
  std::mt19937 rng(44);
  std::string bytes(40000, '\0');
  for (char& c : bytes) c = char(rng());
  WriteAll(dir / "in.bin", bytes);
  testsupport::ChildOptions inDir;
  inDir.Folder = dir;
  ASSERT_TRUE(testsupport::RunChild({"srec_cat", "in.bin", "-binary", "-offset", "0x123", "-o", "in.hex", "-intel",
                                     "-disable=exec-start-address"},
                                    inDir)
                  .Ok() &&
              testsupport::RunChild({"srec_cat", "in.hex", "-intel", "-o", "out.bin", "-binary"}, inDir).Ok());
  std::string lf = ReadAll(dir / "in.hex"), bin = ReadAll(dir / "out.bin");
  // The binary starts at address 0 with zeros in the gap before 0x123, so its 291 + 40000 = 40291
  // bytes copy straight to the front of the image.
  std::vector<uint8_t> want(SeqImageBytes, 0);
  std::copy(bin.begin(), bin.end(), want.begin());
  // none has no line ends at all, so records can be told apart only by their colons and length
  // fields.
  std::string crlf, none;
  for (char c : lf) {
    if (c == '\n')
      crlf += "\r\n";
    else
      crlf += c, none += c;
  }
  for (const std::string* text : {&lf, &crlf, &none}) {
    std::vector<uint8_t> buffer(SeqImageBytes, 0);
    EXPECT_TRUE(Read(*text, buffer));
    EXPECT_TRUE(buffer == want);
  }
  fs::remove_all(dir);
}

TEST(SeqImages, FileNamesAndLoading) {
  EXPECT_EQ(ImageFileName("/a/prog.asm", ".hex"), "/a/prog.hex");
  // A dot in a directory name starts no suffix: nothing is cut here, .dat is added.
  EXPECT_EQ(ImageFileName("/a.b/prog", ".dat"), "/a.b/prog.dat");
  std::vector<uint8_t> buffer(SeqImageBytes);
  EXPECT_FALSE(ReadHexFile("/" + std::string(300, 'x') + ".asm", ".hex", buffer.data()));

  fs::path dir = TempDir("load");
  std::string src = (dir / "prog.asm").string();
  // Code word 1 = 0x04030201; data cells 3 and 4 = 1.
  WriteAll(dir / "prog.hex", ":08000000000000000102030400\n:00000001FF\n");
  auto model = std::make_unique<CSeqModel>();
  // Code goes in before the data file is missed, so false does not mean an untouched model. Bytes
  // 4 to 7 of the record form word 1, low byte first; its checksum of 00 does not match, which the
  // reader accepts.
  EXPECT_FALSE(model->LoadProgram(src));  // no data image: the code is already in
  EXPECT_EQ(model->Code()[1], 0x04030201u);
  WriteAll(dir / "prog.dat", ":020003000101F9\n:00000001FF\n");
  // No .inf file was written, so LoadProgram succeeds without one.
  EXPECT_TRUE(model->LoadProgram(src));
  EXPECT_EQ(model->Data()[3], 1);
  EXPECT_EQ(model->Data()[4], 1);
  fs::remove_all(dir);
}

// Only a regular file of a size an image can have is read: a FIFO is refused without waiting
// for a writer, a device or an oversized file without reading it.
TEST(SeqImages, OnlyRegularFilesOfAnImagesSizeAreRead) {
  fs::path dir = TempDir("kinds");
  const std::string src = (dir / "prog.asm").string();
  std::vector<uint8_t> buffer(SeqImageBytes);
  ASSERT_EQ(mkfifo((dir / "prog.inf").c_str(), 0600), 0);
  EXPECT_FALSE(ReadHexFile(src, ".inf", buffer.data()));
  // The check has to follow the link: its target is a device whose data never end.
  fs::create_symlink("/dev/zero", dir / "prog.dat");
  EXPECT_FALSE(ReadHexFile(src, ".dat", buffer.data()));
  // An end record after MaxHexFileBytes of blanks: the records fit, the file does not.
  {
    std::ofstream big(dir / "prog.hex", std::ios::binary);
    big << std::string(MaxHexFileBytes, ' ') << ":00000001FF\n";
  }
  EXPECT_FALSE(ReadHexFile(src, ".hex", buffer.data()));
  fs::resize_file(dir / "prog.hex", 0);
  // The same name now reads, so it was the size that caused the refusal.
  WriteAll(dir / "prog.hex", ":00000001FF\n");
  EXPECT_TRUE(ReadHexFile(src, ".hex", buffer.data()));
  fs::remove_all(dir);
}

// With terminate false the zero byte that closes the list is left out, for images that must be
// refused.
std::vector<uint8_t> InfoImage(std::initializer_list<uint32_t> head,
                               std::initializer_list<std::pair<std::string, std::pair<uint32_t, uint32_t>>> vars,
                               bool terminate = true) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  for (uint32_t v : head) put(v);
  for (auto& v : vars) {
    b.insert(b.end(), v.first.begin(), v.first.end());
    b.push_back(0);
    put(v.second.first);
    put(v.second.second);
  }
  if (terminate) b.push_back(0);
  return b;
}

TEST(SeqImages, InfoLayoutFieldByField) {
  // Each segment starts where the one before ends: 100 + 16 = 116, 116 + 8 = 124. Cell 107 is
  // therefore a register, and 116, the first cell after them, is not.
  auto image = InfoImage({100, 16, 116, 8, 124, 9, 133, 2, 135, 40, 175, 64},
                         {{"acc", {100, 8}}, {"x", {116, 8}}, {"result", {124, 9}}});
  CSeqInfo info;
  ASSERT_TRUE(ParseInfo(image.data(), image.size(), info));
  EXPECT_EQ(info.regs.address, 100u);
  EXPECT_EQ(info.regs.length, 16u);
  EXPECT_EQ(info.in.address, 116u);
  EXPECT_EQ(info.out.length, 9u);
  EXPECT_EQ(info.bi.address, 133u);
  EXPECT_EQ(info.consts.length, 40u);
  EXPECT_EQ(info.arrays.address, 175u);
  ASSERT_EQ(info.vars.size(), 3u);
  EXPECT_EQ(info.vars[0].name, "acc");
  EXPECT_EQ(info.vars[0].address, 100u);
  EXPECT_EQ(info.vars[0].size, 8u);  // cells 100 .. 107
  EXPECT_TRUE(info.regs.Holds(107));
  EXPECT_FALSE(info.regs.Holds(116));
  EXPECT_EQ(info.vars[2].name, "result");
  EXPECT_EQ(info.vars[2].size, 9u);

  // A zero at offset 48: an empty list.
  auto empty = InfoImage({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {});
  // info still holds three variables from the parse above, so this also shows that the old list is
  // dropped.
  ASSERT_TRUE(ParseInfo(empty.data(), empty.size(), info));
  EXPECT_TRUE(info.vars.empty());
}

TEST(SeqImages, InfoListsStayInsideTheBuffer) {
  auto image = InfoImage({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {{"a", {1, 2}}, {"bb", {3, 4}}}, false);
  CSeqInfo info;
  // Every cut of the image, including one without the list's end, reads inside the buffer.
  for (size_t cut = 0; cut <= image.size(); cut++) {
    // The image has 48 + 10 + 11 = 69 bytes, and even its full length fails without the closing
    // zero. Each cut gets a vector of its exact size, so a read past the cut leaves the vector.
    std::vector<uint8_t> part(image.begin(), image.begin() + long(cut));
    EXPECT_FALSE(ParseInfo(part.data(), part.size(), info)) << cut;
    EXPECT_LE(info.vars.size(), 2u);
  }
  // A name that never ends.
  std::vector<uint8_t> noEnd(48, 0);
  // 100 letters and no zero: the search for the name's end has to stop at byte 148.
  noEnd.insert(noEnd.end(), 100, 'n');
  EXPECT_FALSE(ParseInfo(noEnd.data(), noEnd.size(), info));
}

}  // namespace
