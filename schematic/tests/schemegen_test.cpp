// The console program: the stand-in generator shows the whole path (plug-in, scheme file, netlist);
// with the Seqtor plug-in's own generator a small program is built and its netlist checked.
#include "schematic/netlist.h"
#include "schematic/schemefile.h"
#include "schematic_tools.h"
#include "seqtor_program_files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "seqtor/seqmodel.h"

namespace schematic {
namespace {

namespace fs = std::filesystem;

std::string Dir(const char* name) {
  fs::path d = fs::path(TARLIN_BINARY_DIR) / "schemegen_tmp" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

// The editor program without a display; a run that waits for a click is ended at the limit.
testsupport::ChildOptions Offscreen(std::chrono::seconds limit = std::chrono::seconds(300)) {
  testsupport::ChildOptions options;
  options.Environment = {"QT_QPA_PLATFORM=offscreen"};
  options.Limit = limit;
  return options;
}

int RunSchemegen(const std::vector<std::string>& args, std::string& output) {
  std::vector<std::string> argv{SCHEMEGEN};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = 0;
  output = test::Capture(argv, status);
  return status;
}

TEST(SchemeGen, WritesSchemeAndNetlistWithTheGenerator) {
  std::string dir = Dir("stub"), out;
  test::WriteText(dir + "/prog.sq", "program\n");
  ASSERT_EQ(RunSchemegen({"--plugin", STUB_PLUGIN, dir + "/prog.sq"}, out), 0) << out;
  CSchDocument doc;
  std::string error;
  ASSERT_TRUE(LoadScheme(dir + "/prog.tsc", doc, error)) << error;
  EXPECT_EQ(doc.projectPath, dir + "/");
  EXPECT_EQ(doc.Top().Parameter("File,src")->value, "prog.sq");
  EXPECT_EQ(doc.Top().name, "counter");
  ASSERT_TRUE(fs::exists(dir + "/prog.v"));

  // Named outputs, and a generator that builds nothing is a failure.
  ASSERT_EQ(RunSchemegen({"--plugin", STUB_PLUGIN, dir + "/prog.sq", dir + "/a.tsc", dir + "/b.v"}, out), 0);
  EXPECT_TRUE(fs::exists(dir + "/a.tsc") && fs::exists(dir + "/b.v"));
  EXPECT_EQ(RunSchemegen({"--plugin", STUB_PLUGIN, dir + "/missing.sq"}, out), 1);
  EXPECT_NE(out.find("no scheme was built"), std::string::npos) << out;
  EXPECT_EQ(RunSchemegen({"--plugin", dir + "/none.so", dir + "/prog.sq"}, out), 1);
  EXPECT_EQ(RunSchemegen({}, out), 2);
  EXPECT_EQ(RunSchemegen({"--what", "x"}, out), 2);

  // The editor program opens the scheme file.
  int status = 0;
  out = test::Capture({SCHEMEDIT, "--grab", dir + "/window.png", dir + "/prog.tsc"}, status, Offscreen());
  EXPECT_EQ(status, 0) << out;
  EXPECT_GT(fs::file_size(dir + "/window.png"), 1000u);

  // Taking a picture is unattended: a damaged scheme or a FIFO ends with a failure on the
  // error output instead of a box waiting for a click. The run is bounded, so a box that did
  // wait fails the test instead of holding it.
  test::WriteText(dir + "/damaged.tsc", "TARLIN-SCHEME 1\ncorpus Q\" 0\n");
  fs::remove(dir + "/fifo.tsc");
  ASSERT_EQ(mkfifo((dir + "/fifo.tsc").c_str(), 0600), 0);
  for (const std::string& input : {dir + "/damaged.tsc", dir + "/fifo.tsc"}) {
    out =
        test::Capture({SCHEMEDIT, "--grab", dir + "/failed.png", input}, status, Offscreen(std::chrono::seconds(120)));
    EXPECT_TRUE(status == 1) << input << ": " << out;
    EXPECT_NE(out.find("schemedit: "), std::string::npos) << out;
  }
  EXPECT_FALSE(fs::exists(dir + "/failed.png"));
}

// The outputs never replace what the run reads (the program, its images, the plug-in) nor each
// other; a failure deletes nothing, whatever the netlist's name is.
TEST(SchemeGen, OutputsNeverReplaceInputsAndAFailureDeletesNothing) {
  std::string dir = Dir("inputs"), out;
  test::WriteText(dir + "/prog.sq", "program\n");
  for (const char* ext : {".hex", ".dat", ".inf"}) test::WriteText(dir + "/prog" + ext, "image\n");
  const std::string plugin = dir + "/stub.so";
  fs::copy_file(STUB_PLUGIN, plugin);
  const std::vector<std::vector<std::string>> refused = {
      {dir + "/prog.sq", dir + "/prog.sq"},
      {dir + "/prog.sq", dir + "/prog.tsc", dir + "/prog.hex"},
      {dir + "/prog.sq", dir + "/prog.inf"},
      {dir + "/prog.sq", dir + "/prog.tsc", dir + "/prog.dat"},
      {dir + "/prog.sq", plugin},
      {dir + "/prog.sq", dir + "/same.out", dir + "/./same.out"},
  };
  for (const auto& args : refused) {
    std::vector<std::string> argv{"--plugin", plugin};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunSchemegen(argv, out), 2) << args.back() << "\n" << out;
    EXPECT_EQ(test::ReadText(dir + "/prog.sq"), "program\n");
    for (const char* ext : {".hex", ".dat", ".inf"}) EXPECT_EQ(test::ReadText(dir + "/prog" + ext), "image\n") << ext;
    EXPECT_FALSE(fs::exists(dir + "/prog.tsc"));
    EXPECT_FALSE(fs::exists(dir + "/same.out"));
  }
  EXPECT_GT(fs::file_size(plugin), 1000u);
  // A generation that builds nothing leaves the file named as the netlist as it was.
  test::WriteText(dir + "/kept.txt", "mine\n");
  EXPECT_EQ(RunSchemegen({"--plugin", plugin, dir + "/missing.sq", dir + "/m.tsc", dir + "/kept.txt"}, out), 1);
  EXPECT_EQ(test::ReadText(dir + "/kept.txt"), "mine\n");
}

bool HaveGenerator() {
  std::string plugin = std::string(TARLIN_DIST_DIR) + "/Devices/Seqtor.so";
  void* lib = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  bool generator = lib && dlsym(lib, "GenerateScheme");
  if (lib) dlclose(lib);
  return generator;
}

// The images of a program with input a (cells 8..11), output y (16..19) and registers r (32..35) and
// s (36..39) beside "<dir>/prog.asm".
void WriteProgram(const std::string& dir, const std::vector<uint32_t>& code) {
  test::CImageLayout layout;
  layout.regs = {32, 8}, layout.in = {8, 4}, layout.out = {16, 4}, layout.bi = {24, 0}, layout.consts = {40, 0};
  test::WriteImages(dir, layout, {{"a", 8, 4}, {"y", 16, 4}, {"r", 32, 4}, {"s", 36, 4}}, code);
}

// The program written into dir, generated into a scheme and read back as a netlist.
testing::AssertionResult GenerateNetlist(const std::string& dir, const std::vector<uint32_t>& code, CNetlist& n) {
  WriteProgram(dir, code);
  std::string out, error;
  if (RunSchemegen({dir + "/prog.asm"}, out) != 0) return testing::AssertionFailure() << "schemegen: " << out;
  CSchDocument doc;
  if (!LoadScheme(dir + "/prog.tsc", doc, error)) return testing::AssertionFailure() << error;
  n = WriteVerilog(doc);
  return testing::AssertionSuccess();
}

TEST(SchemeGen, SeqtorProgramsGiveCleanNetlists) {
  if (!HaveGenerator()) GTEST_SKIP() << "the Seqtor plug-in carries no scheme generator";
  struct {
    const char* name;
    std::vector<uint32_t> code;
  } programs[] = {
      // MOV a, r; loop: ADD a, r, y; INC r; JMP loop
      {"loop", {0x02000004u, 8, 4, 32, 4, 0x03000007u, 8, 4, 32, 4, 16, 4, 0x0100000Au, 32, 4, 0x01000021u, 5}},
      // MOV a, r; again: ADD a, r, y; SHL r, 1, s; MUL a, s, y; SUB s, a, r; JA r, a, again; AND r, a, y;
      // JZ r, 0; JMP again
      {"mixed", {0x02000004u, 8, 4, 32, 4,  0x03000007u, 8,           4,  32, 4, 16,          4, 0x03000015u,
                 32,          4, 1, 36, 4,  0x03000048u, 8,           4,  36, 4, 16,          4, 0x03000009u,
                 36,          4, 8, 4,  32, 4,           0x03000022u, 32, 4,  8, 4,           5, 0x0300000Du,
                 32,          4, 8, 4,  16, 4,           0x0200002Au, 32, 4,  0, 0x01000021u, 5}},
  };
  for (auto& p : programs) {
    std::string dir = Dir(p.name), out;
    WriteProgram(dir, p.code);
    ASSERT_EQ(RunSchemegen({dir + "/prog.asm"}, out), 0) << p.name << "\n" << out;
    CSchDocument doc;
    std::string error;
    ASSERT_TRUE(LoadScheme(dir + "/prog.tsc", doc, error)) << error;
    CNetlist n = WriteVerilog(doc);
    if (!test::HaveTool("iverilog")) {
      GTEST_SKIP() << "iverilog not installed";
    }
    std::string warnings, output;
    ASSERT_TRUE(test::Simulate(dir, n.text, "", warnings, output)) << p.name << "\n" << warnings;
    EXPECT_EQ(warnings, "") << p.name;
    if (test::HaveTool("yosys")) {
      EXPECT_EQ(test::YosysProblems(dir, n.text, n.topModule), "") << p.name;
    }
  }
}

// A generation that stops at an error is a failure that writes no netlist; a file standing at the
// netlist's name was not made by this run and stays.
TEST(SchemeGen, AGeneratorErrorLeavesNoNetlist) {
  if (!HaveGenerator()) GTEST_SKIP() << "the Seqtor plug-in carries no scheme generator";
  struct {
    const char* name;
    std::vector<uint32_t> code;
    const char* message;
  } const cases[] = {
      // RCRD r, s: an operation without a circuit
      {"rcrd", {0x0200001Cu, 32, 4, 36, 4}, "MicroInstruction not implemented yet"},
      // TCREATE 5; TWAIT 5; RET; 5: INC r; TRET 5 (a thread as the assembler ends it)
      {"thread",
       {0x0100004Bu, 5, 0x0100004Du, 5, 0x00000035u, 0x0100000Au, 32, 4, 0x1D00004Cu, 5},
       "MicroInstruction not implemented yet"},
  };
  for (const auto& c : cases) {
    std::string dir = Dir(c.name), out;
    WriteProgram(dir, c.code);
    test::WriteText(dir + "/prog.v", "module earlier; endmodule\n");
    EXPECT_EQ(RunSchemegen({dir + "/prog.asm"}, out), 1) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(out.find("no netlist written"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(test::ReadText(dir + "/prog.v"), "module earlier; endmodule\n") << c.name;
    EXPECT_TRUE(fs::exists(dir + "/prog.tsc")) << c.name;  // the scheme as far as it was built
  }
}

// The automaton the netlist describes ends with the same output as the interpreter running the program.
TEST(SchemeGen, NetlistSimulationEndsLikeTheInterpreter) {
  if (!HaveGenerator()) GTEST_SKIP() << "the Seqtor plug-in carries no scheme generator";
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  // MOV a, r; ADD a, r, s; SHL s, 1, r; SUB r, a, y; MUL a, a, s; XOR s, y, y; end: MOV y, y; JMP end
  std::vector<uint32_t> code = {0x02000004u, 8,  4, 32, 4,  0x03000007u, 8,           4,  32, 4,  36, 4,  0x03000015u,
                                36,          4,  1, 32, 4,  0x03000009u, 32,          4,  8,  4,  16, 4,  0x03000048u,
                                8,           4,  8, 4,  36, 4,           0x0300000Fu, 36, 4,  16, 4,  16, 4,
                                0x02000004u, 16, 4, 16, 4,  0x01000021u, 39};
  const std::string dir = Dir("final");
  CNetlist n;
  ASSERT_TRUE(GenerateNetlist(dir, code, n));
  std::string bench = "module bench;\n  reg clk = 0, reset = 1;\n  reg [3:0] a;\n  wire [3:0] y;\n  " + n.topModule +
                      " dut(.a(a), .y(y), .Reset(reset), .CLK(clk));\n  integer i, v;\n  initial begin\n"
                      "    for(v = 0; v < 16; v = v + 1) begin\n      a = v; reset = 1;\n"
                      "      #1 clk = 1; #1 clk = 0; #1 reset = 0;\n"
                      "      for(i = 0; i < 30; i = i + 1) begin #1 clk = 1; #1 clk = 0; end\n"
                      "      $display(\"a=%0d y=%0d\", v, y);\n    end\n    $finish;\n  end\nendmodule\n";
  std::string warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings;
  std::ostringstream want;
  for (uint32_t a = 0; a < 16; a++) {
    seqtor::CSeqModel m;
    m.WriteCode(0, code.data(), uint32_t(code.size()));
    for (uint32_t b = 0; b < 4; b++) m.Data()[8 + b] = uint8_t(a >> b & 1);
    for (int step = 0; step < 100; step++) m.Step();
    uint32_t y = 0;
    for (uint32_t b = 0; b < 4; b++) y |= uint32_t(m.Data()[16 + b]) << b;
    want << "a=" << a << " y=" << y << "\n";
  }
  EXPECT_EQ(output, want.str());
}

// Registers start where the interpreter starts them, at 0: a register the program never writes
// (r) and a destination that a division by zero leaves alone (s) read 0 in the circuit too.
TEST(SchemeGen, RegistersStartAtZeroAsInTheInterpreter) {
  if (!HaveGenerator()) GTEST_SKIP() << "the Seqtor plug-in carries no scheme generator";
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  // DIV a, r, s (s := a / r); ADD s, a, y (y := s + a); end: MOV y, y; JMP end
  std::vector<uint32_t> code = {0x03000049u, 8,  4, 32,          4,  36, 4,  0x03000007u, 36,          4, 8,
                                4,           16, 4, 0x02000004u, 16, 4,  16, 4,           0x01000021u, 14};
  const std::string dir = Dir("zero");
  CNetlist n;
  ASSERT_TRUE(GenerateNetlist(dir, code, n));
  std::string bench = "module bench;\n  reg clk = 0, reset = 1;\n  reg [3:0] a;\n  wire [3:0] y;\n  " + n.topModule +
                      " dut(.a(a), .y(y), .Reset(reset), .CLK(clk));\n  integer i;\n  initial begin\n"
                      "    a = 5;\n    #1 clk = 1; #1 clk = 0; #1 reset = 0;\n"
                      "    for(i = 0; i < 30; i = i + 1) begin #1 clk = 1; #1 clk = 0; end\n"
                      "    $display(\"y=%0d\", y);\n    $finish;\n  end\nendmodule\n";
  std::string warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings;
  seqtor::CSeqModel m;
  m.WriteCode(0, code.data(), uint32_t(code.size()));
  for (uint32_t b = 0; b < 4; b++) m.Data()[8 + b] = uint8_t(5 >> b & 1);
  for (int step = 0; step < 20; step++) m.Step();
  uint32_t y = 0;
  for (uint32_t b = 0; b < 4; b++) y |= uint32_t(m.Data()[16 + b]) << b;
  EXPECT_EQ(y, 5u);
  EXPECT_EQ(output, "y=5\n");
}

}  // namespace
}  // namespace schematic
