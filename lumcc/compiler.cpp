/*
 * Compiles one source into code, a listing, line records and, if wanted, an ESI object file.
 * Compile first checks the file names, then runs CompileSteps, which loads the parser library,
 * lets it build a node tree through CCallbacks, passes the root to CCompiler and lays the program
 * out in a CCodeImage; WriteEsi stores that image. Tree, scopes and object file records refer to
 * each other by pointer, so the compiler, the callbacks and the image must live until the object
 * file is saved. Failures travel up as CCalculatorException, and Compile turns them into a message
 * and the result -1.
 */
#include "lumcc/compiler.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "asm2c_grammar.h"
#include "lumcc/codegen.h"
#include "lumcc/messages.h"
#include "lumcc/semantic.h"
#include "platform/runfiles.h"
#include "lumcc/syntax_tree.h"
#include "objfile/esi.h"
#include "platform/modules.h"
#include "toolmsg/tool_message.h"
#include "tools/common/driver_files.h"

// The grammar blob compiled into the program (tarlin_grammar in CMakeLists.txt).
extern "C" const unsigned char* TarlinResource_ARRFILE_101(unsigned long* size);

namespace lumcc {

// Gives the node's address as text. The buffer needs room for 32 characters, the limit passed to
// snprintf.
char* CNode::NodeName(char* buffer) {
  std::snprintf(buffer, 32, "%p", static_cast<void*>(this));
  return buffer;
}

namespace {

// The analyser's callbacks: the tree is built here as the rules say.
class CCallbacks final : public COmnilexExternalImplementation {
 public:
  // Set after construction, because the analyser is itself created from these callbacks. OnAction
  // and CreateNode dereference it, so it must be in place before Parse.
  IOmnilexAnalyzer* Analyzer = nullptr;
  CStringPool* Strings = nullptr;
  // Owns the nodes. The links between them are raw pointers, so the tree is valid just as long as
  // this object.
  std::vector<std::unique_ptr<CNode>> Nodes;
  CNode* Root = nullptr;
  // Stays false until the analyser reports success, so a source that was never parsed counts as
  // failed too.
  bool Success = false;
  CCalculatorException Error;

