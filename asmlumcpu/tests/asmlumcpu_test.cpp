// asmLumcpu: the language and its encoding through the instruction table, the message
// records of faulty sources, and the program's files: names, HEX, ESI, failures, and a
// program assembled and run on the Lumcpu plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asmlumcpu/lumasm.h"
#include "objfile/esi.h"
#include "simulators/Lumcpu/formsLumcpu.h"
#include "toolmsg/tool_message.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fault in the source leaves here as a CParseError, so a caller that expects one has to catch
// it.
Bytes Code(const std::string& source) { return lumasm::Assemble(source).Code; }

// Pairs small sources with their exact bytes. Among them are a statement split over two lines,
// several statements on one line, and jumps both back and forward: in "jmp done nop nop nop done:
// nop" the jump takes two bytes and the nops three, so done is 5.
TEST(LumasmEncoding, SyntaxCases) {
  struct Case {
    const char* source;
    Bytes code;
  } cases[] = {
      {"", {}},
      {"; only a comment\n\n// another\n   \r\n", {}},
      {"nop nop", {0x00, 0x00}},
      {"mov a,\n 5", {0x01, 0x05}},
      {"loop: jmp loop", {0x20, 0x00}},
      {"jmp done nop nop nop done: nop", {0x20, 0x05, 0x00, 0x00, 0x00, 0x00}},
      {"x: y: nop jmp y jmp x", {0x00, 0x20, 0x00, 0x20, 0x00}},
      {"lbl\t :nop jmp lbl", {0x00, 0x20, 0x00}},
      {".align mov a, b mov b, 7", {0x0E, 0x00, 0x0D, 0x07}},
      {".ALIGN nop .noalign nop daa", {0x00, 0x00, 0x00, 0x3A}},
      {"MOV A, 0FFH", {0x01, 0xFF}},
      {"mov a, 255", {0x01, 0xFF}},
      {"mov a, 200d", {0x01, 200}},
      {"mov a, 0x10", {0x01, 0x10}},
      {"mov a, 0X1f", {0x01, 0x1F}},
      {"mov a, 1010b", {0x01, 0x0A}},
      {"mov a, 17o", {0x01, 0x0F}},
      {"mov a, 12h", {0x01, 0x12}},
      {"mov a, 000255", {0x01, 0xFF}},
      {"mov a, #0x20", {0x08, 0x20}},
      {"mov a, @R2 mov @r1, a", {0x0A, 0x0B}},
      {"nop: nop", {0x00}},                // a keyword with ":" is a label
      {"pusha: jmp pusha", {0x20, 0x00}},  // a keyword inside an identifier
      {"a1: nop jmp a1", {0x00, 0x20, 0x00}},
      {"Loop: nop loop: nop jmp loop jmp Loop", {0x00, 0x00, 0x20, 0x01, 0x20, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Caught for each case, so that a source refused by mistake shows its message and position and
    // the remaining cases still run.
    try {
      EXPECT_EQ(Code(c.source), c.code);
    } catch (const lumasm::CParseError& e) {
      ADD_FAILURE() << e.Text << " at " << e.Line << ":" << e.Column;
    }
  }
}

// Builds a statement from each row of the form table and compares the assembler's bytes with a
// direct call of Encode. A form added to the table is covered without a change here, provided its
// mnemonic is known to the scanner.
TEST(LumasmEncoding, EveryFormEncodesAsTheTable) {
  for (const lumcpu::Form& f : lumcpu::kDefinedForms) {
    std::string text = std::string(f.mnemonic);
    std::string sep = " ";
    for (lumcpu::Opd o : {f.o1, f.o2}) {
      if (o == lumcpu::Opd::None) continue;
      std::string operand = lumcpu::OperandText(o);
      // These three shapes stand for values, so a concrete operand replaces the table's text;
      // registers keep the text from OperandText. The number has to begin with a digit, or it
      // would scan as an identifier.
      if (o == lumcpu::Opd::Imm) operand = "5Ah";
      if (o == lumcpu::Opd::Dir) operand = "#5Ah";
      if (o == lumcpu::Opd::Label) operand = "here";
      text += sep + operand;
      sep = ", ";
    }
    SCOPED_TRACE(text);
    std::uint8_t expected[2] = {};
    // The expected operand is 1 for a label, because the one-byte nop in front puts "here" at
    // address 1; other values are the 5Ah written in the text.
    const unsigned n = lumcpu::Encode(f, f.o1 == lumcpu::Opd::Label ? 1 : 0x5A, expected);
    const lumasm::CProgram p = lumasm::Assemble("nop here: " + text);
    // The first byte is the leading nop and is left out of the comparison.
    EXPECT_EQ(Bytes(p.Code.begin() + 1, p.Code.end()), Bytes(expected, expected + n));
    ASSERT_EQ(p.Lines.size(), 2u);
    EXPECT_EQ(p.Lines[1].Address, 1u);
  }
}

TEST(LumasmEncoding, LineTableHoldsTheLineOfEachStatementsLastToken) {
  const lumasm::CProgram p = lumasm::Assemble("nop\n\nmov a,\n 3 .align\nlbl: daa\n");
  ASSERT_EQ(p.Lines.size(), 3u);
  const std::pair<unsigned, unsigned> expected[] = {{1, 0}, {4, 1}, {5, 3}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(p.Lines[i].Line, expected[i].first) << i;
    EXPECT_EQ(p.Lines[i].Address, expected[i].second) << i;
  }
}

// The column is the number of characters consumed on the line when the fault is raised, which is
// the 1-based column of the last character of the offending token. Unknown labels are found after
// the whole source is read and have position 0, 0. "FFh" starts with a letter and is an
// identifier, not a number, and "12b" splits into the number 12 and the register b.
TEST(LumasmErrors, FirstFaultWithItsPositionAndText) {
  struct Case {
    const char* source;
    int line, column;
    const char* text;
  } cases[] = {
      {"mov a, 256", 1, 10, "Number too big"},
      {"   mov a, 300", 1, 13, "Number too big"},
      {"mov a, 0x100", 1, 12, "Number too big"},
      {"mov a, #256", 1, 11, "Number too big"},
      {"mov a, # 5", 1, 8, "Wrong address base"},
      {"nop\n $", 2, 2, "Unknown character"},
      {"nop / nop", 1, 5, "Unknown character"},
      {"mov a, @r3", 1, 10, "Unknow register r3"},
      {"mov @ALPHA, a", 1, 10, "Unknow register ALPHA"},
      {"nop\nlbl: nop\nnop\nnop\nlbl: nop", 5, 4, "Duplicate label 'lbl'"},
      {"loop: nop jmp LOOP", 0, 0, "Unknown label LOOP"},
      {"jmp a1 jmp b1 a1: nop", 0, 0, "Unknown label b1"},
      {"nop\nend:", 2, 4, "Unknown instruction"},
      {"nop\nend: ; nothing follows\n\n", 2, 4, "Unknown instruction"},
      {"jmp 5", 1, 5, "Unknown instruction"},
      {"mov b, #5", 1, 9, "Unknown instruction"},
      {"add a, #1", 1, 9, "Unknown instruction"},
      {"push b", 1, 6, "Unknown instruction"},
      {"mov a, 18o", 1, 10, "Unknown instruction"},
      {"mov a, 12b", 1, 10, "Unknown instruction"},
      {"mov a 5", 1, 7, "Unknown instruction"},
      {"FFh", 1, 3, "Unknown instruction"},
      {"nop: nop jmp nop", 1, 16, "Unknown instruction"},
      {"mov a,", 1, 6, "Unknown instruction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      lumasm::Assemble(c.source);
      // Reached only when nothing was thrown; it records the failure and lets the loop go on to
      // the next case.
      ADD_FAILURE() << "assembled";
    } catch (const lumasm::CParseError& e) {
      EXPECT_EQ(e.Text, c.text);
      EXPECT_EQ(e.Line, c.line);
      EXPECT_EQ(e.Column, c.column);
    }
  }
}

TEST(LumasmErrors, LabelPastTheCodeMemoryIsRefused) {
  std::string source;
  for (int i = 0; i < 127; ++i) source += "mov a, 1\n";
  source += "nop\nlast: nop\n";
  EXPECT_EQ(Code(source).size(), 256u) << "a label at 255 is the last one that fits";
  try {
    lumasm::Assemble(source + "far: nop\njmp far");
    ADD_FAILURE() << "assembled";
  } catch (const lumasm::CParseError& e) {
    EXPECT_EQ(e.Text, "Label out of code memory 'far'");
    EXPECT_EQ(e.Line, 130);
  }
}

// The code memory's 256 bytes hold the whole instruction: one at 255 whose operand byte
// would land at 256 is refused at its line, as is everything past it.
TEST(LumasmErrors, InstructionPastTheCodeMemoryIsRefused) {
  std::string source;
  for (int i = 0; i < 127; ++i) source += "mov a, 1\n";
  // After 254 bytes each tail crosses the limit in its own way. A two-byte instruction starts at
  // 255; a one-byte one at 255 is padded to two by .align; and a nop follows code that already
  // fills the 256 bytes. The lines count the 127 before the tail, so the second line of a tail is
  // 129.
  const struct {
    const char* tail;
    int line;
  } kCases[] = {{"nop\nmov a, 5\n", 129}, {"nop\n.align\nmov a, b\n", 130}, {"mov a, 2\nnop\n", 129}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    try {
      lumasm::Assemble(source + c.tail);
      ADD_FAILURE() << "assembled";
    } catch (const lumasm::CParseError& e) {
      EXPECT_EQ(e.Text, "Instruction out of code memory");
      EXPECT_EQ(e.Line, c.line);
    }
  }
}

// Covers empty code, one short record, and 17 bytes, which split into a full record and a record
// of one byte at address 0010.
TEST(LumasmHex, RecordsOfSixteenBytesThenTheEndRecord) {
  EXPECT_EQ(lumasm::HexImage({}), ":00000001FF\n");
  EXPECT_EQ(lumasm::HexImage({0x00}), ":0100000000FF\n:00000001FF\n");
  const std::string seventeen = lumasm::HexImage(Bytes(17, 0x01));
  std::istringstream lines(seventeen);
  std::string line;
  std::vector<std::string> records;
  while (std::getline(lines, line)) records.push_back(line);
  ASSERT_EQ(records.size(), 3u);
  // The count 10h and sixteen bytes of 01 add up to 20h, so the checksum is E0.
  EXPECT_EQ(records[0], ":1000000001010101010101010101010101010101E0");
  EXPECT_EQ(records[1], ":0100100001EE");
  EXPECT_EQ(records[2], ":00000001FF");
}

// The program's runs, each in a fresh folder.
class AsmLumcpuProgram : public ::testing::Test {
 protected:
  // The process id and the test name keep runs that go on at the same time apart. The folder is
  // removed first, as one left by an interrupted run with the same id would bring in old files.
  void SetUp() override {
    const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Dir = fs::temp_directory_path() / ("asmlumcpu-" + std::to_string(getpid()) + "-" + test);
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  struct Result {
    int status = -1;
    std::string out;
  };
  // Runs a program in the test folder; its output and errors together.
  Result Run(const std::vector<std::string>& args) const {
    testsupport::ChildOptions options;
    options.Folder = Dir;
    options.MergeErrors = true;
    const testsupport::ChildResult child = testsupport::RunChild(args, options);
    Result r;
    r.out = child.Out;
    r.status = child.ExitStatus();
    return r;
  }
  // Makes the parent folders too, for names such as "dir.v1/prog.lumcpu". The stream is a
  // temporary that closes at the end of its statement, so the text is on disk before a program is
  // run on it. Binary mode keeps line ends as given.
  void Write(const std::string& name, const std::string& text) const {
    fs::create_directories((Dir / name).parent_path());
    std::ofstream(Dir / name, std::ios::binary) << text;
  }
  // A file that does not exist reads as an empty string, so a test that expects an empty file has
  // to check separately that it exists.
  std::string Read(const std::string& name) const {
    std::ifstream f(Dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  std::vector<toolmsg::CToolMessageRecord> Messages(const std::string& name) const {
    return toolmsg::ParseRecords(Read(name));
  }
  // The one error record of a message file.
  void ExpectOneError(const std::string& errName, int line, int column, const std::string& text) const {
    const auto records = Messages(errName);
    // Guards the access to the first record. A failed ASSERT leaves this helper alone, and the
    // calling test carries on.
    ASSERT_EQ(records.size(), 1u) << errName;
    EXPECT_EQ(records[0].kind, toolmsg::kKindError);
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].column, column);
    EXPECT_EQ(records[0].text, text);
  }

  fs::path Dir;
};

// The folder "dir.v1" has a dot of its own: cutting the path at the wrong dot would give
// "dir.hex", which is checked to be absent. A HEX file named on the command line ends its records
// in CR LF and replaces the default one, so prog.hex is removed first to show that it is not
// written again.
TEST_F(AsmLumcpuProgram, OutputsTakeTheFilesOwnName) {
  Write("prog.lumcpu", "nop");
  Write("dir.v1/prog.lumcpu", "nop");
  EXPECT_EQ(Run({ASMLUMCPU, "./prog.lumcpu"}).status, 0);
  EXPECT_EQ(Run({ASMLUMCPU, "dir.v1/prog.lumcpu"}).status, 0);
  for (const char* name : {"prog.err", "prog.esi", "dir.v1/prog.err", "dir.v1/prog.esi"})
    EXPECT_TRUE(fs::exists(Dir / name)) << name;
  EXPECT_EQ(Read("prog.err"), "");
  EXPECT_EQ(Read("prog.hex"), ":0100000000FF\n:00000001FF\n");
  EXPECT_EQ(Read("dir.v1/prog.hex"), Read("prog.hex"));
  EXPECT_FALSE(fs::exists(Dir / "dir.hex"));

  fs::remove(Dir / "prog.hex");
  EXPECT_EQ(Run({ASMLUMCPU, "prog.lumcpu", "out.hex"}).status, 0);
  EXPECT_EQ(Read("out.hex"), ":0100000000FF\r\n:00000001FF\r\n");
  EXPECT_FALSE(fs::exists(Dir / "prog.hex"));
}

// Each case makes two of the four names, source, message file, HEX and ESI, the same file. In the
// last one they differ in spelling, as the source is given with "./" and the HEX file without, so
// comparing the strings would miss it.
TEST_F(AsmLumcpuProgram, AnOutputThatIsTheSourceIsRefusedAndNothingIsWritten) {
  const struct {
    std::vector<std::string> Args;
    const char* Source;
  } cases[] = {
      {{"p.lumcpu", "p.lumcpu"}, "p.lumcpu"},  // the HEX file named on the command line
      {{"p.hex"}, "p.hex"},                    // the default HEX file
      {{"p.esi"}, "p.esi"},
      {{"p.err"}, "p.err"},
      {{"./q.lumcpu", "q.err"}, "q.lumcpu"},  // two outputs that are one file
  };
  for (const auto& c : cases) {
    Write(c.Source, "nop");
    std::vector<std::string> args{ASMLUMCPU};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Result r = Run(args);
    EXPECT_NE(r.status, 0) << c.Source;
    EXPECT_NE(r.out.find("would overwrite"), std::string::npos) << r.out;
    EXPECT_EQ(Read(c.Source), "nop") << c.Source;
    for (const char* ext : {".hex", ".esi", ".err"}) {
      // The source may itself have one of the output extensions. That name is skipped, since the
      // file is there by right and its content was checked above.
      const std::string output = fs::path(c.Source).replace_extension(ext).string();
      if (output != c.Source) {
        EXPECT_FALSE(fs::exists(Dir / output)) << output;
      }
    }
    // The cases share the stem "p", so a p.hex left behind would look like an output written by
    // the next one.
    fs::remove(Dir / c.Source);
  }
}

TEST_F(AsmLumcpuProgram, WrongArgumentCountPrintsUsage) {
  const Result none = Run({ASMLUMCPU});
  // The program returns -1, of which the parent process sees the low eight bits, 255.
  EXPECT_EQ(none.status, 255);
  EXPECT_EQ(none.out, "Wrong number of parameters!\n./asmLumcpu input.lumcpu [output.hex]\n");
  // A wrong command line writes nothing: what would be the message file may be a source.
  EXPECT_FALSE(fs::exists(Dir / ".err"));
  Write("w.err", "nop");
  // With four arguments the count is wrong, and the message file of "w.err" would be w.err itself,
  // so writing one would destroy the source. The single entry counted in the folder shows that
  // b.hex was not made either.
  EXPECT_EQ(Run({ASMLUMCPU, "w.err", "b.hex", "c"}).status, 255);
  EXPECT_EQ(Read("w.err"), "nop");
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), {}), 1);
}

