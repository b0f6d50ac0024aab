// The semantic model of lumcc: type records, operands, scopes, operators and the program.
// Type records, scope areas and value records are the object file's own records, so the
// ESI writer hands them over as they are.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "objfile/esi.h"

namespace lumcc {

// The error that ends a compilation: where, and what.
struct CCalculatorException {
  int32_t Line = 0;
  int32_t Column = 0;
  std::string File;
  std::string Text;
};

// Interned names: equal names are one pointer; Order tells the order names were first seen,
// which is the order of the variables of a scope (and so of their data addresses).
class CStringPool {
 public:
  const char* Intern(std::string_view text) {
    auto it = FNames.find(std::string(text));
    if (it == FNames.end()) it = FNames.emplace(std::string(text), static_cast<uint32_t>(FNames.size())).first;
    return it->first.c_str();
  }
  uint32_t Order(const char* interned) const { return FNames.find(interned)->second; }

 private:
  std::map<std::string, uint32_t> FNames;
};

enum EKind : uint32_t { kSigned = 1, kUnsigned = 2, kFloating = 3, kArrayKind = 14 };
enum EModifier : int { kNone, kIn, kOut, kInOut, kBuffered, kLinked };

struct CTypeRecord {
  esi::CTypeInfo Info{};
  esi::CComplexTypeInfo Complex{};
};

// An operand: a variable, a constant, an array element or a temporary.
struct CVar {
  bool IsConst = false;
  bool IsArray = false;
  uint32_t Count = 0;
  esi::CTypeInfo* Type = nullptr;
  const char* Name = nullptr;
  int32_t Address = -1;
  int Modifier = kNone;
  bool IsRef = false;
  bool Assignable = false;
  uint64_t Value = 0;     // constants
  CVar* Array = nullptr;  // element references
  CVar* Index = nullptr;

  uint32_t Size() const {
    if (IsRef) return Array && Array->IsArray ? Array->Type->Complex->Element->Size : 0;
    return Type->Size;
  }
  uint32_t Kind() const {
    if (IsRef) return Array && Array->IsArray ? Array->Type->Complex->Element->Kind : 0;
    return Type->Kind;
  }
  // A variable of its own data cell: not a constant, not an element.
  bool Plain() const { return !IsConst && !IsRef; }
};

struct CFunction;

struct CScope {
  std::map<uint32_t, CVar*> Variables;  // by the order of their names
  std::map<const char*, CFunction*> Functions;
  CScope* Parent = nullptr;
  const char* File = nullptr;
  esi::CAreaInfo Area{};
  std::vector<esi::CValueInfo*> Values;
};

enum class EOp {
  // clang-format off
  Empty, Break, Continue, If, While, DoWhile, For, Switch, Return, Call,
  Assign, AssignPlus, AssignMinus, AssignMult, AssignDiv, AssignMod, AssignLShift, AssignRShift,
  AssignBitAnd, AssignBitXor, AssignBitOr,
  Increment, Decrement, Not, BitInverse, UnaryPlus, UnaryMinus,
  Plus, Minus, Mult, Div, Mod, LShift, RShift, BitAnd, BitXor, BitOr,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, And, Or,
  // clang-format on
};

struct COperator;
using CChain = std::vector<COperator*>;

// One operator of a chain. Unary operators and assignments use Left for the operand or
// source and Result for the result or destination.
struct COperator {
  EOp Kind = EOp::Empty;
  const char* File = nullptr;
  int32_t Line = 0;
  int32_t Column = 0;
  CScope* Scope = nullptr;
  uint32_t Break = 0;
  CVar* Left = nullptr;
  CVar* Right = nullptr;
  CVar* Result = nullptr;
  CChain Cond, Then, Else, Body, Init, Step;
  CVar* CondValue = nullptr;
  bool HasElse = false;
  std::vector<std::pair<CVar*, CChain>> Cases;
  bool HasDefault = false;
  CChain Default;
  CFunction* Function = nullptr;
  std::vector<CVar*> Args;
  bool InMain = false;  // a return of main
};

struct CFunction {
  CChain Chain;
  const char* Name = nullptr;
  int32_t Entry = 0;
  CVar* Return = nullptr;
  std::vector<CVar*> Params;  // null for an unnamed parameter
};

struct CProgram {
  std::vector<CFunction*> Functions;
  CFunction* Main = nullptr;
  CFunction DataInit;
  std::vector<CScope*> Scopes;
  int32_t MainLine = 0;
};

}  // namespace lumcc
