// lumcc: the command line and its exit codes, the dialect's errors with their lines, the
// listing against a golden copy, the ESI file read back, and programs compiled, run on the
// Lumcpu plug-in and compared with the same programs built by the host's C compiler.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lumcc/compiler.h"
#include "objfile/esi.h"
#include "plugin/unknown.h"
#include "simulators/framework/tests/plugin_fixture.h"
#include "toolmsg/tool_message.h"
#include "tools/dev/testsupport/childprocess.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh folder for one test, removed afterwards.
struct CTempDir {
  fs::path Path;
  CTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lumccXXXXXX").string();
    Path = mkdtemp(tmpl.data());
  }
  ~CTempDir() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

struct CRun {
  int Status = 0;
  std::string Out;
};

// Runs the program lumcc in a folder with arguments; its output and errors together.
CRun RunLumcc(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{LUMCC};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildOptions options;
  options.Folder = dir;
  options.MergeErrors = true;
  const testsupport::ChildResult child = testsupport::RunChild(argv, options);
  CRun r;
  r.Out = child.Out;
  r.Status = child.ExitStatus();
  return r;
}

struct CCompiled {
  int Result = 0;
  std::string Console;
  lumcc::COutput Out;
};

// Compiles a source text as dir/name in the process, with the start folder's libraries.
CCompiled CompileText(const fs::path& dir, const std::string& text, const std::string& name = "prog.c",
                      lumcc::COptions options = {}, bool esi = true) {
  WriteFile(dir / name, text);
  options.OutDir = dir.string();
  options.LibraryFolder = TARLIN_DIST_DIR;
  std::ostringstream console;
  CCompiled c;
  options.WriteEsi = esi;
  const std::string esiName = (dir / (fs::path(name).stem().string() + ".esi")).string();
  c.Result = lumcc::Compile((dir / name).string(), esiName, options, console, &c.Out);
  c.Console = console.str();
  return c;
}

// ---------------------------------------------------------------------------------------
// The command line.

TEST(LumccCommandLine, MessagesAndExitCodes) {
  CTempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {{}, "No arguments\n", 1},
      {{"-b"}, "No source file\n", 2},
      {{"a.c", "-o"}, "ESI file is not specified\n", 3},
      {{"a.c", "-r", "-o"}, "ESI файл не указан\n", 3},
      {{"-r", "-t"}, "Нет исходного файла\n", 2},
      // "-r" after "-o" is the output's name: the messages stay English.
      {{"a.c", "-o", "-r"}, "0 0 1 Can't open sorce file\n", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const CRun r = RunLumcc(dir.Path, c.args);
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(r.Status, c.status);
  }
}

TEST(LumccCommandLine, OutputsLandInTheCurrentFolderNamedAfterTheSource) {
  CTempDir dir;
  fs::create_directory(dir.Path / "src");
  WriteFile(dir.Path / "src" / "prog.c", "unsigned char x;\nvoid main() {\n  x = 3;\n}\n");
  WriteFile(dir.Path / "prog.err", "stale");
  const CRun ok = RunLumcc(dir.Path, {"src/prog.c", "-esionly", "-x"});
  EXPECT_EQ(ok.Status, 0) << ok.Out;
  EXPECT_EQ(ok.Out.rfind("Line info:\n", 0), 0u) << ok.Out;
  EXPECT_TRUE(fs::exists(dir.Path / "prog.esi"));
  EXPECT_TRUE(fs::exists(dir.Path / "prog.asm"));
  EXPECT_FALSE(fs::exists(dir.Path / "prog.err"));  // a stale one goes at the start

  // An object file that cannot be written fails the run like an error of the source.
  const CRun noFolder = RunLumcc(dir.Path, {"src/prog.c", "-o", "missing/out.esi"});
  EXPECT_EQ(noFolder.Status, 255);
  EXPECT_NE(noFolder.Out.find("\n0 0 1 Can't save to ESI\n"), std::string::npos) << noFolder.Out;
  EXPECT_EQ(toolmsg::ParseRecords(ReadFile(dir.Path / "prog.err")).size(), 1u);
  // So does an empty name after "-o": it is no file to write, not a wish for none.
  const CRun emptyName = RunLumcc(dir.Path, {"src/prog.c", "-o", ""});
  EXPECT_EQ(emptyName.Status, 255);
  EXPECT_NE(emptyName.Out.find("\n0 0 1 Can't save to ESI\n"), std::string::npos) << emptyName.Out;

  // A failure writes one record and no object file.
  WriteFile(dir.Path / "src" / "bad.c", "void main() {\n  x = 1;\n}\n");
  const CRun bad = RunLumcc(dir.Path, {"src/bad.c", "-o", "out.esi", "-r"});
  EXPECT_EQ(bad.Status, 255);
  EXPECT_EQ(bad.Out, "2 0 1 Undefined variable x\n");
  EXPECT_FALSE(fs::exists(dir.Path / "out.esi"));
  bool truncated = true;
  const auto records = toolmsg::ParseRecords(ReadFile(dir.Path / "bad.err"), &truncated);
  EXPECT_FALSE(truncated);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].line, 2);
  EXPECT_EQ(records[0].column, 0);
  EXPECT_EQ(records[0].kind, 1);
  EXPECT_EQ(records[0].text, "Undefined variable x");

  // Russian messages from the table.
  WriteFile(dir.Path / "src" / "nomain.c", "int x;\n");
  const CRun ru = RunLumcc(dir.Path, {"src/nomain.c", "-r"});
  EXPECT_EQ(ru.Out, "0 0 1 Функция main() не определена\n");
}

