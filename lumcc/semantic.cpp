/*
 * Turns the syntax tree into the program model: chains of operators that work on variables,
 * constants, temporaries and array elements. GenerateFunctions walks the top-level declarations
 * and gives each function its own chain, while initialisers of globals share one. ConvertNode and
 * ConvertOne recurse through a tree, append operators to the chain they are given and return the
 * operand that holds the value, or null if there is none. Postfix ++ and -- wait in FPending until
 * FlushPostfix emits them, so the order of conversion, storing and flushing matters. An error
 * throws and ends the compilation.
 */
#include "lumcc/semantic.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lumcc/messages.h"

namespace lumcc {

namespace {

// Looks for a substring, so "unsigned" is found in "unsigned char"; a null text contains nothing.
bool Contains(const char* text, const char* word) { return text && std::strstr(text, word) != nullptr; }

// Reads the leading digits of text in a base; stops at the first other character.
uint64_t Digits(const char* text, unsigned base, unsigned* count) {
  uint64_t value = 0;
  unsigned n = 0;
  for (; *text; ++text, ++n) {
    const int c = std::tolower(static_cast<unsigned char>(*text));
    unsigned d;
    // clang-format off
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else break;
    // clang-format on
    if (d >= base) break;
    // "1F" in base 16 gives 0*16+1 = 1, then 1*16+15 = 31. A value past 64 bits wraps around.
    value = value * base + d;
  }
  // Leading zeros are counted as digits, which NewIntegerConstant relies on to get a width from
  // the way a literal is written.
  if (count) *count = n;
  return value;
}

}  // namespace

void CCompiler::Fail(const CNode* node, const std::string& text) {
  throw CCalculatorException{node ? node->Line : 0, 0, node && node->File ? node->File : "", text};
}

// For errors with no node at hand. Fail(0, ...) picks this overload, because a literal 0 is an
// exact match for an integer and would need a conversion to become a null pointer.
void CCompiler::Fail(int32_t line, const std::string& text) { throw CCalculatorException{line, 0, "", text}; }

// The operator belongs to FOps, and chains hold plain pointers to it; these stay valid when the
// vector grows because each operator is allocated on its own. InMain is stamped from the function
// being converted at this moment.
COperator* CCompiler::NewOp(EOp kind) {
  FOps.push_back(std::make_unique<COperator>());
  FOps.back()->Kind = kind;
  FOps.back()->InMain = FInsideMain;
  return FOps.back().get();
}

CVar* CCompiler::NewVar() {
  FVars.push_back(std::make_unique<CVar>());
  return FVars.back().get();
}

// Scopes enter Program.Scopes as they are created, so a parent comes before its children and the
// global scope is first.
CScope* CCompiler::NewScope(CScope* parent) {
  FScopes.push_back(std::make_unique<CScope>());
  CScope* s = FScopes.back().get();
  s->Parent = parent;
  Program.Scopes.push_back(s);
  return s;
}

// One record serves all uses of a size and kind, so a pooled type must not be changed in place.
// The name leaves out the sign: signed and unsigned 8 bits are two records, both called "int (8)".
esi::CTypeInfo* CCompiler::MakeType(uint32_t size, uint32_t kind) {
  auto it = FTypePool.find({size, kind});
  if (it != FTypePool.end()) return it->second;
  FTypes.push_back(std::make_unique<CTypeRecord>());
  esi::CTypeInfo* t = &FTypes.back()->Info;
  t->Name = Strings.Intern(kind == kFloating ? std::string("double") : "int (" + std::to_string(size) + ")");
  t->Size = size;
  t->Kind = kind;
  FTypePool[{size, kind}] = t;
  return t;
}

// The key is the name's order in the string pool, so the name must be interned already. A second
// variable of the same name would replace the first; declarations therefore call LookupHere before
// this.
void CCompiler::Register(CScope* scope, CVar* var) { scope->Variables[Strings.Order(var->Name)] = var; }

CVar* CCompiler::LookupHere(CScope* scope, const char* name) {
  auto it = scope->Variables.find(Strings.Order(name));
  return it == scope->Variables.end() ? nullptr : it->second;
}

// Searches from the innermost scope outwards, so a local name hides a global one.
CVar* CCompiler::Lookup(CScope* scope, const char* name) {
  for (; scope; scope = scope->Parent)
    if (CVar* v = LookupHere(scope, name)) return v;
  return nullptr;
}

CFunction* CCompiler::LookupFunction(CScope* scope, const char* name) {
  for (; scope; scope = scope->Parent) {
    // The map compares pointers, not characters; this works because equal names are interned to
    // one pointer.
    auto it = scope->Functions.find(name);
    if (it != scope->Functions.end()) return it->second;
  }
  return nullptr;
}

// The counter runs on through the whole compilation, so tmp$0, tmp$1 and so on do not repeat
// between scopes. The temporary is registered like a declared variable but is not Assignable,
// which is why (a + b) = 1 is refused.
CVar* CCompiler::NewTemporary(uint32_t size, uint32_t kind, CScope* scope) {
  CVar* v = NewVar();
  v->Name = Strings.Intern("tmp$" + std::to_string(FTemporaries++));
  v->Type = MakeType(size, kind);
  Register(scope, v);
  return v;
}

// The caller has to register the variable. DefineFunction and DeclareOne do so after their checks
// for duplicates.
CVar* CCompiler::NewVariable(const char* name, int modifier, uint32_t size, uint32_t kind) {
  CVar* v = NewVar();
  v->Name = name;
  v->Type = MakeType(size, kind);
  v->Modifier = modifier;
  v->Assignable = true;
  return v;
}

CVar* CCompiler::NewArrayVariable(const char* name, uint32_t count, uint32_t size, uint32_t kind) {
  CVar* v = NewVar();
  v->Name = name;
  v->IsArray = true;
  v->Count = count;
  v->Assignable = true;
  // An array gets a type record of its own instead of a pooled one, because DeclareOne corrects
  // size, count and name afterwards when the source leaves the length open.
  FTypes.push_back(std::make_unique<CTypeRecord>());
  CTypeRecord* r = FTypes.back().get();
  r->Info.Name = Strings.Intern("__bits(" + std::to_string(size) + ") int[" + std::to_string(count) + "]");
  // Sizes are in bits: 4 elements of 8 bits make 32, under the name "__bits(8) int[4]".
  r->Info.Size = size * count;
  r->Info.Kind = kArrayKind;
  r->Info.Complex = &r->Complex;
  r->Complex.Count = count;
  r->Complex.Element = MakeType(size, kind);
  v->Type = &r->Info;
  return v;
}

CVar* CCompiler::NewIntegerConstant(const std::string& literal) {
  // Suffixes change neither the value nor the type.
  std::string text = literal;
  // "10UL" loses the L here and the U on the next line. For "10LU" only the U goes, and Digits
  // then stops at the L, so the value is still 10.
  for (int i = 0; i < 2 && !text.empty() && (text.back() == 'L' || text.back() == 'l'); ++i) text.pop_back();
  if (!text.empty() && (text.back() == 'U' || text.back() == 'u')) text.pop_back();
  uint64_t value;
  unsigned digits = 0, size = 0;
  // The length test keeps a lone "0" out of the hexadecimal and octal branches; it is read as
  // decimal.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    value = Digits(text.c_str() + 2, 16, &digits);
    // The width follows the digits as written, 4 bits each: 0x1F and 0x0F are both 8 bits wide.
    size = 4 * digits;
  } else if (text.size() > 1 && text[0] == '0') {
    value = Digits(text.c_str() + 1, 8, &digits);
    // Three bits per digit after the leading zero: 017 has the value 15 and a width of 6.
    size = 3 * digits;
  } else {
    // A decimal literal keeps size 0, so in an operator it does not widen the result; the other
    // operand and the minimum of 32 bits decide.
    value = Digits(text.c_str(), 10, nullptr);
  }
  CVar* c = NewVar();
  c->IsConst = true;
  c->Value = value;
  c->Type = MakeType(size, kUnsigned);
  c->Name = Strings.Intern(literal);
  return c;
}