  // Runs the grammar's actions, which attach text to nodes already on the analyser's stack. Names,
  // type words and modifiers are read before their node exists, so they wait in FNames, FTypeWords
  // and FModifier until the matching action finds the node on top.
  void OnAction(int action) override {
    using namespace asm2c_grammar;
    switch (action) {
      case A_ROOT: Root = Top(0); break;
      case A_TEXT_BELOW: SetText(Top(1), Analyzer->GetTokenText(0)); break;
      case A_TEXT: SetText(Top(0), Analyzer->GetTokenText(0)); break;
      case A_PUSH_NAME:
        FNames.push_back({Strings->Intern(Analyzer->GetTokenText(0)), Analyzer->GetLine(), Analyzer->GetColumn()});
        break;
      case A_POP_NAME:
        // FNames is a stack, so an inner name can come and go while an outer one waits. The node
        // also takes the name's line and column, replacing the position recorded when it was
        // created.
        if (!FNames.empty()) {
          if (CNode* n = Top(0)) {
            n->Text = FNames.back().Text;
            n->Line = FNames.back().Line;
            n->Column = FNames.back().Column;
          }
          FNames.pop_back();
        }
        break;
      case A_TYPE_WORD:
        // Words are joined by one blank: "unsigned" and then "char" become "unsigned char".
        if (!FTypeWords.empty()) FTypeWords += ' ';
        FTypeWords += Analyzer->GetTokenText(0);
        break;
      case A_TYPE_TEXT:
        // Without type words the text is null, not an empty string. The words are cleared even
        // when there is no node, or they would run into the next type.
        if (CNode* n = Top(0)) n->Text = FTypeWords.empty() ? nullptr : Strings->Intern(FTypeWords);
        FTypeWords.clear();
        break;
      // Assigned, not appended: of several modifier words the last one counts.
      case A_MOD_WORD: FModifier = Analyzer->GetTokenText(0); break;
      case A_MOD_TEXT:
        if (CNode* n = Top(0)) n->Text = FModifier.empty() ? nullptr : Strings->Intern(FModifier);
        FModifier.clear();
        break;
      default: break;
    }
  }
  bool Accept(int) override { return true; }
  void OnSuccess() override { Success = true; }
  // Stores the error without throwing; CompileSteps throws it once Parse has returned and the
  // analyser is released.
  void OnError(int kind, int line, int column, const char* file, const char* text, int detail) override {
    Success = false;
    switch (kind) {
      case kOmnilexSyntaxError:
        Error = {line, column, file ? file : "", detail == 2 ? Msg(kExpectedBrace) : Msg(kSyntaxError)};
        break;
      case kOmnilexBadSymbol:
        Error = {line, column, file ? file : "", Msg(kInvalidSymbol) + std::string(text ? text : "") + "'"};
        break;
      case kOmnilexBadGrammar: Error = {0, 0, "", Msg(kInvalidGrammar)}; break;
      case kOmnilexCannotOpen: Error = {0, 0, file ? file : (text ? text : ""), Msg(kCannotOpenSource)}; break;
      default: break;
    }
  }
  IOmnilexTreeNode* CreateNode(int type) override {
    Nodes.push_back(std::make_unique<CNode>());
    CNode* n = Nodes.back().get();
    n->Type = type;
    n->Line = Analyzer->GetLine();
    n->Column = Analyzer->GetColumn();
    // The analyser's file texts end with it: the tree keeps its own copies.
    const char* file = Analyzer->GetFileName();
    // Compares pointers, not text: the name is interned again only when the analyser hands out a
    // different pointer, so successive nodes of one file share a copy.
    if (file != FLastFile) {
      FLastFile = file;
      FLastFileCopy = file ? Strings->Intern(file) : nullptr;
    }
    n->File = FLastFileCopy;
    return n;
  }
  IOmnilexTreeNode* SetChildren(IOmnilexTreeNode** nodes, int count) override {
    // The count includes the parent in nodes[0], so 5 is the largest accepted value and means four
    // children.
    if (count >= 6) throw CCalculatorException{0, 0, "", Msg(kSetChildrenError)};
    auto* parent = static_cast<CNode*>(nodes[0]);
    auto child = [&](int i) { return static_cast<CNode*>(nodes[i]); };
    if (count >= 2) parent->A = child(1);
    if (count >= 3) parent->B = child(2);
    for (int i = 1; i < count && i < 3; ++i)
      if (child(i)) child(i)->Parent = parent;
    // From three children on, Children holds them all, while A and B still repeat the first two.
    // With count 5, nodes 1 to 4 go to Children[0] to Children[3], and Parent is set in nodes 1
    // and 2.
    if (count >= 4)
      for (int i = 1; i < count; ++i) parent->Children[i - 1] = child(i);
    return parent;
  }
  // Appends a sibling list to another without walking it, because the head's Last remembers the
  // end. Adding b to a sets a.Next and a.Last to b; adding c then sets b.Next and a.Last to c. A
  // tail that is itself a list brings its own Last along.
  IOmnilexTreeNode* AddChildren(IOmnilexTreeNode** nodes, int kind) override {
    if (kind != 2) throw CCalculatorException{0, 0, "", Msg(kAddChildrenError)};
    auto* head = static_cast<CNode*>(nodes[0]);
    auto* tail = static_cast<CNode*>(nodes[1]);
    if (!tail) return head;
    CNode* last = head->Last ? head->Last : head;
    last->Next = tail;
    head->Last = tail->Last ? tail->Last : tail;
    return head;
  }