TEST(LumccCommandLine, AnOutputThatIsTheSourceIsRefusedAndNothingIsWritten) {
  const std::string program = "unsigned char x;\nvoid main() {\n  x = 3;\n}\n";
  const struct {
    std::vector<std::string> Args;
    const char* Source;
  } cases[] = {
      {{"p.c", "-o", "p.c"}, "p.c"},    // the object file
      {{"p.asm"}, "p.asm"},             // the listing
      {{"p.esi"}, "p.esi"},             // the default object file
      {{"p.err"}, "p.err"},             // the message file
      {{"q.c", "-o", "q.err"}, "q.c"},  // two outputs that are one file
  };
  for (const auto& c : cases) {
    CTempDir dir;
    WriteFile(dir.Path / c.Source, program);
    const CRun r = RunLumcc(dir.Path, c.Args);
    EXPECT_EQ(r.Status, 255) << c.Source;
    EXPECT_NE(r.Out.find("An output would overwrite the source or another output: "), std::string::npos) << r.Out;
    EXPECT_EQ(ReadFile(dir.Path / c.Source), program) << c.Source;
    for (const auto& f : fs::directory_iterator(dir.Path))
      EXPECT_EQ(f.path().filename(), c.Source) << "written: " << f.path();
  }
}

// The listing, the object file and the message file replace a link or a FIFO standing at
// their names, never writing through it or waiting on it.
TEST(LumccCommandLine, OutputsReplaceLinksAndFifosInsteadOfWritingThroughThem) {
  const std::string program = "unsigned char x;\nvoid main() {\n  x = 3;\n}\n";
  CTempDir dir;
  WriteFile(dir.Path / "q.c", program);
  WriteFile(dir.Path / "bad.c", "void main() {\n  int x\n}\n");
  fs::create_directories(dir.Path / "victim");
  for (const char* f : {"a", "e", "m"}) WriteFile(dir.Path / "victim" / f, "precious");
  fs::create_symlink("victim/a", dir.Path / "q.asm");
  fs::create_symlink("victim/e", dir.Path / "q.esi");
  fs::create_symlink("victim/m", dir.Path / "bad.err");
  EXPECT_EQ(RunLumcc(dir.Path, {"q.c"}).Status, 0);
  EXPECT_EQ(RunLumcc(dir.Path, {"bad.c"}).Status, 255);
  for (const char* f : {"a", "e", "m"}) EXPECT_EQ(ReadFile(dir.Path / "victim" / f), "precious") << f;
  for (const char* f : {"q.asm", "q.esi", "bad.err"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path / f))) << f;
  const std::string listing = ReadFile(dir.Path / "q.asm");
  EXPECT_NE(listing, "");
  for (const char* f : {"q.asm", "bad.err"}) {
    fs::remove(dir.Path / f);
    ASSERT_EQ(mkfifo((dir.Path / f).c_str(), 0600), 0);
  }
  EXPECT_EQ(RunLumcc(dir.Path, {"q.c"}).Status, 0);
  EXPECT_EQ(RunLumcc(dir.Path, {"bad.c"}).Status, 255);
  EXPECT_EQ(ReadFile(dir.Path / "q.asm"), listing);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path / "bad.err")));
}

TEST(LumccCommandLine, AFifoSourceIsRefusedWithoutWaitingForAWriter) {
  CTempDir dir;
  ASSERT_EQ(mkfifo((dir.Path / "p.c").c_str(), 0600), 0);
  const CRun r = RunLumcc(dir.Path, {"p.c"});
  EXPECT_EQ(r.Status, 255);
  EXPECT_EQ(r.Out, "0 0 1 Can't open sorce file\n");
}

// ---------------------------------------------------------------------------------------
// The dialect's errors: the console line, the message file and no object file.

