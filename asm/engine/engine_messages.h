// The engine's numbered message texts (English and Russian), the language choice, the two
// senders that hand a message to the caller's callback, and the wording of the syntax
// analyser's error reports.
#pragma once

#include "asm/engine/tolm_string.h"
#include "toolmsg/tool_message.h"

namespace Tolm {

// The engine's messages by name. The numbers are the messages' own (1 to 29 as they always
// were, later ones after them); each has one row of English and Russian text in the table,
// and a code without its row or a text fails the build.
enum class Msg : int {
  SyntaxError = 1,
  InvalidDirective,
  InvalidInstruction,
  LabelDeclarationError,
  InvalidSymbol,
  InvalidArrFile,
  CantOpenInclude,
  ProgramCodeIn,
  UndefinedArgumentOf,
  UndefinedSymbol,
  VariableDeclarationIn,
  AlreadyDefined,
  InvalidParameter,
  InvalidRange,
  InvalidExpression,
  ImproperShadowCommand,
  InvalidBit,
  FileNameNotSpecified,
  Undefined,
  UnknownError,
  SegmentExpected,
  Expected,
  Unexpected,
  NotExists,
  Duplicate,
  InvalidBitAddress,
  SegmentBoundsViolation,
  CantLocateSegment,
  UndefinedExternal,
  // Why an include file that exists was not read.
  IncludeLoop,
  IncludeTooDeep,
  // The analyser's errors the engine words itself: a line's first word that is no
  // instruction or directive (the word follows in quotes), the 8086 grammar's label error,
  // and what follows a non-ASCII character the 8086 grammar refuses (the same words in
  // both languages).
  UnknownInstructionOrDirective,
  InvalidInstructionOrLabel,
  RussianLetter,
  Last = RussianLetter,
};

// Message kinds of the callback.
constexpr int kMessageWarning = 0;
constexpr int kMessageError = 1;

// True when language is "Russian" in any letter case (the whole text; a null text is not).
bool IsRussianLanguage(const char* language);
// Selects the Russian table for "Russian" in any letter case, the English one otherwise.
void SelectMessageLanguage(const char* language);
bool RussianMessagesSelected();
// The message's text in the selected language; "" for a number that names no message.
const char* GetMessageText(Msg code);
// The message's text in a given language.
const char* GetMessageText(Msg code, bool russian);

// The process-wide callback that SendError and SendWarning call (none: nothing is sent).
void SetMessageProc(ToolMessageProc proc);
void SendError(int line, int column, const char* text);
void SendWarning(int line, int column, const char* text);

// Text of an analyser error report. kind 1 is a syntax error whose detail picks the
// directive, instruction or label text (tested in that order) or "Syntax error"; kind 2 an
// invalid character (the report's first character); kind 3 a bad grammar table; kind 4 an
// include file that cannot be opened; other kinds "Unknown Error".
CString ComposeAnalyserError(int kind, int detail, const char* text, int directiveDetail, int instructionDetail,
                             int labelDetail);

}  // namespace Tolm
