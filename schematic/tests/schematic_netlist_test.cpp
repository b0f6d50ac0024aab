#include "schematic/netlist.h"
#include "schematic/scheme.h"
#include "schematic_fixture.h"
#include "schematic_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

namespace schematic {
namespace {

std::string TempDir(const char* name) {
  std::string d = std::string(TARLIN_BINARY_DIR) + "/schematic_tmp/" + name;
  std::filesystem::create_directories(d);
  return d;
}

TEST(SchematicNetlist, JoinsNetsAcrossCorporaAndWritesOneModulePerElementForm) {
  CSchDocument doc;
  test::BuildCounter(&doc);
  CNetlist n = WriteVerilog(doc);
  EXPECT_EQ(n.topModule, "counter");
  EXPECT_TRUE(n.warnings.empty()) << n.warnings[0];
  EXPECT_NE(n.text.find("input [0:0] CLK"), std::string::npos);
  EXPECT_NE(n.text.find("output [3:0] Q"), std::string::npos);
  // The adder's sum inside ALU reaches the register's data input through the corpus contact D_A; the
  // net takes the name it has in the upper scheme.
  EXPECT_NE(n.text.find("module SUM_1 (input [3:0] A, input [3:0] B, output [3:0] S)"), std::string::npos) << n.text;
  EXPECT_NE(n.text.find(".S({\\D_A[3] , \\D_A[2] "), std::string::npos) << n.text;
  EXPECT_NE(n.text.find(".D({\\D_A[3] "), std::string::npos) << n.text;
}

TEST(SchematicNetlist, CounterCountsUnderIverilogAndYosysFindsNoUndrivenNet) {
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  CSchDocument doc;
  test::BuildCounter(&doc);
  CNetlist n = WriteVerilog(doc);
  std::string dir = TempDir("counter"), warnings, output;
  const char* bench = R"(module bench;
  reg clk = 0, reset = 1;
  wire [3:0] q;
  counter dut(.CLK(clk), .Reset(reset), .Q(q));
  integer i;
  initial begin
    #1 reset = 0;
    for(i = 0; i < 5; i = i + 1) begin #1 clk = 1; #1 clk = 0; end
    $display("Q=%0d", q);
    $finish;
  end
endmodule
)";
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings << n.text;
  EXPECT_EQ(warnings, "");
  EXPECT_NE(output.find("Q=5"), std::string::npos) << output;
  if (!test::HaveTool("yosys")) GTEST_SKIP() << "yosys not installed";
  EXPECT_EQ(test::YosysProblems(dir, n.text, n.topModule), "");
}

TEST(SchematicNetlist, UnusualContactsGiveANetlistThatShowsItsUndrivenNet) {
  // Width-0 inputs, inverted contacts, a net read but never driven, a bus taken apart bit by bit and a
  // multiplexer with added inputs.
  CSchDocument doc;
  ICorpus* top = &doc.Top();
  top->SetName("odd cases");
  test::AddPin(top, "S", 0, 2, "");
  test::AddPin(top, "Y", 1, 3, "");
  test::AddPin(top, "Z", 1, 1, "");
  IScheme* s = nullptr;
  top->GetScheme(&s);
  test::AddPort(s, "S", 0, 2);
  test::AddPort(s, "Y", 1, 3);
  test::AddPort(s, "Z", 1, 1);
  ICorpus* mux = test::Place(s, "Another\\MS & DMS\\MSb8x2");
  test::RemovePin(mux, "X0");
  test::RemovePin(mux, "X1");
  for (int i = 0; i < 4; i++) {
    std::string name = "X" + std::to_string(i), net = "C_0,C_1," + std::string(i & 1 ? "C_1" : "C_0");
    test::AddPin(mux, name.c_str(), 0, 3, net.c_str());
  }
  test::Net(mux, "A", "S", 2);
  test::Net(mux, "Y", "Y", 3, 5);
  mux->Release();
  ICorpus* orGate = test::Place(s, "Logic\\OR\\ORu8");
  test::Net(orGate, "A", "", 0);
  test::Net(orGate, "O", "I_9", 1);
  orGate->Release();
  ICorpus* andGate = test::Place(s, "Logic\\AND\\AND2");
  test::Net(andGate, "A", "I_9", 1, 1);
  test::Net(andGate, "B", "floating", 1);
  test::Net(andGate, "O", "Z", 1);
  andGate->Release();
  ICorpus* zero = test::Place(s, "Constants\\0");
  test::Net(zero, "O1", "C_0", 1);
  zero->Release();
  ICorpus* one = test::Place(s, "Constants\\1");
  test::Net(one, "O1", "C_1", 1);
  one->Release();
  s->Release();

  CNetlist n = WriteVerilog(doc);
  // The net read but never driven is the scheme's fault: it is reported and left undriven, not tied.
  EXPECT_TRUE(n.warnings.empty());
  ASSERT_EQ(n.errors.size(), 1u);
  EXPECT_NE(n.errors[0].find("floating"), std::string::npos) << n.errors[0];
  EXPECT_EQ(n.text.find("floating = 1'b0"), std::string::npos) << n.text;
  EXPECT_EQ(n.topModule, "odd_cases");
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  const char* bench = R"(module bench;
  reg [1:0] s;
  wire [2:0] y;
  wire z;
  odd_cases dut(.S(s), .Y(y), .Z(z));
  initial begin
    s = 1; #1 $display("Y1=%b Z=%b", y, z);
    s = 2; #1 $display("Y2=%b", y);
    $finish;
  end
endmodule
)";
  std::string dir = TempDir("odd"), warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings << n.text;
  EXPECT_EQ(warnings, "");
  // Y is inverted at the multiplexer; the OR of no inputs is 0, so the AND's inverted input is 1 and
  // its undriven other input gives an unknown result.
  EXPECT_NE(output.find("Y1=100 Z=x"), std::string::npos) << output;
  EXPECT_NE(output.find("Y2=101"), std::string::npos) << output;
  if (!test::HaveTool("yosys")) GTEST_SKIP() << "yosys not installed";
  std::string problems = test::YosysProblems(dir, n.text, n.topModule);
  EXPECT_NE(problems.find("floating"), std::string::npos) << problems;
  EXPECT_NE(problems.find("no driver"), std::string::npos) << problems;
}