TEST(LumccErrors, MessagesAndLines) {
  struct Case {
    const char* source;
    int line;
    int column;
    const char* text;
  };
  const Case cases[] = {
      {"int f(void x) { return 1; }\nvoid main() {}\n", 1, 0, "Variable can't has type \"void\": x"},
      {"__in unsigned char a;\nvoid main() {\n  a = 1;\n}\n", 3, 0, "Can't assign to input contact"},
      {"void main() {\n  5 = 1;\n}\n", 2, 0, "LValue required"},
      {"int a[];\nvoid main() {}\n", 1, 0, "Size of array is unknown"},
      {"\nint a[0];\nvoid main() {}\n", 2, 0, "Size of array can't be 0"},
      {"int a[2] = {1, 2, 3};\nvoid main() {}\n", 1, 0, "Too many initializers"},
      {"char s[2] = \"ab\";\nvoid main() {}\n", 1, 0, "Too many initializers"},
      {"long long x;\nvoid main() {}\n", 1, 0, "Size can't exceed 8 bits"},
      {"__bits(0) int x;\nvoid main() {}\n", 1, 0, "Incorrect modificator __bits"},
      {"__out int a[2];\nvoid main() {}\n", 1, 0, "Array can't has modificator __out"},
      {"__in int a[2];\nvoid main() {}\n", 1, 0, "Array can't has modificator __in"},
      {"int x = \"ab\";\nvoid main() {}\n", 1, 0, "This variable can't be initialized by string"},
      {"void f() {\n  return 1;\n}\nvoid main() {}\n", 2, 0, "Function declared as void can't return value"},
      {"int f() {\n  return;\n}\nvoid main() {}\n", 2, 0, "Function must return value"},
      {"void main() {\n  g();\n}\nvoid g() {}\n", 2, 0, "Undefined function g"},
      {"void main() {}\nvoid main() {}\n", 2, 0, "Function already defined: main"},
      {"int x;\nint x;\nvoid main() {}\n", 2, 0, "Variable already defined: x"},
      {"int x;\n", 0, 0, "Function main() is not defined"},
      {"int a;\nvoid main() {\n  a[1] = 2;\n}\n", 3, 0, "This variable is not array: a"},
      {"void main() {\n  sizeof(1 + 2);\n}\n", 2, 0, "Unknown operand for sizeof"},
      {"int x;\nvoid main() {\n  x = x / 2;\n}\n", 0, 0, "Lumcpu не поддерживает операцию деления"},
      {"int x;\nvoid main() {\n  x %= 2;\n}\n", 0, 0, "Lumcpu не поддерживает операцию деления"},
      {"void main() {\n  int x\n}\n", 3, 1, "Syntax error"},
      {"void main() {\n  $\n}\n", 2, 3, "Invalid symbol '$'"},
      {"unsigned char big[100], more[30];\nvoid main() {}\n", 0, 0, "Not enough data memory for the variable more"},
      {"void main() {\n  break;\n}\n", 2, 0, "break outside a loop or switch"},
      {"int x;\nvoid main() {\n  switch (x) { case 1: continue; }\n}\n", 3, 0, "continue outside a loop"},
      // A loop around the call does not count: the function is compiled on its own.
      {"void f() {\n  continue;\n}\nvoid main() {\n  while (1) f();\n}\n", 2, 0, "continue outside a loop"},
      // A label that is no constant: a variable, an operation on constants the label does not fold.
      {"int x, y;\nvoid main() {\n  switch (x) {\n  case y: x = 1;\n  }\n}\n", 4, 0,
       "A case label must be an integer or character constant"},
      {"int x;\nvoid main() {\n  switch (x) {\n  case 1 + 2: x = 1;\n  }\n}\n", 4, 0,
       "A case label must be an integer or character constant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CTempDir dir;
    const CCompiled r = CompileText(dir.Path, c.source);
    EXPECT_EQ(r.Result, -1);
    EXPECT_EQ(r.Console, std::to_string(c.line) + " " + std::to_string(c.column) + " 1 " + c.text + "\n");
    const auto records = toolmsg::ParseRecords(ReadFile(dir.Path / "prog.err"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].line, c.line);
    EXPECT_EQ(records[0].text, c.text);
    EXPECT_FALSE(fs::exists(dir.Path / "prog.esi"));
  }
}

// Operator chains nest to the left, so a long one is a deep tree: it is refused with a
// message instead of exhausting the stack.
TEST(LumccErrors, LongOperatorChainsAreRefused) {
  for (const char* op : {"+", "&&", ","}) {
    SCOPED_TRACE(op);
    std::string chain = "a";
    for (int i = 0; i < 100000; ++i) chain += std::string(op) + "a";
    CTempDir dir;
    const CCompiled r = CompileText(dir.Path, "int a; void main() { a = " + chain + "; }");
    EXPECT_EQ(r.Result, -1);
    EXPECT_EQ(r.Console, "1 0 1 Nested too deeply\n");
    EXPECT_EQ(toolmsg::ParseRecords(ReadFile(dir.Path / "prog.err")).size(), 1u);
  }
  // A chain of ordinary length still compiles.
  CTempDir dir;
  EXPECT_EQ(CompileText(dir.Path, "int a;\nvoid main() {\n  a = a + a + a + a + a + a + a + a;\n}\n").Result, 0);
}

TEST(LumccErrors, MissingSourceAndCodeLimit) {
  CTempDir dir;
  std::ostringstream console;
  lumcc::COptions options;
  options.OutDir = dir.Path.string();
  options.LibraryFolder = TARLIN_DIST_DIR;
  EXPECT_EQ(lumcc::Compile((dir.Path / "none.c").string(), "", options, console), -1);
  EXPECT_EQ(console.str(), "0 0 1 Can't open sorce file\n");
  EXPECT_TRUE(fs::exists(dir.Path / "none.err"));

  // "x++;" takes 4 bytes, "x = _A;" 3; the program ends with a jump of 2 and the
  // dispatcher's pair of 4 for main: 60 and 3 of them make 255 bytes, 61 and 2 make 256.
  auto program = [](int increments, int copies) {
    std::string s = "unsigned char x;\nvoid main() {\n";
    for (int i = 0; i < increments; ++i) s += "  x++;\n";
    for (int i = 0; i < copies; ++i) s += "  x = _A;\n";
    return s + "}\n";
  };
  const CCompiled fits = CompileText(dir.Path, program(60, 3), "fits.c");
  EXPECT_EQ(fits.Result, 0) << fits.Console;
  EXPECT_EQ(fits.Out.Code.size(), 255u);
  const CCompiled over = CompileText(dir.Path, program(61, 2), "over.c");
  EXPECT_EQ(over.Result, -1);
  EXPECT_EQ(over.Console, "0 0 1 Недостаточно памяти для размещения программы\n");
  EXPECT_FALSE(fs::exists(dir.Path / "over.esi"));
}

// ---------------------------------------------------------------------------------------
// The code of small programs, byte for byte: the main loop, the register shortcuts, the
// dispatcher with its return and entry pairs and the call selectors.

TEST(LumccCode, SmallProgramsByteForByte) {
  struct Case {
    const char* source;
    std::vector<uint8_t> code;
  };
  const Case cases[] = {
      // jmp 0; the dispatcher's one pair, for main
      {"void main() {}\n", {0x20, 0x00, 0x21, 0x00, 0x31, 0x01}},
      // mov r1, 5; mov a, #128
      {"unsigned char x;\nvoid main() {\n  _R1 = 5;\n  _A = x;\n}\n",
       {0x02, 0x05, 0x08, 0x80, 0x20, 0x00, 0x21, 0x00, 0x31, 0x01}},
      // Three calls of f: return selectors 0, 1, 2, f's entry selector 3 + its position 0.
      {"void f() {}\nvoid main() {\n  f();\n  f();\n  f();\n}\n",
       {0x01, 0x00, 0x10, 0x01, 0x03, 0x20, 0x1A,  // mov a, 0; push a; mov a, index_of(f); jmp virtual_table
        0x01, 0x01, 0x10, 0x01, 0x03, 0x20, 0x1A,  //
        0x01, 0x02, 0x10, 0x01, 0x03, 0x20, 0x1A,  //
        0x20, 0x00,                                // main's loop
        0x11, 0x20, 0x1A,                          // f: pop a; jmp virtual_table
        0x21, 0x07, 0x31, 0x01, 0x21, 0x0E, 0x31, 0x01, 0x21, 0x15, 0x31, 0x01,  // the returns
        0x21, 0x17, 0x31, 0x01, 0x21, 0x00, 0x31, 0x01}},                        // f, main
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CTempDir dir;
    const CCompiled r = CompileText(dir.Path, c.source);
    ASSERT_EQ(r.Result, 0) << r.Console;
    EXPECT_EQ(r.Out.Code, c.code);
  }
}

// ---------------------------------------------------------------------------------------
// The listing and the line records of a sample, against golden copies.

TEST(LumccListing, GoldenSample) {
  CTempDir dir;
  const fs::path golden = fs::path(TARLIN_SOURCE_DIR) / "lumcc" / "tests" / "golden";
  const std::string source = ReadFile(golden / "sample.c");
  ASSERT_FALSE(source.empty());
  lumcc::COptions options;
  options.LineRecords = true;
  const CCompiled r = CompileText(dir.Path, source, "sample.c", options);
  ASSERT_EQ(r.Result, 0) << r.Console;
  // The console names the source as it was given; the golden copy names it "sample.c".
  std::string console = r.Console;
  const std::string path = (dir.Path / "sample.c").string();
  for (std::size_t at; (at = console.find(path)) != std::string::npos;) console.replace(at, path.size(), "sample.c");
  EXPECT_EQ(console, ReadFile(golden / "sample.lines"));
  EXPECT_EQ(ReadFile(dir.Path / "sample.asm"), ReadFile(golden / "sample.asm"));
}

// ---------------------------------------------------------------------------------------
// The ESI file read back: code, line records with break values, variables and types.

TEST(LumccEsi, ReadsBackWithLinesVariablesAndTypes) {
  CTempDir dir;
  lumcc::COptions options;
  options.TestMode = true;
  options.LineRecords = true;
  const CCompiled r = CompileText(dir.Path,
                                  "unsigned char x;\n"
                                  "__bits(3) int small;\n"
                                  "int list[] = {1, 2, 3};\n"
                                  "void main() {\n"
                                  "  x = 7;\n"
                                  "  if (x) exit(0);\n"
                                  "  abort();\n"
                                  "}\n",
                                  "prog.c", options);
  ASSERT_EQ(r.Result, 0) << r.Console;
  IESIFile* file = esi::CreateFileObject(true);
  ASSERT_TRUE(file->LoadFromFile((dir.Path / "prog.esi").string().c_str()));
  IESISection* groups = file->GetSection(esi::kSegmentGroupInfo);
  ASSERT_EQ(groups->GetCount(), 1);
  const auto* group = static_cast<const esi::CSegmentGroupInfo*>(groups->GetData());
  EXPECT_STREQ(group->ResourceName, "%DefaultCodeMemory");
  ASSERT_EQ(group->SegmentCount, 1u);
  const esi::CSegmentInfo& seg = group->Segments[0];
  ASSERT_EQ(seg.SectionCount, 1u);
  ASSERT_EQ(seg.Sections[0].Size, r.Out.Code.size());
  EXPECT_EQ(std::vector<uint8_t>(seg.Sections[0].Data, seg.Sections[0].Data + seg.Sections[0].Size), r.Out.Code);

  // One record per line with code, in address order, the same as the console showed.
  ASSERT_EQ(seg.LineCount, r.Out.Lines.size());
  std::vector<std::pair<uint32_t, uint32_t>> breaks;  // (line, break value)
  for (uint32_t i = 0; i < seg.LineCount; ++i) {
    const esi::CLineInfo& li = seg.Lines[i];
    EXPECT_EQ(li.Address, r.Out.Lines[i].Address);
    EXPECT_EQ(li.Line, r.Out.Lines[i].Line);
    ASSERT_NE(li.Area, nullptr);
    EXPECT_STREQ(li.Area->Name, (dir.Path / "prog.c").string().c_str());
    if (i) {
      EXPECT_LT(seg.Lines[i - 1].Address, li.Address);
    }
    if (li.BreakCount) breaks.emplace_back(li.Line, li.Breaks[0].Flags);
  }
  // exit() and main's loop end carry 5, abort() 21.
  EXPECT_EQ(breaks, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 5}, {7, 21}, {8, 5}}));

  IESISection* values = file->GetSection(esi::kValueInfo);
  const auto* v = static_cast<const esi::CValueInfo*>(values->GetData());
  bool sawX = false, sawSmall = false, sawList = false;
  for (int i = 0; i < values->GetCount(); ++i) {
    const std::string name = v[i].Name;
    EXPECT_STREQ(v[i].ResourceName, "%DefaultDataMemory");
    ASSERT_NE(v[i].TypeInfo, nullptr);
    if (name == "x") {
      sawX = true;
      EXPECT_EQ(v[i].First, 128u);  // the first variable declared
      EXPECT_EQ(v[i].Bytes, 1u);
      EXPECT_STREQ(v[i].TypeInfo->Name, "int (8)");
      EXPECT_EQ(v[i].TypeInfo->Kind, 2u);
    } else if (name == "small") {
      sawSmall = true;
      EXPECT_EQ(v[i].First, 129u);
      EXPECT_EQ(v[i].Bytes, 0u);  // three bits make no whole byte
      EXPECT_EQ(v[i].TotalBits, 3u);
    } else if (name == "list") {
      sawList = true;
      EXPECT_EQ(v[i].First, 130u);
      EXPECT_STREQ(v[i].TypeInfo->Name, "__bits(8) int[3]");
      EXPECT_EQ(v[i].TypeInfo->Kind, 14u);
      ASSERT_NE(v[i].TypeInfo->Complex, nullptr);
      EXPECT_EQ(v[i].TypeInfo->Complex->Count, 3u);
    }
  }
  EXPECT_TRUE(sawX && sawSmall && sawList);
  file->Release();
}

