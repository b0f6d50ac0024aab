// The syntax analyser "parser.so": the interface that the assembler engine and the
// Lumcpu C compiler drive, and the callback interface they implement.
//
// The analyser reads a grammar (a table blob made by the grammar compiler, see
// docs/grammar.md), scans the source with the grammar's token classes, parses it with the
// grammar's rules and calls back: OnName / OnNumber / OnAction where the rules say so,
// PreprocessLine with the first token of every source line, OnSourceFile when the tokens
// come from another file, the tree callbacks for grammars that build a syntax tree, and
// OnError for every problem (it never throws on its own; exceptions thrown by a callback
// pass through Parse unchanged and end the parse).
//
// Ownership: objects count references and are freed by their own Release.
// Tokens handed out by the analyser stay valid until the parse ends; the texts of file
// names until the analyser is released.
//
// Use, as the assembler engine does for one source:
//   auto create = (CreateOmnilexInstanceProc)dlsym(lib, kCreateOmnilexInstanceName);
//   IOmnilexInstance* instance; IOmnilexAnalyzer* analyzer;
//   create(&instance);
//   instance->GetAnalyzerInterface(callbacks, &analyzer);   // callbacks outlive analyzer
//   instance->Release();
//   analyzer->LoadGrammarResource(OmnilexModuleOf((void*)&SomeFunctionOfThePlugIn), 101,
//                                 "ARRFILE");              // or LoadGrammarFile(path)
//   if (analyzer->GetSource()->Open(path)) analyzer->ParseWithDefines(0, 0, defines);
//   // inside the callbacks: NextToken / PushBack / CreateToken / GetLine / Stop ...
//   analyzer->Release();   // unless Stop was called: Stop gives the reference up
#pragma once

#include <cstddef>
#include <cstdint>

#include <dlfcn.h>

// Result codes of QueryInterface.
inline constexpr int32_t kOmnilexOk = 0;
inline constexpr int32_t kOmnilexNoInterface = static_cast<int32_t>(0x80004002u);

// Token types that every grammar shares; the other numbers come from the grammar.
inline constexpr int kOmnilexEndOfSource = -1;   // end of the source being parsed
inline constexpr int kOmnilexBadCharacter = -2;  // one character that no token class matches

// OnError kinds.
inline constexpr int kOmnilexSyntaxError = 1;  // detail: the tag of the rule being parsed
inline constexpr int kOmnilexBadSymbol = 2;    // text: the character
inline constexpr int kOmnilexBadGrammar = 3;   // text: the grammar file or resource
inline constexpr int kOmnilexCannotOpen = 4;   // text: the source or include path
// Details of kOmnilexCannotOpen when the file exists but was not opened.
inline constexpr int kOmnilexOpenLoop = 1;     // it is being read already (it includes itself)
inline constexpr int kOmnilexOpenTooDeep = 2;  // too many include levels or include files

// One token. Owned by the analyser; the engine may change the fields of a token it was
// given and hand it back with PushBack (the analyser copies it there).
struct COmnilexToken {
  int32_t line;    // 1-based; 0 for tokens made from -D defines
  int32_t column;  // 1-based, in bytes
  char* text;      // not zero-ended: use length
  int32_t length;
  const char* file;  // the path the file was opened with
  int32_t type;      // a token number of the grammar, or one of the two shared ones above
  void* link;        // left to the engine; the analyser never reads it
};
static_assert(offsetof(COmnilexToken, line) == 0);
static_assert(offsetof(COmnilexToken, column) == 4);
static_assert(offsetof(COmnilexToken, text) == 8);
static_assert(offsetof(COmnilexToken, length) == 16);
static_assert(offsetof(COmnilexToken, file) == 24);
static_assert(offsetof(COmnilexToken, type) == 32);
static_assert(offsetof(COmnilexToken, link) == 40);
static_assert(sizeof(COmnilexToken) == 48);

