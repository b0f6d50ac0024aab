// The compiler's texts in the two languages of the environment, by name; each has one row of
// English and Russian text in the table, and a message without its row fails the build.
// Messages that end in a blank or an opening quote are followed by the name or symbol
// concerned.
#pragma once

namespace lumcc {

enum EMessage {
  kEsilibNotFound,       // 0
  kEsiNotSpecified,      // 1
  kNoArguments,          // 2
  kNoSourceFile,         // 3
  kParserNotFound,       // 4
  kParserLoadError,      // 5
  kAnalyzerNull,         // 6
  kGrammarNotLoaded,     // 7
  kFunctionDefined,      // 8
  kVariableDefined,      // 9
  kVoidVariable,         // 10
  kBadBits,              // 11
  kTopLevelNode,         // 12
  kNoMain,               // 13
  kLValueRequired,       // 14
  kAssignToInput,        // 15
  kBadPostfix,           // 16
  kStringInit,           // 17
  kArrayIn,              // 18
  kArrayOut,             // 19
  kArrayInout,           // 20
  kArraySizeUnknown,     // 21
  kArraySizeZero,        // 22
  kTooManyInitializers,  // 23
  kUndefinedFunction,    // 24
  kVoidReturnsValue,     // 25
  kMustReturnValue,      // 26
  kBadSizeof,            // 27
  kBadNode,              // 28
  kNoEsiEntry,           // 29
  kCannotSaveEsi,        // 30
  kInvalidSymbol,        // 31
  kSyntaxError,          // 32
  kSizeOver8,            // 33
  kDataMemoryFull,       // 34: a variable would lie past the last data address
  kInternalError,        // 35: anything that should not fail did
  kTooDeep,              // 36: an expression or statement nested past kMaxNesting
  kBreakOutside,         // 37: break with no loop or switch around it
  kContinueOutside,      // 38: continue with no loop around it
  kOutputIsInput,        // 39: an output would be written over the source or another output
  // The same text in both languages.
  kExpectedBrace,
  kInvalidGrammar,
  kCannotOpenSource,
  kSetChildrenError,
  kAddChildrenError,
  kUndefinedVariable,
  kNotArray,
  kNoDivision,
  kCodeMemoryFull,
  kMessageCount
};

// How deep expressions and statements may nest.
inline constexpr int kMaxNesting = 1000;

// The text of a message in the language in use.
const char* Msg(EMessage m);
// Switches every later message to Russian.
void UseRussian();

}  // namespace lumcc