// ---------------------------------------------------------------------------------------
// Programs run on the Lumcpu plug-in.

// Stops a run when PC reaches an address (the jump that starts main's next pass).
struct CStopAt final : CUnknown<cpu::IBeforeExecute> {
  const uint8_t* Pc = nullptr;
  uint8_t End = 0;
  long Left = 0;
  bool BeforeExecute(cpu::CMemoryData*, unsigned kind, unsigned) override {
    if (kind == 255) return false;
    return *Pc == End || --Left <= 0;
  }
};

class LumccRun : public simtest::CPluginTest {
 protected:
  LumccRun() : CPluginTest(TARLIN_DIST_DIR "/Devices/Lumcpu.so", "Lumcpu", "CPU") {}

 public:
  // One pass of main from a cleared machine; false when it did not reach its end.
  bool RunPass(const lumcc::COutput& out, long limit = 5'000'000) {
    std::memset(Bytes("Code"), 0, 256);
    std::memcpy(Bytes("Code"), out.Code.data(), out.Code.size());
    std::memset(Bytes("Data"), 0, 256);
    std::memset(Bytes("Stack"), 0, 256);
    *Bytes("SP") = 0;
    if (cpu->Processor->PowerOn() != S_OK) return false;
    CStopAt hook;
    hook.Pc = Bytes("PC");
    hook.End = static_cast<uint8_t>(out.MainLoopEnd);
    hook.Left = limit;
    cpu->BeforeExecute = &hook;
    cpu->Execute->Execute();
    cpu->BeforeExecute = nullptr;
    return *hook.Pc == hook.End;
  }
  uint8_t Cell(const lumcc::COutput& out, const std::string& name) { return Bytes("Data")[out.Globals.at(name)]; }
};

