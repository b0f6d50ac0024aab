// The contract between the assembler engine and one back end: the process-wide record
// through which a back end gives the engine its grammar's token numbers, three error detail
// codes and its callbacks, the engine revision the plug-in carries, and the macro that
// defines a plug-in's Assemble export. See asm/engine/README.md.
#pragma once

#include <cstddef>

#include "asm/engine/assemble_api.h"
#include "platform/export.h"

namespace Tolm {

class CAsmParser;
class CSourceJob;
class CMemoryTable;
class CSymbolList;
class CProcessorNames;

// Variants of the engine that some plug-ins carry.
enum class EngineRevision {
  kStandard,
  // Memory spaces carry program-start and stack entries; message 4 and invalid non-ASCII
  // characters read differently.
  kCpu8086,
  // Memory spaces carry the two entries; named segments always keep data and line
  // records; thread labels, whole-value relocations and object-file reading.
  kSeqtor,
};

struct CBackEndInfo {
  // Token numbers of the grammar.
  int EndOfSourceToken = -1;
  int EndOfLineToken = -1;
  int CommaToken = -1;
  int IdentifierToken = -1;
  int IfdefToken = -1;
  int IfdefToken2 = -1;
  int IfndefToken = -1;
  int ElseToken = -1;
  int EndifToken = -1;
  int MacroToken = -1;
  int EndmToken = -1;
  int EquateToken = -1;  // one-line define that cannot be defined again
  int SetToken = -1;     // one-line define that a later one replaces
  int IncludeToken = -1;
  int StringToken = -1;
  int BlankToken = -1;   // read past by line preprocessing
  int PublicToken = -1;  // names in a public line are not replaced by defines
  // Number-literal token types: a define whose body is one such token is also a constant.
  int NumberTokens[4] = {-1, -1, -1, -1};
  // Analyser error details reported as "Invalid directive", "Invalid instruction" and
  // "Label declaration error".
  int DirectiveErrorDetail = -1;
  int InstructionErrorDetail = -1;
  int LabelErrorDetail = -1;
  // Makes the back end's assembler for one source; null: no source can be assembled.
  CAsmParser* (*CreateAssembler)(CSourceJob* job) = nullptr;
  // Number texts to values; null: the engine's suffix rules.
  int (*ParseNumber)(const char* text) = nullptr;
  // Creates the target's memory spaces in a new job's memory table.
  void (*SetUpMemories)(CMemoryTable* table) = nullptr;
  // Sees a new job's symbol table before the parse.
  void (*PredefineSymbols)(CSymbolList* symbols) = nullptr;
  // Adds the predefined registers, pins and flags.
  void (*PredefineNames)(CProcessorNames* names) = nullptr;
  // The engine variant of this plug-in.
  EngineRevision Revision = EngineRevision::kStandard;
  // The line records of a debug group (D_LINES) must lie in the code memory.
  bool DebugLinesInCode = true;
  // The named constants of the grammar (the header grammarc writes): the engine runs the
  // actions whose names it knows (labels, shared directives, expressions, debug
  // declarations, and the memory directives D_MEM_<memory> and D_SEG_<memory> of the
  // back end's memories) itself, and hands the back end only the others.
  const char* const* ActionNames = nullptr;
  const int* ActionNumbers = nullptr;
  std::size_t ActionCount = 0;
};

// Gives the engine the named constants of a grammar header (kConstantNames and
// kConstantValues of its namespace).
template <std::size_t N>
void SetGrammarActions(CBackEndInfo& info, const char* const (&names)[N], const int (&numbers)[N]) {
  info.ActionNames = names;
  info.ActionNumbers = numbers;
  info.ActionCount = N;
}

// The one record of the loaded plug-in; rewritten by InitBackEnd on every Assemble.
CBackEndInfo& BackEnd();

// The token numbers and detail codes of the shared grammar (analyser/grammars/common.grm),
// written by every back end that builds on it. Leaves the callbacks alone.
void SetCommonBackEndTokens(CBackEndInfo& info);

// The engine's part of Assemble, after InitBackEnd: runs the options and sources.
bool AssembleWorker(int argc, char** argv, const char* directory, const char* language, ToolMessageProc proc,
                    int reserved1, int reserved2, int grammarId);

}  // namespace Tolm

// Defines the Assemble export of a plug-in whose back end is set up by initBackEnd.
#define TARLIN_ASSEMBLER_PLUGIN(initBackEnd)                                                           \
  TARLIN_EXTERN_C bool Assemble(int argc, char** argv, const char* directory, const char* language,    \
                                ToolMessageProc proc, int reserved1, int reserved2) {                  \
    return ::platform::GuardExport(false, [&] {                                                        \
      initBackEnd();                                                                                   \
      return ::Tolm::AssembleWorker(argc, argv, directory, language, proc, reserved1, reserved2, 101); \
    });                                                                                                \
  }