// An integer or character literal.
CVar* CCompiler::LiteralConstant(const CNode* node) {
  if (node->Type == kCharacter) {
    // Text still has its opening quote, so the character is at index 1: 'A' gives 65. The cast
    // keeps codes above 127 positive.
    const unsigned code = node->Text && node->Text[0] ? static_cast<unsigned char>(node->Text[1]) : 0;
    return NewIntegerConstant(std::to_string(code));
  }
  return NewIntegerConstant(node->Text ? node->Text : "0");
}

// A case label: a literal, or a literal under unary minus, plus or ~, folded here (as
// operators they would make a temporary, and a label must be a constant).
CVar* CCompiler::CaseConstant(CNode* node, CScope* scope, CLineTracker& tracker) {
  int64_t value = 0;
  if (FoldCaseValue(node, value)) {
    // A bare literal keeps the type its spelling gives it; signs and ~ lead to the signed 32-bit
    // form below.
    if (node->Type == kInteger || node->Type == kCharacter) return LiteralConstant(node);
    // The value is cut to 32 bits: -1 becomes 4294967295, and the type set on the next line marks
    // it as signed.
    CVar* c = NewIntegerConstant(std::to_string(static_cast<uint32_t>(value)));
    c->Type = MakeType(32, kSigned);
    return c;
  }
  // Other expressions may still yield a constant, such as sizeof. Operators they produce go into a
  // chain that is dropped, which does no harm because the switch rejects a label that is not
  // constant.
  CChain ignored;
  return ConvertNode(node, ignored, scope, tracker, true, false);
}

// Folds from the inside out: for -(~5) the inner step gives -6 and the outer one 6. The value is
// meaningful only when the result is true.
bool CCompiler::FoldCaseValue(const CNode* node, int64_t& value) {
  if (!node) return false;
  switch (node->Type) {
    case kInteger:
    case kCharacter: value = static_cast<int64_t>(LiteralConstant(node)->Value); return true;
    case kUnaryMinus:
      if (!FoldCaseValue(node->A, value)) return false;
      value = -value;
      return true;
    case kUnaryPlus: return FoldCaseValue(node->A, value);
    case kBitInverse:
      if (!FoldCaseValue(node->A, value)) return false;
      value = ~value;
      return true;
    default: return false;
  }
}

CVar* CCompiler::NewFloatConstant(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  // Constants are shared by value, so 1.0 and 1.00 are one operand named after the spelling met
  // first. strtod stops at a suffix, so 1.5f reads as 1.5.
  auto it = FFloats.find(value);
  if (it != FFloats.end()) return it->second;
  CVar* c = NewVar();
  c->IsConst = true;
  // Value holds the bit pattern of the double, not the number converted to an integer.
  std::memcpy(&c->Value, &value, sizeof value);
  c->Type = MakeType(64, kFloating);
  c->Name = Strings.Intern(text);
  FFloats[value] = c;
  return c;
}

// Makes an operand for one element without giving it a data cell. The index operand itself is
// kept, not its present value, so the element is chosen when an operator uses the reference. Type
// is the whole array's; CVar::Size and Kind look through IsRef to give the element's.
CVar* CCompiler::NewReference(CVar* array, CVar* index) {
  CVar* r = NewVar();
  r->IsRef = true;
  r->Assignable = true;
  r->Array = array;
  r->Index = index;
  r->Name = array->Name;
  r->Type = array->Type;
  return r;
}

// Without a width, "int", "char" and a missing name give 8 bits, "short" 16 and "long long" 64. A
// width replaces the size of an integer type: __bits(4) on a short gives 4, which passes the
// callers' limit of 8 where a plain short does not.
void CCompiler::ParseTypeName(const char* text, const CVar* width, uint32_t& size, uint32_t& kind) {
  const std::string t = text ? text : "";
  // clang-format off
  if (t == "double" || t == "float") kind = kFloating;
  else kind = Contains(text, "unsigned") ? kUnsigned : kSigned;
  if (Contains(text, "long long")) size = 64;
  else if (Contains(text, "short") && !Contains(text, "char")) size = 16;
  else size = 8;
  // clang-format on
  if (width && kind != kFloating) size = static_cast<uint32_t>(width->Value);
  // Set last, so a floating type is 64 bits wide whatever came before.
  if (kind == kFloating) size = 64;
}