// A program over unsigned bytes: its declarations, its statements and the variables to compare.
struct CProgramText {
  std::string Name;
  std::string Globals;  // declarations with "unsigned char"
  std::string Body;     // statements of main
  std::vector<std::string> Compare;
  std::string Functions;  // defined before main
};

const std::vector<CProgramText>& TablePrograms() {
  static const std::vector<CProgramText> programs = {
      // clang-format off
      {"arithmetic", "unsigned char a = 200, b = 77, c, d, e;", "c = a + b; d = a - b; e = a * b;", {"c", "d", "e"}, ""},
      {"multiply by zero", "unsigned char a = 9, z = 0, c = 1;", "c = a * z;", {"c"}, ""},
      {"bitwise", "unsigned char a = 0xC5, b = 0x3A, c, d, e, f;", "c = a & b; d = a | b; e = a ^ b; f = ~a;",
       {"c", "d", "e", "f"}, ""},
      {"shifts", "unsigned char a = 0xB7, c, d, e;", "c = a << 3; d = a >> 3; e = a >> 9;", {"c", "d", "e"}, ""},
      {"comparisons", "unsigned char a = 5, b = 200, c, d, e, f, g, h;",
       "c = a < b; d = a > b; e = a <= a; f = b >= a; g = a == a; h = a != a;", {"c", "d", "e", "f", "g", "h"}, ""},
      {"logic", "unsigned char a = 5, z = 0, c, d, e, f;", "c = a && z; d = a || z; e = !a; f = !z;",
       {"c", "d", "e", "f"}, ""},
      {"negation and unary plus", "unsigned char a = 3, c, d;", "c = -a; d = +a;", {"c", "d"}, ""},
      {"compound", "unsigned char a = 10, b = 3, c = 7, d = 0x55;", "a += b; b -= 5; c *= a; d <<= 2; a >>= 1;",
       {"a", "b", "c", "d"}, ""},
      {"postfix and prefix", "unsigned char i = 4, x, y;", "x = i++; y = --i;", {"i", "x", "y"}, ""},
      {"array element updates", "unsigned char t[3] = {1, 2, 3}; unsigned char i = 1, x;",
       "t[i] += 5; t[2]++; --t[0]; x = t[0] + t[1];", {"x"}, ""},
      {"array element compound", "unsigned char t[2] = {6, 9}; unsigned char x, y;",
       "t[1] *= 3; t[0] >>= 1; x = t[1]; y = t[0];", {"x", "y"}, ""},
      {"logic on elements", "unsigned char t[2] = {0, 4}; unsigned char x, y, z;",
       "x = t[0] || t[1]; y = t[0] && t[1]; z = !t[1];", {"x", "y", "z"}, ""},
      {"while and for", "unsigned char s = 0, i;", "for (i = 0; i < 5; i++) s += i; while (i) { s += 1; i--; }",
       {"s", "i"}, ""},
      {"continue in do-while", "unsigned char i = 0, s = 0;",
       "do { i++; if (i == 2) continue; s += i; } while (i < 4);", {"i", "s"}, ""},
      {"continue and break in for", "unsigned char i, s = 0;",
       "for (i = 0; i < 9; i++) { if (i == 2) continue; if (i == 5) break; s += i; }", {"i", "s"}, ""},
      {"continue through a switch", "unsigned char i = 0, s = 0;",
       "while (i < 6) { i++; switch (i & 1) { case 1: continue; default: break; } s += i; }", {"i", "s"}, ""},
      {"switch", "unsigned char v = 2, r = 0;",
       "switch (v) { case 1: r = 10; break; case 2: r = 20; default: r += 1; }", {"r"}, ""},
      {"negative and inverted case labels", "int v = -1, w = -2; unsigned char r = 0, q = 0;",
       "switch (v) { case 1: r = 1; break; case -1: r = 2; break; } "
       "switch (w) { case -1: q = 1; break; case ~1: q = 2; break; case +3: q = 3; }", {"r", "q"}, ""},
      // clang-format on
      {"conditional", "unsigned char a = 3, b = 8, m;", "m = a > b ? a : b;", {"m"}, ""},
      {"postfix read before it counts",
       "unsigned char i = 0, r = 0, q;",
       "if (i++) r = 1; if (i++) r += 2; q = twice(i++);",
       {"i", "r", "q"},
       "unsigned char twice(unsigned char n) { return n + n; }\n"},
      {"literals", "unsigned char a, b, c, d;", "a = 017; b = 0x1F; c = 10UL + 'A'; d = 0;", {"a", "b", "c", "d"}, ""},
      // clang-format off
      {"arguments read before they are passed", "unsigned char r;", "r = swap(1, 2, 0);", {"r"},
       // clang-format on
       "unsigned char swap(unsigned char a, unsigned char b, unsigned char done) {\n"
       "  if (done) return a * 10 + b;\n  return swap(b, a, 1);\n}\n"},
      {"calls",
       "unsigned char r, q, p, o;",
       "r = twice(21); q = twice(r); p = twice(1) + twice(2); o = twice(twice(3));",
       {"r", "q", "p", "o"},
       "unsigned char twice(unsigned char n) { return n + n; }\n"},
  };
  return programs;
}