 private:
  struct CName {
    const char* Text;
    int32_t Line, Column;
  };
  CNode* Top(int index) { return static_cast<CNode*>(Analyzer->GetNode(index, 0)); }
  void SetText(CNode* n, const char* text) {
    if (n) n->Text = Strings->Intern(text ? text : "");
  }
  std::vector<CName> FNames;
  std::string FTypeWords, FModifier;
  const char* FLastFile = nullptr;
  const char* FLastFileCopy = nullptr;
};

// The name of an output beside the others: the source's file name without its folder,
// with another extension, in the output folder.
std::string OutputName(const std::string& source, const std::string& folder, const char* extension) {
  std::string name = source;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The folder is gone by now, so a dot in a folder name cannot be taken for the extension.
  // "src/a.b.c" with folder "out" and ".err" gives "out/a.b.err".
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return (folder.empty() || folder == "." ? std::string() : folder + "/") + name + extension;
}

// The first output that is the source or another output ("" when none is). The object
// file is the first output and counts only when it is written.
std::string OverwrittenFile(const std::string& source, const std::vector<std::string>& outputs, bool withFirst) {
  // Each output is compared with the source and with the outputs after it, which covers every pair
  // once.
  for (std::size_t i = withFirst ? 0 : 1; i < outputs.size(); ++i) {
    if (IsSameFile(outputs[i], source)) return outputs[i];
    if (const std::string* later = ReplacedInput(outputs[i], std::span(outputs).subspan(i + 1))) return *later;
  }
  return std::string();
}

// Everything the object file reads stays alive here until it is saved.
struct CEsiRecords {
  // Held by pointer so that the records keep their addresses while the vectors grow; scopes and
  // line records point at them.
  std::vector<std::unique_ptr<esi::CValueInfo>> Values;
  std::vector<std::unique_ptr<esi::CBreakInfo>> Breaks;
  std::vector<esi::CLineInfo> Lines;
};

void WriteEsi(const std::string& esiName, const std::string& source, CProgram& program, CCodeImage& image,
              const std::string& folder) {
  // An empty name (an empty argument after "-o") names no file that could be written.
  if (esiName.empty()) throw CCalculatorException{0, 0, "", Msg(kCannotSaveEsi)};
  // Static, so the library stays loaded between calls, and the folder of the first successful open
  // serves the later ones.
  static CSharedLibrary library;
  if (!library.IsOpen() && !library.Open(folder + "/" + esi::kLibraryName))
    throw CCalculatorException{0, 0, "", Msg(kEsilibNotFound)};
  auto entry = library.Proc<GetESIFileInterfaceProc>(esi::kGetESIFileInterfaceName);
  if (!entry) throw CCalculatorException{0, 0, "", Msg(kNoEsiEntry)};
  IESIFile* file = nullptr;
  entry(&file);
  if (!file) throw CCalculatorException{0, 0, "", Msg(kCannotSaveEsi)};
  file->Init(0);

  CEsiRecords r;
  esi::CFormatInfo format{esi::kFormatVersion};
  file->GetSection(esi::kFormatInfo)->Add(&format, 1);
  static const char kDataMemory[] = "%DefaultDataMemory";
  for (CScope* s : program.Scopes) {
    s->Values.clear();
    for (auto& [order, v] : s->Variables) {
      (void)order;
      r.Values.push_back(std::make_unique<esi::CValueInfo>());
      esi::CValueInfo* vi = r.Values.back().get();
      // Fields not set below go into the file as zero.
      std::memset(static_cast<void*>(vi), 0, sizeof *vi);
      // Type sizes are in bits: a 16-bit variable gets a count of 2 and 16 total bits.
      const uint32_t bits = v->Type->Size;
      vi->Name = v->Name;
      vi->Flags = 16;
      vi->ResourceName = kDataMemory;
      vi->Type = 2;
      vi->First = static_cast<uint32_t>(v->Address);
      vi->Count = bits / 8;
      vi->Width = 8;
      vi->Bytes = bits / 8;
      vi->TotalBits = bits;
      vi->ValueBytes = bits / 8;
      vi->Area = &s->Area;
      vi->TypeInfo = v->Type;
      s->Values.push_back(vi);
    }
    // The array's address is taken after the last push_back, since growing the vector could move
    // it.
    s->Area.ValueCount = static_cast<uint32_t>(s->Values.size());
    s->Area.Values = s->Values.empty() ? nullptr : s->Values.data();
    s->Area.Name = s->File;
    // Just the parent's address is needed, so its Area may still be unfilled here.
    s->Area.Parent = s->Parent ? &s->Parent->Area : nullptr;
    for (esi::CValueInfo* vi : s->Values) file->GetSection(esi::kValueInfo)->Add(vi, 1);
    file->GetSection(esi::kAreaInfo)->Add(&s->Area, 1);
  }
  esi::CDependenceInfo sourceDep{source.c_str(), 0, nullptr};
  esi::CDependenceInfo root{esiName.c_str(), 1, &sourceDep};
  file->GetSection(esi::kDependenceInfo)->Add(&root, 1);

  // The map is ordered by address, so the line records come out in ascending code order.
  r.Lines.reserve(image.Lines.size());
  for (auto& [address, e] : image.Lines) {
    esi::CLineInfo li{};
    li.Address = address;
    li.Line = e.Line;
    li.Area = e.Scope ? &e.Scope->Area : nullptr;
    if (!e.Breaks.empty()) {
      r.Breaks.push_back(std::make_unique<esi::CBreakInfo>());
      *r.Breaks.back() = esi::CBreakInfo{};
      // A line gets at most one break record, made from the last value collected at its address.
      r.Breaks.back()->Flags = e.Breaks.back();
      li.BreakCount = 1;
      li.Breaks = r.Breaks.back().get();
    }
    r.Lines.push_back(li);
  }
  std::vector<uint8_t> bytes(image.Code);
  // Empty code adds no data record, but the segment group is written all the same.
  if (!bytes.empty()) file->GetSection(esi::kData)->Add(bytes.data(), static_cast<int>(bytes.size()));
  esi::CSingleCodeBlock code(bytes, r.Lines, 255);
  file->GetSection(esi::kSegmentGroupInfo)->Add(&code.Group, 1);

  // A failed write must not leave a half file under the real name.
  const std::string temporary = esiName + ".tmp";
  bool saved = file->SaveToFile(temporary.c_str(), true, false);
  // Released only after saving, and before the result is judged, so success and failure both pass
  // here.
  file->Release();
  if (saved) saved = std::rename(temporary.c_str(), esiName.c_str()) == 0;
  if (!saved) {
    std::remove(temporary.c_str());
    throw CCalculatorException{0, 0, "", Msg(kCannotSaveEsi)};
  }
}

void CompileSteps(const std::string& source, const std::string& esiName, const COptions& options, std::ostream& console,
                  COutput* output) {
  static CSharedLibrary parser;
  const std::string folder = options.LibraryFolder.empty() ? ProgramFolder() : options.LibraryFolder;
  if (!parser.IsOpen() && !parser.Open(folder + "/parser.so"))
    throw CCalculatorException{0, 0, "", Msg(kParserNotFound)};
  auto create = parser.Proc<CreateOmnilexInstanceProc>(kCreateOmnilexInstanceName);
  IOmnilexInstance* instance = nullptr;
  if (!create || !create(&instance) || !instance) throw CCalculatorException{0, 0, "", Msg(kParserLoadError)};

  CCompiler compiler(options);
  CCallbacks* callbacks = new CCallbacks;
  // Declared after the compiler and so destroyed before it: the nodes go while the string pool
  // they point into still exists.
  struct CRelease {
    CCallbacks* c;
    ~CRelease() { c->Release(); }
  } releaseCallbacks{callbacks};
  callbacks->Strings = &compiler.Strings;
  IOmnilexAnalyzer* analyzer = nullptr;
  const bool made = instance->GetAnalyzerInterface(callbacks, &analyzer);
  instance->Release();
  if (!made || !analyzer) throw CCalculatorException{0, 0, "", Msg(kAnalyzerNull)};
  callbacks->Analyzer = analyzer;
  analyzer->SetOptionA(0);
  analyzer->SetOptionB(1);
  // The address of a function linked into this program tells the analyser which module holds the
  // grammar.
  if (!analyzer->LoadGrammarResource(OmnilexModuleOf(reinterpret_cast<const void*>(&TarlinResource_ARRFILE_101)), 101,
                                     "ARRFILE")) {
    analyzer->Release();
    throw CCalculatorException{0, 0, "", Msg(kGrammarNotLoaded)};
  }
  try {
    // When the source cannot be opened Parse is skipped, Success stays false, and the stored error
    // is thrown below.
    if (analyzer->GetSource()->Open(source.c_str())) analyzer->Parse();
  } catch (...) {
    // SetChildren and AddChildren can throw during the parse; the analyser must be released on
    // that path too.
    analyzer->Release();
    throw;
  }
  // The tree outlives the analyser because nodes and texts are held by the callbacks and the
  // string pool.
  analyzer->Release();
  if (!callbacks->Success) throw callbacks->Error;

  compiler.GenerateFunctions(callbacks->Root);
  CCodeImage image(compiler.Program, options, OutputName(source, options.OutDir, ".asm"));
  image.Generate();

  console << "Line info:\n";
  for (auto& [address, e] : image.Lines) {
    console << e.Line << '\t' << address;
    if (e.Scope && e.Scope->File) console << '\t' << e.Scope->File;
    console << '\n';
  }
  if (options.WriteEsi) WriteEsi(esiName, source, compiler.Program, image, folder);

  // Filled after every step that can report a compile error, so such a failure leaves the caller's
  // structure as it was.
  if (output) {
    output->Code = image.Code;
    output->MainLoopEnd = image.MainLoopEnd;
    output->Lines.clear();
    for (auto& [address, e] : image.Lines)
      output->Lines.push_back({e.Line, address, e.Breaks.empty() ? 0u : e.Breaks.front()});
    output->Globals.clear();
    // The first scope supplies the global variables.
    for (auto& [order, v] : compiler.Program.Scopes.front()->Variables) {
      (void)order;
      output->Globals[v->Name] = v->Address;
    }
  }
}

}  // namespace

int Compile(const std::string& source, const std::string& esiName, const COptions& options, std::ostream& console,
            COutput* output) {
  const std::string errName = OutputName(source, options.OutDir, ".err");
  // Nothing is written, not even the message file, when an output is the source itself
  // or two outputs are one file: the source would be lost.
  const std::string clash =
      OverwrittenFile(source, {esiName, errName, OutputName(source, options.OutDir, ".asm")}, options.WriteEsi);
  if (!clash.empty()) {
    console << 0 << ' ' << 0 << ' ' << 1 << ' ' << Msg(kOutputIsInput) << clash << '\n';
    return -1;
  }
  // A message file from an earlier run is removed first, so that after a success none is left to
  // be mistaken for a new error.
  std::remove(errName.c_str());
  CCalculatorException error;
  try {
    // A FIFO would hold the parser's open, and a device never ends: only a regular file is
    // a source.
    if (!RegularFileProblem(source).empty()) throw CCalculatorException{0, 0, source, Msg(kCannotOpenSource)};
    CompileSteps(source, esiName, options, console, output);
    return 0;
  } catch (const CCalculatorException& e) {
    error = e;
  } catch (const std::exception& e) {
    // Whatever else fails is still reported where the environment looks for it.
    error = {0, 0, "", Msg(kInternalError) + std::string(e.what())};
  } catch (...) {
    error = {0, 0, "", Msg(kInternalError)};
  }
  console << error.Line << ' ' << error.Column << ' ' << 1 << ' ' << error.Text << '\n';
  std::string record;
  toolmsg::AppendRecord(record, error.Line, error.Column, toolmsg::kKindError, error.Text);
  WriteReplacingFile(errName, record);
  return -1;
}

}  // namespace lumcc