int CCompiler::ModifierOf(const CNode* modifier) {
  const char* w = modifier ? modifier->Text : nullptr;
  if (!w) return kNone;
  // The words stand in the order of EModifier after kNone, so index + 1 is the enum value: "__in"
  // at 0 gives kIn, "__linked" at 4 gives kLinked. A word not listed here counts as kNone.
  static const char* const kWords[] = {"__in", "__out", "__inout", "__buffered", "__linked"};
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(w, kWords[i]) == 0) return i + 1;
  return kNone;
}

// Gives an operator its source position if it is the first one recorded in a statement and the
// line differs from the last. In x = a + b the addition is recorded first and gets the position,
// while the assignment after it stays without one. The order of the Record calls therefore decides
// which operator stands for a line.
void CCompiler::Record(CLineTracker& tracker, COperator* op, CScope* scope, const CNode* node, uint32_t breakValue) {
  if (!node) return;
  auto take = [&] {
    op->Line = node->Line;
    op->Column = node->Column;
    op->File = node->File;
    op->Scope = scope;
  };
  if (!tracker.Armed && node->Line != 0 && node->Line != tracker.Last) {
    take();
    op->Break = 0;
    tracker.Current = node->Line;
    if (!scope->File) scope->File = node->File;
  }
  // Set even when the position was not taken, so later operators of the statement do not take it
  // either.
  tracker.Armed = true;
  // A nonzero break value forces the position regardless of the tracker, provided line records are
  // switched on.
  if (FOptions.LineRecords && breakValue != 0) {
    take();
    op->Break = breakValue;
  }
}

void CCompiler::GenerateFunctions(CNode* root) {
  // The global scope must exist before anything else: functions take it as parent, and the
  // predefined names go into it. Because those are registered first, a source that declares a
  // global _A or _Data gets the "already defined" error.
  FGlobal = NewScope(nullptr);
  FGlobal->File = root ? root->File : nullptr;
  // Holds the result of main. The 8 signed bits are a start value; DefineFunction puts in the type
  // main declares.
  FRvMain = NewVariable(Strings.Intern("_RV_main"), kNone, 8, kSigned);
  Register(FGlobal, FRvMain);
  for (const char* name : {"_A", "_B", "_R1", "_R2"})
    Register(FGlobal, NewVariable(Strings.Intern(name), kNone, 8, kSigned));
  Register(FGlobal, NewArrayVariable(Strings.Intern("_Data"), 128, 8, kSigned));
  Program.DataInit.Name = Strings.Intern("@data_init");
  CLineTracker initTracker;

  for (CNode* n = root; n; n = n->Next) {
    if (n->Type == kEmpty) continue;
    if (n->Type != kDeclaration) Fail(0, Msg(kTopLevelNode));
    // A declaration whose third child is a function node defines a function; any other one
    // declares variables, and their initialisers are collected in @data_init.
    CNode* declarator = n->Child(3);
    if (declarator && declarator->Type == kFunction)
      DefineFunction(n);
    else
      DeclareVariable(n, Program.DataInit.Chain, FGlobal, initTracker);
  }
  // Checked after the walk, since main may stand anywhere in the source.
  if (!Program.Main) Fail(0, Msg(kNoMain));
}

void CCompiler::DefineFunction(CNode* declaration) {
  CNode* declarator = declaration->Child(3);
  CNode* typeNode = declaration->Child(2);
  CNode* modifier = declaration->Child(1);
  FFunctions.push_back(std::make_unique<CFunction>());
  CFunction* f = FFunctions.back().get();
  Program.Functions.push_back(f);
  CScope* scope = NewScope(FGlobal);
  CLineTracker tracker;
  f->Name = declarator->Text;
  const bool isMain = std::strcmp(f->Name, "main") == 0;
  if (isMain) {
    Program.Main = f;
    Program.MainLine = declarator->Child(3) ? declarator->Child(3)->Line : declarator->Line;
  }
  FInsideMain = isMain;
  if (FGlobal->Functions.count(f->Name)) Fail(declarator, Msg(kFunctionDefined) + std::string(f->Name));
  // Entered before the body is converted, so a function can call itself. Bodies are converted as
  // they are met, so a function defined further down is not found yet.
  FGlobal->Functions[f->Name] = f;

  // The first node of the list is a head, not a parameter, hence the step to Next.
  for (CNode* p = declarator->Child(1) ? declarator->Child(1)->Next : nullptr; p; p = p->Next) {
    CNode* pType = p->Child(2);
    CNode* pName = p->Child(3);
    const char* typeText = pType ? pType->Text : nullptr;
    // An unnamed parameter keeps its place as a null entry, so f(int, char b) has the parameters
    // null and b, and arguments still match by position.
    if (!pName || !pName->Text) {
      // f(void) declares no parameter at all.
      if (!(typeText && std::strcmp(typeText, "void") == 0 && p == declarator->Child(1)->Next && !p->Next))
        f->Params.push_back(nullptr);
      continue;
    }
    if (LookupHere(scope, pName->Text)) Fail(declarator, Msg(kVariableDefined) + std::string(pName->Text));
    if (typeText && std::strcmp(typeText, "void") == 0) Fail(declarator, Msg(kVoidVariable) + std::string(pName->Text));
    uint32_t size, kind;
    // No width is passed, so the type name alone decides: char gives 8 bits and passes, short
    // gives 16 and is refused below.
    ParseTypeName(typeText, nullptr, size, kind);
    if (size == 0) Fail(declarator, Msg(kBadBits));
    if (size > 8) Fail(declarator, Msg(kSizeOver8));
    CVar* v = NewVariable(pName->Text, ModifierOf(p->Child(1)), size, kind);
    Register(scope, v);
    f->Params.push_back(v);
  }

  // A function without a return type returns int.
  const char* typeText = typeNode && typeNode->Text ? typeNode->Text : "int";
  if (std::strcmp(typeText, "void") == 0) {
    f->Return = nullptr;
    // A null FReturn tells the conversion of return that a value is not allowed.
    FReturn = nullptr;
  } else {
    CVar* width = nullptr;
    if (modifier && modifier->A)
      width = ConvertNode(modifier->A, Program.DataInit.Chain, FGlobal, tracker, true, false);
    uint32_t size, kind;
    ParseTypeName(typeText, width, size, kind);
    if (size == 0) Fail(modifier, Msg(kBadBits));
    if (size > 8) Fail(declarator, Msg(kSizeOver8));
    // main stores its result in the global _RV_main and leaves f->Return null; a function foo gets
    // its own cell _RV_foo in its scope.
    if (isMain) {
      FRvMain->Type = MakeType(size, kind);
      FReturn = FRvMain;
    } else {
      CVar* rv = NewVariable(Strings.Intern("_RV_" + std::string(f->Name)), ModifierOf(modifier), size, kind);
      Register(scope, rv);
      f->Return = rv;
      FReturn = rv;
    }
  }
  // Comes last because the body needs the parameters in the scope and FReturn set for its return
  // statements.
  ConvertNode(declarator->Child(2), f->Chain, scope, tracker, false, true);
}