std::string LumccSource(const CProgramText& p) {
  return p.Globals + "\n" + p.Functions + "void main() {\n  " + p.Body + "\n}\n";
}

// The same program for the host: every variable a uint8_t, the results printed in order.
std::string HostFunction(const CProgramText& p, std::size_t index) {
  auto host = [](std::string s) {
    for (std::size_t at; (at = s.find("unsigned char")) != std::string::npos;) s.replace(at, 13, "uint8_t");
    return s;
  };
  const std::string fn = p.Functions.empty() ? std::string() : "static " + host(p.Functions);
  std::string s = host(p.Globals) + "\n" + fn + "static void program" + std::to_string(index) + "(void) {\n" +
                  host(p.Body) + "\n  printf(\"";
  for (std::size_t i = 0; i < p.Compare.size(); ++i) s += i ? " %u" : "%u";
  s += "\\n\"";
  for (const std::string& v : p.Compare) s += ", (unsigned)" + v;
  return s + ");\n}\n";
}

// Builds and runs all programs with the host's C compiler: one line of results each.
std::vector<std::string> HostResults(const fs::path& dir, const std::vector<CProgramText>& programs) {
  std::string c = "#include <stdint.h>\n#include <stdio.h>\n";
  for (std::size_t i = 0; i < programs.size(); ++i) c += HostFunction(programs[i], i);
  c += "int main(void) {\n";
  for (std::size_t i = 0; i < programs.size(); ++i) c += "  program" + std::to_string(i) + "();\n";
  c += "  return 0;\n}\n";
  WriteFile(dir / "host.c", c);
  testsupport::ChildOptions options;
  options.Folder = dir;
  testsupport::ChildResult run =
      testsupport::RunChild({"cc", "-std=c99", "-w", "-O0", "-o", "host", "host.c"}, options);
  if (run.Ok()) run = testsupport::RunChild({(dir / "host").string()}, options);
  if (!run.Ok()) {
    ADD_FAILURE() << "the host could not build or run " << (dir / "host.c") << "\n" << run.Err;
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The host's globals of several programs would clash: each program's variables are renamed
// with its index, in both builds.
CProgramText Renamed(const CProgramText& p, std::size_t index) {
  CProgramText r = p;
  auto rename = [&](std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      if (std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_') {
        std::size_t j = i;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
        const std::string word = s.substr(i, j - i);
        const bool declared = word != "unsigned" && word != "char" &&
                              (p.Globals.find(" " + word + " ") != std::string::npos ||
                               p.Globals.find(" " + word + ",") != std::string::npos ||
                               p.Globals.find(" " + word + ";") != std::string::npos ||
                               p.Globals.find(" " + word + "[") != std::string::npos ||
                               p.Functions.find(" " + word + "(") != std::string::npos);
        out += declared ? word + "_" + std::to_string(index) : word;
        i = j;
      } else if (std::isdigit(static_cast<unsigned char>(s[i]))) {
        while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) out += s[i++];
      } else {
        out += s[i++];
      }
    }
    s = out;
  };
  rename(r.Globals);
  rename(r.Body);
  rename(r.Functions);
  for (std::string& v : r.Compare) v += "_" + std::to_string(index);
  return r;
}