// A node of a syntax tree; made by the caller's CreateNode, never touched by the analyser.
class IOmnilexTreeNode {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Writes a text naming the node (its identity in hexadecimal) into buffer and returns it.
  virtual char* NodeName(char* buffer) = 0;

 protected:
  virtual ~IOmnilexTreeNode() {}
};

// Callbacks of the analyser, in the order it knows them.
class IOmnilexExternal {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A grammar action @n.
  virtual void OnAction(int action) = 0;
  // ^ in a rule: the text of the token matched last, zero-ended, valid during the call.
  virtual void OnName(const char* text) = 0;
  // #n in a rule.
  virtual void OnNumber(int value) = 0;
  // Not called by this analyser.
  virtual void OnToken(int type) = 0;
  // A predicate ?c in a rule: true lets the parse take that way.
  virtual bool Accept(int what) = 0;
  // The whole source was parsed and the analyser reported no error.
  virtual void OnSuccess() = 0;
  // Every problem of the analyser (kinds above). file and text are valid during the call.
  virtual void OnError(int kind, int line, int column, const char* file, const char* text, int detail) = 0;
  // The first token of a source line. true: the parser takes the token itself.
  // false: the callee took the line over (it reads with NextToken and hands the parser
  // what it should parse with PushBack).
  virtual bool PreprocessLine(COmnilexToken* token) = 0;
  // The next token comes from another file (also for the first file and on returning
  // from an include).
  virtual void OnSourceFile(COmnilexToken* token) = 0;
  // Four callbacks this analyser never calls.
  virtual void Unused1(int) = 0;
  virtual void Unused2() = 0;
  virtual void Unused3(int, int, int) = 0;
  virtual void Unused4() = 0;
  // Tree building: {node n}, {set n} and {add k} in a rule.
  virtual IOmnilexTreeNode* CreateNode(int type) = 0;
  // nodes[0] is the parent, nodes[1..count-1] its children in source order.
  virtual IOmnilexTreeNode* SetChildren(IOmnilexTreeNode** nodes, int count) = 0;
  // nodes[0] heads a list, nodes[1] the list to join to it.
  virtual IOmnilexTreeNode* AddChildren(IOmnilexTreeNode** nodes, int kind) = 0;

 protected:
  virtual ~IOmnilexExternal() {}
};

// Reads sources for the analyser; owned by the analyser (GetSource hands out no reference).
class IOmnilexSource {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Before Parse: the source to parse. During a parse (from a callback): an include file,
  // read next; the parse returns to the including file at its end. A file that cannot be
  // read is reported through OnError kind 4 and gives false.
  virtual bool Open(const char* path) = 0;

 protected:
  virtual ~IOmnilexSource() {}
};