void CCompiler::DeclareVariable(CNode* declaration, CChain& chain, CScope* scope, CLineTracker& tracker) {
  // In "int a, b;" both items share the modifier and type nodes, and each gets a separate
  // variable.
  for (CNode* item = declaration->Child(3); item; item = item->Next)
    DeclareOne(declaration, item, chain, scope, tracker);
}

void CCompiler::DeclareOne(CNode* declaration, CNode* item, CChain& chain, CScope* scope, CLineTracker& tracker) {
  CNode* modifier = declaration->Child(1);
  CNode* typeNode = declaration->Child(2);
  CNode* declarator = item->A;
  CNode* init = item->B;
  const char* typeText = typeNode ? typeNode->Text : nullptr;
  CVar* width = nullptr;
  if (modifier && modifier->A) width = ConvertNode(modifier->A, chain, scope, tracker, true, false);
  // Only the current scope is searched, so an inner block may reuse the name of an outer variable.
  if (LookupHere(scope, declarator->Text)) Fail(declarator, Msg(kVariableDefined) + std::string(declarator->Text));
  if (typeText && std::strcmp(typeText, "void") == 0)
    Fail(declarator, Msg(kVoidVariable) + std::string(declarator->Text));
  uint32_t size, kind;
  auto checkSize = [&] {
    ParseTypeName(typeText, width, size, kind);
    if (size == 0) Fail(declarator, Msg(kBadBits));
    if (size > 8) Fail(declarator, Msg(kSizeOver8));
  };
  if (declarator->Type == kScalar) {
    checkSize();
    CVar* v = NewVariable(declarator->Text, ModifierOf(modifier), size, kind);
    // Registered before the initialiser is converted, so the name is already visible in its own
    // initialiser, as in C.
    Register(scope, v);
    if (init) {
      if (init->Type == kString) Fail(init, Msg(kStringInit));
      CVar* value = ConvertNode(init, chain, scope, tracker, true, false);
      COperator* op = NewOp(EOp::Assign);
      op->Left = value;
      op->Result = v;
      Record(tracker, op, scope, init, 0);
      chain.push_back(op);
      // Must follow the assignment: in "int b = a++;" b gets the old a, and a is incremented
      // afterwards.
      FlushPostfix(chain, scope, tracker);
    }
    return;
  }
  // An array.
  switch (ModifierOf(modifier)) {
    // Fail throws, so these cases do not run into each other.
    case kIn: Fail(declarator, Msg(kArrayIn));
    case kOut: Fail(declarator, Msg(kArrayOut));
    case kInOut: Fail(declarator, Msg(kArrayInout));
    default: break;
  }
  CNode* sizeNode = declarator->A;
  const bool sized = sizeNode && sizeNode->Type != kEmpty;
  if (!init && !sized) Fail(declarator, Msg(kArraySizeUnknown));
  // Stands in for an open length, so that the limit in assignElement does not trigger; the counted
  // number replaces it at the end.
  uint32_t count = 999999999;
  if (sized) {
    CVar* n = ConvertNode(sizeNode, chain, scope, tracker, true, false);
    if (!n || !n->IsConst) Fail(declarator, Msg(kArraySizeUnknown));
    if (n->Value == 0) Fail(declarator, Msg(kArraySizeZero));
    // Limited before the cast, because a 64-bit value could otherwise wrap to a small one:
    // 4294967297 would become 1.
    count = static_cast<uint32_t>(n->Value > 999999999 ? 999999999 : n->Value);
  }
  checkSize();
  CVar* array = NewArrayVariable(declarator->Text, count, size, kind);
  Register(scope, array);
  if (!init) return;
  uint32_t initialised = 0;
  // Turns one initialiser into an assignment to element j. Elements without an initialiser get no
  // assignment: a[4] = {1, 2} produces two.
  auto assignElement = [&](uint32_t j, CVar* value, CNode* at) {
    if (j >= array->Count) Fail(at, Msg(kTooManyInitializers));
    COperator* op = NewOp(EOp::Assign);
    op->Left = value;
    op->Result = NewReference(array, NewIntegerConstant(std::to_string(j)));
    Record(tracker, op, scope, at, 0);
    chain.push_back(op);
  };
  if (init->Type == kString) {
    // Every character after the opening quote; the closing quote stands for the zero.
    const std::string text = init->Text ? init->Text : "\"\"";
    // "ab" with its quotes has 4 characters: i = 1 and 2 store a and b in elements 0 and 1, and i
    // = 3, the closing quote, stores 0 in element 2. An open length thus becomes 3, and a declared
    // length of 2 is too short.
    for (std::size_t i = 1; i < text.size(); ++i) {
      const bool last = i + 1 == text.size();
      const unsigned code = last ? 0u : static_cast<unsigned char>(text[i]);
      assignElement(static_cast<uint32_t>(i - 1), NewIntegerConstant(std::to_string(code)), init);
      initialised = static_cast<uint32_t>(i);
    }
  } else {
    for (CNode* e = init; e; e = e->Next) {
      CVar* value = ConvertNode(e, chain, scope, tracker, true, false);
      assignElement(initialised++, value, e);
    }
    // Postfix updates inside the list wait until the last element is stored.
    FlushPostfix(chain, scope, tracker);
  }
  // Puts the real length into the array's own type record: three initialisers of 4 bits give a
  // count of 3, a size of 12 bits and the name "__bits(4) int[3]".
  if (!sized) {
    array->Count = initialised;
    array->Type->Size = size * initialised;
    array->Type->Complex->Count = initialised;
    array->Type->Name = Strings.Intern("__bits(" + std::to_string(size) + ") int[" + std::to_string(initialised) + "]");
  }
}