// The compared variables after one pass on the simulator, as the host prints them.
std::string SimulatedResults(LumccRun& run, const lumcc::COutput& out, const CProgramText& p, bool& reached) {
  reached = run.RunPass(out);
  std::string s;
  for (std::size_t i = 0; i < p.Compare.size(); ++i) {
    if (i) s += ' ';
    s += std::to_string(run.Cell(out, p.Compare[i]));
  }
  return s;
}

// A random statement over the variables v0..v5 whose value C and the dialect agree on:
// arithmetic mod 256, shifts by constants below 8, comparisons of plain bytes.
std::string RandomStatement(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto var = [&] { return "v" + std::to_string(pick(6)); };
  auto atom = [&] { return pick(4) == 0 ? std::to_string(pick(256)) : var(); };
  static const char* const kBinary[] = {"+", "-", "*", "&", "|", "^", "==", "!=", "<", ">", "<=", ">=", "&&", "||"};
  static const char* const kCompound[] = {"+=", "-=", "*=", "&=", "|=", "^="};
  static const char* const kRing[] = {"+", "-", "*", "&", "|", "^"};
  static const char* const kUnary[] = {"~", "-", "!", "+"};
  switch (pick(7)) {
    case 0:
    case 1: return var() + " = " + var() + " " + kBinary[pick(14)] + " " + atom() + ";";
    case 2: return var() + " = " + var() + (pick(2) ? " << " : " >> ") + std::to_string(pick(8)) + ";";
    case 3: return var() + " " + kCompound[pick(6)] + " " + atom() + ";";
    case 4: return var() + " = " + kUnary[pick(4)] + var() + ";";
    case 5: return "(" + var() + ")" + (pick(2) ? "++;" : "--;");
    default:
      return var() + " = (" + var() + " " + kRing[pick(6)] + " " + atom() + ") " + kRing[pick(6)] + " " + var() + ";";
  }
}

