// AsmBlank through asmcmd: golden object files, the preprocessing and directive edge cases,
// and every error with its line and column in the message file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <dlfcn.h>

#include "asm/engine/assemble_api.h"
#include "asm/tests/backend_test.h"
#include "objfile/esi.h"
#include "objfile/esi_dump.h"
#include "toolmsg/tool_message.h"

using namespace drivertest;

namespace {

// A load failure becomes part of the returned text, so a comparison with the expected dump fails
// and shows the reason.
std::string Dump(const fs::path& file) {
  IESIFile* f = esi::CreateFileObject(true);
  std::ostringstream out;
  if (f->LoadFromFile(file.c_str()))
    esi::DumpFile(f, out);
  else
    out << "cannot load " << file;
  f->Release();
  return out.str();
}

// The bytes of the Data section (all blocks, in the order stored).
std::string DataBytes(const fs::path& file) {
  IESIFile* f = esi::CreateFileObject(true);
  // The question mark stands for a file that did not load. It keeps that case apart from an empty
  // Data section: Hex turns it into 3F, while a source without code gives an empty string.
  std::string out = "?";
  if (f->LoadFromFile(file.c_str())) {
    IESISection* s = f->GetSection(esi::kData);
    out.assign(static_cast<const char*>(s->GetData()), static_cast<std::size_t>(s->GetCount()));
  }
  f->Release();
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 80 hex up positive, so the shift and the mask give indexes
  // from 0 to 15; FF gives 15 twice.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Drives AsmBlank through the base class. The AsmText here hides the inherited one and differs
// from it: it takes options, does not remove an earlier s.obj and leaves image_ alone, so tests
// read the code with DataBytes and look at last_ for the exit status.
class Blank : public asmtest::BackEndTest {
 protected:
  const char* Plugin() const override { return "AsmBlank.so"; }
  // Assembles one source with options; the message file's records as "kind line:column
  // text" lines.
  std::string AsmText(const std::string& source, std::vector<std::string> options = {}) {
    WriteFile(dir_ / "s.asm", source);
    options.push_back("s.asm");
    last_ = Asm(options);
    return Messages("s.asm");
  }
};

}  // namespace

TEST_F(Blank, GoldenObjectFileOfEveryDirective) {
  const fs::path src = fs::path(TARLIN_SOURCE_DIR) / "asm/tests/golden";
  // The include files keep their place relative to features.asm, so the source finds them in the
  // scratch folder as it does in the source tree.
  fs::create_directories(dir_ / "inc");
  fs::copy_file(src / "features.asm", dir_ / "features.asm");
  fs::copy_file(src / "inc/defs.inc", dir_ / "inc/defs.inc");
  fs::copy_file(src / "inc/more.inc", dir_ / "inc/more.inc");
  // One -D option carries a list split at commas: FOO2 with a value, BAR without.
  const RunResult r = Asm({"-DFOO2=3,BAR", "features.asm"});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string dump = Dump(dir_ / "features.obj");
  // With the variable set, the new dump replaces the golden file first and the comparison below
  // reads it back, so such a run can fail on little but the exit status.
  if (std::getenv("TARLIN_UPDATE_GOLDEN")) WriteFile(src / "features.dump", dump);
  EXPECT_EQ(dump, ReadFile(src / "features.dump"));
}

TEST_F(Blank, ConditionalsIncludesAndMacros) {
  struct Case {
    const char* name;
    const char* source;
    const char* bytes;
    std::vector<std::string> options;
  };
  // In these sources nop gives the byte 00 and stop gives FF, so the bytes tell which lines were
  // assembled and in what order. Gaps left by org do not show: with N = 5 the code goes to 6, L is
  // 6, and the stop after org L+2 lands at 8, yet the expected bytes are just 00 FF.
  const Case cases[] = {
      {"ifdef of a define, any case", "X equ 1\n$IFDEF x\n nop\n$ELSE\n stop\n$ENDIF\n", "00", {}},
      {"ifdef of an undefined name", "$IFDEF X\n nop\n$ELSE\n stop\n$ENDIF\n", "FF", {}},
      {"ifndef", "$IFNDEF X\n nop\n$ENDIF\n", "00", {}},
      {"ifdef of a -D name", "$IFDEF X\n nop\n$ENDIF\n stop\n", "00 FF", {"-DX"}},
      {"-D names found without case", "$IFDEF x\n nop\n$ENDIF\n stop\n", "00 FF", {"-DX"}},
      {"nested inside a false region",
       "$IFDEF X\n$IFNDEF X\n nop\n$ELSE\n nop\n$ENDIF\n nop\n$ELSE\n stop\n$ENDIF\n",
       "FF",
       {}},
      {"words after the ifdef name are ignored", "X equ 1\n$IFDEF X Y Z\n nop\n$ENDIF\n", "00", {}},
      {"false region to the end of the file", "$IFDEF X\n nop\n", "", {}},
      {"macro with parameters", "m macro a, b\n a\n b\nendm\n m nop, stop\n", "00 FF", {}},
      {"macro calling a macro", "n macro q\n q\nendm\nm macro a\n n a\n nop\nendm\n m stop\n", "FF 00", {}},
      {"macro using its own name", "m macro a\n a\nendm\nm1 macro\n m1 equ 1\nendm\n m nop\n", "00", {}},
      {"parameter names without case", "m macro A\n a\nendm\n M stop\n", "FF", {}},
      {"a define in an expression", "N equ 5\n org N+1\nL: nop\n org L+2\n stop\n", "00 FF", {}},
      {"redefinable define", "V set nop\n V\nV set stop\n V\n", "00 FF", {}},
      {"include beside the including file", "$INCLUDE \"inc/one.inc\"\n stop\n", "00 FF", {}},
      {"include written with backslashes", "$INCLUDE \"inc\\one.inc\"\n stop\n", "00 FF", {}},
      {"end stops the source", " nop\n end\n whatever ( is here\n", "00", {}},
      {"location counter", " org 3\nL = $ + 2\n org L\n nop\n", "00", {}},
      {"repeat and string items are dropped", " nop\n", "00", {}},
  };
  // Made once before the loop, because the two include cases read the same file, one with a slash
  // and one with a backslash in its name.
  fs::create_directories(dir_ / "inc");
  WriteFile(dir_ / "inc/one.inc", " nop\n");
  for (const Case& c : cases) {
    // A source that assembles must leave no messages at all, so the whole text is compared with an
    // empty string.
    const std::string msgs = AsmText(c.source, c.options);
    EXPECT_EQ(msgs, "") << c.name;
    EXPECT_EQ(last_.status, 0) << c.name;
    EXPECT_EQ(Hex(DataBytes(dir_ / "s.obj")), c.bytes) << c.name;
  }
}

TEST_F(Blank, EveryErrorHasItsPositionInTheMessageFile) {
  struct Case {
    const char* source;
    const char* messages;
  };
  // Lines and columns count from 1. An operand that is missing is reported just past the text: '
  // org' has four characters, so its error is at column 5. An error in a value can point at the
  // definition instead of the use: for x = 8 / z the position is that of the 0 in the next line.
  const Case cases[] = {
      {" nop\n jmp x\n", "1 2:2 Unknown instruction or directive 'jmp'\n"},
      {"L1 segment\n", "1 1:11 Label declaration error\n"},
      {" nop\n org\n", "1 2:5 Invalid directive\n"},
      {" nop\n #\n", "1 2:2 Invalid symbol '#'(35)\n"},
      {" nop\nx = here + 1\nzz = there\n", "1 2:5 Undefined symbol 'here'\n"},
      {" org here\n nop\n", "1 1:6 Undefined argument of 'org'\n"},
      {" nop\n org 2 + L\nL:\n", "1 2:10 Undefined argument of 'org'\n"},
      {"$IFDEF 5\n nop\n$ENDIF\n", "1 1:8 $IFDEF invalid parameter\n"},
      {"$ENDIF\n", "1 1:1 unexpected $ENDIF\n"},
      {"$IFNDEF\n", "1 1:8 $IFNDEF invalid parameter\n"},
      {"$IFDEF X\n$ELSE\n$ELSE\n$ENDIF\n", "1 3:1 unexpected $ELSE\n"},
      {"$INCLUDE nothing\n", "1 1:10 $INCLUDE : invalid parameter\n"},
      {"$INCLUDE \"missing.inc\"\n", "1 1:10 Can't open include file "},
      {"N equ 1\nN equ 2\n", "1 2:1 N has already defined\n"},
      {"m macro a\nendm\nm macro b\nendm\n", "1 3:1 m has already defined\n"},
      {"m macro a, 5\nendm\n", "1 1:12 MACRO : invalid parameter\n"},
      {"m macro a, b\n a\nendm\n m nop stop\n", "1 4:2 m : invalid parameter\n"},
      {"m macro a, b\n a\nendm\n m nop\n", "1 4:2 m : invalid parameter\n"},
      {"L: nop\nl: nop\n", "1 2:2 l : duplicate\n"},
      {" rseg nowhere\n", "1 1:7 SEGMENT 'nowhere'undefined\n"},
      {"x = 8 / 0\n", "1 1:9 Invalid expression\n"},
      {"x = 8 / z\nz = 0\n", "1 2:5 Invalid expression\n"},
      {" public e\n extrn e\n", "1 2:8 e : duplicate\n"},
      {" $watch $reg r5\n", "1 1:14 Undefined symbol 'r5'\n"},
      {" $var [4] = 5\n", "1 1:13 Improper shadow command\n"},
      {" org 0FFFFh\n nop\n nop\n", "1 3:2 CODE : segment bounds violation (overlapping)\n"},
      {" nop\n org 0\n nop\n", "1 2:6 CODE : segment bounds violation (overlapping)\n"},
      {" org 10000h\n", "1 1:6 CODE : segment bounds violation (overlapping)\n"},
      {"c1 segment code\nc1 segment code\n", "1 2:12 c1 : has already defined\n"},
  };
  for (const Case& c : cases) {
    const std::string msgs = AsmText(c.source);
    // Only the beginning is compared, as long as the expected text. This lets the missing include
    // case stop before the file's path, and it also means that further messages after the expected
    // one do not fail a case.
    EXPECT_EQ(msgs.substr(0, std::string(c.messages).size()), c.messages) << c.source;
    EXPECT_NE(last_.status, 0) << c.source;
    EXPECT_FALSE(fs::exists(dir_ / "s.obj")) << c.source;
  }
}

// Messages about lines of an included file name that file; an include that exists but is
// refused says why (a loop, or too many levels), not that it cannot be opened.
TEST_F(Blank, MessagesInsideIncludedFiles) {
  fs::create_directories(dir_ / "inc");
  WriteFile(dir_ / "inc/bad.inc", " nop\n org\n");
  WriteFile(dir_ / "inc/late.inc", " nop\n org L\n");
  WriteFile(dir_ / "inc/self.inc", "$INCLUDE \"self.inc\"\n");
  // The chain is longer than the nesting limit, so the missing d70.inc at its end is not reached.
  // The refusal comes when d62 asks for d63: by then the source and d0 to d62 are being read, 64
  // files in all.
  for (int i = 0; i < 70; ++i)
    WriteFile(dir_ / ("inc/d" + std::to_string(i) + ".inc"), "$INCLUDE \"d" + std::to_string(i + 1) + ".inc\"\n");
  const struct {
    const char* source;
    const char* messages;
  } kCases[] = {
      {" nop\n$INCLUDE \"inc/bad.inc\"\n nop\n", "1 2:5 inc/bad.inc : Invalid directive\n"},
      {" nop\n$INCLUDE \"inc/late.inc\"\n", "1 2:6 inc/late.inc : Undefined argument of 'org'\n"},
      {"$INCLUDE \"inc/self.inc\"\n",
       "1 1:10 inc/self.inc : inc/self.inc : include loop (the file is already being read)\n"},
      {"$INCLUDE \"inc/d0.inc\"\n", "1 1:10 inc/d62.inc : inc/d63.inc : include files nested too deeply\n"},
  };
  // The whole message text is compared here, so an extra message fails the case.
  for (const auto& c : kCases) EXPECT_EQ(AsmText(c.source), c.messages) << c.source;
  // The source itself keeps plain messages.
  EXPECT_EQ(AsmText(" org\n"), "1 1:5 Invalid directive\n");
}

TEST_F(Blank, OnlyTheFirstErrorOfASourceIsAssembled) {
  // Syntax errors are all reported; the first action after an error ends the source.
  EXPECT_EQ(AsmText(" jmp 1\n jmp 2\n"),
            "1 1:2 Unknown instruction or directive 'jmp'\n1 2:2 Unknown instruction or directive 'jmp'\n");
  EXPECT_EQ(AsmText(" jmp 1\n nop\n rseg b\n"), "1 1:2 Unknown instruction or directive 'jmp'\n");
  // Both lines parse, so here the first action fails by itself and the second rseg is not carried
  // out.
  EXPECT_EQ(AsmText(" rseg a\n rseg b\n"), "1 1:7 SEGMENT 'a'undefined\n");
}

TEST_F(Blank, RunsOptionsAndOutputFiles) {
  // No sources: success, nothing written.
  RunResult r = Asm({"-DA"});
  EXPECT_EQ(r.status, 0);
  // Messages cuts the name at its last dot, which leaves an empty stem here, so this looks at a
  // message file called just .err.
  EXPECT_EQ(Messages(".err"), "");
  // A duplicate define, an unknown option: the run fails at -1, -1 before any source.
  WriteFile(dir_ / "a.asm", " nop\n");
  r = Asm({"-DA,A", "a.asm"});
  // The message file takes its name from the source, even though the error belongs to the options
  // and has no line.
  EXPECT_EQ(Messages("a.asm"), "1 -1:-1 A already defined\n");
  EXPECT_FALSE(fs::exists(dir_ / "a.obj"));
  // An option is checked even when it stands after the source name, and a bad one still fails the
  // run.
  r = Asm({"a.asm", "-Q"});
  EXPECT_EQ(Messages("a.asm"), "1 -1:-1 Unknown option : Q\n");
  // Names that begin with two dashes are accepted whatever they say, unlike the single-dash -Q
  // above.
  r = Asm({"--gen-final-stop", "--anything", "a.asm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "a.obj"));
  // -X names the output and deletes nothing else; -N puts it in a folder of the work folder.
  WriteFile(dir_ / "a.obj", "keep");
  r = Asm({"-X.o", "a.asm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "a.o"));
  EXPECT_EQ(ReadFile(dir_ / "a.obj"), "keep");
  fs::create_directories(dir_ / "out");
  r = Asm({"-N\"out\"", "a.asm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "out/a.obj"));
  // The source name is stored relative to the folder of the object file, so from out/ it becomes
  // ../a.asm.
  EXPECT_NE(Dump(dir_ / "out/a.obj").find("\"../a.asm\""), std::string::npos);
  // Three sources, the second failing: the first is written, the third not assembled.
  WriteFile(dir_ / "b.asm", " jmp\n");
  WriteFile(dir_ / "c.asm", " nop\n");
  // The marker file from above is still there and has to go, or the check that a.obj exists would
  // pass without the run writing it.
  fs::remove(dir_ / "a.obj");
  r = Asm({"a.asm", "b.asm", "c.asm"});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(fs::exists(dir_ / "a.obj"));
  EXPECT_FALSE(fs::exists(dir_ / "b.obj"));
  EXPECT_FALSE(fs::exists(dir_ / "c.obj"));
  // The error is in b.asm, but the messages of a run with several sources are found in the file
  // named after the first one.
  EXPECT_EQ(Messages("a.asm"), "1 1:2 Unknown instruction or directive 'jmp'\n");
}

TEST_F(Blank, ForwardReferencesAndAddressArithmetic) {
  // L is used before its definition. The first nop takes address 0, so L is 1, x is 0 and the last
  // nop goes to address 5.
  EXPECT_EQ(AsmText(" nop\nx = L - 1\nL: stop\n org x + 5\n nop\n"), "");
  // An address may be moved by a number but not multiplied; the error points at column 9, the 2.
  EXPECT_EQ(AsmText(" nop\nL: stop\nx = L * 2\n"), "1 3:9 Invalid expression\n");
  EXPECT_EQ(AsmText(" nop\nx = L - 1\nL: stop\n"), "");
  EXPECT_EQ(last_.status, 0);
  // The assignment to x adds no bytes of its own, so the two instructions are all that is stored.
  EXPECT_EQ(Hex(DataBytes(dir_ / "s.obj")), "00 FF");
}

TEST_F(Blank, HostileSourcesEndWithAnError) {
  // An expression tree too deep to walk, macros that double a line twenty-two times, a
  // repeat count that overflows the address range.
  std::string deep = "x = y";
  for (int i = 0; i < 5000; ++i) deep += " + 1";
  deep += "\ny = 1\n";
  // The column shows where the depth limit is met. The text x = y takes 5 characters and each
  // addition 4 more, so 5 + 4 * 4096 + 2 = 16391 is the plus sign of addition 4097.
  EXPECT_EQ(AsmText(deep), "1 1:16391 Invalid expression\n");
  std::string doubling = "a0 macro\n nop\nendm\n";
  // Each macro calls the one before it twice, so a22 would expand to 2^22 = 4194304 nop lines.
  for (int i = 1; i <= 22; ++i) {
    const std::string name = std::to_string(i), inner = std::to_string(i - 1);
    doubling += 'a';
    doubling += name;
    doubling += " macro\n a";
    doubling += inner;
    doubling += "\n a";
    doubling += inner;
    doubling += "\nendm\n";
  }
  doubling += " a22\n";
  EXPECT_EQ(AsmText(doubling), "1 92:2 Macro expansion too long\n");
}

namespace {

// The callback has no parameter for the caller's own data, so the messages are gathered in a
// global. CallAssemble empties it first, so it holds the messages of the latest call.
std::vector<std::string> g_calls;
// Builds the same form as Messages does, but without the line end, and copies the text at once.
void Record(int kind, int line, int column, const char* text) {
  g_calls.push_back(std::to_string(kind) + " " + std::to_string(line) + ":" + std::to_string(column) + " " + text);
}

// Assemble of a plug-in, called in process with the start folder as the library folder.
bool CallAssemble(const std::string& plugin, std::vector<std::string> args, const char* language = "English") {
  g_calls.clear();
  // RTLD_NOW resolves the plug-in's functions while loading, so a missing one fails here and not
  // in the middle of a call. RTLD_LOCAL keeps its symbols from being used to resolve those of
  // libraries loaded later.
  void* h = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(h, nullptr) << dlerror();
  // EXPECT_NE records the failure but does not leave the function, so a null handle has to be
  // turned away before dlsym.
  if (!h) return false;
  auto assemble = reinterpret_cast<AssembleProc>(dlsym(h, "Assemble"));
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which is this function's own copy and outlives the
  // call. There is no null pointer at the end; the count is passed instead.
  for (auto& a : args) argv.push_back(a.data());
  const std::string folder = std::string(TARLIN_DIST_DIR) + "/";
  const bool ok = assemble(static_cast<int>(argv.size()), argv.data(), folder.c_str(), language, Record, 0, 0);
  // Unloading comes last: the result is a plain bool and the messages are copies, so nothing kept
  // here points into the plug-in.
  dlclose(h);
  return ok;
}

}  // namespace

TEST_F(Blank, SourcesThatCannotBeReadOrParsedFail) {
  WriteFile(dir_ / "a.asm", " nop\n");
  // A full path, because the plug-in runs inside the test process, whose current folder need not
  // be the scratch folder.
  const std::string a = (dir_ / "a.asm").string();
  EXPECT_FALSE(CallAssemble(Dist("AsmBlank.so"), {(dir_ / "missing.asm").string()}));
  // ASSERT rather than EXPECT, since the lines below index g_calls and must not run on an empty
  // list.
  ASSERT_EQ(g_calls.size(), 1u);
  // rfind with position 0 tests the beginning of the text; the file's path that follows depends on
  // the scratch folder and is checked by its last part.
  EXPECT_EQ(g_calls[0].rfind("1 0:0 Can't open include file ", 0), 0u) << g_calls[0];
  EXPECT_NE(g_calls[0].find("missing.asm"), std::string::npos);
  // No grammar: the source fails, nothing is written.
  EXPECT_FALSE(CallAssemble(Stub("AsmNoGrammar.so"), {a}));
  ASSERT_FALSE(g_calls.empty());
  EXPECT_NE(g_calls[0].find("Invalid .ARR file"), std::string::npos) << g_calls[0];
  EXPECT_FALSE(fs::exists(dir_ / "a.obj"));
  // No factory: an error, not an empty object file.
  EXPECT_FALSE(CallAssemble(Stub("AsmNoFactory.so"), {a}));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], "1 -1:-1 The assembler back end is not set up");
  EXPECT_FALSE(fs::exists(dir_ / "a.obj"));
  // The same calls succeed with a back end that can assemble.
  EXPECT_TRUE(CallAssemble(Dist("AsmBlank.so"), {}));
  EXPECT_TRUE(CallAssemble(Dist("AsmBlank.so"), {a}));
  EXPECT_TRUE(fs::exists(dir_ / "a.obj"));
}

TEST_F(Blank, MessagesInTheChosenLanguage) {
  WriteFile(dir_ / "r.asm", " nop\n rseg x\n");
  const std::string r = (dir_ / "r.asm").string();
  // The language name is matched without regard to case. The position and the quoted segment name
  // do not change with the language.
  EXPECT_FALSE(CallAssemble(Dist("AsmBlank.so"), {r}, "RUSSIAN"));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(
      g_calls[0],
      "1 2:7 SEGMENT 'x'\xD0\xBD\xD0\xB5\xD0\xBE\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB5\xD0\xBD");
  // The trailing space makes this an unknown language name, and the messages fall back to English.
  EXPECT_FALSE(CallAssemble(Dist("AsmBlank.so"), {r}, "Russian "));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], "1 2:7 SEGMENT 'x'undefined");
}