// With list set, converts the node and its successors; otherwise just the node. With nested set,
// the node is part of an expression and postfix updates stay pending, because the caller has yet
// to use the value. Returns the value of the last node converted, null for an empty list.
CVar* CCompiler::ConvertNode(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool nested, bool list) {
  CVar* value = nullptr;
  for (CNode* n = node; n; n = list ? n->Next : nullptr) {
    value = ConvertOne(n, chain, scope, tracker, nested);
    if (!nested) FlushPostfix(chain, scope, tracker);
    if (list) tracker.NextStatement();
  }
  return value;
}

// Converts an expression whose side effects must be finished before its value is used: a
// condition, an argument or a returned value. With updates pending, the value is first copied. In
// while (i--) with i = 1, the copy gets 1, i becomes 0, and the test sees 1.
CVar* CCompiler::ConvertValue(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker) {
  CVar* value = ConvertNode(node, chain, scope, tracker, true, false);
  // A constant cannot be changed by a pending update and needs no copy.
  if (!FPending.empty() && value && !value->IsConst) {
    CVar* copy = NewTemporary(8, value->Kind() == kSigned ? kSigned : kUnsigned, scope);
    COperator* op = NewOp(EOp::Assign);
    op->Left = value;
    op->Result = copy;
    Record(tracker, op, scope, node, 0);
    chain.push_back(op);
    value = copy;
  }
  FlushPostfix(chain, scope, tracker);
  return value;
}

void CCompiler::FlushPostfix(CChain& chain, CScope* scope, CLineTracker& tracker) {
  std::vector<CPending> pending;
  // Emptied by the swap before the loop, so each update is emitted once.
  pending.swap(FPending);
  for (const CPending& p : pending) {
    if (p.Kind != 0 && p.Kind != 1) Fail(0, Msg(kBadPostfix));
    const EOp kind = p.Kind == 0 ? EOp::Increment : EOp::Decrement;
    // A plain variable is updated in place. For an array element the Empty operator just carries
    // the source position, and AppendUpdate does the work.
    COperator* op = NewOp(p.Operand->IsRef ? EOp::Empty : kind);
    op->Left = p.Operand;
    op->Result = p.Operand;
    Record(tracker, op, scope, p.Node, 0);
    chain.push_back(op);
    if (p.Operand->IsRef) AppendUpdate(kind, p.Operand, nullptr, chain, scope);
  }
}

// Updates an array element through a temporary in three steps. For a[2] += 5 with a[2] = 3: the
// copy becomes 3, then 8, and 8 is stored back. The new operators get no position, so callers
// record an Empty operator first.
void CCompiler::AppendUpdate(EOp kind, CVar* destination, CVar* source, CChain& chain, CScope* scope) {
  CVar* copy = NewTemporary(8, destination->Kind() == kSigned ? kSigned : kUnsigned, scope);
  COperator* load = NewOp(EOp::Assign);
  load->Left = destination;
  load->Result = copy;
  chain.push_back(load);
  COperator* op = NewOp(kind);
  // Increment and decrement pass no source and work on the copy itself.
  op->Left = source ? source : copy;
  op->Result = copy;
  chain.push_back(op);
  COperator* store = NewOp(EOp::Assign);
  store->Left = copy;
  store->Result = destination;
  chain.push_back(store);
}

CVar* CCompiler::ConvertBinary(CNode* node, EOp kind, bool oneBit, CChain& chain, CScope* scope,
                               CLineTracker& tracker) {
  CVar* left = ConvertNode(node->A, chain, scope, tracker, true, false);
  CVar* right = ConvertNode(node->B, chain, scope, tracker, true, false);
  // An operand is null when it has no value, such as a call of a void function.
  if (!left || !right) Fail(node, Msg(kBadNode));
  COperator* op = NewOp(kind);
  op->Left = left;
  op->Right = right;
  if (oneBit) {
    op->Result = NewTemporary(1, kUnsigned, scope);
  } else {
    // At least 32 bits: two 8-bit operands give a 32-bit temporary, and so does a decimal constant
    // of size 0.
    const uint32_t size = std::max<uint32_t>(std::max(left->Size(), right->Size()), 32);
    // Floating wins over signed, and signed over unsigned: unsigned + signed gives a signed
    // result.
    uint32_t k = kUnsigned;
    if (left->Kind() == kFloating || right->Kind() == kFloating)
      k = kFloating;
    else if (left->Kind() == kSigned || right->Kind() == kSigned)
      k = kSigned;
    op->Result = NewTemporary(size, k, scope);
  }
  Record(tracker, op, scope, node, 0);
  chain.push_back(op);
  return op->Result;
}

CVar* CCompiler::ConvertUnary(CNode* node, EOp kind, bool oneBit, CChain& chain, CScope* scope, CLineTracker& tracker) {
  CVar* operand = ConvertNode(node->A, chain, scope, tracker, true, false);
  if (!operand) Fail(node, Msg(kBadNode));
  COperator* op = NewOp(kind);
  op->Left = operand;
  if (oneBit) {
    op->Result = NewTemporary(1, kUnsigned, scope);
  } else {
    // An unsigned operand gives a signed result, so that minus can yield a negative value; other
    // kinds are kept.
    const uint32_t k = operand->Kind() == kUnsigned ? kSigned : operand->Kind();
    op->Result = NewTemporary(std::max<uint32_t>(operand->Size(), 32), k, scope);
  }
  Record(tracker, op, scope, node, 0);
  chain.push_back(op);
  return op->Result;
}