TEST_F(LumccRun, ProgramsAgreeWithTheHostCompiler) {
  CTempDir dir;
  std::vector<CProgramText> programs = TablePrograms();
  const std::size_t tableCount = programs.size();
  std::mt19937 rng(20261217);
  for (int n = 0; n < 300; ++n) {
    CProgramText p;
    p.Name = "generated " + std::to_string(n);
    p.Globals = "unsigned char";
    for (int v = 0; v < 6; ++v)
      p.Globals += std::string(v ? "," : "") + " v" + std::to_string(v) + " = " + std::to_string(rng() % 256);
    p.Globals += ";";
    const int statements = 2 + static_cast<int>(rng() % 4);
    for (int s = 0; s < statements; ++s) p.Body += RandomStatement(rng) + " ";
    p.Compare = {"v0", "v1", "v2", "v3", "v4", "v5"};
    programs.push_back(p);
  }
  for (std::size_t i = 0; i < programs.size(); ++i) programs[i] = Renamed(programs[i], i);

  if (!testsupport::HaveProgram("cc")) GTEST_SKIP() << "no host C compiler (cc) to compare with";
  const std::vector<std::string> expected = HostResults(dir.Path, programs);
  ASSERT_EQ(expected.size(), programs.size());

  int compared = 0, tooLarge = 0;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const CProgramText& p = programs[i];
    SCOPED_TRACE(p.Name + ":\n" + LumccSource(p));
    const CCompiled c = CompileText(dir.Path, LumccSource(p), "p.c", {}, false);
    if (c.Result != 0 && i >= tableCount && c.Console.find("Недостаточно памяти") != std::string::npos) {
      ++tooLarge;  // a generated program longer than the code memory
      continue;
    }
    ASSERT_EQ(c.Result, 0) << c.Console;
    bool reached = false;
    EXPECT_EQ(SimulatedResults(*this, c.Out, p, reached), expected[i]);
    EXPECT_TRUE(reached);
    ++compared;
  }
  // Nearly all generated programs fit the processor's 255 bytes of code.
  EXPECT_GT(compared, static_cast<int>(tableCount) + 250) << tooLarge << " did not fit";
}

TEST_F(LumccRun, OutputsAreMaskedToTheirWidthAndCallsReturnToTheirSites) {
  CTempDir dir;
  const CCompiled c = CompileText(dir.Path,
                                  "__out __bits(2) int o;\n"
                                  "unsigned char n, r1, r2;\n"
                                  "unsigned char inc(unsigned char x) { return x + 1; }\n"
                                  "void main() {\n"
                                  "  o = 7;\n"
                                  "  r1 = inc(n);\n"
                                  "  r2 = inc(r1);\n"
                                  "  if (r2 == 2) return;\n"
                                  "  n = 99;\n"
                                  "}\n");
  ASSERT_EQ(c.Result, 0) << c.Console;
  ASSERT_TRUE(RunPass(c.Out));
  EXPECT_EQ(Cell(c.Out, "o"), 3);  // 7 masked to two bits
  EXPECT_EQ(Cell(c.Out, "r1"), 1);
  EXPECT_EQ(Cell(c.Out, "r2"), 2);
  EXPECT_EQ(Cell(c.Out, "n"), 0);  // the return ended main's pass
  EXPECT_EQ(*Bytes("SP"), 0);      // every call's selector was taken back
}

TEST_F(LumccRun, DialectRulesThatDifferFromC) {
  CTempDir dir;
  const CCompiled c = CompileText(dir.Path,
                                  "int s = -1, t = 1;\n"
                                  "unsigned char u = 1, one = 1;\n"
                                  "unsigned char shifted, signedLess, unsignedLess, sameKind, zeroTimes;\n"
                                  "void main() {\n"
                                  "  shifted = one << 20;\n"  // the count is taken modulo 16
                                  "  signedLess = s < u;\n"   // a negative signed value is less
                                  "  unsignedLess = u < s;\n"
                                  "  sameKind = s < t;\n"   // both signed: compared as bytes, 255 < 1
                                  "  zeroTimes = u * 0;\n"  // the loop runs 255 times and wraps to 0
                                  "}\n");
  ASSERT_EQ(c.Result, 0) << c.Console;
  ASSERT_TRUE(RunPass(c.Out));
  EXPECT_EQ(Cell(c.Out, "shifted"), 16);
  EXPECT_EQ(Cell(c.Out, "signedLess"), 1);
  EXPECT_EQ(Cell(c.Out, "unsignedLess"), 0);
  EXPECT_EQ(Cell(c.Out, "sameKind"), 0);
  EXPECT_EQ(Cell(c.Out, "zeroTimes"), 0);
}

}  // namespace