// Outputs standing as links or FIFOs are replaced by new files, never written through or
// waited on.
TEST_F(AsmLumcpuProgram, OutputsReplaceLinksAndFifosInsteadOfWritingThroughThem) {
  Write("p.lumcpu", "nop");
  // The link targets hold known text, which would change if an output were written through its
  // link. The targets are relative to the folder of the link, not to the working folder.
  for (const char* f : {"h", "e", "l"}) Write(std::string("victim/") + f, "precious");
  fs::create_symlink("victim/h", Dir / "p.hex");
  fs::create_symlink("victim/e", Dir / "p.esi");
  fs::create_symlink("victim/l", Dir / "esi.log");
  ASSERT_EQ(mkfifo((Dir / "p.err").c_str(), 0600), 0);
  EXPECT_EQ(Run({ASMLUMCPU, "p.lumcpu"}).status, 0);
  for (const char* f : {"h", "e", "l"}) EXPECT_EQ(Read(std::string("victim/") + f), "precious") << f;
  // symlink_status does not follow links, so a link that is still in place fails here even though
  // its target is a regular file.
  for (const char* f : {"p.hex", "p.esi", "esi.log", "p.err"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / f))) << f;
  EXPECT_EQ(Read("p.hex"), ":0100000000FF\n:00000001FF\n");
  EXPECT_EQ(Read("p.err"), "");
  // The second run has FIFOs at two other outputs. Nobody reads from them, so a program that
  // opened one for writing would hang; that the run comes back at all is part of the check.
  for (const char* f : {"p.hex", "esi.log"}) {
    fs::remove(Dir / f);
    ASSERT_EQ(mkfifo((Dir / f).c_str(), 0600), 0);
  }
  EXPECT_EQ(Run({ASMLUMCPU, "p.lumcpu"}).status, 0);
  EXPECT_EQ(Read("p.hex"), ":0100000000FF\n:00000001FF\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir / "esi.log")));
}