// Open element inputs and output ports are the scheme's faults: reported, left undriven, never tied
// to 0. A one-bit input of a wider gate meets every bit of the other input.
TEST(SchematicNetlist, OpenInputsAndPortsAreReportedNotTied) {
  CSchDocument doc;
  ICorpus* top = &doc.Top();
  top->SetName("open");
  test::AddPin(top, "S", 0, 1, "");
  test::AddPin(top, "Y", 1, 2, "");
  test::AddPin(top, "Z", 1, 1, "");
  IScheme* s = nullptr;
  top->GetScheme(&s);
  test::AddPort(s, "S", 0, 1);
  test::AddPort(s, "Y", 1, 2);
  test::AddPort(s, "Z", 1, 1, "");
  ICorpus* gate = test::Place(s, "Logic\\XOR\\XOR2");
  test::Net(gate, "A", "S[0]", 2);  // bit 1 reaches no net
  test::Net(gate, "B", "S", 1);
  test::Net(gate, "O", "Y", 2);
  gate->Release();
  s->Release();
  CNetlist n = WriteVerilog(doc);
  ASSERT_EQ(n.errors.size(), 2u) << n.text;
  EXPECT_NE(n.errors[0].find("input A[1] of element \"Logic\\XOR\\XOR2\""), std::string::npos) << n.errors[0];
  EXPECT_NE(n.errors[1].find("output port Z[0]"), std::string::npos) << n.errors[1];
  EXPECT_EQ(n.text.find("1'b0"), std::string::npos) << n.text;
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  const char* bench = R"(module bench;
  reg s = 1;
  wire [1:0] y;
  wire z;
  open dut(.S(s), .Y(y), .Z(z));
  initial begin #1 $display("Y=%b Z=%b", y, z); $finish; end
endmodule
)";
  std::string dir = TempDir("open"), warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings << n.text;
  EXPECT_NE(output.find("Y=x0 Z=z"), std::string::npos) << output;
}