class IOmnilexAnalyzer {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // Parses the opened source; returns when the parse is over. true when the analyser
  // reported no error and nobody stopped it.
  virtual bool Parse() = 0;
  // The same, after handing line preprocessing one definition line per (name, value)
  // pair of defines ("name\nvalue\n..."): name, the grammar's define keyword, the value's
  // tokens, end of line. The first two arguments are ignored; null defines: Parse.
  virtual bool ParseWithDefines(const char* unused1, const char* unused2, const char* defines) = 0;
  // Ends the parse: no callback after this. It also gives up the caller's reference: the
  // analyser frees itself when the parse has unwound (do not Release it afterwards).
  virtual void Stop() = 0;
  virtual IOmnilexSource* GetSource() = 0;
  // The next token of the source (not of the pushed-back ones); at the end the end-of-source
  // token again. Valid until the parse ends.
  virtual COmnilexToken* NextToken() = 0;
  // Marks a token the caller consumed itself. Nothing else needs to happen to it.
  virtual void TokenTaken(COmnilexToken* token) = 0;
  // Appends a copy of the token to what the parser reads next (in call order).
  virtual void PushBack(COmnilexToken* token) = 0;
  // A new token with room for length characters (zero-filled, plus a zero end), valid until
  // the parse ends.
  virtual COmnilexToken* CreateToken(int length) = 0;
  // Hands the analyser a token made with CreateToken or taken earlier; it keeps it alive
  // until the parse ends (all its tokens live that long), so this does nothing more.
  virtual void InsertToken(COmnilexToken* token) = 0;
  // The token the parser will read at position index (0: the next one); null when none.
  virtual COmnilexToken* LookAhead(int index) = 0;
  // Position and file of the token the parser matched last.
  virtual int GetLine() = 0;
  virtual int GetColumn() = 0;
  virtual const char* GetFileName() = 0;
  // The node index entries below the top of the node stack (0: the top); null when none.
  virtual IOmnilexTreeNode* GetNode(int index, int unused) = 0;
  // Text of the token matched index tokens ago (0: the last one, up to 15), zero-ended, ""
  // when none. Valid until 16 more tokens have been matched.
  virtual const char* GetTokenText(int index) = 0;
  // Two settings kept for callers that set them; this analyser ignores both.
  virtual void SetOptionA(int value) = 0;
  virtual void SetOptionB(int value) = 0;
  // Loads a grammar blob from a file; a bad or missing one is reported as kind 3.
  virtual bool LoadGrammarFile(const char* path) = 0;
  // Loads the grammar embedded in a plug-in (see tarlin_grammar in analyser/CMakeLists.txt):
  // module is a dlopen handle (OmnilexModuleOf gives one), the resource is found through
  // the exported function TarlinResource_<type>_<id>.
  virtual bool LoadGrammarResource(void* module, int id, const char* type) = 0;

 protected:
  virtual ~IOmnilexAnalyzer() {}
};

class IOmnilexInstance {
 public:
  virtual int32_t QueryInterface(const void* iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  // A new analyser (reference count 1) that calls back into external (kept with a reference).
  virtual bool GetAnalyzerInterface(IOmnilexExternal* external, IOmnilexAnalyzer** out) = 0;

 protected:
  virtual ~IOmnilexInstance() {}
};

// The export of parser.so: a new instance (reference count 1).
using CreateOmnilexInstanceProc = bool (*)(IOmnilexInstance** out);
inline constexpr const char* kCreateOmnilexInstanceName = "CreateOmnilexInstance";

// Signature of the exported function through which a plug-in hands out an embedded blob.
using OmnilexResourceProc = const unsigned char* (*)(unsigned long* size);

// The dlopen handle of the module that holds address (a plug-in passes the address of one
// of its own functions), or null. Takes no lasting reference.
inline void* OmnilexModuleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return nullptr;
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return dlopen(nullptr, RTLD_LAZY);  // the main program
  dlclose(handle);                                 // the module stays loaded while its code runs
  return handle;
}

// Reference counting shared by the callback objects (count starts at 1).
template <class I>
class OmnilexUnknown : public I {
 public:
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return 1;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~OmnilexUnknown() {}

 private:
  uint32_t refs_ = 1;
};

// Harmless defaults for every callback: the base of the engine's and the compiler's
// callback objects.
class COmnilexExternalImplementation : public OmnilexUnknown<IOmnilexExternal> {
 public:
  void OnAction(int) override {}
  void OnName(const char*) override {}
  void OnNumber(int) override {}
  void OnToken(int) override {}
  bool Accept(int) override { return true; }
  void OnSuccess() override {}
  void OnError(int, int, int, const char*, const char*, int) override {}
  bool PreprocessLine(COmnilexToken*) override { return true; }
  void OnSourceFile(COmnilexToken*) override {}
  void Unused1(int) override {}
  void Unused2() override {}
  void Unused3(int, int, int) override {}
  void Unused4() override {}
  IOmnilexTreeNode* CreateNode(int) override { return nullptr; }
  IOmnilexTreeNode* SetChildren(IOmnilexTreeNode** nodes, int) override { return nodes ? nodes[0] : nullptr; }
  IOmnilexTreeNode* AddChildren(IOmnilexTreeNode** nodes, int) override { return nodes ? nodes[0] : nullptr; }
};