CVar* CCompiler::ConvertAssignment(CNode* node, EOp kind, CChain& chain, CScope* scope, CLineTracker& tracker,
                                   bool nested) {
  // The destination comes first, so operators that compute its index stand in the chain before
  // those of the source.
  CVar* destination = ConvertNode(node->A, chain, scope, tracker, true, false);
  // Variables and elements are assignable; constants and temporaries are not, so 5 = x ends here.
  if (!destination || !destination->Assignable) Fail(node->A, Msg(kLValueRequired));
  if (destination->Modifier == kIn) Fail(node->A, Msg(kAssignToInput));
  // x = f(...) reads the result before anything can call f again: no copy needed.
  CVar* source = kind == EOp::Assign && node->B && node->B->Type == kCall
                     ? ConvertCall(node->B, chain, scope, tracker, false)
                     : ConvertNode(node->B, chain, scope, tracker, true, false);
  if (!source) Fail(node, Msg(kBadNode));
  // x += y on a plain variable is one operator that reads and writes Result. An element is loaded,
  // changed and stored instead.
  if (kind != EOp::Assign && destination->IsRef) {
    COperator* mark = NewOp(EOp::Empty);
    Record(tracker, mark, scope, node, 0);
    chain.push_back(mark);
    AppendUpdate(kind, destination, source, chain, scope);
  } else {
    COperator* op = NewOp(kind);
    op->Left = source;
    op->Result = destination;
    Record(tracker, op, scope, node, 0);
    chain.push_back(op);
  }
  if (!nested) FlushPostfix(chain, scope, tracker);
  // Returning the destination makes a = b = 1 work: b is the source of the outer assignment.
  return destination;
}

// The update goes into the chain at once and the operand itself is returned, so whoever uses it
// reads the new value. The postfix forms queue the update instead.
CVar* CCompiler::ConvertIncDec(CNode* node, EOp kind, CChain& chain, CScope* scope, CLineTracker& tracker) {
  CVar* operand = ConvertNode(node->A, chain, scope, tracker, true, false);
  if (!operand || !operand->Assignable) Fail(node->A, Msg(kLValueRequired));
  if (operand->Modifier == kIn) Fail(node->A, Msg(kAssignToInput));
  COperator* op = NewOp(operand->IsRef ? EOp::Empty : kind);
  op->Left = operand;
  op->Result = operand;
  Record(tracker, op, scope, node, 0);
  chain.push_back(op);
  if (operand->IsRef) AppendUpdate(kind, operand, nullptr, chain, scope);
  return operand;
}

CVar* CCompiler::ConvertCall(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool keep) {
  COperator* op = NewOp(EOp::Call);
  // Recorded before the arguments are converted, so the call gets the position although it enters
  // the chain after their operators.
  Record(tracker, op, scope, node, 0);
  CFunction* f = LookupFunction(scope, node->Text);
  if (f) {
    op->Function = f;
    for (CNode* a = node->A; a; a = a->Next) op->Args.push_back(ConvertValue(a, chain, scope, tracker));
    // The arguments are stored into the parameters in order: one that reads a parameter
    // stored before it (f(b, a) inside f) is read first.
    for (std::size_t k = 1; k < op->Args.size(); ++k)
      for (std::size_t i = 0; i < k && i < f->Params.size(); ++i)
        if (op->Args[k] && op->Args[k] == f->Params[i]) {
          // Inside f(a, b), the call f(b, a) stores b into a first, so the second argument would
          // read the new a. It matches Params[0], is copied to a temporary, and the call passes b
          // and the copy. The first argument needs no check, as nothing is stored before it.
          CVar* copy = NewTemporary(8, op->Args[k]->Kind() == kSigned ? kSigned : kUnsigned, scope);
          COperator* set = NewOp(EOp::Assign);
          set->Left = op->Args[k];
          set->Result = copy;
          chain.push_back(set);
          op->Args[k] = copy;
          break;
        }
    chain.push_back(op);
    // No copy if the value is unused or assigned directly, or if there is no result cell.
    if (!keep || !f->Return) return f->Return;
    // The function's result cell is overwritten by its next call: an operand keeps a copy,
    // so that f(1) + f(2) adds two results.
    CVar* copy = NewTemporary(8, f->Return->Kind() == kSigned ? kSigned : kUnsigned, scope);
    COperator* set = NewOp(EOp::Assign);
    set->Left = f->Return;
    set->Result = copy;
    chain.push_back(set);
    return copy;
  }
  const bool isExit = std::strcmp(node->Text, "exit") == 0, isAbort = std::strcmp(node->Text, "abort") == 0;
  // Reached only when the source defines no function of that name. In test mode exit and abort
  // become a return from the program with 1 or 0 in _RV_main; their arguments are not converted.
  // Otherwise they are undefined functions like any other.
  if (FOptions.TestMode && (isExit || isAbort)) {
    COperator* set = NewOp(EOp::Assign);
    set->Left = NewIntegerConstant(isExit ? "1" : "0");
    set->Result = FRvMain;
    // The position comes from the call operator, which is itself not added to the chain. Recording
    // it again would not work, since the tracker is armed by now.
    set->Line = op->Line;
    set->Column = op->Column;
    set->File = op->File;
    set->Scope = op->Scope;
    chain.push_back(set);
    COperator* ret = NewOp(EOp::Return);
    Record(tracker, ret, scope, node, isExit ? 5 : 21);
    chain.push_back(ret);
    return nullptr;
  }
  Fail(node, Msg(kUndefinedFunction) + std::string(node->Text));
}