// The HEX file has to exist and be empty, so that no image of an earlier run is taken for this
// one. The ESI file is missing because the program returns before it gets to write it.
TEST_F(AsmLumcpuProgram, SourceFaultGivesOneRecordAndAnEmptyHex) {
  Write("bad.lumcpu", "nop\nmov a, 300\n");
  EXPECT_EQ(Run({ASMLUMCPU, "bad.lumcpu"}).status, 1);
  ExpectOneError("bad.err", 2, 10, "Number too big");
  EXPECT_TRUE(fs::exists(Dir / "bad.hex"));
  EXPECT_EQ(Read("bad.hex"), "");
  EXPECT_FALSE(fs::exists(Dir / "bad.esi"));

  Write("undef.lumcpu", "jmp nowhere");
  EXPECT_EQ(Run({ASMLUMCPU, "undef.lumcpu"}).status, 1);
  ExpectOneError("undef.err", 0, 0, "Unknown label nowhere");
  EXPECT_EQ(Read("undef.hex"), "");
}

// A missing source still leaves a message file, with its record at position 0, 0 as no line is to
// blame. The FIFO has no writer, so opening it to read would block.
TEST_F(AsmLumcpuProgram, MissingSourceIsAnError) {
  EXPECT_EQ(Run({ASMLUMCPU, "absent.lumcpu"}).status, 1);
  ExpectOneError("absent.err", 0, 0, "Cannot open absent.lumcpu");
  EXPECT_FALSE(fs::exists(Dir / "absent.esi"));
  // A FIFO is no source: refused at once, not waited on.
  ASSERT_EQ(mkfifo((Dir / "pipe.lumcpu").c_str(), 0600), 0);
  EXPECT_EQ(Run({ASMLUMCPU, "pipe.lumcpu"}).status, 1);
  ExpectOneError("pipe.err", 0, 0, "Cannot open pipe.lumcpu");
}