// Tri-state buffers that share a bus, one of them on part of it and with an inverted input: the bus
// floats where none drives it, takes the value of the one that does, stays known where two agree and
// is unknown where they differ, as drivers on one wire resolve. yosys sees one driver per bus bit.
TEST(SchematicNetlist, BuffersOnOneBusBecomeOneDriverThatResolvesLikeAWire) {
  CSchDocument doc;
  ICorpus* top = &doc.Top();
  top->SetName("bus");
  IScheme* s = nullptr;
  top->GetScheme(&s);
  for (auto [name, dir, width] : {std::tuple{"E1", 0, 1}, {"E2", 0, 1}, {"A", 0, 4}, {"B", 0, 2}, {"Y", 1, 4}}) {
    test::AddPin(top, name, dir, width);
    test::AddPort(s, name, dir, width);
  }
  ICorpus* whole = test::Place(s, "Constants\\BF8");
  test::Net(whole, "OE", "E1", 1);
  test::Net(whole, "X", "A", 4);
  test::Net(whole, "Y", "Y", 4);
  ICorpus* high = test::Place(s, "Constants\\BF8", 0, 5);
  test::Net(high, "OE", "E2", 1);
  test::Net(high, "X", "B", 2, 5);  // inverted
  test::Net(high, "Y", "Y[3-2]", 2);
  whole->Release();
  high->Release();
  s->Release();
  CNetlist n = WriteVerilog(doc);
  EXPECT_TRUE(n.errors.empty()) << n.errors[0];
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  const char* bench = R"(module bench;
  reg e1, e2;
  reg [3:0] a;
  reg [1:0] b;
  wire [3:0] y;
  bus dut(.E1(e1), .E2(e2), .A(a), .B(b), .Y(y));
  initial begin
    e1 = 0; e2 = 0; a = 4'b1010; b = 2'b01; #1 $display("none=%b", y);
    e1 = 1; #1 $display("whole=%b", y);
    e1 = 0; e2 = 1; #1 $display("high=%b", y);
    e1 = 1; #1 $display("both=%b", y);
    a = 4'b0010; #1 $display("differ=%b", y);
    $finish;
  end
endmodule
)";
  std::string dir = TempDir("bus"), warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings << n.text;
  EXPECT_EQ(warnings, "");
  EXPECT_NE(output.find("none=zzzz\nwhole=1010\nhigh=10zz\nboth=1010\ndiffer=x010"), std::string::npos)
      << output << n.text;
  if (!test::HaveTool("yosys")) GTEST_SKIP() << "yosys not installed";
  EXPECT_EQ(test::YosysProblems(dir, n.text, n.topModule), "") << n.text;
}

TEST(SchematicNetlist, KeywordsAndOddNamesBecomeLegalIdentifiers) {
  CSchDocument doc;
  ICorpus* top = &doc.Top();
  top->SetName("module");
  test::AddPin(top, "and", 0, 2, "");
  test::AddPin(top, "reg", 1, 2, "");
  IScheme* s = nullptr;
  top->GetScheme(&s);
  test::AddPort(s, "and", 0, 2, "wire");
  test::AddPort(s, "reg", 1, 2, "\xc3\xa9$1");
  ICorpus* gate = test::Place(s, "Logic\\XOR\\XOR2");
  test::Net(gate, "A", "wire", 2);
  test::Net(gate, "B", "wire[0],wire[1]", 2);
  test::Net(gate, "O", "\xc3\xa9$1", 2);
  gate->Release();
  s->Release();
  CNetlist n = WriteVerilog(doc);
  EXPECT_TRUE(n.warnings.empty());
  EXPECT_EQ(n.topModule, "_module");
  if (!test::HaveTool("iverilog") || !test::HaveTool("vvp")) GTEST_SKIP() << "iverilog not installed";
  const char* bench = R"(module bench;
  reg [1:0] x = 2'b01;
  wire [1:0] y;
  _module dut(.\and (x), .\reg (y));
  initial begin #1 $display("y=%b", y); $finish; end
endmodule
)";
  std::string dir = TempDir("names"), warnings, output;
  ASSERT_TRUE(test::Simulate(dir, n.text, bench, warnings, output)) << warnings << n.text;
  EXPECT_EQ(warnings, "");
  EXPECT_NE(output.find("y=11"), std::string::npos) << output;
}

}  // namespace
}  // namespace schematic