CVar* CCompiler::ConvertOne(CNode* node, CChain& chain, CScope* scope, CLineTracker& tracker, bool nested) {
  // Long operator chains make deep trees (a+b+c... nests to the left); each level costs a few
  // frames of the conversion, so the nesting is limited well below what the stack holds.
  // Nothing that deep fits into the code memory anyway.
  struct CDepth {
    int& Depth;
    explicit CDepth(int& depth) : Depth(depth) { ++Depth; }
    // The destructor lowers the count on each way out, including an exception.
    ~CDepth() { --Depth; }
  } depth(FDepth);
  if (FDepth > kMaxNesting) Fail(node, Msg(kTooDeep));
  switch (node->Type) {
    case kEmpty: return nullptr;
    case kDeclaration: DeclareVariable(node, chain, scope, tracker); return nullptr;
    case kBreak:
    case kContinue: {
      // Without a loop (or, for break, a switch) around it the jump would have no target.
      if (node->Type == kBreak && FLoops == 0 && FSwitches == 0) Fail(node, Msg(kBreakOutside));
      // A switch does not count here: continue inside a switch needs a loop around both.
      if (node->Type == kContinue && FLoops == 0) Fail(node, Msg(kContinueOutside));
      COperator* op = NewOp(node->Type == kBreak ? EOp::Break : EOp::Continue);
      tracker.Reset(0);
      Record(tracker, op, scope, node, 0);
      chain.push_back(op);
      return nullptr;
    }
    case kCompound: {
      // Each block has its own scope, so its names end with it and may hide outer ones.
      CScope* inner = NewScope(scope);
      ConvertNode(node->A, chain, inner, tracker, false, true);
      return nullptr;
    }
    case kReturn: {
      COperator* op = NewOp(EOp::Return);
      if (node->A && !FReturn) Fail(node, Msg(kVoidReturnsValue));
      if (!node->A && FReturn) Fail(node, Msg(kMustReturnValue));
      // ConvertValue copies when needed, so "return i++;" returns the old i.
      if (node->A) op->Left = ConvertValue(node->A, chain, scope, tracker);
      op->Result = FReturn;
      // With line records on, the 5 gives a return of main a position even if its expression has
      // already used up the statement's.
      Record(tracker, op, scope, node, FInsideMain ? 5 : 0);
      chain.push_back(op);
      return nullptr;
    }
    case kIf: {
      COperator* op = NewOp(EOp::If);
      tracker.Reset(0);
      // The condition's operators go into a chain of their own, and CondValue is the operand to
      // test once that chain has run.
      op->CondValue = ConvertValue(node->Child(1), op->Cond, scope, tracker);
      tracker.Reset(0);
      ConvertNode(node->Child(2), op->Then, scope, tracker, false, false);
      if (node->Child(3)) {
        op->HasElse = true;
        tracker.Reset(0);
        ConvertNode(node->Child(3), op->Else, scope, tracker, false, false);
      }
      chain.push_back(op);
      return nullptr;
    }
    case kFor: {
      COperator* op = NewOp(EOp::For);
      tracker.Reset(0);
      ConvertNode(node->Child(1), op->Init, scope, tracker, false, false);
      tracker.Reset(0);
      // The step is converted before the condition and body, but each part has its own chain, so
      // this does not set the order of execution; it affects the numbering of temporaries.
      ConvertNode(node->Child(3), op->Step, scope, tracker, false, false);
      tracker.Reset(0);
      // A missing condition leaves CondValue null and Cond empty.
      if (node->Child(2) && node->Child(2)->Type != kEmpty)
        op->CondValue = ConvertValue(node->Child(2), op->Cond, scope, tracker);
      tracker.Reset(0);
      ++FLoops;
      ConvertNode(node->Child(4), op->Body, scope, tracker, false, false);
      --FLoops;
      chain.push_back(op);
      return nullptr;
    }
    case kWhile:
    case kDoWhile: {
      const bool isWhile = node->Type == kWhile;
      COperator* op = NewOp(isWhile ? EOp::While : EOp::DoWhile);
      // The two loops keep their children in opposite order: while has the condition first, do the
      // body.
      CNode* condition = isWhile ? node->A : node->B;
      CNode* body = isWhile ? node->B : node->A;
      tracker.Reset(0);
      op->CondValue = ConvertValue(condition, op->Cond, scope, tracker);
      tracker.Reset(0);
      ++FLoops;
      ConvertNode(body, op->Body, scope, tracker, false, false);
      --FLoops;
      chain.push_back(op);
      return nullptr;
    }
    case kSwitch: {
      COperator* op = NewOp(EOp::Switch);
      tracker.Reset(0);
      op->CondValue = ConvertValue(node->Child(1), op->Cond, scope, tracker);
      ++FSwitches;
      // As with parameters, the first node of the list is a head and is skipped.
      for (CNode* c = node->Child(2) ? node->Child(2)->Next : nullptr; c; c = c->Next) {
        CVar* value = CaseConstant(c->A, scope, tracker);
        if (!value || !value->IsConst) Fail(c->A ? c->A : c, Msg(kBadNode));
        // The case is added with an empty chain, and its statements are converted straight into
        // it.
        op->Cases.emplace_back(value, CChain{});
        tracker.Reset(0);
        ConvertNode(c->B, op->Cases.back().second, scope, tracker, false, true);
      }
      if (node->Child(3) && node->Child(3)->Type == kDefault) {
        op->HasDefault = true;
        tracker.Reset(0);
        ConvertNode(node->Child(3)->A, op->Default, scope, tracker, false, true);
      }
      --FSwitches;
      chain.push_back(op);
      return nullptr;
    }
    case kComma:
      // The left value is dropped, but its operators stay in the chain ahead of the right side's.
      ConvertNode(node->A, chain, scope, tracker, true, false);
      return ConvertNode(node->B, chain, scope, tracker, true, false);
    case kConditional: {
      // c ? 1 : 2 becomes an If whose branches each store into the same temporary, so one operand
      // holds the result whichever branch runs.
      COperator* op = NewOp(EOp::If);
      Record(tracker, op, scope, node, 0);
      CVar* result = NewTemporary(32, kSigned, scope);
      op->CondValue = ConvertValue(node->Child(1), op->Cond, scope, tracker);
      op->HasElse = true;
      for (int part = 2; part <= 3; ++part) {
        CChain& c = part == 2 ? op->Then : op->Else;
        CVar* value = ConvertNode(node->Child(part), c, scope, tracker, true, false);
        if (!value) Fail(node, Msg(kBadNode));
        COperator* set = NewOp(EOp::Assign);
        set->Left = value;
        set->Result = result;
        c.push_back(set);
      }
      chain.push_back(op);
      return result;
    }
    // The comparisons and logical operators pass true and get a 1-bit result; from kBitOr on, the
    // result has at least 32 bits.
    case kOr: return ConvertBinary(node, EOp::Or, true, chain, scope, tracker);
    case kAnd: return ConvertBinary(node, EOp::And, true, chain, scope, tracker);
    case kEqual: return ConvertBinary(node, EOp::Equal, true, chain, scope, tracker);
    case kNotEqual: return ConvertBinary(node, EOp::NotEqual, true, chain, scope, tracker);
    case kLess: return ConvertBinary(node, EOp::Less, true, chain, scope, tracker);
    case kGreater: return ConvertBinary(node, EOp::Greater, true, chain, scope, tracker);
    case kLessEqual: return ConvertBinary(node, EOp::LessEqual, true, chain, scope, tracker);
    case kGreaterEqual: return ConvertBinary(node, EOp::GreaterEqual, true, chain, scope, tracker);
    case kBitOr: return ConvertBinary(node, EOp::BitOr, false, chain, scope, tracker);
    case kBitXor: return ConvertBinary(node, EOp::BitXor, false, chain, scope, tracker);
    case kBitAnd: return ConvertBinary(node, EOp::BitAnd, false, chain, scope, tracker);
    case kMult: return ConvertBinary(node, EOp::Mult, false, chain, scope, tracker);
    case kDiv: return ConvertBinary(node, EOp::Div, false, chain, scope, tracker);
    case kMod: return ConvertBinary(node, EOp::Mod, false, chain, scope, tracker);
    case kLShift: return ConvertBinary(node, EOp::LShift, false, chain, scope, tracker);
    case kRShift: return ConvertBinary(node, EOp::RShift, false, chain, scope, tracker);
    case kPlus: return ConvertBinary(node, EOp::Plus, false, chain, scope, tracker);
    case kMinus: return ConvertBinary(node, EOp::Minus, false, chain, scope, tracker);
    case kSizeof: {
      CNode* a = node->A;
      // A type as operand gives 4, whatever the type.
      if (a && a->Type == kSizeofType) return NewIntegerConstant("4");
      if (a && a->Type == kIdentifier) {
        CVar* v = Lookup(scope, a->Text);
        if (!v) Fail(a, Msg(kUndefinedVariable) + std::string(a->Text));
        // Bits rounded up to whole bytes: an array of three 4-bit elements has 12 bits, and (12 +
        // 7) / 8 = 2.
        return NewIntegerConstant(std::to_string((v->Size() + 7) / 8));
      }
      Fail(node, Msg(kBadSizeof));
    }
    // A nested call is an operand and keeps a copy of its result; a call used as a statement does
    // not.
    case kCall: return ConvertCall(node, chain, scope, tracker, nested);
    case kAssign: return ConvertAssignment(node, EOp::Assign, chain, scope, tracker, nested);
    case kAssignPlus: return ConvertAssignment(node, EOp::AssignPlus, chain, scope, tracker, nested);
    case kAssignMinus: return ConvertAssignment(node, EOp::AssignMinus, chain, scope, tracker, nested);
    case kAssignMult: return ConvertAssignment(node, EOp::AssignMult, chain, scope, tracker, nested);
    case kAssignDiv: return ConvertAssignment(node, EOp::AssignDiv, chain, scope, tracker, nested);
    case kAssignMod: return ConvertAssignment(node, EOp::AssignMod, chain, scope, tracker, nested);
    case kAssignLShift: return ConvertAssignment(node, EOp::AssignLShift, chain, scope, tracker, nested);
    case kAssignRShift: return ConvertAssignment(node, EOp::AssignRShift, chain, scope, tracker, nested);
    case kAssignBitAnd: return ConvertAssignment(node, EOp::AssignBitAnd, chain, scope, tracker, nested);
    case kAssignBitXor: return ConvertAssignment(node, EOp::AssignBitXor, chain, scope, tracker, nested);
    case kAssignBitOr: return ConvertAssignment(node, EOp::AssignBitOr, chain, scope, tracker, nested);
    case kNot: return ConvertUnary(node, EOp::Not, true, chain, scope, tracker);
    case kBitInverse: return ConvertUnary(node, EOp::BitInverse, false, chain, scope, tracker);
    case kUnaryPlus: return ConvertUnary(node, EOp::UnaryPlus, false, chain, scope, tracker);
    case kUnaryMinus: return ConvertUnary(node, EOp::UnaryMinus, false, chain, scope, tracker);
    case kPreIncrement: return ConvertIncDec(node, EOp::Increment, chain, scope, tracker);
    case kPreDecrement: return ConvertIncDec(node, EOp::Decrement, chain, scope, tracker);
    case kPostIncrement:
    case kPostDecrement: {
      CVar* operand = ConvertNode(node->A, chain, scope, tracker, true, false);
      if (!operand || !operand->Assignable) Fail(node->A, Msg(kLValueRequired));
      if (operand->Modifier == kIn) Fail(node->A, Msg(kAssignToInput));
      // The update is queued as 0 for ++ and 1 for --, and the operand is returned unchanged, so
      // the surrounding expression reads the old value before the flush.
      FPending.push_back({node->Type == kPostIncrement ? 0 : 1, operand, node});
      if (!nested) FlushPostfix(chain, scope, tracker);
      return operand;
    }
    case kInteger:
    case kCharacter: return LiteralConstant(node);
    case kFloat: return NewFloatConstant(node->Text ? node->Text : "0");
    case kIdentifier: {
      CVar* v = Lookup(scope, node->Text);
      if (!v) Fail(node, Msg(kUndefinedVariable) + std::string(node->Text));
      return v;
    }
    case kElement: {
      CVar* v = Lookup(scope, node->Text);
      if (!v) Fail(node, Msg(kUndefinedVariable) + std::string(node->Text));
      if (v->Type->Kind != kArrayKind) Fail(node, Msg(kNotArray) + std::string(node->Text));
      // Converted before the reference is made, so the operators that compute the index precede
      // the one that uses the element.
      CVar* index = ConvertNode(node->A, chain, scope, tracker, true, false);
      if (!index) Fail(node, Msg(kBadNode));
      return NewReference(v, index);
    }
    default: Fail(0, Msg(kBadNode));
  }
}

}  // namespace lumcc