// The library is looked for in the program's own folder, so a lone copy of the program cannot load
// it. The HEX file is written before the ESI file and is therefore complete although the run ends
// with status 1.
TEST_F(AsmLumcpuProgram, MissingObjectFileLibraryIsReported) {
  // A copy of the program in a folder without the library beside it.
  fs::copy_file(ASMLUMCPU, Dir / "asmLumcpu");
  Write("prog.lumcpu", "nop");
  const Result r = Run({"./asmLumcpu", "prog.lumcpu"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error loading Esilib.so");
  ExpectOneError("prog.err", 0, 0, "Error loading Esilib.so");
  EXPECT_FALSE(fs::exists(Dir / "prog.esi"));
  EXPECT_EQ(Read("prog.hex"), ":0100000000FF\n:00000001FF\n");
}

TEST_F(AsmLumcpuProgram, UnwritableEsiFileIsReported) {
  Write("prog.lumcpu", "nop");
  // A folder standing at the ESI file's name cannot be replaced by a file, which makes the save
  // fail.
  fs::create_directories(Dir / "prog.esi");
  const Result r = Run({ASMLUMCPU, "prog.lumcpu"});
  EXPECT_EQ(r.status, 1);
  ExpectOneError("prog.err", 0, 0, "Error writing prog.esi");
}

TEST_F(AsmLumcpuProgram, LabelPastTheCodeMemoryWritesNoRecord) {
  std::string source;
  for (int i = 0; i < 128; ++i) source += "mov a, 1\n";
  Write("big.lumcpu", source + "far: jmp far\n");
  EXPECT_EQ(Run({ASMLUMCPU, "big.lumcpu"}).status, 1);
  ExpectOneError("big.err", 129, 4, "Label out of code memory 'far'");
  EXPECT_EQ(Read("big.hex"), "");
}

// Reads the saved file back through the library's interface. The addresses are start 0, loop 2 and
// done 8, so the forward jaz holds 08, filled in by a fixup, and the backward jmp holds 02, known
// when it was encoded.
TEST_F(AsmLumcpuProgram, EsiHoldsTheCodeAndItsLines) {
  Write("prog.lumcpu", "start: mov a, 5\nloop: sub a, 1\n  jaz done\n  jmp loop\ndone: nop\n");
  ASSERT_EQ(Run({ASMLUMCPU, "prog.lumcpu"}).status, 0);
  IESIFile* file = esi::CreateFileObject(true);
  ASSERT_TRUE(file->LoadFromFile((Dir / "prog.esi").string().c_str()));
  IESISection* groups = file->GetSection(esi::kSegmentGroupInfo);
  ASSERT_EQ(groups->GetCount(), 1);
  const auto* group = static_cast<const esi::CSegmentGroupInfo*>(groups->GetData());
  EXPECT_STREQ(group->Name, "CODE");
  EXPECT_STREQ(group->ResourceName, "%DefaultCodeMemory");
  EXPECT_EQ(group->UnitBits, 8u);
  EXPECT_EQ(group->LastAddress, 255u);
  ASSERT_EQ(group->SegmentCount, 1u);
  const esi::CSegmentInfo& seg = group->Segments[0];
  ASSERT_EQ(seg.SectionCount, 1u);
  const esi::CSectionInfo& block = seg.Sections[0];
  EXPECT_EQ(block.Start, 0u);
  ASSERT_EQ(block.Size, 9u);
  EXPECT_EQ(Bytes(block.Data, block.Data + block.Size), (Bytes{0x01, 0x05, 0x31, 0x01, 0x21, 0x08, 0x20, 0x02, 0x00}));
  ASSERT_EQ(seg.LineCount, 5u);
  const std::pair<unsigned, unsigned> lines[] = {{1, 0}, {2, 2}, {3, 4}, {4, 6}, {5, 8}};
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(seg.Lines[i].Line, lines[i].first) << i;
    EXPECT_EQ(seg.Lines[i].Address, lines[i].second) << i;
    // The lines were saved with pointers to one area record; loading must restore the link, since
    // the area is what names the source file.
    ASSERT_NE(seg.Lines[i].Area, nullptr);
    EXPECT_STREQ(seg.Lines[i].Area->Name, "prog.lumcpu");
  }
  file->Release();
}

// Lets an independent reader of Intel HEX decode the image and compares the result with the bytes
// Encode gives for each form. The label "top" stands at address 0, hence the 0 passed for label
// forms.
TEST_F(AsmLumcpuProgram, HexReadsBackWithSrecord) {
  if (!testsupport::HaveProgram("srec_cat")) GTEST_SKIP() << "srec_cat (srecord) is not installed";
  // Every form once, two of them more than a record long in all.
  std::string source = "top: ";
  Bytes expected;
  for (const lumcpu::Form& f : lumcpu::kDefinedForms) {
    source += f.mnemonic;
    std::string sep = " ";
    for (lumcpu::Opd o : {f.o1, f.o2}) {
      if (o == lumcpu::Opd::None) continue;
      source += sep;
      source += o == lumcpu::Opd::Imm     ? "0x3C"
                : o == lumcpu::Opd::Dir   ? "#0x3C"
                : o == lumcpu::Opd::Label ? "top"
                                          : lumcpu::OperandText(o);
      sep = ", ";
    }
    source += "\n";
    std::uint8_t bytes[2] = {};
    // Encode fills bytes while the arguments are evaluated, before insert copies from them, and
    // its result sets how many are copied.
    expected.insert(expected.end(), bytes, bytes + lumcpu::Encode(f, f.o1 == lumcpu::Opd::Label ? 0 : 0x3C, bytes));
  }
  Write("all.lumcpu", source);
  ASSERT_EQ(Run({ASMLUMCPU, "all.lumcpu"}).status, 0) << Read("all.err");
  const Result r = Run({"srec_cat", "all.hex", "-intel", "-o", "all.bin", "-binary"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string bin = Read("all.bin");
  EXPECT_EQ(Bytes(bin.begin(), bin.end()), expected);
}

// Runs the whole way from source to data memory. The loop stores a, steps r1 and lowers a until it
// is zero, which gives five bytes from 20h on; the 00 after them shows that it stopped in time.
// The program ends in a jump to itself, so the limit of 200 is what ends the run.
TEST_F(AsmLumcpuProgram, AssembledProgramRunsOnTheSimulator) {
  Write("fill.lumcpu",
        "; 5, 4, 3, 2, 1 from data address 20h, then FFh at 30h\n"
        "        mov r1, 20h\n"
        "        mov a, 5\n"
        "loop:   mov @r1, a\n"
        "        add r1, 1\n"
        "        sub a, 1\n"
        "        jaz fin\n"
        "        jmp loop\n"
        "fin:    mov r2, 30h\n"
        "        mov a, 0FFh\n"
        "        mov @r2, a\n"
        "end:    jmp end\n");
  ASSERT_EQ(Run({ASMLUMCPU, "fill.lumcpu"}).status, 0);
  const Result r = Run({SIMRUN, TARLIN_DIST_DIR "/Devices/Lumcpu.so", "fill.hex", "-q", "-n", "200"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("  00000020: 05 04 03 02 01 00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  00000030: FF 00"), std::string::npos) << r.out;
}

// The value expected at 20h follows from the length of the example's loop and the limit of 200, so
// a change to either can change it.
TEST_F(AsmLumcpuProgram, BundledExampleCountsOnTheSimulator) {
  fs::copy_file(fs::path(TARLIN_SOURCE_DIR) / "examples/counter_lumcpu.lumcpu", Dir / "counter_lumcpu.lumcpu");
  ASSERT_EQ(Run({ASMLUMCPU, "counter_lumcpu.lumcpu"}).status, 0);
  EXPECT_EQ(Read("counter_lumcpu.err"), "");
  const Result r = Run({SIMRUN, TARLIN_DIST_DIR "/Devices/Lumcpu.so", "counter_lumcpu.hex", "-q", "-n", "200"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Fourteen instructions a pass: after 200 the counter has reached 15.
  EXPECT_NE(r.out.find("  00000020: 0F 00"), std::string::npos) << r.out;
}

}  // namespace
